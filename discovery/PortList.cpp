/*
 * Turns scan results into the pop-up's items and keeps the user's choice across rescans. The
 * selection is stored as an index but carried over by path, since positions shift when ports come
 * and go. Path and hint are derived from the items on demand, so only items and index must stay in
 * step.
 */
#include "discovery/PortList.h"

#include <utility>

namespace {

// Without a slash, rfind gives npos, and adding 1 wraps to 0, so the whole string is kept.
std::string fileName(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

}  // namespace

PortList::PortList(Scan scan) : _scan(std::move(scan)) {}

int32_t PortList::selectedModel() const {
    return _modelIndex == 1 ? 1 : 0;
}

PortMap PortList::availablePorts() const {
    return _scan(selectedModel());
}

void PortList::changedModel(int32_t modelIndex) {
    _modelIndex = modelIndex;
    // Emptied before the rescan, so that refreshPorts finds no earlier path to restore.
    _items.clear();
    _selected = -1;
    refreshPorts();
}

void PortList::refreshPorts() {
    // Copied out first, since clearing the items destroys the path.
    const std::optional<std::string> before = selectedPath();
    const PortMap found = availablePorts();

    _items.clear();
    _selected = -1;
    // The ENTTEC model is experimental: the user always picks its port by hand.
    if (found.size() != 1 || selectedModel() != 0)
        _items.push_back(
            {found.empty() ? "Kein Anschluss gefunden" : "Anschluss auswählen …", std::nullopt, kNoPort});
    for (const auto& [path, kind] : found) {
        if (path == before)
            _selected = static_cast<int>(_items.size());
        _items.push_back({fileName(path), path, kind});
    }
    // Index 0 exists even after an empty scan, which adds the placeholder.
    if (_selected < 0)
        _selected = 0;
}

void PortList::selectedPort(int index) {
    _selected = index >= 0 && static_cast<size_t>(index) < _items.size() ? index : -1;
}

std::optional<std::string> PortList::selectedPath() const {
    return _selected >= 0 ? _items[static_cast<size_t>(_selected)].path : std::nullopt;
}

std::string PortList::hint() const {
    if (selectedPath())
        return _items[static_cast<size_t>(_selected)].kind == kModelPort
                   ? "USB-Modellname erkannt."
                   : "FTDI-Anschluss · Modell am Gerät prüfen.";
    return _items.size() < 2 ? "Interface per USB anschließen und „Neu suchen“ wählen."
                             : "Den Anschluss des gewählten Modells auswählen. Bei generischen FTDI-Geräten "
                               "hilft ein Vergleich vor und nach dem Einstecken.";
}
