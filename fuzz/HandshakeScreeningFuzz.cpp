// Handshake screening: the same decision however the opening request is split into
// reads, and an acceptance only with an allowed origin in the request.

#include "stream/HandshakeScreening.h"

#include "fuzz/Arrival.h"
#include "fuzz/Invariant.h"

#include <algorithm>

namespace {

constexpr auto kBound = qsizetype(largestOpeningRequest);

// What the endpoint screens: it peeks at most the bound's worth of bytes.
Handshake screened(QByteArrayView received) {
    return screenHandshake(received.first(std::min(received.size(), kBound)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Arrival input = arrival(data, size, kBound);

    const Handshake whole = screened(input.bytes);
    if (whole == Handshake::Accepted) {
        const qsizetype end = input.bytes.indexOf("\r\n\r\n");
        require(end >= 0 && end + 4 <= kBound, "an acceptance beyond the bound");
        const QByteArrayView request = QByteArrayView(input.bytes).first(end);
        require(
            std::any_of(allowedOrigins.begin(), allowedOrigins.end(),
                        [request](std::string_view origin) {
                            return request.contains(QByteArrayView(origin.data(), qsizetype(origin.size())));
                        }),
            "an acceptance without an allowed origin");
    }

    for (qsizetype prefixSize : prefixSizes(input.bytes, kBound)) {
        const Handshake part = screened(input.bytes.first(prefixSize));
        require(part == Handshake::Incomplete || part == whole,
                "a decision that depends on how the bytes arrive");
    }
    return 0;
}
