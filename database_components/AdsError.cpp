#include "AdsError.h"

#include "AdsClient.h"

#include <algorithm>

namespace ads_detail {

std::string LastErrorText(std::uint32_t rc) {
    std::string buffer(1024, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UNSIGNED32 code = 0;
        UNSIGNED16 length = static_cast<UNSIGNED16>(buffer.size());
        const UNSIGNED32 got = AdsGetLastError(&code, buffer.data(), &length);
        if (got == AE_BUFFER_TOO_SMALL && length > buffer.size()) {
            buffer.assign(length + 1u, '\0');
            continue;
        }
        if (got != AE_SUCCESS || length == 0)
            break;
        buffer.resize(std::min<std::size_t>(length, buffer.size()));
        if (const std::size_t nul = buffer.find('\0'); nul != std::string::npos)
            buffer.resize(nul);
        return buffer;
    }
    return "Error " + std::to_string(rc);
}

EADSDatabaseError Error(std::uint32_t rc, const TComponent* component) {
    return EADSDatabaseError(rc, ComponentMessage(component, LastErrorText(rc)));
}

void Raise(std::uint32_t rc, const TComponent* component) {
    throw Error(rc, component);
}

} // namespace ads_detail
