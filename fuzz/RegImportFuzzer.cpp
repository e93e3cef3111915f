// libFuzzer entry for importing a .reg file into a hive: any input is either applied or raises
// ERegistryException and leaves the hive exactly as it was; what is applied formats to text
// that parses back to the same hive. An escaping exception or an abort is a finding.

#include "Hive.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const registry::Hive base = registry::ParseHive(
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software]\n\n"
        "[HKEY_CURRENT_USER\\Software\\Medisoft]\n\"Current Practice\"=\"/srv/medisoft/data\"\n"
        "\"Count\"=dword:0000002a\n\n[HKEY_CURRENT_USER\\Software\\Medisoft\\Old]\n; access=read\n@=\"x\"\n",
        "base.reg");
    registry::Hive hive = base;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        registry::ImportRegText(hive, text, "import.reg");
    } catch (const ERegistryException&) {
        if (!(hive == base))
            std::abort(); // a failed import changed the hive
        return 0;
    }
    if (!(registry::ParseHive(registry::FormatHive(hive), "formatted.reg") == hive))
        std::abort();
    return 0;
}
