/*
 * Keeps both ends of the ownership link in step: construction enters a component in its owner's
 * list and destruction takes it out.
 */
#include "Component.h"

#include "Exception.h"
#include "StoredDescription.h"
#include "Text.h"

#include <algorithm>
#include <cctype>

TComponent::TComponent(TComponent* owner) : owner_(owner) {
    if (owner_)
        owner_->InsertComponent(this);
}

TComponent::~TComponent() {
    while (!components_.empty()) {
        TComponent* last = components_.back();
        components_.pop_back();
        // Cleared first, so the child's destructor does not call RemoveComponent on the list being
        // emptied.
        last->owner_ = nullptr;
        delete last;
    }
    if (owner_)
        owner_->RemoveComponent(this);
}

void TComponent::RemoveComponent(TComponent* component) {
    std::erase(components_, component);
}

TComponent* TComponent::FindComponent(std::string_view name) const {
    for (TComponent* c : components_)
        if (SameText(c->Name(), name))
            return c;
    return nullptr;
}

// Reached when no override handled the property.
void TComponent::ReadProperty(TReader&, std::string_view name, const TStoredValue&) {
    throw Exception("Property " + std::string(name) + " does not exist on " + Name());
}
