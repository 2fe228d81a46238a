// Positions file: a left bar never at 0; a binary list read the same as the XML list
// libplist makes of it; libplist reads no number from an XML document that was not
// checked first, and its keys from a binary list as they are written.

#include "dmx/BinaryRootKeys.h"
#include "dmx/PositionsFile.h"
#include "dmx/StrictXMLNumbers.h"

#include "fuzz/Invariant.h"

#include <plist/plist.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace {

struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using Plist = std::unique_ptr<std::remove_pointer_t<plist_t>, PlistFree>;

Plist fromXML(std::string_view xml) {
    plist_t root = nullptr;
    plist_from_xml(xml.data(), uint32_t(xml.size()), &root);
    return Plist(root);
}

// libplist's XML form of a binary list, or none when it reads no list.
std::optional<std::string> asXML(std::string_view binary) {
    plist_t parsed = nullptr;
    plist_from_bin(binary.data(), uint32_t(binary.size()), &parsed);
    Plist root(parsed);
    if (!root)
        return std::nullopt;
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root.get(), &xml, &length);
    if (xml == nullptr)
        return std::nullopt;
    std::string text(xml, length);
    plist_to_xml_free(xml);
    return text;
}

// The integers and reals in a tree, however deep.
size_t numbersIn(plist_t node) {
    switch (plist_get_node_type(node)) {
    case PLIST_UINT:
    case PLIST_REAL:
        return 1;
    case PLIST_ARRAY: {
        size_t count = 0;
        for (uint32_t i = 0; i < plist_array_get_size(node); ++i)
            count += numbersIn(plist_array_get_item(node, i));
        return count;
    }
    case PLIST_DICT: {
        size_t count = 0;
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iterator, &key, &value);
            std::free(key);
            if (value == nullptr)
                break;
            count += numbersIn(value);
        }
        std::free(iterator);
        return count;
    }
    default:
        return 0;
    }
}

void checkXML(std::string_view contents) {
    const std::optional<PlainNumbers> plain = withPlainNumbers(contents);
    if (!plain)
        return;
    const Plist original = fromXML(contents);
    const Plist rewritten = fromXML(plain->xml);
    require(!original == !rewritten, "plain numbers that change whether libplist reads a list");
    if (!rewritten)
        return;
    require(numbersIn(rewritten.get()) <= plain->numbers, "a number libplist reads that was not checked");
    require(numbersIn(original.get()) == numbersIn(rewritten.get()), "plain numbers that change the list's shape");
}

void checkBinary(std::string_view contents) {
    plist_t parsed = nullptr;
    plist_from_bin(contents.data(), uint32_t(contents.size()), &parsed);
    const Plist root(parsed);
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT)
        return;
    const std::optional<std::vector<std::string>> keys = rootKeys(contents);
    require(keys && keys->size() == plist_dict_get_size(root.get()), "root keys other than libplist reads");
}

bool keyHoldsNul(const std::vector<std::string>& keys) {
    return std::ranges::any_of(keys, [](const std::string& key) { return key.find('\0') != std::string::npos; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view contents(reinterpret_cast<const char*>(data), size);
    const bool binary = size > 0 && plist_is_binary(contents.data(), uint32_t(contents.size()));
    if (binary)
        checkBinary(contents);
    else if (size > 0)
        checkXML(contents);
    const std::optional<Positions> positions = positionsIn(contents);
    if (!positions)
        return 0;
    require(positions->left >= 1, "a left bar at 0");
    // libplist's XML writer cuts a key at a NUL byte, and copies a NUL byte of a string
    // into the text, which no XML document holds: such a list has no XML form.
    if (binary && !keyHoldsNul(*rootKeys(contents))) {
        const std::optional<std::string> xml = asXML(contents);
        require(xml.has_value(), "a binary list without an XML form");
        if (xml->find('\0') == std::string::npos)
            require(positionsIn(*xml) == positions, "an XML form that reads otherwise");
    }
    return 0;
}
