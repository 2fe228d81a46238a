#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// Splits a byte stream into DMX USB PRO "send DMX packet" messages as a lamp-side
// interface would: 0x7E, label 6, length 513, start code 0, 512 slots, 0xE7.
// Anything else is counted as rejected and skipped up to the next 0x7E, except, when
// `mark` is given, the mark that a test writes behind everything else on the line.
class DMXProDecoder {
public:
    using Slots = std::array<uint8_t, 512>;
    // An empty message under a label no DMX USB PRO message has.
    static constexpr std::array<uint8_t, 5> kMark{0x7E, 0xF0, 0x00, 0x00, 0xE7};

    explicit DMXProDecoder(std::function<void(const Slots&)> frame, std::function<void()> mark = {});

    void feed(const uint8_t* bytes, size_t count);
    size_t rejected() const { return _rejected; }

private:
    void decode();

    std::function<void(const Slots&)> _frame;
    std::function<void()> _mark;
    std::vector<uint8_t> _pending;
    size_t _rejected = 0;
};
