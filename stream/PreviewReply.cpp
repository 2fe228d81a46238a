/*
 * Answers one parsed request of TikFinity's with a JSON object. previewReply checks the envelope
 * and starts an ok reply, accepts fills it according to the request's name, and a refusal turns
 * that same reply into an error. Only "DoAction" reaches the preview callback.
 */
#include "stream/PreviewReply.h"

#include <QJsonArray>
#include <QSysInfo>

#include <algorithm>

namespace {

// The caller learns where the program runs, so "os" names this system, not one fixed name.
QString systemName() {
#if defined(Q_OS_MACOS)
    return QStringLiteral("macOS");
#elif defined(Q_OS_WIN)
    return QStringLiteral("Windows");
#elif defined(Q_OS_LINUX)
    return QStringLiteral("Linux");
#else
    return QSysInfo::kernelType();
#endif
}

QJsonObject info() {
    return {
        {"name", "Korvo Lumdeck"},
        {"os", systemName()},
        {"version", QStringLiteral(LUMDECK_VERSION)},
    };
}

QJsonArray actions() {
    return {QJsonObject{
        {"id", previewActionId},
        {"name", QString::fromUtf8(previewActionName)},
        {"enabled", true},
        {"group", "Korvo"},
        {"subaction_count", 1},
        {"trigger_count", 1},
    }};
}

QJsonObject events() {
    return {{"General", QJsonArray{"Custom"}}};
}

bool absentOrEqual(const QJsonObject& object, const char* key, const QString& expected) {
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isUndefined() || (value.isString() && value.toString() == expected);
}

// Our own action, named by identifier and/or name, with the user fields TikFinity
// sends and no others.
bool isOurAction(const QJsonValue& actionValue, const QJsonValue& argsValue) {
    if (!actionValue.isObject() || !argsValue.isObject())
        return false;
    const QJsonObject action = actionValue.toObject();
    // With both missing, the two checks below would pass, since each accepts an absent field; at
    // least one of them has to name the action.
    if (!action.contains("id") && !action.contains("name"))
        return false;
    if (!absentOrEqual(action, "id", QString::fromLatin1(previewActionId)) ||
        !absentOrEqual(action, "name", QString::fromUtf8(previewActionName)))
        return false;
    const QJsonObject args = argsValue.toObject();
    if (!args.contains("username") || !args.contains("tikfinityUsername"))
        return false;
    // Only the keys are checked here, not their values; a single key outside this list refuses the
    // whole request.
    static const QStringList userFields{"username",         "nickname",          "userId",
                                        "profilePicturUrl", "profilePictureUrl", "tikfinityUserId",
                                        "tikfinityUsername"};
    const QStringList keys = args.keys();
    return std::all_of(keys.begin(), keys.end(), [](const QString& key) { return userFields.contains(key); });
}

// Fills the reply only on success: each branch that returns false does so before inserting
// anything, so a refused request carries no leftover data.
bool accepts(const QJsonObject& request, const QString& name, QJsonObject& reply,
             const std::function<bool()>& preview) {
    if (name == "GetInfo") {
        reply.insert("info", info());
        return true;
    }
    if (name == "GetActions") {
        reply.insert("actions", actions());
        reply.insert("count", 1);
        return true;
    }
    if (name == "GetEvents") {
        reply.insert("events", events());
        return true;
    }
    if (name == "Subscribe") {
        // Compared whole with the list "GetEvents" hands out: {"General": ["Custom"]} passes,
        // while a missing list, an extra event name or a further group is refused.
        if (request.value("events") != events())
            return false;
        reply.insert("events", events());
        return true;
    }
    // The order of the conditions matters: a wrong action never starts the preview, and an unset
    // callback refuses the request instead of being called.
    if (name == "DoAction")
        return isOurAction(request.value("action"), request.value("args")) && preview && preview();
    return false;
}

}  // namespace

QJsonObject previewReply(const QJsonDocument& message, const std::function<bool()>& preview) {
    const QJsonObject request = message.object();
    // A null or array document yields an empty object here, so its id is undefined and the request
    // ends as INVALID_REQUEST, without an id to echo.
    const QJsonValue id = request.value("id");
    if (!message.isObject() || !id.isString())
        return {{"status", "error"}, {"error", "INVALID_REQUEST"}};

    QJsonObject reply{{"status", "ok"}, {"id", id}};
    const QJsonValue name = request.value("request");
    if (!name.isString() || !accepts(request, name.toString(), reply, preview)) {
        reply.insert("status", "error");
        reply.insert("error", "NOT_ACCEPTED");
    }
    return reply;
}
