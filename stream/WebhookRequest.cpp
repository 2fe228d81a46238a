#include "stream/WebhookRequest.h"

#include <QString>
#include <QUrl>

#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>

#include <algorithm>
#include <limits>
#include <optional>

namespace http = boost::beast::http;

namespace {

constexpr QByteArrayView kSeparator("\r\n\r\n");
constexpr qsizetype kMaxHeader = 16384;
constexpr int64_t kMaxBody = 131072;

QByteArrayView view(boost::beast::string_view text) {
    return QByteArrayView(text.data(), static_cast<qsizetype>(text.size()));
}

// The declared length, or nothing when the value is empty or not all decimal digits.
// Saturates just above the limit: a longer value is refused all the same.
std::optional<int64_t> declaredLength(QByteArrayView value) {
    if (value.isEmpty())
        return std::nullopt;
    int64_t length = 0;
    for (char digit : value) {
        if (digit < '0' || digit > '9')
            return std::nullopt;
        length = std::min(length * 10 + (digit - '0'), kMaxBody + 1);
    }
    return length;
}

// Whether bytes still to come can end the header within the bound: its blank line may
// begin within it, or have begun there already. Judged by the size alone, a request whose
// blank line arrived in two parts would be refused when the same bytes at once are not.
bool canStillEndHeader(QByteArrayView received) {
    for (qsizetype begun = kSeparator.size() - 1; begun > 0; --begun)
        if (received.endsWith(kSeparator.first(begun)))
            return received.size() - begun <= kMaxHeader;
    return received.size() <= kMaxHeader;
}

// Where the first line that ends in LF alone ends, within the header; -1 when there is
// none. Such a line never ends the header, so the caller would wait for nothing.
qsizetype bareLineFeed(QByteArrayView header) {
    for (qsizetype at = header.indexOf('\n'); at >= 0; at = header.indexOf('\n', at + 1))
        if (at == 0 || header[at - 1] != '\r')
            return at;
    return -1;
}

// A field value without the optional white space around it.
QByteArrayView withoutSpaces(QByteArrayView value) {
    while (!value.isEmpty() && (value.front() == ' ' || value.front() == '\t'))
        value = value.sliced(1);
    while (!value.isEmpty() && (value.back() == ' ' || value.back() == '\t'))
        value.chop(1);
    return value;
}

// Beast refuses a Content-Length beyond 64 bits as malformed and parses no further, so the
// rest of the block would go unjudged. A value of digits only is merely too large: it is
// written as its saturated length before Beast reads the block.
QByteArray withSaturatedLengths(QByteArrayView block) {
    constexpr QByteArrayView name("Content-Length:");
    constexpr QByteArrayView lineEnd("\r\n");
    QByteArray result;
    result.reserve(block.size());
    for (qsizetype start = 0, end; (end = block.indexOf(lineEnd, start)) >= 0; start = end + lineEnd.size()) {
        const QByteArrayView line = block.sliced(start, end - start);
        // The request line is no field.
        const bool isLength = start > 0 && line.size() >= name.size() &&
                              line.first(name.size()).compare(name, Qt::CaseInsensitive) == 0;
        const std::optional<int64_t> declared =
            isLength ? declaredLength(withoutSpaces(line.sliced(name.size()))) : std::nullopt;
        if (declared)
            result.append(name).append(QByteArray::number(*declared));
        else
            result.append(line);
        result.append(lineEnd);
    }
    return result;
}

// The decoded path of a request target without a trailing "/", or nothing without a URL.
std::optional<QString> pathOf(QByteArrayView target) {
    const QUrl url(QString::fromLatin1(target), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    QString path = url.path(QUrl::FullyDecoded);
    if (path.endsWith(u'/'))
        path.chop(1);
    return path;
}

// The pad a request path names, or 0 when the path is no valid link.
int32_t padOfPath(const QString& path, QStringView prefix) {
    if (path.size() != prefix.size() + 1 || !path.startsWith(prefix))
        return 0;
    const QChar digit = path.back();
    return digit >= u'1' && digit <= u'9' ? digit.unicode() - u'0' : 0;
}

}  // namespace

WebhookRequest WebhookRequest::evaluate(QByteArrayView received, QStringView prefix, bool canTrigger) {
    const qsizetype headerSize = received.indexOf(kSeparator);
    // Malformed at once, unless the bytes before it were already too many.
    if (const qsizetype bare = bareLineFeed(headerSize < 0 ? received : received.first(headerSize));
        bare >= 0)
        return {canStillEndHeader(received.first(bare)) ? 400 : 413};
    if (headerSize < 0)
        return {canStillEndHeader(received) ? 0 : 413};
    if (headerSize > kMaxHeader)
        return {413};

    const qsizetype blockSize = headerSize + kSeparator.size();
    const QByteArray block = withSaturatedLengths(received.first(blockSize));
    http::request_parser<http::empty_body> parser;
    // Our own bounds apply; the parser's smaller defaults must not refuse what they allow.
    // No body limit is spelled as the largest one: Boost 1.74 compares a length against
    // an empty limit as if it were exceeded.
    parser.header_limit(std::numeric_limits<std::uint32_t>::max());
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    boost::beast::error_code error;
    parser.put(boost::asio::const_buffer(block.data(), static_cast<size_t>(block.size())), error);
    if (error || !parser.is_header_done())
        return {400};
    const auto& message = parser.get();
    if (message.find(http::field::transfer_encoding) != message.end())
        return {400};

    int64_t length = 0;
    if (const auto field = message.find(http::field::content_length); field != message.end()) {
        const std::optional<int64_t> declared = declaredLength(view(field->value()));
        if (!declared)
            return {400};
        length = *declared;
    }
    if (length > kMaxBody)
        return {413};
    if (received.size() - blockSize < length)
        return {0};

    const std::optional<QString> path = pathOf(view(message.target()));
    const int32_t pad = path ? padOfPath(*path, prefix) : 0;
    if (pad == 0)
        return {404, 0, path && path->startsWith(u"/light/")};
    const QByteArrayView method = view(message.method_string());
    if (method == "OPTIONS")
        return {204};
    if (method == "GET" || method == "POST")
        return canTrigger ? WebhookRequest{204, pad} : WebhookRequest{503};
    return {405};
}
