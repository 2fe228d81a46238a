/*
 * Turns raw fuzz data into the bytes a peer sends, stretched on request to end near a bound, and
 * picks the prefix lengths at which a target evaluates those bytes again, densest around the marks
 * where an answer may change.
 */
#include "fuzz/Arrival.h"

#include <algorithm>

namespace {

constexpr uint8_t kGrow = 0x02;
constexpr qsizetype kAllPrefixesUpTo = 1024;
constexpr qsizetype kNear = 6;
constexpr qsizetype kStride = 512;

}  // namespace

Arrival arrival(const uint8_t* data, size_t size, qsizetype bound) {
    if (size == 0)
        return {};
    Arrival result{data[0], QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1))};
    if (!(result.options & kGrow))
        return result;
    const qsizetype end = bound + (result.options >> 2) - 32;
    const QByteArrayView start("X-Filler: "), lineEnd("\r\n");
    // The field's 12 fixed bytes count too: with bound 16384, options 0x82 and 100 bytes, end is
    // 16384 and filler 16272.
    const qsizetype filler = end - result.bytes.size() - start.size() - lineEnd.size();
    if (filler <= 0)
        return result;
    const qsizetype firstLineEnd = result.bytes.indexOf(lineEnd);
    // Without a CRLF the field goes in front and becomes the first line itself.
    const qsizetype at = firstLineEnd < 0 ? 0 : firstLineEnd + lineEnd.size();
    result.bytes.insert(at, start.toByteArray() + QByteArray(filler, 'a') + lineEnd.toByteArray());
    return result;
}

std::vector<qsizetype> prefixSizes(QByteArrayView bytes, qsizetype bound) {
    const qsizetype size = bytes.size();
    std::vector<qsizetype> sizes;
    if (size <= kAllPrefixesUpTo) {
        for (qsizetype s = 0; s <= size; ++s)
            sizes.push_back(s);
        return sizes;
    }
    for (qsizetype s = 0; s <= size; s += kStride)
        sizes.push_back(s);
    const qsizetype blankLine = bytes.indexOf("\r\n\r\n");
    for (qsizetype mark : {bound, blankLine < 0 ? size : blankLine + 4, size})
        for (qsizetype s = mark - kNear; s <= mark + kNear; ++s)
            if (s >= 0 && s <= size)
                sizes.push_back(s);
    // The windows can overlap each other and the strides, and unique drops only neighbouring
    // duplicates, so the sort comes first.
    std::sort(sizes.begin(), sizes.end());
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    return sizes;
}
