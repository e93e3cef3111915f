#include "AdsError.h"

#include "AdsClient.h"

#include <algorithm>

namespace ads_detail {
namespace {

// A text the client library could not give whole, cut at the start of a UTF-8 character and
// ended with "…".
std::string CutText(std::string text) {
    std::size_t cut = text.size();
    while (cut > 0 && (static_cast<unsigned char>(text[cut - 1]) & 0xC0) == 0x80)
        --cut;
    if (cut > 0 && static_cast<unsigned char>(text[cut - 1]) >= 0xC0)
        --cut; // the lead byte of the character whose tail was cut
    text.resize(cut);
    return text + "\xE2\x80\xA6";
}

} // namespace

std::string LastErrorText(std::uint32_t rc) {
    std::string buffer(1024, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UNSIGNED32 code = 0;
        UNSIGNED16 length = static_cast<UNSIGNED16>(buffer.size() - 1); // room for the NUL after it
        const UNSIGNED32 got = AdsGetLastError(&code, buffer.data(), &length);
        if (got == AE_BUFFER_TOO_SMALL && attempt == 0 && length >= buffer.size() - 1) {
            buffer.assign(std::size_t{length} + 1, '\0');
            continue;
        }
        if ((got != AE_SUCCESS && got != AE_BUFFER_TOO_SMALL) || length == 0)
            break;
        const bool cut = got == AE_BUFFER_TOO_SMALL; // longer than the 16-bit length can tell
        buffer.resize(std::min<std::size_t>(length, buffer.size() - 1));
        if (const std::size_t nul = buffer.find('\0'); nul != std::string::npos)
            buffer.resize(nul);
        else if (cut)
            return CutText(std::move(buffer));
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
