// libFuzzer entry for the hive parser: any input either parses or raises ERegistryException,
// and what parses formats to text that parses back to the same hive. An escaping exception or
// an abort is a finding.

#include "HiveText.h"

#include <cstdlib>
#include <optional>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<registry::Hive> hive;
    try {
        hive = registry::ParseHive(text, "fuzz.reg");
    } catch (const ERegistryException&) {
        return 0;
    }
    if (!(registry::ParseHive(registry::FormatHive(*hive), "formatted.reg") == *hive))
        std::abort();
    return 0;
}
