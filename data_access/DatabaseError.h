#pragma once
// The failure of the data-access classes: a closed dataset, a missing field, a value a
// field cannot take. Texts are led by the dataset's name and ": " where the failure
// belongs to a dataset rather than to a field's value.

#include "Exception.h"

#include <string>
#include <string_view>

class TComponent;

class EDatabaseError : public Exception {
public:
    explicit EDatabaseError(const std::string& message) : Exception(message) {}
};

// "<name>: <message>" for a named component; the bare message when it has no name.
std::string ComponentMessage(const TComponent* component, std::string_view message);
