#pragma once

#include <QByteArrayView>

#include <array>
#include <cstddef>
#include <string_view>

// The origins under which TikFinity's web application is served: scheme and host only,
// compared byte for byte with the one "Origin" field a browser sends.
inline constexpr std::array<std::string_view, 3> allowedOrigins{
    "https://tikfinity.zerody.one",
    "https://tikfinity.com",
    "https://app.tikfinity.com",
};

// The opening request, blank line included, must fit in this many bytes.
inline constexpr std::size_t largestOpeningRequest = 16384;

enum class Handshake {
    Incomplete,  // the blank line has not arrived yet
    Oversized,   // the opening request is larger than largestOpeningRequest
    Refused,     // not an HTTP request, or not exactly one allowed "Origin" field
    Accepted,
};

// Screens the bytes received so far on a new connection, from its first byte.
Handshake screenHandshake(QByteArrayView received);
