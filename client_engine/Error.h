#pragma once
// The engine's one failure type: a client-library error code and its text. The client
// library turns it into the thread's last error.

#include "AdsClient.h"

#include <string>

namespace engine {

struct Error {
    UNSIGNED32 code;
    std::string text; // one plain sentence, without the "Error N: " lead
};

[[noreturn]] inline void Fail(UNSIGNED32 code, std::string text) {
    throw Error{code, std::move(text)};
}

} // namespace engine
