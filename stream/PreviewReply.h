#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <functional>

// The one action this program offers TikFinity; its identifier never changes, so an
// action the user once set up in TikFinity keeps working with every later version.
inline constexpr char previewActionId[] = "6147a689-6f19-4f26-8d05-3b27c3c52b17";
inline constexpr char previewActionName[] = "Korvo · Geschenk übertragen";

// The reply to one request of TikFinity's action protocol. The message is the parsed
// text message (a null document when it was no JSON); the preview callback is called
// at most once, and only for a "DoAction" that is otherwise acceptable.
QJsonObject previewReply(const QJsonDocument& message, const std::function<bool()>& preview);
