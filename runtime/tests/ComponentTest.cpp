/*
 * Checks the ownership rules of components: an owner deletes what it owns, a deleted component
 * leaves its owner's list, and names are found without regard to case. Probes report their
 * destruction by name through one shared pointer to a log.
 */
#include "Component.h"

#include <gtest/gtest.h>
#include <vector>

namespace {
std::vector<std::string>* destroyed = nullptr;

class TProbe : public TComponent {
public:
    using TComponent::TComponent;
    ~TProbe() override {
        if (destroyed)
            destroyed->push_back(Name());
    }
};
} // namespace

TEST(Component, OwnerDestroysItsComponentsNewestFirst) {
    std::vector<std::string> log;
    destroyed = &log;
    {
        TProbe root(nullptr);
        root.SetName("root");
        auto* a = new TProbe(&root);
        a->SetName("a");
        auto* b = new TProbe(&root);
        b->SetName("b");
        EXPECT_EQ(root.ComponentCount(), 2);
    }
    // The log is a local of this test, so the pointer must not outlive it.
    destroyed = nullptr;
    // "root" comes first because the body of ~TProbe runs before the base class destructor.
    EXPECT_EQ(log, (std::vector<std::string>{"root", "b", "a"}));
}

TEST(Component, DeletingAnOwnedComponentRemovesItFromItsOwner) {
    TComponent root(nullptr);
    auto* a = new TComponent(&root);
    a->SetName("a");
    delete a;
    EXPECT_EQ(root.ComponentCount(), 0);
    EXPECT_EQ(root.FindComponent("a"), nullptr);
}

TEST(Component, FindComponentIgnoresLetterCase) {
    TComponent root(nullptr);
    auto* a = new TComponent(&root);
    a->SetName("tblOHAPP");
    EXPECT_EQ(root.FindComponent("TBLohapp"), a);
}
