/*
 * Checks WebhookRequest::evaluate, which looks at the bytes received so far and gives an HTTP
 * status and, for a request that fires, a pad number. Status 0 means that more bytes are needed,
 * so a caller can ask again after each read. The first test goes through a table of single inputs,
 * the second cuts complete requests short at each byte, and the third compares a whole input with
 * the same input growing byte by byte. Small helpers build the requests around one fixed path
 * prefix.
 */
#include "stream/WebhookRequest.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

namespace {

// Ends with a slash, so the pad follows directly. The token is compared with its case: the same
// path in lower case gives 404.
const QString kPrefix = QStringLiteral("/light/3F2504E0-4F89-41D3-9A0C-0305E82C3301/");

// Each line in `fields` brings its own \r\n, as the last one added here is the blank line. No
// Content-Length is added, so a body counts only if the fields declare it.
QByteArray request(const QByteArray& method, const QByteArray& target, const QByteArray& fields = {},
                   const QByteArray& body = {}) {
    return method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1:35192\r\n" + fields + "\r\n" + body;
}

// The text is appended as it is, which lets the cases add queries, fragments and broken pads.
QByteArray link(const QByteArray& pad) {
    return kPrefix.toLatin1() + pad;
}

// A GET on pad 2 with exactly `size` bytes before the blank line.
QByteArray headerOfSize(qsizetype size) {
    // `start` is 70 bytes long, so a size of 16384 takes 16314 letters. The four bytes of the line
    // end and blank line come on top, 16388 in all. The size must not be below 70.
    const QByteArray start = "GET " + link("2") + " HTTP/1.1\r\nX-Filler: ";
    return start + QByteArray(size - start.size(), 'a') + "\r\n\r\n";
}

// Takes text and not a number, so that malformed values such as "1e3" can be sent too.
QByteArray withLength(const QByteArray& value) {
    return "Content-Length: " + value + "\r\n";
}

// One input with its expected outcome. `expected` is written as status and then pad, so {204, 3}
// is a request that fires pad 3 and {405} one that fires none.
struct Case {
    const char* name;
    QByteArray received;
    WebhookRequest expected;
    // True unless a row says otherwise. When false, a GET or POST that would fire gets 503, while
    // OPTIONS still gets 204.
    bool canTrigger = true;
};

// The rows also fix which error wins. Malformed or oversized requests (400, 413) come before a
// wrong path (404), that before a wrong method (405), and that before being unable to trigger
// (503). So a PUT to a wrong path is 404, and a DELETE while unable to trigger is 405. Between the
// first two, a broken header gives 400 even beside a Content-Length that alone would give 413,
// whichever comes first.
TEST(WebhookRequestTest, evaluatesRequests) {
    // Both bounds include their own value: a header of 16384 bytes and a body of 131072 pass, one
    // byte more gives 413. A Content-Length is judged by its value and not by its digits, so 29
    // zeros and a 5 mean 5. A bare line feed in the header gives 400, but behind 16385 other bytes
    // the size is reported instead.
    const Case cases[] = {
        {"GET fires its pad", request("GET", link("2")), {204, 2}},
        {"POST fires its pad", request("POST", link("3"), withLength("5"), "hello"), {204, 3}},
        {"POST without a body", request("POST", link("9"), withLength("0")), {204, 9}},
        {"HTTP/1.0", "GET " + link("1") + " HTTP/1.0\r\n\r\n", {204, 1}},
        {"query ignored", request("GET", link("4?gift=rose&coins=5")), {204, 4}},
        {"fragment ignored", request("GET", link("4#x")), {204, 4}},
        {"one trailing slash", request("GET", link("5/")), {204, 5}},
        {"percent-encoded pad", request("GET", link("%36")), {204, 6}},
        {"absolute form", request("GET", "http://127.0.0.1:35192" + link("7")), {204, 7}},
        {"OPTIONS fires nothing", request("OPTIONS", link("2")), {204}},
        {"OPTIONS while unable to trigger", request("OPTIONS", link("2")), {204}, false},
        {"GET while unable to trigger", request("GET", link("2")), {503}, false},
        {"POST while unable to trigger", request("POST", link("2")), {503}, false},
        {"bytes beyond the declared body", request("POST", link("8"), withLength("2"), "abcdef"), {204, 8}},
        {"a second request is not looked at",
         request("GET", link("1")) + request("GET", link("2")),
         {204, 1}},

        {"token in lower case", request("GET", link("2").toLower()), {404, 0, true}},
        {"pad 0", request("GET", link("0")), {404, 0, true}},
        {"pad 10", request("GET", link("10")), {404, 0, true}},
        {"missing pad", request("GET", link("")), {404, 0, true}},
        {"two trailing slashes", request("GET", link("2//")), {404, 0, true}},
        {"more segments", request("GET", link("2/x")), {404, 0, true}},
        {"old token", request("GET", "/light/0B5E1F5A-2C57-4E6B-9D7A-51C3B1E0A2F4/2"), {404, 0, true}},
        {"bare light path", request("GET", "/light"), {404}},
        {"other path", request("GET", "/"), {404}},
        {"favicon", request("GET", "/favicon.ico"), {404}},
        {"asterisk", request("OPTIONS", "*"), {404}},
        {"wrong path for OPTIONS", request("OPTIONS", link("0")), {404, 0, true}},
        {"wrong path for PUT", request("PUT", link("x")), {404, 0, true}},
        {"wrong path while unable to trigger", request("GET", link("0")), {404, 0, true}, false},

        {"HEAD", request("HEAD", link("2")), {405}},
        {"PUT", request("PUT", link("2")), {405}},
        {"lower-case get", request("get", link("2")), {405}},
        {"DELETE while unable to trigger", request("DELETE", link("2")), {405}, false},

        {"not HTTP", "GARBAGE\r\n\r\n", {400}},
        {"only the blank line", "\r\n\r\n", {400}},
        {"no version", "GET " + link("2") + "\r\n\r\n", {400}},
        {"field without colon", request("GET", link("2"), "Broken\r\n"), {400}},
        {"Transfer-Encoding chunked", request("POST", link("2"), "Transfer-Encoding: chunked\r\n"), {400}},
        {"Transfer-Encoding identity", request("POST", link("2"), "Transfer-Encoding: identity\r\n"), {400}},
        {"Content-Length -1", request("POST", link("2"), withLength("-1")), {400}},
        {"Content-Length 1e3", request("POST", link("2"), withLength("1e3")), {400}},
        {"Content-Length empty", request("POST", link("2"), withLength("")), {400}},
        {"Content-Length list", request("POST", link("2"), withLength("3, 3"), "abc"), {400}},
        {"Content-Length beyond 64 bits",
         request("POST", link("2"), withLength("99999999999999999999")),
         {413}},
        {"size errors before the path", request("POST", "/", withLength("1e3")), {400}},
        {"Transfer-Encoding before a 30-digit Content-Length",
         request("POST", link("2"), "Transfer-Encoding: chunked\r\n" + withLength(QByteArray(30, '9'))),
         {400}},
        {"Transfer-Encoding after a 30-digit Content-Length",
         request("POST", link("2"), withLength(QByteArray(30, '9')) + "Transfer-Encoding: chunked\r\n"),
         {400}},
        {"Transfer-Encoding before a Content-Length above the bound",
         request("POST", link("2"), "Transfer-Encoding: chunked\r\n" + withLength("131073")),
         {400}},
        {"field without colon after a 30-digit Content-Length",
         request("POST", link("2"), withLength(QByteArray(30, '9')) + "Broken\r\n"),
         {400}},
        {"30-digit Content-Length of leading zeros",
         request("POST", link("2"), withLength(QByteArray(29, '0') + "5"), "hello"),
         {204, 2}},

        {"Content-Length of 20 digits",
         request("POST", link("2"), withLength("12345678901234567890")),
         {413}},
        {"declared body above the bound", request("POST", link("2"), withLength("131073")), {413}},
        {"declared body for a wrong path", request("POST", "/", withLength("131073")), {413}},
        {"declared body at the bound",
         request("POST", link("2"), withLength("131072"), QByteArray(131072, 'b')),
         {204, 2}},
        {"declared body at the bound, one byte missing",
         request("POST", link("2"), withLength("131072"), QByteArray(131071, 'b')),
         {0}},
        {"header at the bound", headerOfSize(16384), {204, 2}},
        {"header above the bound", headerOfSize(16385), {413}},
        {"no blank line within the bound", QByteArray(16384, 'a'), {0}},
        {"no blank line beyond the bound", QByteArray(16385, 'a'), {413}},
        {"bare line feeds", "GET " + link("2") + " HTTP/1.1\nHost: x\n\n", {400}},
        {"request line ending in a bare line feed", "GET " + link("2") + " HTTP/1.1\n", {400}},
        {"field ending in a bare line feed", "GET " + link("2") + " HTTP/1.1\r\nHost: x\n\r\n", {400}},
        {"bare line feed after a complete line", "GET " + link("2") + " HTTP/1.1\r\n\n", {400}},
        {"bare line feed beyond the header bound", QByteArray(16385, 'a') + '\n', {413}},
        {"bare line feed at the header bound", QByteArray(16384, 'a') + '\n', {400}},
        {"line feeds in the body", request("POST", link("3"), withLength("4"), "a\nb\n"), {204, 3}},
        {"nothing yet", "", {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WebhookRequest result = WebhookRequest::evaluate(c.received, kPrefix, c.canTrigger);
        EXPECT_EQ(result.status, c.expected.status);
        EXPECT_EQ(result.pad, c.expected.pad);
    }
}

// Every byte up to the end of the blank line and of the declared body is waited for;
// the last one completes the request.
TEST(WebhookRequestTest, waitsForTheWholeRequest) {
    // One request ends with its blank line, the other with the fifth byte of its body, so both
    // ways of being complete are covered.
    const QByteArray requests[] = {
        request("GET", link("2")),
        request("POST", link("3"), withLength("5"), "hello"),
    };
    for (const QByteArray& complete : requests) {
        SCOPED_TRACE(complete.constData());
        // Begins with no bytes at all and stops one short of the whole. For the POST, a complete
        // header with "hell" still has to give 0.
        for (qsizetype size = 0; size < complete.size(); ++size)
            ASSERT_EQ(WebhookRequest::evaluate(complete.first(size), kPrefix, true).status, 0) << size;
        EXPECT_EQ(WebhookRequest::evaluate(complete, kPrefix, true).status, 204);
    }
}

// The first answer, evaluated after every byte as if each arrived on its own.
int32_t firstAnswer(const QByteArray& received) {
    // The range includes the full length, so an input that is answered only at its last byte is
    // found too. Each prefix is evaluated anew, which makes long inputs costly.
    for (qsizetype size = 0; size <= received.size(); ++size)
        if (const int32_t status = WebhookRequest::evaluate(received.first(size), kPrefix, true).status)
            return status;
    // No prefix was enough for an answer, not even the whole input.
    return 0;
}

// However the bytes are split into reads, the answer is the one they get at once.
TEST(WebhookRequestTest, answersTheSameHoweverTheBytesArrive) {
    // The sizes from 16381 to 16384 let the four bytes that end the header cross the bound at each
    // possible place. For 16384, the first 16385 bytes end in a lone \r and have to give 0, since
    // the blank line may still follow; 16385 letters without one give 413 at once.
    const struct {
        const char* name;
        QByteArray received;
        int32_t expected;
    } cases[] = {
        {"GET", request("GET", link("2")), 204},
        {"POST with a body", request("POST", link("3"), withLength("5"), "hello"), 204},
        {"declared body above the bound", request("POST", link("2"), withLength(QByteArray(30, '9'))), 413},
        {"header three bytes below the bound", headerOfSize(16381), 204},
        {"header two bytes below the bound", headerOfSize(16382), 204},
        {"header one byte below the bound", headerOfSize(16383), 204},
        {"header at the bound", headerOfSize(16384), 204},
        {"header above the bound", headerOfSize(16385), 413},
        {"no blank line beyond the bound", QByteArray(16385, 'a'), 413},
        {"a line end across the bound", QByteArray(16384, 'a') + "\r\nX", 413},
        {"bare line feeds", "GET " + link("2") + " HTTP/1.1\nHost: x\n\n", 400},
        {"bare line feed at the bound", QByteArray(16384, 'a') + "\nX", 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The answer for the whole input comes first, so a failure below can only lie in how the
        // bytes were split.
        ASSERT_EQ(WebhookRequest::evaluate(c.received, kPrefix, true).status, c.expected);
        EXPECT_EQ(firstAnswer(c.received), c.expected);
    }
}

}  // namespace
