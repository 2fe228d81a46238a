/*
 * Checks the model behind the port pop-up: its items, the selection and the hint text. Attached
 * replaces the system's scan with maps the tests edit, and it logs each model asked for. PortList
 * scans on changedModel and refreshPorts, and the tests then compare its state with expected items
 * and hints. The choice made through selectedPort is meant to survive a rescan but not a model
 * change.
 */
#include "discovery/PortList.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* kAttach = "Interface per USB anschließen und „Neu suchen“ wählen.";
constexpr const char* kChoose =
    "Den Anschluss des gewählten Modells auswählen. Bei generischen FTDI-Geräten hilft ein "
    "Vergleich vor und nach dem Einstecken.";
constexpr const char* kRecognised = "USB-Modellname erkannt.";
constexpr const char* kFtdi = "FTDI-Anschluss · Modell am Gerät prüfen.";

// The two placeholder items have no path, so selecting one leaves selectedPath empty.
const PortItem kNoneFound{"Kein Anschluss gefunden", std::nullopt, kNoPort};
const PortItem kPick{"Anschluss auswählen …", std::nullopt, kNoPort};

PortItem port(const std::string& name, int32_t kind) {
    return {name, "/dev/" + name, kind};
}

// Stands in for the system's scan: what is attached, per model, and which models were asked.
struct Attached {
    std::map<int32_t, PortMap> byModel;
    std::vector<int32_t> asked;

    // The returned list holds `this`, so the Attached must outlive it. Each scan returns a copy of
    // the map, which means a later edit of `byModel` shows up only after another scan; a model
    // without an entry yields an empty map.
    PortList list() {
        return PortList([this](int32_t model) {
            asked.push_back(model);
            return byModel[model];
        });
    }
};

struct Case {
    const char* label;
    int32_t modelIndex;
    PortMap found;
    std::vector<PortItem> items;
    const char* hint;
};

// Defined ahead of `kCases`, which copies them: constants of one file are initialised in the order
// they are written.
const PortMap kOneGeneric{{"/dev/ttyUSB0", kGenericPort}};
const PortMap kOneNamed{{"/dev/ttyUSB0", kModelPort}};

// A single port is offered without the "pick" item only for model 0, which makes it the selection
// at once. For model 1 the pick item stays in front even of a single recognised unit. Several
// ports sort by the bytes of their path: ttyACM0, ttyUSB10, ttyUSB2.
const Case kCases[] = {
    {"nothing, Eurolite", 0, {}, {kNoneFound}, kAttach},
    {"nothing, ENTTEC", 1, {}, {kNoneFound}, kAttach},
    {"one Eurolite", 0, kOneNamed, {port("ttyUSB0", kModelPort)}, kRecognised},
    {"one generic, Eurolite", 0, kOneGeneric, {port("ttyUSB0", kGenericPort)}, kFtdi},
    {"one generic, ENTTEC", 1, kOneGeneric, {kPick, port("ttyUSB0", kGenericPort)}, kChoose},
    {"one ENTTEC", 1, kOneNamed, {kPick, port("ttyUSB0", kModelPort)}, kChoose},
    {"another index reads as Eurolite", 4, kOneNamed, {port("ttyUSB0", kModelPort)}, kRecognised},
    {"several, in byte order",
     0,
     {{"/dev/ttyUSB2", kGenericPort}, {"/dev/ttyUSB10", kModelPort}, {"/dev/ttyACM0", kGenericPort}},
     {kPick, port("ttyACM0", kGenericPort), port("ttyUSB10", kModelPort), port("ttyUSB2", kGenericPort)},
     kChoose},
};

TEST(PortListTest, fillsThePopUpFromTheScan) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        Attached attached;
        // Index 4 reads as model 0, so its ports are stored under 0. Had the list asked for model
        // 4, it would have found nothing.
        attached.byModel[c.modelIndex == 1 ? 1 : 0] = c.found;
        PortList list = attached.list();
        list.changedModel(c.modelIndex);

        EXPECT_EQ(list.items(), c.items);
        EXPECT_EQ(list.selectedIndex(), 0);
        // The first item is selected whatever it is, so the path is either that of the lone port
        // or none.
        EXPECT_EQ(list.selectedPath(), c.items.front().path);
        EXPECT_EQ(list.hint(), c.hint);
        // One model change makes exactly one scan, for the model the list settled on.
        EXPECT_EQ(attached.asked, std::vector<int32_t>{list.selectedModel()});
    }
}

TEST(PortListTest, startsEmpty) {
    Attached attached;
    PortList list = attached.list();
    EXPECT_TRUE(list.items().empty());
    // Before the first scan there is not even a placeholder, so no index is valid. The hint to
    // attach an interface is shown already.
    EXPECT_EQ(list.selectedIndex(), -1);
    EXPECT_EQ(list.selectedPath(), std::nullopt);
    EXPECT_EQ(list.hint(), kAttach);
    EXPECT_TRUE(attached.asked.empty());
}

TEST(PortListTest, hintFollowsTheUsersChoice) {
    Attached attached;
    attached.byModel[1] = {{"/dev/ttyUSB0", kGenericPort}, {"/dev/ttyUSB1", kModelPort}};
    PortList list = attached.list();
    list.changedModel(1);

    // The list has three items, the pick item and two ports, so 0 to 2 are valid. Both -1 and 3
    // lie outside and end as -1 with no path, where the hint again asks for a choice.
    const struct {
        int index;
        int selected;
        std::optional<std::string> path;
        const char* hint;
    } choices[] = {
        {1, 1, "/dev/ttyUSB0", kFtdi},   {2, 2, "/dev/ttyUSB1", kRecognised}, {0, 0, std::nullopt, kChoose},
        {-1, -1, std::nullopt, kChoose}, {3, -1, std::nullopt, kChoose},
    };
    for (const auto& choice : choices) {
        SCOPED_TRACE(choice.index);
        list.selectedPort(choice.index);
        EXPECT_EQ(list.selectedIndex(), choice.selected);
        EXPECT_EQ(list.selectedPath(), choice.path);
        EXPECT_EQ(list.hint(), choice.hint);
    }
}

TEST(PortListTest, rescanKeepsTheChosenPortWhereverItMoves) {
    Attached attached;
    attached.byModel[0] = {{"/dev/ttyUSB1", kGenericPort}, {"/dev/ttyUSB2", kModelPort}};
    PortList list = attached.list();
    list.refreshPorts();
    // Index 2 is ttyUSB2, after the pick item and ttyUSB1.
    list.selectedPort(2);

    attached.byModel[0]["/dev/ttyUSB0"] = kGenericPort;
    list.refreshPorts();
    // ttyUSB0 sorts in front and moves ttyUSB2 from 2 to 3. The choice therefore has to be kept by
    // path; kept by index it would now mean ttyUSB1.
    EXPECT_EQ(list.selectedIndex(), 3);
    EXPECT_EQ(list.selectedPath(), "/dev/ttyUSB2");
    EXPECT_EQ(list.hint(), kRecognised);

    // Unplugged: the choice starts over at the first item.
    attached.byModel[0].erase("/dev/ttyUSB2");
    // Two generic ports remain, so the pick item leads the list and becomes the selection.
    list.refreshPorts();
    EXPECT_EQ(list.items().front(), kPick);
    EXPECT_EQ(list.selectedIndex(), 0);
    EXPECT_EQ(list.hint(), kChoose);
}

TEST(PortListTest, rescanSelectsASingleEuroliteUnitByItself) {
    Attached attached;
    PortList list = attached.list();
    list.refreshPorts();
    EXPECT_EQ(list.selectedPath(), std::nullopt);

    attached.byModel[0] = {{"/dev/ttyUSB0", kModelPort}};
    // The earlier selection was a placeholder without a path, so there is no choice to keep and
    // the lone unit is taken.
    list.refreshPorts();
    EXPECT_EQ(list.selectedPath(), "/dev/ttyUSB0");

    attached.byModel[0].clear();
    list.refreshPorts();
    EXPECT_EQ(list.items(), std::vector<PortItem>{kNoneFound});
    EXPECT_EQ(list.selectedPath(), std::nullopt);
    EXPECT_EQ(list.hint(), kAttach);
}

TEST(PortListTest, modelChangeDropsTheChoice) {
    Attached attached;
    // Both models offer the same ports, so a lost choice can only come from the model change and
    // not from a port that went missing.
    const PortMap both{{"/dev/ttyUSB0", kGenericPort}, {"/dev/ttyUSB1", kGenericPort}};
    attached.byModel[0] = both;
    attached.byModel[1] = both;
    PortList list = attached.list();
    list.changedModel(0);
    list.selectedPort(2);

    list.changedModel(1);
    EXPECT_EQ(list.selectedIndex(), 0);
    EXPECT_EQ(list.selectedPath(), std::nullopt);

    list.selectedPort(1);
    // Setting the model it already has also drops the choice and scans again, hence the second 1
    // in `asked`. selectedPort adds no entry there.
    list.changedModel(1);
    EXPECT_EQ(list.selectedPath(), std::nullopt);
    EXPECT_EQ(attached.asked, (std::vector<int32_t>{0, 1, 1}));
}

}  // namespace
