#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <vector>

// What the benchmarks report: durations in milliseconds and nearest-rank percentiles.

inline double milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// p from 0 to 1; NaN for no values.
inline double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<size_t>(std::ceil(p * static_cast<double>(values.size())));
    return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

// The median, the 99th percentile and the largest of a set of values.
struct Spread {
    double p50 = NAN, p99 = NAN, max = NAN;
};

inline Spread spread(const std::vector<double>& values) {
    return {percentile(values, 0.5), percentile(values, 0.99), percentile(values, 1.0)};
}

// How many values there are, their spread and the share of them above 1 ms.
struct Summary {
    size_t count = 0;
    Spread spread;
    double overOneMs = NAN;
};

inline Summary summary(const std::vector<double>& values) {
    const auto over = std::count_if(values.begin(), values.end(), [](double v) { return v > 1.0; });
    return {values.size(), spread(values),
            values.empty() ? NAN : static_cast<double>(over) / static_cast<double>(values.size())};
}
