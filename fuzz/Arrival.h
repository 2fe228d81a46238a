#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstddef>
#include <cstdint>
#include <vector>

// A fuzz input read as bytes arriving on a connection: the first byte holds options for
// the target, the rest is what the peer sends.
struct Arrival {
    uint8_t options = 0;
    QByteArray bytes;
};

// With bit 1 of the options set, the bytes grow by a filler field after their first line
// to end between 32 bytes below and 31 above `bound` (bits 2 to 7), so that inputs the
// fuzzer can make reach the size bound of a header.
Arrival arrival(const uint8_t* data, size_t size, qsizetype bound);

// The prefix sizes worth evaluating, ascending: every one of a short input; of a long one
// those near the bound, near the end of the first blank line and near the end, and every
// 512th, since evaluating each prefix of 16 KiB would make the fuzzer crawl.
std::vector<qsizetype> prefixSizes(QByteArrayView bytes, qsizetype bound);
