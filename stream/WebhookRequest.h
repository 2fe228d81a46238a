#pragma once

#include <QByteArrayView>
#include <QStringView>

#include <cstdint>

// What the bytes a webhook connection has received so far call for. A pure function
// of those bytes, so it can be tested and fuzzed without sockets.
struct WebhookRequest {
    // 0 while the request is not complete and more must be read; otherwise the HTTP
    // status to answer with.
    int32_t status = 0;
    // 1 to 9 when the request fires that pad: the answer is then 204 if the pad is
    // accepted and 503 if not. 0 when nothing fires.
    int32_t pad = 0;
    // A 404 for a path under "/light/": a link with an old token, or one that names no
    // pad, which the user may have pasted into the stream tool.
    bool unknownLink = false;

    // `prefix` is the path every valid link begins with ("/light/<token>/");
    // `canTrigger` tells whether the receiver is ready and has a trigger.
    static WebhookRequest evaluate(QByteArrayView received, QStringView prefix, bool canTrigger);

    friend bool operator==(const WebhookRequest&, const WebhookRequest&) = default;
};
