// Positions file: a left bar never at 0, and a binary list read the same as the XML
// list libplist makes of it.

#include "dmx/PositionsFile.h"

#include "fuzz/Invariant.h"

#include <plist/plist.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace {

// libplist's XML form of a binary list, or none when it reads no list.
std::optional<std::string> asXML(std::string_view binary) {
    plist_t root = nullptr;
    plist_from_bin(binary.data(), uint32_t(binary.size()), &root);
    if (root == nullptr)
        return std::nullopt;
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &xml, &length);
    plist_free(root);
    if (xml == nullptr)
        return std::nullopt;
    std::string text(xml, length);
    plist_to_xml_free(xml);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view contents(reinterpret_cast<const char*>(data), size);
    const std::optional<Positions> positions = positionsIn(contents);
    if (!positions)
        return 0;
    require(positions->left >= 1, "a left bar at 0");
    if (plist_is_binary(contents.data(), uint32_t(contents.size()))) {
        const std::optional<std::string> xml = asXML(contents);
        require(xml && positionsIn(*xml) == positions, "an XML form that reads otherwise");
    }
    return 0;
}
