#pragma once

#include "dmx/Positions.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Where the saved bar positions live: $XDG_DATA_HOME (or ~/.local/share),
// "MiniSpider FX/Defaultposition.plist". None when neither variable gives a folder.
std::optional<std::filesystem::path> defaultPositionsPath();

// The saved positions when the file holds two valid values; a left value of 0 or 1
// reads as 1. Anything else (missing, unreadable, malformed file) gives none.
std::optional<Positions> readPositions(const std::filesystem::path& file);

// The same for a file's contents, binary or XML.
std::optional<Positions> positionsIn(std::string_view contents);

// Writes the positions as a binary property list, atomically, creating the folder.
// Returns none on success, otherwise a German description of the step that failed.
std::optional<std::string> writePositions(const std::filesystem::path& file, Positions positions);
