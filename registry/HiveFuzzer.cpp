// libFuzzer entry for the hive parser: any input either parses or raises ERegistryException,
// and what parses formats to text that parses back to the same hive.

#include "Hive.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        registry::Hive hive = registry::ParseHive(text, "fuzz.reg");
        if (!(registry::ParseHive(registry::FormatHive(hive), "formatted.reg") == hive))
            std::abort();
    } catch (const ERegistryException&) {
    }
    return 0;
}
