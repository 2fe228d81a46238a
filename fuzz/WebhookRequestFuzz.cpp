// Request evaluation: only the statuses the receiver may send, a pad only with 204, the
// same answer however the bytes are split into reads, a too-large declared body
// answered only for a header that is otherwise sound, and a line ending in LF alone
// answered at once.

#include "stream/WebhookRequest.h"

#include "fuzz/Arrival.h"
#include "fuzz/Invariant.h"

#include <QRegularExpression>
#include <QString>

namespace {

constexpr qsizetype kHeaderBound = 16384;

bool isStatus(int32_t status) {
    for (int32_t known : {0, 204, 400, 404, 405, 413, 503})
        if (status == known)
            return true;
    return false;
}

// The header block with every Content-Length field declaring nothing: sizes are judged
// after syntax, so a block refused for its declared body must pass with none.
QByteArray withoutDeclaredBody(QByteArrayView block) {
    static const QRegularExpression length(QStringLiteral("(?im)^content-length:[^\\r]*"));
    return QString::fromLatin1(block).replace(length, QStringLiteral("Content-Length: 0")).toLatin1();
}

// Whether a line before the blank line (or before the end, without one) ends in LF alone.
bool hasBareLineFeed(QByteArrayView bytes) {
    const qsizetype blankLine = bytes.indexOf("\r\n\r\n");
    const QByteArrayView header = blankLine < 0 ? bytes : bytes.first(blankLine);
    for (qsizetype at = 0; at < header.size(); ++at)
        if (header[at] == '\n' && (at == 0 || header[at - 1] != '\r'))
            return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QString prefix = QStringLiteral("/light/3F2504E0-4F89-41D3-9A0C-0305E82C3301/");
    const Arrival input = arrival(data, size, kHeaderBound);
    const bool canTrigger = input.options & 0x01;

    const WebhookRequest whole = WebhookRequest::evaluate(input.bytes, prefix, canTrigger);
    require(isStatus(whole.status), "a status the receiver never sends");
    require(whole.pad >= 0 && whole.pad <= 9, "a pad outside 1 to 9");
    require(whole.pad == 0 || (whole.status == 204 && canTrigger),
            "a pad without 204, or while unable to trigger");
    require(whole.status != 503 || !canTrigger, "503 while able to trigger");
    require(!whole.unknownLink || whole.status == 404, "an unknown link without 404");

    if (hasBareLineFeed(input.bytes))
        require(whole.status == 400 || whole.status == 413, "a line ending in LF alone left waiting");

    // A 413 for a header within the bound is one for its declared body.
    const qsizetype blankLine = input.bytes.indexOf("\r\n\r\n");
    if (whole.status == 413 && blankLine >= 0 && blankLine <= kHeaderBound) {
        const QByteArray block = withoutDeclaredBody(input.bytes.first(blankLine + 4));
        const int32_t sound = WebhookRequest::evaluate(block, prefix, canTrigger).status;
        require(sound != 400 && sound != 413, "a declared body judged before the header's syntax");
    }

    for (qsizetype prefixSize : prefixSizes(input.bytes, kHeaderBound)) {
        const WebhookRequest part =
            WebhookRequest::evaluate(input.bytes.first(prefixSize), prefix, canTrigger);
        require(part.status == 0 || part == whole, "an answer that depends on how the bytes arrive");
    }
    return 0;
}
