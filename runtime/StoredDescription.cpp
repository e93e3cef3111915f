/*
 * Turns the stored text of a form into live components. A recursive parser creates each child
 * through the root's published fields and passes each property to the component's ReadProperty,
 * which can call back into TReader: FindMethod looks up a handler at once, while Reference queues
 * a link to a component that may not exist yet. After the parse ReadRoot resolves the queue, and
 * only then runs Loaded, on the children first and the root last. Failures surface as an
 * Exception, which ends the reading.
 */
#include "StoredDescription.h"

#include "Component.h"
#include "Text.h"

#include <cctype>
#include <charconv>
#include <memory>

namespace {

const char* KindName(TStoredValue::Kind kind) {
    switch (kind) {
    case TStoredValue::Kind::Integer:
        return "an integer";
    case TStoredValue::Kind::Float:
        return "a number";
    case TStoredValue::Kind::String:
        return "a string";
    case TStoredValue::Kind::Identifier:
        return "an identifier";
    case TStoredValue::Kind::Set:
        return "a set";
    case TStoredValue::Kind::Boolean:
        return "a boolean";
    }
    // Reached only by a value outside the enumeration.
    return "a value";
}

// Gives, for example, "Property Width takes an integer, not a string"; ReadBody puts the resource,
// line and component in front.
[[noreturn]] void WrongKind(std::string_view property, const TStoredValue& value, TStoredValue::Kind wanted) {
    throw Exception("Property " + std::string(property) + " takes " + KindName(wanted) + ", not " +
                    KindName(value.kind));
}

} // namespace

// The kind must match exactly. Nothing is converted, so 1.0 is refused where an integer is wanted.
std::int64_t TStoredValue::AsInteger(std::string_view property) const {
    if (kind != Kind::Integer)
        WrongKind(property, *this, Kind::Integer);
    return integer;
}

// The result refers into the value and is good only as long as the value lives.
const std::string& TStoredValue::AsString(std::string_view property) const {
    if (kind != Kind::String)
        WrongKind(property, *this, Kind::String);
    return text;
}

// True and False are read as booleans, so they are refused here.
const std::string& TStoredValue::AsIdentifier(std::string_view property) const {
    if (kind != Kind::Identifier)
        WrongKind(property, *this, Kind::Identifier);
    return text;
}

bool TStoredValue::AsBoolean(std::string_view property) const {
    if (kind != Kind::Boolean)
        WrongKind(property, *this, Kind::Boolean);
    return boolean;
}

// Tokenizer and recursive reader of the text form. One instance reads one description.
class TReaderParser {
public:
    // The text is viewed and not copied, so it must outlive the parser.
    TReaderParser(TReader& reader, std::string_view text) : reader_(reader), text_(text) {}

    void ReadRoot(TComponent& root, TPublished& published) {
        SkipBlank();
        ExpectWord("object");
        const int line = line_;
        const std::string name = Identifier("a component name");
        Expect(':');
        const std::string className = Identifier("a class name");
        (void)className;
        // A root without a name takes the one in the text; a root that has one must match it,
        // letter case aside.
        if (!root.Name().empty() && !SameText(root.Name(), name))
            Fail(line, "the description is of " + name + ", not of " + root.Name());
        root.SetName(name);
        // Fetched before the body is read, because ReadChild looks each child up in this list.
        fields_ = published.PublishedFields();
        ReadBody(root, true);
        SkipBlank();
        if (pos_ != text_.size())
            Fail(line_, "unexpected text after the last end");
    }

private:
    // Reads entries up to the matching "end". ReadChild calls it with isRoot false, so the nesting
    // stops one level below the root. "object" and "end" are recognised in any case, and so cannot
    // serve as property names.
    void ReadBody(TComponent& component, bool isRoot) {
        for (;;) {
            SkipBlank();
            if (pos_ >= text_.size())
                Fail(line_, "missing end of " + component.Name());
            // Kept because a string value may run over several lines; an error from ReadProperty
            // then names the line where the property starts.
            const int line = line_;
            const std::string word = Identifier("a property, object or end");
            if (SameText(word, "end"))
                return;
            if (SameText(word, "object")) {
                if (!isRoot)
                    Fail(line, "nested objects are not supported inside " + component.Name());
                ReadChild(component);
                continue;
            }
            std::string property = word;
            // Joins a dotted name into one, so Font.Name reaches ReadProperty as a single
            // property. The dot must follow the word directly.
            while (Peek() == '.') {
                ++pos_;
                property += '.';
                property += Identifier("a property name");
            }
            SkipBlank();
            Expect('=');
            TStoredValue value = Value();
            ExpectLineEnd();
            try {
                // ReadProperty does not know the position in the text, so its Exception is caught
                // and raised again with line, component and property added.
                component.ReadProperty(reader_, property, value);
            } catch (const Exception& e) {
                Fail(line, component.Name() + "." + property + ": " + e.Message());
            }
        }
    }

    // The field, its class and the name are checked before anything is created, so a rejected
    // header leaves no component behind. The child is named and assigned to its field before its
    // body is read.
    void ReadChild(TComponent& root) {
        const int line = line_;
        const std::string name = Identifier("a component name");
        SkipBlank();
        Expect(':');
        const std::string className = Identifier("a class name");
        const TPublishedField* field = nullptr;
        for (const TPublishedField& f : fields_)
            if (SameText(f.name, name))
                field = &f;
        if (!field)
            Fail(line, root.Name() + " has no published field " + name);
        if (!SameText(field->className, className))
            Fail(line, "Class " + className + " not found (" + name + " is a " +
                           std::string(field->className) + ")");
        // Covers all components the root owns, also those it had before the reading began.
        if (root.FindComponent(name))
            Fail(line, "a component named " + name + " already exists");
        // The root must become the owner: this duplicate check and the resolving of references
        // find children through the root's list.
        TComponent* child = field->create(&root);
        child->SetName(name);
        field->assign(child);
        ReadBody(*child, false);
        created_.push_back(child);
    }

    // The first character decides the kind: a quote or # starts a string, [ a set, a sign or digit
    // a number, and anything else must be a word.
    TStoredValue Value() {
        SkipBlank();
        TStoredValue v;
        v.line = line_;
        const char c = Peek();
        if (c == '\'' || c == '#') {
            v.kind = TStoredValue::Kind::String;
            v.text = StringLiteral();
            // Long strings are written as pieces joined by '+', possibly across lines.
            for (;;) {
                // Looking for '+' may cross line ends. When there is none, position and line go
                // back to the end of the string; otherwise ExpectLineEnd would meet the next
                // property and take it for text left on this line.
                const std::size_t save = pos_;
                const int saveLine = line_;
                SkipBlank();
                if (Peek() != '+') {
                    pos_ = save;
                    line_ = saveLine;
                    break;
                }
                ++pos_;
                SkipBlank();
                v.text += StringLiteral();
            }
        } else if (c == '[') {
            ++pos_;
            v.kind = TStoredValue::Kind::Set;
            SkipBlank();
            // An empty set [] is accepted. After a comma another element is required, so [akLeft,]
            // fails.
            if (Peek() != ']') {
                for (;;) {
                    SkipBlank();
                    v.items.push_back(Identifier("a set element"));
                    SkipBlank();
                    if (Peek() == ',') {
                        ++pos_;
                        continue;
                    }
                    break;
                }
            }
            Expect(']');
        } else if (c == '-' || c == '+' || std::isdigit(static_cast<unsigned char>(c))) {
            const std::size_t start = pos_;
            ++pos_;
            bool real = false;
            while (pos_ < text_.size() && (std::isdigit(static_cast<unsigned char>(text_[pos_])) ||
                                           text_[pos_] == '.' || text_[pos_] == 'e' || text_[pos_] == 'E')) {
                // Any character but a digit makes it a real number: -12 is an integer, 1.5 and 2e3
                // are not. The sign was passed before the loop and does not count.
                real = real || !std::isdigit(static_cast<unsigned char>(text_[pos_]));
                ++pos_;
            }
            const std::string_view number = text_.substr(start, pos_ - start);
            // from_chars accepts a leading minus but not a plus, so the plus is stepped over.
            const char* first = number.data() + (number.front() == '+' ? 1 : 0);
            const char* last = number.data() + number.size();
            std::from_chars_result r{};
            if (real) {
                v.kind = TStoredValue::Kind::Float;
                r = std::from_chars(first, last, v.real);
            } else {
                v.kind = TStoredValue::Kind::Integer;
                r = std::from_chars(first, last, v.integer);
            }
            // from_chars stops at the first character it cannot use. For 1.2.3 it stops before
            // ".3", short of last, and the number is refused; a lone sign or a value out of range
            // sets ec.
            if (r.ec != std::errc() || r.ptr != last)
                Fail(v.line, "bad number " + std::string(number));
        } else {
            v.text = Identifier("a value");
            if (SameText(v.text, "True") || SameText(v.text, "False")) {
                v.kind = TStoredValue::Kind::Boolean;
                v.boolean = SameText(v.text, "True");
            } else {
                v.kind = TStoredValue::Kind::Identifier;
                while (Peek() == '.') { // a reference into another form: Other.Component
                    ++pos_;
                    v.text += '.';
                    v.text += Identifier("a name");
                }
            }
        }
        return v;
    }

    // 'text', with '' for a quote, and #nnn for a character by its code; pieces may follow
    // each other directly ('a'#13#10'b').
    std::string StringLiteral() {
        // Pieces are gathered until something else follows: 'it''s'#33 gives it's!.
        std::string out;
        // Tells '' , a valid empty string, from no string at all.
        bool any = false;
        for (;;) {
            const char c = Peek();
            if (c == '\'') {
                ++pos_;
                for (;;) {
                    // A quoted piece must close on its own line; longer text is joined with '+'.
                    if (pos_ >= text_.size() || text_[pos_] == '\n')
                        Fail(line_, "unterminated string");
                    const char d = text_[pos_++];
                    if (d == '\'') {
                        // A second quote straight after the first stands for one quote and keeps
                        // the piece open. In '''' the first opens, the middle two give one quote
                        // and the last closes.
                        if (Peek() == '\'') {
                            out += '\'';
                            ++pos_;
                            continue;
                        }
                        break;
                    }
                    out += d;
                }
                any = true;
            } else if (c == '#') {
                ++pos_;
                const std::size_t start = pos_;
                while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_])))
                    ++pos_;
                unsigned code = 0;
                const auto r = std::from_chars(text_.data() + start, text_.data() + pos_, code);
                // Refuses a # without digits, a number too large for unsigned, and a code above
                // 255, which would not fit in the one byte appended.
                if (start == pos_ || r.ec != std::errc() || code > 255)
                    Fail(line_, "bad character code in a string");
                out += static_cast<char>(code);
                any = true;
            } else {
                break;
            }
        }
        if (!any)
            Fail(line_, "expected a string");
        return out;
    }

    // Skips blanks and line ends first, then takes letters, digits and underscores, the first not
    // a digit. The argument serves only the error message.
    std::string Identifier(const std::string& what) {
        SkipBlank();
        const std::size_t start = pos_;
        while (pos_ < text_.size() &&
               (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_'))
            ++pos_;
        if (start == pos_ || std::isdigit(static_cast<unsigned char>(text_[start])))
            Fail(line_, "expected " + what);
        return std::string(text_.substr(start, pos_ - start));
    }

    void ExpectWord(std::string_view word) {
        const int line = line_;
        if (!SameText(Identifier(std::string(word)), word))
            Fail(line, "expected " + std::string(word));
    }

    // Line ends before the character are skipped as well, so a '=' may stand on the line after its
    // property.
    void Expect(char c) {
        SkipBlank();
        if (Peek() != c)
            Fail(line_, std::string("expected '") + c + "'");
        ++pos_;
    }

    // A property's value is the rest of its line.
    void ExpectLineEnd() {
        // Stops at the line end without consuming it, leaving the count to SkipBlank. The end of
        // the text passes too; ReadBody then reports the missing end.
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\r'))
            ++pos_;
        if (pos_ < text_.size() && text_[pos_] != '\n')
            Fail(line_, "unexpected text after a value");
    }

    // The '\0' past the end equals none of the characters the callers look for, so their loops
    // stop there without a bounds check of their own.
    char Peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }

    void SkipBlank() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == '\n') {
                // Line ends are consumed only here, which keeps line_ right; code that steps over
                // a '\n' elsewhere must count it too.
                ++line_;
                ++pos_;
            } else if (c == ' ' || c == '\t' || c == '\r') {
                ++pos_;
            } else {
                break;
            }
        }
    }

    [[noreturn]] void Fail(int line, const std::string& what) const {
        throw Exception("Error reading " + reader_.resourceName_ + " at line " + std::to_string(line) + ": " +
                        what);
    }

    TReader& reader_;
    std::string_view text_;
    std::size_t pos_ = 0;
    int line_ = 1;
    std::vector<TPublishedField> fields_;

public:
    // Children in the order of the text, for the Loaded calls; the pointers do not own them.
    std::vector<TComponent*> created_;
};

TReader::TReader(std::string_view resourceName, TComponent& root, TPublished& published)
    : resourceName_(resourceName), root_(root), methods_(published.PublishedMethods()) {}

void TReader::ReadRoot(std::string_view resourceName, std::string_view text, TComponent& root,
                       TPublished& published) {
    TReader reader(resourceName, root, published);
    TReaderParser parser(reader, text);
    parser.ReadRoot(root, published);
    // References are resolved only now that every component exists.
    for (const Fixup& fixup : reader.fixups_) {
        // The root is not in its own list, so its name is tried first; a component may thus refer
        // to the form itself.
        TComponent* target = SameText(fixup.target, root.Name()) ? &root : root.FindComponent(fixup.target);
        if (!target)
            throw Exception("Error reading " + reader.resourceName_ + " at line " +
                            std::to_string(fixup.line) + ": " + fixup.property + " names " + fixup.target +
                            ", which does not exist");
        fixup.resolve(target);
    }
    // Not reached when a reference fails, so Loaded can rely on every link being set, and the
    // root's Loaded on its children having had theirs.
    for (TComponent* c : parser.created_)
        c->Loaded();
    root.Loaded();
}

// Names match in any case. The handler's type is not checked here; WrongMethodType supplies the
// error for a handler that does not fit.
const std::any& TReader::FindMethod(std::string_view property, const TStoredValue& value) {
    const std::string& name = value.AsIdentifier(property);
    for (const TPublishedMethod& m : methods_)
        if (SameText(m.name, name))
            return m.handler;
    throw Exception(root_.Name() + " has no method " + name + " for " + std::string(property));
}

// Returns the exception and leaves the throwing to the caller.
Exception TReader::WrongMethodType(std::string_view property, const TStoredValue& value) const {
    return Exception("Method " + value.text + " does not fit event " + std::string(property));
}

// A value of the wrong kind fails at once, while an unknown name fails only after the parse. Name
// and line are stored because the value is gone by then, and whatever resolve captures must live
// until that point.
void TReader::Reference(std::string_view property, const TStoredValue& value,
                        std::function<void(TComponent*)> resolve) {
    fixups_.push_back(
        Fixup{std::string(property), value.AsIdentifier(property), value.line, std::move(resolve)});
}
