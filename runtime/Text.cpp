#include "Text.h"

#include <algorithm>

namespace {

// Not std::toupper: that follows the locale, which may fold more than a to z.
char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return AsciiUpper(x) == AsciiUpper(y); });
}

std::string UpperCase(std::string_view text) {
    std::string upper(text.size(), '\0');
    std::transform(text.begin(), text.end(), upper.begin(), AsciiUpper);
    return upper;
}
