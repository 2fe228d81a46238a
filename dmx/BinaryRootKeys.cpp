/*
 * Walks a binary property list straight through its bytes to collect the root dictionary's keys:
 * the trailer leads to the offset table, the table to the root, and the root's references back
 * through the table to its keys. Numbers read from the data are checked against its size before
 * they serve as places, and a bad one ends the walk with no result instead of a partial list.
 * byteAt() checks nothing, so its callers must bring a place inside the data.
 */
#include "dmx/BinaryRootKeys.h"

#include <cstdint>
#include <utility>

namespace {

constexpr size_t kHeader = 8;    // "bplist00"
constexpr size_t kTrailer = 32;  // …, offset size, reference size, objects, root, offset table

uint8_t byteAt(std::string_view data, uint64_t at) {
    return static_cast<uint8_t>(data[at]);
}

// A big-endian unsigned number of 1 to 8 bytes at `at`.
std::optional<uint64_t> bigEndian(std::string_view data, uint64_t at, uint64_t width) {
    // The room left is found by subtracting once `at` is known to be in range; a sum of `at` and
    // `width` could wrap for a huge `at`.
    if (width == 0 || width > 8 || at > data.size() || data.size() - at < width)
        return std::nullopt;
    uint64_t value = 0;
    for (uint64_t i = 0; i < width; ++i)
        value = value << 8 | byteAt(data, at + i);
    return value;
}

struct Counted {
    uint64_t count;
    uint64_t contents;  // where the object's contents begin
};

// An object's count from its marker's low four bits, or from the integer object after
// the marker when those are all set.
std::optional<Counted> countedAt(std::string_view data, uint64_t at) {
    const uint8_t low = byteAt(data, at) & 0x0F;
    if (low != 0x0F)
        return Counted{low, at + 1};
    if (at + 1 >= data.size() || (byteAt(data, at + 1) & 0xF0) != 0x10)
        return std::nullopt;
    // The bytes 5F 10 14 give a width of 1, a count of 20 and contents at `at` + 3. Widths above 8
    // are refused by bigEndian().
    const uint64_t width = uint64_t{1} << (byteAt(data, at + 1) & 0x0F);
    const std::optional<uint64_t> count = bigEndian(data, at + 2, width);
    // This bound also keeps the callers' products, such as two bytes per UTF-16 unit, from
    // overflowing.
    if (!count || *count > data.size())
        return std::nullopt;
    return Counted{*count, at + 2 + width};
}

std::optional<std::string> stringAt(std::string_view data, uint64_t at) {
    const uint8_t kind = byteAt(data, at) & 0xF0;
    const std::optional<Counted> string = countedAt(data, at);
    if (!string || (kind != 0x50 && kind != 0x60))
        return std::nullopt;
    const uint64_t bytes = kind == 0x50 ? string->count : 2 * string->count;
    if (string->contents > data.size() || data.size() - string->contents < bytes)
        return std::nullopt;
    if (kind == 0x50)
        return std::string(data.substr(string->contents, bytes));
    std::string key;
    for (uint64_t unit = 0; unit < string->count; ++unit) {
        // The dereference relies on the range check above, which covers both bytes of the last
        // unit.
        const uint64_t value = *bigEndian(data, string->contents + 2 * unit, 2);
        key += static_cast<char>(value < 0x80 ? value : 0x80);
    }
    return key;
}

}  // namespace

std::optional<std::vector<std::string>> rootKeys(std::string_view data) {
    if (data.size() < kHeader + kTrailer)
        return std::nullopt;
    const uint64_t trailer = data.size() - kTrailer;
    const uint8_t offsetSize = byteAt(data, trailer + 6);
    const uint8_t referenceSize = byteAt(data, trailer + 7);
    const std::optional<uint64_t> objects = bigEndian(data, trailer + 8, 8);
    const std::optional<uint64_t> root = bigEndian(data, trailer + 16, 8);
    const std::optional<uint64_t> table = bigEndian(data, trailer + 24, 8);
    // The three reads cannot fail, since they end within the 32-byte trailer. Bounding them here
    // keeps the sum in offsetOf from wrapping.
    if (*objects > data.size() || *table > data.size())
        return std::nullopt;
    const auto offsetOf = [&](uint64_t object) -> std::optional<uint64_t> {
        if (object >= *objects)
            return std::nullopt;
        // With the table at 100 and an offset size of 2, object 3 has its offset at 106.
        const std::optional<uint64_t> offset = bigEndian(data, *table + object * offsetSize, offsetSize);
        if (!offset || *offset >= data.size())
            return std::nullopt;
        return offset;
    };

    const std::optional<uint64_t> dictionaryAt = offsetOf(*root);
    if (!dictionaryAt || (byteAt(data, *dictionaryAt) & 0xF0) != 0xD0)
        return std::nullopt;
    const std::optional<Counted> dictionary = countedAt(data, *dictionaryAt);
    if (!dictionary)
        return std::nullopt;
    std::vector<std::string> keys;
    // The references to the keys stand first, so those to the values, which follow them, are not
    // read. An empty dictionary gives an empty list, not none.
    for (uint64_t i = 0; i < dictionary->count; ++i) {
        const std::optional<uint64_t> reference =
            bigEndian(data, dictionary->contents + i * referenceSize, referenceSize);
        const std::optional<uint64_t> keyAt = reference ? offsetOf(*reference) : std::nullopt;
        std::optional<std::string> key = keyAt ? stringAt(data, *keyAt) : std::nullopt;
        if (!key)
            return std::nullopt;
        keys.push_back(std::move(*key));
    }
    return keys;
}
