// Preview reply: every reply is a JSON object that echoes the request's id unchanged, has
// a known status and error, and fires the preview at most once, only for "DoAction".

#include "stream/PreviewReply.h"

#include "fuzz/Invariant.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <functional>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte chooses the preview callback: none, one that refuses, one that fires.
    const uint8_t choice = data[0] % 3;
    // The endpoint gets text messages, which the protocol layer has decoded from UTF-8.
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QJsonDocument message = QJsonDocument::fromJson(text.toUtf8());

    int calls = 0;
    std::function<bool()> preview;
    if (choice != 0)
        preview = [&calls, choice] {
            ++calls;
            return choice == 2;
        };
    const QJsonObject reply = previewReply(message, preview);

    // What the client reads back off the wire.
    const QJsonDocument sent = QJsonDocument::fromJson(QJsonDocument(reply).toJson(QJsonDocument::Compact));
    require(sent.isObject() && sent.object() == reply, "a reply that is no JSON object");
    const QString status = reply.value("status").toString();
    require(status == "ok" || status == "error", "an unknown status");
    const QString error = reply.value("error").toString();
    require(status == "ok" ? !reply.contains("error") : error == "INVALID_REQUEST" || error == "NOT_ACCEPTED",
            "an error that does not fit the status");

    const QJsonValue id = message.object().value("id");
    if (!message.isObject() || !id.isString()) {
        require(reply == QJsonObject{{"status", "error"}, {"error", "INVALID_REQUEST"}},
                "not an invalid request");
        require(calls == 0, "a preview for an invalid request");
        return 0;
    }
    require(sent.object().value("id") == id, "an id that is not echoed unchanged");
    require(calls <= 1, "more than one preview for one request");
    require(calls == 0 || message.object().value("request") == QJsonValue("DoAction"),
            "a preview without DoAction");
    require(calls == 0 || (status == "ok") == (choice == 2),
            "a reply that does not follow the preview's answer");
    return 0;
}
