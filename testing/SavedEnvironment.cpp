/*
 * Copies the named variables on construction and writes them back on destruction. The optional
 * keeps an unset variable apart from an empty one.
 */
#include "SavedEnvironment.h"

#include <cstdlib>

namespace test_support {

SavedEnvironment::SavedEnvironment(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        // Copied below, since later setenv calls may invalidate this pointer.
        const char* value = std::getenv(name);
        saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
}

SavedEnvironment::~SavedEnvironment() {
    for (const auto& [name, value] : saved_) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
}

} // namespace test_support
