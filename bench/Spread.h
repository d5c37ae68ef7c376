#pragma once

// The median of a benchmark's samples and the range they fall in.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace velto::bench {

struct Spread {
    double median = 0;
    double low = 0;
    double high = 0;
};

inline Spread spread(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}

} // namespace velto::bench
