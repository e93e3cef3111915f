#pragma once
// The stored description of a window in its text form:
//
//   object Form1: TForm1
//     Caption = 'Dorvina'
//     Font.Name = 'MS Sans Serif'
//     BorderIcons = [biSystemMenu, biMinimize]
//     OnShow = FormShow
//     object Button1: TButton
//       ...
//     end
//   end
//
// TReader builds a root component's children from it: classes are found through the
// root's published fields, events through its published methods, and references to
// other components are resolved only once every component exists.

#include "Exception.h"

#include <any>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

class TComponent;

struct TStoredValue {
    enum class Kind { Integer, Float, String, Identifier, Set, Boolean };
    Kind kind = Kind::Integer;
    std::int64_t integer = 0;
    double real = 0;
    std::string text;               // String and Identifier
    std::vector<std::string> items; // Set
    bool boolean = false;
    int line = 0; // line in the description, for messages

    // Checked accessors: throw Exception naming the property when the kind differs.
    std::int64_t AsInteger(std::string_view property) const;
    const std::string& AsString(std::string_view property) const;
    const std::string& AsIdentifier(std::string_view property) const;
    bool AsBoolean(std::string_view property) const;
};

// A published method of the root, bound to events by name. `handler` holds a
// std::function of the event's exact type (TNotifyEvent, TFilterRecordEvent...).
struct TPublishedMethod {
    std::string_view name;
    std::any handler;
};

// A published field of the root: the class it holds, how to make one, and where to put it.
struct TPublishedField {
    std::string_view name;
    std::string_view className;
    std::function<TComponent*(TComponent* owner)> create;
    std::function<void(TComponent*)> assign;
};

// What a root class (a form) publishes to the reader.
class TPublished {
public:
    virtual ~TPublished() = default;
    virtual std::vector<TPublishedField> PublishedFields() = 0;
    virtual std::vector<TPublishedMethod> PublishedMethods() = 0;
};

class TReader {
public:
    // Parses `text` (the resource `resourceName`, used in messages) and applies it to
    // `root`, which must be the description's root object. Throws Exception with the
    // resource name and line on any fault of syntax, class, property or handler.
    static void ReadRoot(std::string_view resourceName, std::string_view text, TComponent& root,
                         TPublished& published);

    // For use inside TComponent::ReadProperty:
    // the published method `name`, as the event type Event; throws when missing or of another type.
    template <class Event> Event Method(std::string_view property, const TStoredValue& value) {
        const std::any& handler = FindMethod(property, value);
        if (const Event* event = std::any_cast<Event>(&handler))
            return *event;
        throw WrongMethodType(property, value);
    }
    // Defers `resolve` until every component exists; it receives the component named by value.
    void Reference(std::string_view property, const TStoredValue& value,
                   std::function<void(TComponent*)> resolve);

private:
    TReader(std::string_view resourceName, TComponent& root, TPublished& published);
    const std::any& FindMethod(std::string_view property, const TStoredValue& value);
    Exception WrongMethodType(std::string_view property, const TStoredValue& value) const;

    struct Fixup {
        std::string property;
        std::string target;
        int line;
        std::function<void(TComponent*)> resolve;
    };
    std::string resourceName_;
    TComponent& root_;
    std::vector<TPublishedMethod> methods_;
    std::vector<Fixup> fixups_;
    friend class TReaderParser;
};
