/*
 * Feeds the opening bytes of a WebSocket connection to screenHandshake and compares its verdict:
 * Accepted, Refused, Incomplete or Oversized. The helpers build requests that are well formed
 * except for the part under test, so that a verdict can be traced to the Origin field, the missing
 * end or the size. Each row of the table at the end becomes a test of its own under the row's
 * name.
 */
#include "stream/HandshakeScreening.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <ostream>

namespace {

// `fields` holds whole field lines, each with its own line end. The last "\r\n" then forms the
// blank line that ends the request, also when `fields` is empty.
QByteArray openingRequest(const QByteArray& fields) {
    return "GET / HTTP/1.1\r\n"
           "Host: 127.0.0.1:8180\r\n"
           "Upgrade: websocket\r\n"
           "Connection: Upgrade\r\n"
           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
           "Sec-WebSocket-Version: 13\r\n" +
           fields + "\r\n";
}

struct ScreeningCase {
    // GoogleTest builds the test's name from this, so it must be unique in the table and consist
    // of letters, digits and underscores.
    const char* name;
    QByteArray received;
    Handshake expected;
};

// GoogleTest finds this by the argument's type and prints the row's name on a failure instead of
// the raw bytes of the struct.
void PrintTo(const ScreeningCase& example, std::ostream* out) {
    *out << example.name;
}

// A request padded with a filler field to exactly the given size, blank line included.
QByteArray requestOfSize(qsizetype size) {
    const QByteArray origin = "Origin: https://tikfinity.com\r\n";
    // Measures the request with an empty filler first: that takes 196 bytes, so a size of 16384
    // gets 16188 letters. A size below 196 cannot be met, as the filler cannot be shorter than
    // nothing.
    const qsizetype filler = size - openingRequest(origin + "X-Filler: \r\n").size();
    return openingRequest(origin + "X-Filler: " + QByteArray(filler, 'a') + "\r\n");
}

class Screening : public testing::TestWithParam<ScreeningCase> {};

TEST_P(Screening, Decides) {
    EXPECT_EQ(screenHandshake(GetParam().received), GetParam().expected);
}

// The size limit has two edges. A whole request may take 16384 bytes, blank line included, and is
// Oversized at 16385. Without a blank line, 16383 bytes are still Incomplete, but 16384 are
// Oversized, since one more byte to end the request would already exceed the limit. A second
// Origin field is refused even when both values are allowed, and also when its name is spelt in
// another case.
INSTANTIATE_TEST_SUITE_P(
    OpeningRequests, Screening,
    testing::Values(
        ScreeningCase{"WebApplication", openingRequest("Origin: https://tikfinity.zerody.one\r\n"),
                      Handshake::Accepted},
        ScreeningCase{"MainSite", openingRequest("Origin: https://tikfinity.com\r\n"), Handshake::Accepted},
        ScreeningCase{"AppSite", openingRequest("Origin: https://app.tikfinity.com\r\n"),
                      Handshake::Accepted},
        ScreeningCase{"LowerCaseFieldName", openingRequest("origin: https://tikfinity.com\r\n"),
                      Handshake::Accepted},
        ScreeningCase{"SpacesAroundValue", openingRequest("Origin:   https://tikfinity.com \r\n"),
                      Handshake::Accepted},
        ScreeningCase{"BytesAfterRequest",
                      openingRequest("Origin: https://tikfinity.com\r\n") + "\x81\x05hello",
                      Handshake::Accepted},
        ScreeningCase{"OtherOrigin", openingRequest("Origin: https://example.com\r\n"), Handshake::Refused},
        ScreeningCase{"DifferentCase", openingRequest("Origin: https://TikFinity.com\r\n"),
                      Handshake::Refused},
        ScreeningCase{"TrailingSlash", openingRequest("Origin: https://tikfinity.com/\r\n"),
                      Handshake::Refused},
        ScreeningCase{"WithPort", openingRequest("Origin: https://tikfinity.com:443\r\n"),
                      Handshake::Refused},
        ScreeningCase{"PlainHttp", openingRequest("Origin: http://tikfinity.com\r\n"), Handshake::Refused},
        ScreeningCase{"Subdomain", openingRequest("Origin: https://evil.tikfinity.com\r\n"),
                      Handshake::Refused},
        ScreeningCase{"Null", openingRequest("Origin: null\r\n"), Handshake::Refused},
        ScreeningCase{"Missing", openingRequest(""), Handshake::Refused},
        ScreeningCase{"Doubled",
                      openingRequest("Origin: https://tikfinity.com\r\nOrigin: https://tikfinity.com\r\n"),
                      Handshake::Refused},
        ScreeningCase{"AllowedThenOther",
                      openingRequest("Origin: https://tikfinity.com\r\norigin: https://example.com\r\n"),
                      Handshake::Refused},
        ScreeningCase{"OtherThenAllowed",
                      openingRequest("Origin: https://example.com\r\nOrigin: https://tikfinity.com\r\n"),
                      Handshake::Refused},
        ScreeningCase{"NotHttp", "hello there\r\nOrigin: https://tikfinity.com\r\n\r\n", Handshake::Refused},
        ScreeningCase{"NoBlankLineYet", openingRequest("Origin: https://tikfinity.com\r\n").chopped(2),
                      Handshake::Incomplete},
        ScreeningCase{"Nothing", "", Handshake::Incomplete},
        ScreeningCase{"LargestRequest", requestOfSize(16384), Handshake::Accepted},
        ScreeningCase{"LargerRequest", requestOfSize(16385), Handshake::Oversized},
        ScreeningCase{"LargestPrefix", QByteArray(16383, 'a'), Handshake::Incomplete},
        ScreeningCase{"PrefixTooLarge", QByteArray(16384, 'a'), Handshake::Oversized}),
    [](const testing::TestParamInfo<ScreeningCase>& info) { return std::string(info.param.name); });

}  // namespace
