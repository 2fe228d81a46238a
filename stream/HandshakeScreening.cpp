/*
 * Judges a connection's opening HTTP request from the bytes gathered so far. Nothing is kept
 * between calls, so the caller passes everything from the first byte each time. Parsing starts
 * only once the blank line is there and the size fits.
 */
#include "stream/HandshakeScreening.h"

#include <boost/beast/core/string.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>

#include <algorithm>

namespace http = boost::beast::http;

namespace {

constexpr QByteArrayView headerEnd("\r\n\r\n");

bool isAllowed(boost::beast::string_view value) {
    const std::string_view origin(value.data(), value.size());
    return std::find(allowedOrigins.begin(), allowedOrigins.end(), origin) != allowedOrigins.end();
}

}  // namespace

Handshake screenHandshake(QByteArrayView received) {
    const qsizetype end = received.indexOf(headerEnd);
    // At 16383 bytes the blank line may still come; at 16384 without it, it can no longer fit.
    if (end < 0)
        return std::size_t(received.size()) < largestOpeningRequest ? Handshake::Incomplete
                                                                    : Handshake::Oversized;
    const std::size_t size = std::size_t(end + headerEnd.size());
    if (size > largestOpeningRequest)
        return Handshake::Oversized;

    http::request_parser<http::empty_body> parser;
    // Beast's smaller default limit would refuse requests that the size check above lets through.
    parser.header_limit(std::uint32_t(largestOpeningRequest));
    boost::beast::error_code error;
    parser.put(boost::asio::const_buffer(received.data(), size), error);
    if (error || !parser.is_header_done())
        return Handshake::Refused;

    // With two fields it would stay open which one the browser meant: refuse, never guess.
    int origins = 0;
    bool allowed = false;
    for (const auto& field : parser.get()) {
        if (!boost::beast::iequals(field.name_string(), "Origin"))
            continue;
        ++origins;
        allowed = isAllowed(field.value());
    }
    // The flag tells of the last Origin field only, which suffices because the count must be one.
    return origins == 1 && allowed ? Handshake::Accepted : Handshake::Refused;
}
