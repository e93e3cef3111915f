/*
 * Puts a component's name before a message, or returns the message alone.
 */
#include "DatabaseError.h"

#include "Component.h"

std::string ComponentMessage(const TComponent* component, std::string_view message) {
    if (!component || component->Name().empty())
        return std::string(message);
    return component->Name() + ": " + std::string(message);
}
