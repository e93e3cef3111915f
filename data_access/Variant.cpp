/*
 * Switches on the held kind before reading it, which the unchecked getters need; a value with no
 * text of its own gives an empty string.
 */
#include "Variant.h"

#include <cstdio>

std::string Variant::ToString() const {
    switch (VarType()) {
    case TVarType::varNull:
        return {};
    case TVarType::varInteger:
        return std::to_string(Integer());
    case TVarType::varDouble: {
        char text[64];
        std::snprintf(text, sizeof text, "%.15g", Double());
        return text;
    }
    case TVarType::varBoolean:
        return Boolean() ? "True" : "False";
    case TVarType::varString:
        return String();
    }
    return {};
}
