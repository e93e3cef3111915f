/*
 * Prints verdict lines, formats numbers into text of at most 255 bytes, and finds a median by
 * sorting its own copy of the values.
 */
#include "Report.h"

#include <algorithm>
#include <cstdio>

namespace bench {

void Verdict(bool met, const std::string& text) {
    std::printf("  [%s] %s\n", met ? "met   " : "MISSED", text.c_str());
}

std::string Format(const char* format, double a, double b) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, a, b);
    return buffer;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace bench
