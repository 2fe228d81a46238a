/*
 * Starts a mocked RealtimeKit with the given limits and reads back the requests it has received.
 * The limits travel as one JSON text when the mock starts; the requests come back over D-Bus as an
 * array of structures.
 */
#include "system/test/FakeRealtimeKit.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString kService = QStringLiteral("org.freedesktop.RealtimeKit1");
const QString kPath = QStringLiteral("/org/freedesktop/RealtimeKit1");

// The first two keys are the property names that RealtimeRequest reads. A priority of 20, a run
// time of 200000 and no refusal give
// {"MaxRealtimePriority":20,"RTTimeUSecMax":200000,"refuses":false}.
QString parameters(const FakeRealtimeKit::Limits& limits) {
    const QJsonObject object{{QStringLiteral("MaxRealtimePriority"), limits.maxPriority},
                             {QStringLiteral("RTTimeUSecMax"), static_cast<qint64>(limits.maxRunTime)},
                             {QStringLiteral("refuses"), limits.refuses}};
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

}  // namespace

FakeRealtimeKit::FakeRealtimeKit(Limits limits)
    : _running(_bus.play(kService, QStringLiteral(LUMDECK_FAKE_REALTIMEKIT), parameters(limits))) {}

QList<FakeRealtimeKit::Request> FakeRealtimeKit::requests() {
    const QDBusMessage reply = _bus.connection().call(QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("GetRequests")));
    QList<Request> requests;
    // An error reply also gives an empty list, so emptiness alone does not prove that nothing was
    // asked.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return requests;
    const auto list = reply.arguments().constFirst().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        qulonglong thread = 0;
        uint priority = 0;
        bool granted = false;
        list.beginStructure();
        // The variable types must match the reply: a 64-bit thread ID, a 32-bit priority, then the
        // boolean.
        list >> thread >> priority >> granted;
        list.endStructure();
        requests.append({thread, priority, granted});
    }
    list.endArray();
    return requests;
}
