/*
 * Answers both queries from a new udev scan each time, one filtering by model into a sorted map,
 * the other stopping at the first matching node.
 */
#include "discovery/Ports.h"

#include "discovery/UdevTtys.h"

PortMap ports(int32_t model) {
    PortMap result;
    for (const InterfaceIdentity& port : UdevTtys().attached()) {
        const PortKind kind = port.kind(model);
        if (kind != kNoPort)
            result[port.node] = kind;
    }
    return result;
}

std::optional<InterfaceIdentity> interfaceAt(std::string_view path) {
    for (InterfaceIdentity& port : UdevTtys().attached())
        if (port.node == path)
            return std::move(port);
    return std::nullopt;
}
