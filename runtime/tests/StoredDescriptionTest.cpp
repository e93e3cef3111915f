/*
 * Feeds short descriptions to TReader::ReadRoot and checks the components that come out, or the
 * exact message when the text is at fault. TThing takes one property of each kind of value, and
 * TRootThing publishes the two fields and two methods that the descriptions may name. ReadRoot
 * creates components through those fields and passes each property to ReadProperty, which asks the
 * reader back for events and references.
 */
#include "StoredDescription.h"

#include "Component.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

using TNotify = std::function<void(TObject*)>;

class TThing : public TComponent {
public:
    using TComponent::TComponent;
    // Values are stored at once, except Partner: its component may not exist yet, so a callback is
    // left with the reader and sets the pointer later. Names not known here go to the base class,
    // whose refusal gives the "does not exist" message tested below.
    void ReadProperty(TReader& reader, std::string_view name, const TStoredValue& value) override {
        if (name == "Caption")
            caption = value.AsString(name);
        else if (name == "Left")
            left = value.AsInteger(name);
        else if (name == "Font.Name")
            font = value.AsString(name);
        else if (name == "Icons")
            icons = value.items;
        else if (name == "Visible")
            visible = value.AsBoolean(name);
        else if (name == "Align")
            align = value.AsIdentifier(name);
        else if (name == "Partner")
            reader.Reference(name, value, [this](TComponent* c) { partner = c; });
        else if (name == "OnClick")
            onClick = reader.Method<TNotify>(name, value);
        else
            TComponent::ReadProperty(reader, name, value);
    }
    // Records whether the partner was already set at this moment, which shows that references are
    // resolved before Loaded is called.
    void Loaded() override { loadedWithPartner = partner != nullptr; }

    std::string caption, font, align;
    std::int64_t left = 0;
    std::vector<std::string> icons;
    // Starts as true so that "Visible = False" in the description makes a difference that can be
    // seen.
    bool visible = true;
    TComponent* partner = nullptr;
    TNotify onClick;
    bool loadedWithPartner = false;
};

class TRootThing : public TThing, public TPublished {
public:
    TRootThing() : TThing(nullptr) {}
    // In each entry `create` makes a TThing and `assign` receives it as a TComponent, so the
    // static_cast holds only as long as both lambdas of an entry agree on the class.
    std::vector<TPublishedField> PublishedFields() override {
        return {
            {"One", "TThing", [](TComponent* o) { return new TThing(o); },
             [this](TComponent* c) {
                 one = static_cast<TThing*>(c);
             }},
            {"Two", "TThing", [](TComponent* o) { return new TThing(o); },
             [this](TComponent* c) {
                 two = static_cast<TThing*>(c);
             }},
        };
    }
    std::vector<TPublishedMethod> PublishedMethods() override {
        // "OneClick" must be wrapped as TNotify, because std::any_cast matches the exact type and
        // would not find a bare lambda. "Wrong" holds a function of another type and so exists by
        // name but fits no OnClick.
        return {{"OneClick", TNotify([this](TObject*) { ++clicks; })}, {"Wrong", std::function<void(int)>()}};
    }
    TThing* one = nullptr;
    TThing* two = nullptr;
    int clicks = 0;
};

} // namespace

TEST(StoredDescription, BuildsComponentsInOrderWithPropertiesEventsAndLateReferences) {
    TRootThing root;
    // The root is passed twice, once as the component to fill and once as the publisher of fields
    // and methods.
    TReader::ReadRoot("TROOT",
                      "object Root: TRootThing\n"
                      "  Caption = 'It''s '#68'orvina'\n"
                      "  Font.Name = 'MS Sans' +\n    ' Serif'\n"
                      "  Icons = [biSystemMenu, biMinimize]\n"
                      "  object One: TThing\n"
                      "    Left = -152\n"
                      "    Partner = Two\n" // Two is created later
                      "    OnClick = OneClick\n"
                      "    Visible = False\n"
                      "    Align = alTop\n"
                      "  end\n"
                      "  object Two: TThing\n"
                      "    Icons = []\n"
                      "  end\n"
                      "end\n",
                      root, root);
    // Two quotes inside a string stand for one, and #68 is the character with code 68, "D". The
    // three adjoining pieces "It's ", "D" and "orvina" become one string.
    EXPECT_EQ(root.caption, "It's Dorvina");
    // The + carries the string on to the next line.
    EXPECT_EQ(root.font, "MS Sans Serif");
    EXPECT_EQ(root.icons, (std::vector<std::string>{"biSystemMenu", "biMinimize"}));
    ASSERT_NE(root.one, nullptr);
    ASSERT_NE(root.two, nullptr);
    // Components are numbered in the order of the description, from 0.
    EXPECT_EQ(root.Components(0), root.one);
    EXPECT_EQ(root.Components(1), root.two);
    EXPECT_EQ(root.one->left, -152);
    // Two did not exist when One's Partner was read, so this pointer can only come from the
    // deferred callback.
    EXPECT_EQ(root.one->partner, root.two);
    EXPECT_TRUE(root.one->loadedWithPartner);
    EXPECT_FALSE(root.one->visible);
    EXPECT_EQ(root.one->align, "alTop");
    EXPECT_TRUE(root.two->icons.empty());
    // Must hold before the call below, since calling an empty std::function throws.
    ASSERT_TRUE(root.one->onClick);
    root.one->onClick(nullptr);
    // The handler captured this root, so the click is counted here and not in One.
    EXPECT_EQ(root.clicks, 1);
}

TEST(StoredDescription, FaultsNameTheResourceAndLine) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"object Root: TRootThing\n  object Three: TThing\n  end\nend\n",
         "Error reading TROOT at line 2: Root has no published field Three"},
        {"object Root: TRootThing\n  object One: TButton\n  end\nend\n",
         "Error reading TROOT at line 2: Class TButton not found (One is a TThing)"},
        {"object Root: TRootThing\n  Colour = clRed\nend\n",
         "Error reading TROOT at line 2: Root.Colour: Property Colour does not exist on Root"},
        {"object Root: TRootThing\n  object One: TThing\n    OnClick = Missing\n  end\nend\n",
         "Error reading TROOT at line 3: One.OnClick: Root has no method Missing for OnClick"},
        {"object Root: TRootThing\n  object One: TThing\n    OnClick = Wrong\n  end\nend\n",
         "Error reading TROOT at line 3: One.OnClick: Method Wrong does not fit event OnClick"},
        {"object Root: TRootThing\n  object One: TThing\n    Partner = Nobody\n  end\nend\n",
         "Error reading TROOT at line 3: Partner names Nobody, which does not exist"},
        {"object Root: TRootThing\n  Caption = 'open\nend\n",
         "Error reading TROOT at line 2: unterminated string"},
        {"object Root: TRootThing\n  Left = 12x\nend\n",
         "Error reading TROOT at line 2: unexpected text after a value"},
        {"object Root: TRootThing\n  Caption = 7\nend\n",
         "Error reading TROOT at line 2: Root.Caption: Property Caption takes a string, not an integer"},
        {"object Root: TRootThing\n", "Error reading TROOT at line 2: missing end of Root"},
        {"object Root: TRootThing\nend\nend\n",
         "Error reading TROOT at line 3: unexpected text after the last end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new root for each case, since a failed read may leave components behind.
        TRootThing root;
        try {
            TReader::ReadRoot("TROOT", c.text, root, root);
            ADD_FAILURE() << "no failure";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}
