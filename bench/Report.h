#pragma once
// The lines of the benchmark's report that every mode prints alike.

#include <string>
#include <vector>

namespace bench {

// "[met   ] text" or "[MISSED] text".
void Verdict(bool met, const std::string& text);
// `format` with up to two numbers in it.
std::string Format(const char* format, double a, double b = 0);
// The median of `values`, the upper one of an even count; 0 for none.
double Median(std::vector<double> values);

} // namespace bench
