#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The keys of a binary property list's root dictionary in the order they are written,
// byte for byte (a UTF-16 key with each unit beyond ASCII as 0x80), or none when the
// root is no dictionary or the list cannot be walked. libplist cuts a key at its first
// NUL byte; these are the keys before it did.
std::optional<std::vector<std::string>> rootKeys(std::string_view binary);
