/*
 * Builds a table that pairs request texts with the exact outcome: the reply, and whether the
 * preview callback runs. The first rows have no usable id and get INVALID_REQUEST; later ones get
 * NOT_ACCEPTED with their id, or a successful reply. The DoAction rows vary the action and the
 * user fields one at a time around a request that is accepted. A test has to give its callback the
 * answer from the row, or the expected reply does not hold.
 */
#pragma once

// Requests of TikFinity's action protocol with the replies they must get, shared by the
// tests of the reply itself and of the endpoint on a real socket.

#include <QByteArray>

#include <ostream>
#include <vector>

// The two flags are independent. DoActionNotCarriedOut has `fires` true and `previewAnswer` false:
// the callback runs, declines, and the reply is NOT_ACCEPTED. Rows that must not fire still answer
// true, so a callback run by mistake is not hidden behind a refusal of its own.
struct PreviewCase {
    const char* name;
    QByteArray request;
    QByteArray reply;
    bool previewAnswer;  // what the preview callback answers, should it be called
    bool fires;          // whether the preview callback is called
};

// Inline, as several test sources may include this header.
inline void PrintTo(const PreviewCase& example, std::ostream* out) {
    *out << example.name;
}

// A copy of the program's own previewActionId, written out a second time on purpose:
// PreviewReplyTest compares the two, so a change to either one fails there.
inline const QByteArray previewActionIdForTest = "6147a689-6f19-4f26-8d05-3b27c3c52b17";

inline std::vector<PreviewCase> previewCases() {
    const QByteArray id = previewActionIdForTest;
    // Both keys must be present, but their values may be null, as DoActionAllUserFields shows. A
    // key outside the known user fields, such as "coins", gets the request refused.
    const QByteArray user = R"("args":{"username":"anna","tikfinityUsername":"anna_tf"})";
    const QByteArray byName = R"("action":{"name":"Korvo · Geschenk übertragen"})";
    const QByteArray ok = R"({"status":"ok","id":"7"})";
    // Carries no id, because it answers requests from which no id string can be read: no JSON, no
    // object, or an id that is missing, null or a number.
    const QByteArray invalid = R"({"status":"error","error":"INVALID_REQUEST"})";
    const QByteArray notAccepted = R"({"status":"error","id":"7","error":"NOT_ACCEPTED"})";
    const QByteArray events = R"({"status":"ok","id":"7","events":{"General":["Custom"]}})";
    // `fields` follows a comma, so it must not be empty and must not end in a comma itself. With
    // `byName` alone the result is a request with an action but without "args".
    auto doAction = [](const QByteArray& fields) {
        return R"({"id":"7","request":"DoAction",)" + fields + "}";
    };
    // An empty id is still a string and is echoed. Request names and action ids are compared with
    // their case: "getinfo" and the upper-case id are refused. When an action gives both id and
    // name, both must match. Subscribe is accepted for exactly the one event that GetEvents lists.
    // In the GetInfo row LUMDECK_VERSION must be a string literal, since the compiler joins it
    // with its neighbours.
    return {
        {"NotJson", "hello", invalid, true, false},
        {"Array", R"([{"id":"7","request":"GetInfo"}])", invalid, true, false},
        {"NumberId", R"({"id":7,"request":"GetInfo"})", invalid, true, false},
        {"NullId", R"({"id":null,"request":"GetInfo"})", invalid, true, false},
        {"NoId", R"({"request":"GetInfo"})", invalid, true, false},
        {"NoRequest", R"({"id":"7"})", notAccepted, true, false},
        {"OtherRequest", R"({"id":"7","request":"getinfo"})", notAccepted, true, false},
        {"NumberRequest", R"({"id":"7","request":1})", notAccepted, true, false},
        {"GetInfo", R"({"id":"7","request":"GetInfo"})",
         R"({"status":"ok","id":"7","info":{"name":"Korvo Lumdeck","os":"Linux","version":")" LUMDECK_VERSION
         R"("}})",
         true, false},
        {"GetActions", R"({"id":"7","request":"GetActions"})",
         R"({"status":"ok","id":"7","count":1,"actions":[{"id":")" + id +
             R"(","name":"Korvo · Geschenk übertragen","enabled":true,"group":"Korvo",)"
             R"("subaction_count":1,"trigger_count":1}]})",
         true, false},
        {"GetEvents", R"({"id":"7","request":"GetEvents"})", events, true, false},
        {"EmptyId", R"({"id":"","request":"GetEvents"})",
         R"({"status":"ok","id":"","events":{"General":["Custom"]}})", true, false},
        {"Subscribe", R"({"id":"7","request":"Subscribe","events":{"General":["Custom"]}})", events, true,
         false},
        {"SubscribeSecondEvent", R"({"id":"7","request":"Subscribe","events":{"General":["Custom","Gift"]}})",
         notAccepted, true, false},
        {"SubscribeSecondGroup",
         R"({"id":"7","request":"Subscribe","events":{"General":["Custom"],"Gifts":["Rose"]}})", notAccepted,
         true, false},
        {"SubscribeNoArray", R"({"id":"7","request":"Subscribe","events":{"General":"Custom"}})", notAccepted,
         true, false},
        {"SubscribeNothing", R"({"id":"7","request":"Subscribe"})", notAccepted, true, false},
        {"DoActionByName", doAction(byName + "," + user), ok, true, true},
        {"DoActionById", doAction(R"("action":{"id":")" + id + R"("},)" + user), ok, true, true},
        {"DoActionByBoth",
         doAction(R"("action":{"id":")" + id + R"(","name":"Korvo · Geschenk übertragen"},)" + user), ok,
         true, true},
        {"DoActionAllUserFields",
         doAction(byName + R"(,"args":{"username":null,"nickname":"Anna","userId":"1",)"
                           R"("profilePicturUrl":"","profilePictureUrl":"","tikfinityUserId":2,)"
                           R"("tikfinityUsername":null})"),
         ok, true, true},
        {"DoActionNotCarriedOut", doAction(byName + "," + user), notAccepted, false, true},
        {"DoActionEmptyAction", doAction(R"("action":{},)" + user), notAccepted, true, false},
        {"DoActionWrongIdRightName",
         doAction(R"("action":{"id":"00000000-0000-0000-0000-000000000000",)"
                  R"("name":"Korvo · Geschenk übertragen"},)" +
                  user),
         notAccepted, true, false},
        {"DoActionUpperCaseId", doAction(R"("action":{"id":")" + id.toUpper() + R"("},)" + user), notAccepted,
         true, false},
        {"DoActionRightIdWrongName", doAction(R"("action":{"id":")" + id + R"(","name":"Korvo"},)" + user),
         notAccepted, true, false},
        {"DoActionNameNotString", doAction(R"("action":{"name":1},)" + user), notAccepted, true, false},
        {"DoActionActionNotObject", doAction(R"("action":"Korvo · Geschenk übertragen",)" + user),
         notAccepted, true, false},
        {"DoActionNoArgs", doAction(byName), notAccepted, true, false},
        {"DoActionArgsNotObject", doAction(byName + R"(,"args":["username"])"), notAccepted, true, false},
        {"DoActionNoTikfinityUsername", doAction(byName + R"(,"args":{"username":"anna"})"), notAccepted,
         true, false},
        {"DoActionNoUsername", doAction(byName + R"(,"args":{"tikfinityUsername":"anna"})"), notAccepted,
         true, false},
        {"DoActionOtherUserField",
         doAction(byName + R"(,"args":{"username":"a","tikfinityUsername":"b","coins":5})"), notAccepted,
         true, false},
    };
}
