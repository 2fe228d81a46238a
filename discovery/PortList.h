#pragma once

#include "discovery/PortKind.h"
#include "discovery/Ports.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One entry of the port pop-up.
struct PortItem {
    std::string title;                // the device file's name, or the placeholder's text
    std::optional<std::string> path;  // the full device path; none for the placeholder
    int32_t kind = kNoPort;           // the port's PortKind; kNoPort for the placeholder

    friend bool operator==(const PortItem&, const PortItem&) = default;
};

// What the connection panel's port pop-up holds, which entry is chosen and which hint
// goes with it. The model is the truth; the panel's QComboBox only shows it. No Qt here.
//
// State: the index of the model pop-up (0 "Eurolite 51860122", 1 "ENTTEC DMX USB PRO
// 70304 (experimentell)", see kInterfaceModels), the items, and the selected item.
// Before the first refreshPorts() there are no items and nothing is selected; after
// any refreshPorts() there is at least one item and exactly one is selected.
//
// The items, after each rescan:
// - The placeholder first (path none, kind kNoPort), titled "Anschluss auswählen …"
//   when ports were found and "Kein Anschluss gefunden" when none were; left out when
//   the Eurolite model has exactly one port, so that port is chosen without user action.
// - Then one item per port, sorted by the byte order of the paths.
// - The previously selected path stays selected when it was found again; otherwise the
//   first item is selected (the placeholder, or that single Eurolite port).
//
// Texts are UTF-8 (QString::fromStdString).
//
// How the panel uses it (it keeps its own connection hint):
//   refill:  clear() the port pop-up, addItem(title) for each of items(),
//            setCurrentIndex(selectedIndex()); the item's index is all the panel keeps.
//   show:    the hint is hint().
//   model pop-up, activated(i):   changedModel(i); refill; show.
//   "Neu suchen", and once at start:   refreshPorts(); refill; show.
//   port pop-up, activated(i):    selectedPort(i); show.
//   The pop-ups report only the user's choices (activated, not currentIndexChanged), so
//   a refill never feeds back into the model.
//   connecting:  before = selectedPath(); refreshPorts(); refill; show; then selectedPath()
//                is the path to open, and the selection changed when it is not `before`.
class PortList {
public:
    // The model pop-up's items, by model number.
    static constexpr std::array<std::string_view, 2> kInterfaceModels{
        "Eurolite 51860122", "ENTTEC DMX USB PRO 70304 (experimentell)"};

    // Finds the ports of one model; the system's scan unless a test gives its own.
    using Scan = std::function<PortMap(int32_t model)>;

    explicit PortList(Scan scan = ports);

    // Model number of the model pop-up's index: 1 for index 1, 0 for anything else.
    int32_t selectedModel() const;
    // A fresh scan for the selected model.
    PortMap availablePorts() const;

    // The model pop-up now shows `modelIndex`. Drops the previous port selection and
    // rescans.
    void changedModel(int32_t modelIndex);
    // Rescans and rebuilds the items, keeping the selected path when it is found again.
    void refreshPorts();
    // The user chose item `index` of items(); an index outside them (-1 from an empty
    // combo box) selects nothing.
    void selectedPort(int index);

    const std::vector<PortItem>& items() const { return _items; }
    // Index into items(), -1 when nothing is selected.
    int selectedIndex() const { return _selected; }
    // The device path of the selected item; none for the placeholder or no selection.
    std::optional<std::string> selectedPath() const;
    // The hint for the selection, one of:
    //   "USB-Modellname erkannt."                     a port of kind kModelPort
    //   "FTDI-Anschluss · Modell am Gerät prüfen."    a port of kind kGenericPort
    //   "Interface per USB anschließen und „Neu suchen“ wählen."
    //                                                 placeholder or nothing, fewer than 2 items
    //   "Den Anschluss des gewählten Modells auswählen. Bei generischen FTDI-Geräten hilft
    //    ein Vergleich vor und nach dem Einstecken."  placeholder or nothing, 2 items or more
    std::string hint() const;

private:
    Scan _scan;
    int32_t _modelIndex = 0;
    std::vector<PortItem> _items;
    int _selected = -1;
};
