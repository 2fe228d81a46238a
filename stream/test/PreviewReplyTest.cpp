/*
 * Runs previewReply over the shared table and checks both the JSON it returns and how often it
 * calls the preview callback. Two single tests add what the table leaves out: a missing callback
 * and the form of the action's identifier.
 */
#include "stream/PreviewReply.h"

#include "stream/test/PreviewCases.h"

#include <QJsonDocument>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

class Reply : public testing::TestWithParam<PreviewCase> {};

TEST_P(Reply, AnswersAndFiresAsTheProtocolSays) {
    const PreviewCase& example = GetParam();
    int fired = 0;
    // Text that is no JSON, such as "hello", arrives here as a null document.
    const QJsonObject reply = previewReply(QJsonDocument::fromJson(example.request), [&] {
        ++fired;
        return example.previewAnswer;
    });
    // Compared as objects, so the order of the keys does not matter.
    EXPECT_EQ(reply, QJsonDocument::fromJson(example.reply).object())
        << QJsonDocument(reply).toJson(QJsonDocument::Compact).toStdString();
    // A count, not a flag, so that firing twice fails too.
    EXPECT_EQ(fired, example.fires ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Requests, Reply, testing::ValuesIn(previewCases()),
                         [](const testing::TestParamInfo<PreviewCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(Reply, NeverAcceptsAnActionWithoutPreviewCallback) {
    const QJsonDocument request =
        QJsonDocument::fromJson(R"({"id":"7","request":"DoAction",)"
                                R"("action":{"name":"Korvo · Geschenk übertragen"},)"
                                R"("args":{"username":"anna","tikfinityUsername":"anna_tf"}})");
    // The request is the same as in DoActionByName, which gets "ok"; the missing callback alone
    // makes the difference.
    EXPECT_EQ(previewReply(request, nullptr),
              QJsonDocument::fromJson(R"({"status":"error","id":"7","error":"NOT_ACCEPTED"})").object());
}

// Actions the users set up in TikFinity name this identifier: it must never change.
TEST(Reply, KeepsItsActionIdentifierInCanonicalForm) {
    EXPECT_EQ(QByteArray(previewActionId), previewActionIdForTest);
    // QUuid writes lower-case digits with hyphens, so the round trip changes an identifier in
    // another form.
    EXPECT_EQ(QUuid::fromString(QLatin1String(previewActionId)).toString(QUuid::WithoutBraces),
              QLatin1String(previewActionId));
}

}  // namespace
