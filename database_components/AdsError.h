#pragma once
// The failure of the database components: the client library's error code and text,
// led by the component's name and ": " when a table's operation failed.

#include "DatabaseError.h"

#include <cstdint>
#include <string>
#include <string_view>

class EADSDatabaseError : public EDatabaseError {
public:
    EADSDatabaseError(std::uint32_t errorCode, const std::string& message)
        : EDatabaseError(message), errorCode_(errorCode) {}
    std::uint32_t ACEErrorCode() const { return errorCode_; }

private:
    std::uint32_t errorCode_;
};

// A connection's own rule was broken (its path changed while connected).
class AdsConnectionError : public EADSDatabaseError {
public:
    explicit AdsConnectionError(const std::string& message) : EADSDatabaseError(0, message) {}
};

namespace ads_detail {
// The client library's text for its last failure.
std::string LastErrorText(std::uint32_t rc);
// The EADSDatabaseError for a failed call, taken at once (before any further call).
EADSDatabaseError Error(std::uint32_t rc, const TComponent* component);
// Throws EADSDatabaseError for a failed call: "<component>: <library text>", or the
// bare text when `component` is null or unnamed.
[[noreturn]] void Raise(std::uint32_t rc, const TComponent* component);
inline void Check(std::uint32_t rc, const TComponent* component) {
    if (rc != 0)
        Raise(rc, component);
}
} // namespace ads_detail
