/*
 * Collects bytes in _pending, cuts whole messages out of them and hands their slots to _frame. A
 * message may be split over several feed() calls: decode() leaves an unfinished one in the buffer
 * until more bytes come. The callbacks run inside feed() while _pending is being walked, so they
 * must not feed the same decoder.
 */
#include "testing/DMXProDecoder.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint8_t kStart = 0x7E;
constexpr uint8_t kEnd = 0xE7;
constexpr uint8_t kHeader[] = {kStart, 0x06, 0x01, 0x02, 0x00};
// 5 header bytes + 512 slots + 1 end byte = 518.
constexpr size_t kMessage = sizeof kHeader + 512 + 1;

}  // namespace

DMXProDecoder::DMXProDecoder(std::function<void(const Slots&)> frame, std::function<void()> mark)
    : _frame(std::move(frame)), _mark(std::move(mark)) {}

void DMXProDecoder::feed(const uint8_t* bytes, size_t count) {
    _pending.insert(_pending.end(), bytes, bytes + count);
    decode();
}

void DMXProDecoder::decode() {
    size_t at = 0;
    // Whatever does not form a message is counted once and skipped to the next
    // start byte, where the next message may begin.
    const auto reject = [&] {
        ++_rejected;
        const auto from = _pending.begin() + static_cast<std::ptrdiff_t>(at + 1);
        // Bytes 00 00 7E count as one rejection and move `at` from 0 to 2; with no start byte
        // left, the rest is dropped.
        at = static_cast<size_t>(std::find(from, _pending.end(), kStart) - _pending.begin());
    };
    while (at < _pending.size()) {
        const size_t available = _pending.size() - at;
        if (_mark && std::memcmp(&_pending[at], kMark.data(), std::min(available, kMark.size())) == 0) {
            if (available < kMark.size())
                break;
            _mark();
            at += kMark.size();
            continue;
        }
        // Compares only the bytes that are there, so a header cut short waits for its rest instead
        // of being rejected.
        const size_t headerBytes = std::min(available, sizeof kHeader);
        if (std::memcmp(&_pending[at], kHeader, headerBytes) != 0) {
            reject();
            continue;
        }
        if (available < kMessage)
            break;
        if (_pending[at + kMessage - 1] != kEnd) {
            reject();
            continue;
        }
        Slots slots;
        std::memcpy(slots.data(), &_pending[at + sizeof kHeader], slots.size());
        _frame(slots);
        at += kMessage;
    }
    _pending.erase(_pending.begin(), _pending.begin() + static_cast<std::ptrdiff_t>(at));
}
