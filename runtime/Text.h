#pragma once
// Names as the class library treats them: ASCII letters without regard to case.

#include <string>
#include <string_view>

// True when `a` and `b` are equal once the letters a to z are taken as A to Z. Every other
// byte, 0x80 to 0xFF included, equals only itself, whatever the C library's locale.
bool SameText(std::string_view a, std::string_view b);

// `text` with the letters a to z as A to Z; every other byte as it is, whatever the locale.
std::string UpperCase(std::string_view text);
