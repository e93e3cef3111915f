#pragma once
// Comparison of names as the class library makes it: ASCII letters without regard to case.

#include <string_view>

bool SameText(std::string_view a, std::string_view b);
