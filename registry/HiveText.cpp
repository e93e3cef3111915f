// The registry-export text form of a hive: parsing, formatting and the text conversions.

#include "HiveText.h"

#include "RegistryTypes.h"
#include "Text.h"

#include <algorithm>
#include <array>
#include <optional>

namespace registry {

namespace {

// Turns .reg text into changes to a Hive and a Hive back into .reg text. For reading, a Parser
// first splits the whole input into UTF-8 lines and then walks them once in ApplyTo, which carries
// the current key from its header to the values below it. For writing, FormatKey walks down to the
// wanted key and FormatTree emits it and its subkeys depth first, with FormatValue choosing the
// notation of each value. Text data is kept in a Value as UTF-16LE bytes while names and the file
// text are UTF-8, so the conversions here sit between the two. What one side writes the other must
// read back unchanged, so change them together.
constexpr std::string_view kHeaderV5 = "Windows Registry Editor Version 5.00";
constexpr std::string_view kHeaderV4 = "REGEDIT4";
constexpr std::string_view kRootName = "HKEY_CURRENT_USER";

// Known only so that ParseKeyName can answer a key under one of these roots with a more exact
// message; such a key is refused like any other foreign name.
constexpr std::array kOtherRoots = {std::string_view("HKEY_LOCAL_MACHINE"),
                                    std::string_view("HKEY_CLASSES_ROOT"),
                                    std::string_view("HKEY_USERS"),
                                    std::string_view("HKEY_CURRENT_CONFIG"),
                                    std::string_view("HKEY_PERFORMANCE_DATA"),
                                    std::string_view("HKEY_DYN_DATA")};

// Carriage returns do not count as blanks, so Trim leaves a stray one in place and the later
// checks see it.
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

// Gives -1 for a character that is not a hex digit, so callers must test the result before
// shifting it into a number.
int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Appends the code point as UTF-8.
void PutUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Low byte first, the order in which the unit readers in Decode and Utf8FromUtf16 put the bytes
// together again.
void PutUnit(std::vector<std::uint8_t>& out, char16_t unit) {
    out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
}

// Decodes UTF-8 strictly (no overlong forms, surrogates or code points past U+10FFFF);
// nullopt on the first fault.
std::optional<std::vector<std::uint8_t>> TryUtf16FromUtf8(std::string_view utf8) {
    std::vector<std::uint8_t> out;
    // Two bytes out for each byte in is the upper bound: one ASCII byte becomes one unit, and four
    // UTF-8 bytes become two units.
    out.reserve(utf8.size() * 2);
    std::size_t i = 0;
    while (i < utf8.size()) {
        auto lead = static_cast<unsigned char>(utf8[i]);
        char32_t c = 0;
        std::size_t length = 0;
        // Smallest code point that needs a sequence of this length. A smaller result is an
        // overlong form: C0 80 decodes to 0, which is below 0x80, and is refused.
        char32_t least = 0;
        if (lead < 0x80) {
            c = lead;
            length = 1;
        } else if ((lead & 0xE0) == 0xC0) {
            c = lead & 0x1F;
            length = 2;
            least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            c = lead & 0x0F;
            length = 3;
            least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            c = lead & 0x07;
            length = 4;
            least = 0x10000;
        } else {
            return std::nullopt;
        }
        // Checked before the continuation bytes are read, so a sequence cut off by the end of the
        // text is a fault and not a read past it.
        if (i + length > utf8.size())
            return std::nullopt;
        for (std::size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(utf8[i + k]);
            if ((next & 0xC0) != 0x80)
                return std::nullopt;
            c = (c << 6) | (next & 0x3F);
        }
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return std::nullopt;
        // Past the 16-bit range a code point needs a surrogate pair. U+1F600 less 0x10000 is
        // 0xF600; its upper ten bits, 0x3D, give D83D and its lower ten, 0x200, give DE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            PutUnit(out, static_cast<char16_t>(0xD800 + (c >> 10)));
            PutUnit(out, static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            PutUnit(out, static_cast<char16_t>(c));
        }
        i += length;
    }
    return out;
}

std::string HexByte(std::uint8_t byte) {
    constexpr char digits[] = "0123456789abcdef";
    return {digits[byte >> 4], digits[byte & 0xF]};
}

// Escapes just the backslash and the quote, the two escapes ParseQuoted accepts. Line breaks pass
// through, so text meant for the file must be checked for them beforehand.
std::string Quote(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// A name with CR or LF cannot be written on one line of the text form, so both the formatter and
// the parser refuse it.
bool IsLineSafe(std::string_view name) {
    return name.find_first_of("\r\n") == std::string_view::npos;
}

// The text of REG_SZ data when "name"="text" gives exactly that data back: one terminator
// at the end, no other NUL, valid UTF-16, no control character but the tab.
std::optional<std::string> QuotableText(const std::vector<std::uint8_t>& data) {
    // Requires whole 16-bit units that end in a zero unit. Empty data fails here and is written as
    // hex(1): with no bytes, which keeps it distinct from "", whose data is the two terminator
    // bytes.
    if (data.size() < 2 || data.size() % 2 != 0 || data[data.size() - 2] != 0 || data.back() != 0)
        return std::nullopt;
    std::vector<std::uint8_t> body(data.begin(), data.end() - 2);
    std::string text = Utf8FromUtf16(body);
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        // Also catches a NUL before the terminator, since the body was cut just ahead of the last
        // unit.
        if ((u < 0x20 && u != '\t') || u == 0x7F)
            return std::nullopt;
    }
    // Utf8FromUtf16 replaces an unpaired surrogate with U+FFFD instead of failing, so only
    // converting back and comparing shows whether anything was lost.
    auto back = TryUtf16FromUtf8(text);
    if (!back || *back != body)
        return std::nullopt;
    return text;
}

// Picks the most readable notation that still gives back the same type and bytes, and falls back
// to hex for everything else. Text that cannot be quoted and a REG_DWORD that is not four bytes
// long therefore keep their type number in hex(N):.
void FormatValue(std::string& out, const Value& value) {
    if (!IsLineSafe(value.name))
        throw ERegistryException("the value name " + Quote(value.name) +
                                 " cannot be stored: it holds a line break");
    // The value with the empty name is the key's default value, written as @.
    std::string line = value.name.empty() ? "@=" : Quote(value.name) + "=";
    if (value.type == REG_SZ) {
        if (auto text = QuotableText(value.data)) {
            out += line + Quote(*text) + "\n";
            return;
        }
    }
    if (value.type == REG_DWORD && value.data.size() == 4) {
        out += line + "dword:";
        // The data is little-endian while the digits after dword: run from the most significant,
        // so the bytes go out last to first: 1a 00 00 00 becomes dword:0000001a.
        for (int i = 3; i >= 0; --i)
            out += HexByte(value.data[static_cast<std::size_t>(i)]);
        out += "\n";
        return;
    }
    if (value.type == REG_BINARY) {
        line += "hex:";
    } else {
        constexpr char digits[] = "0123456789abcdef";
        std::string type;
        // Builds the digits from the lowest up, each put in front of the last. The test for an
        // empty string makes type 0 come out as "0" and not as nothing.
        for (std::uint32_t t = value.type; t != 0 || type.empty(); t >>= 4)
            type.insert(type.begin(), digits[t & 0xF]);
        line += "hex(" + type + "):";
    }
    // Wrapped as regedit wraps: lines of at most about 80 columns, ending in ",\".
    for (std::size_t i = 0; i < value.data.size(); ++i) {
        std::string byte = HexByte(value.data[i]) + (i + 1 < value.data.size() ? "," : "");
        // The first byte stays on the name's line however long the name is, so no line ends
        // straight after the colon. A continuation line starts with two blanks and takes 25 bytes
        // of three characters each, 77 in all; one more would pass 78.
        if (i > 0 && line.size() + byte.size() > 78) {
            out += line + "\\\n";
            line = "  ";
        }
        line += byte;
    }
    out += line + "\n";
}

// `fullName` is the key's full name; it is extended for each subkey and given back as it was.
// The recursion is as deep as the tree, which Hive bounds.
void FormatTree(std::string& out, const Key& key, std::string& fullName, bool isRoot) {
    // A key that holds nothing of its own but subkeys is made by its first subkey's header.
    const bool ownHeader =
        isRoot ? !key.Values().empty()
               : !key.Values().empty() || key.Access() != KeyAccess::Full || key.Subkeys().empty();
    if (ownHeader) {
        out += "\n[";
        out += fullName;
        out += "]\n";
        // Full access is left unmarked. The mark comes ahead of the values because the parser
        // accepts it only on the line directly below the header.
        if (!isRoot && key.Access() == KeyAccess::Read)
            out += "; access=read\n";
        if (!isRoot && key.Access() == KeyAccess::None)
            out += "; access=none\n";
        for (const auto& value : key.Values())
            FormatValue(out, value);
    }
    for (const auto& subkey : key.Subkeys()) {
        const std::string& name = subkey.Name();
        // A backslash inside a name would be read back as a separator and split one key into two,
        // and an empty name would be refused by ParseKeyName.
        if (!IsLineSafe(name) || name.empty() || name.find('\\') != std::string::npos)
            throw ERegistryException("the key name " + Quote(name) + " cannot be stored");
        const std::size_t length = fullName.size();
        fullName += '\\';
        fullName += name;
        FormatTree(out, subkey, fullName, false);
        fullName.resize(length);
    }
}

struct SourceLine {
    // Points into the caller's text or into the Parser's decoded_, so a SourceLine is good only as
    // long as those are.
    std::string_view text; // without its line break
    std::size_t number;    // from 1
};

// One pass over a .reg text, applied to a hive.
class Parser {
public:
    // Decoding and line splitting happen here, so the constructor itself throws on a bad encoding,
    // before any hive is touched. The text behind `raw` must outlive the Parser, because the lines
    // are views into it.
    Parser(std::string_view raw, const std::string& source) : source_(source) { Decode(raw); }

    // False when the text is entirely blank.
    bool HasContent() const {
        for (const auto& line : lines_)
            if (!Trim(line.text).empty())
                return true;
        return false;
    }

    // Changes the hive line by line, so a failure midway leaves the earlier lines applied. Callers
    // pass a hive they can throw away: a new one in ParseHive, a copy in ImportRegText.
    void ApplyTo(Hive& hive) {
        std::size_t i = 0;
        while (i < lines_.size() && Trim(lines_[i].text).empty())
            ++i;
        // Blank text is an error here, although ParseHive takes it as an empty hive: it asks
        // HasContent first, while ImportRegText does not.
        if (i == lines_.size())
            Fail(lines_.empty() ? 1 : lines_.back().number, "no registry file header (\"" +
                                                                std::string(kHeaderV5) + "\" or \"" +
                                                                std::string(kHeaderV4) + "\")");
        std::string_view header = Trim(lines_[i].text);
        if (header == kHeaderV5)
            regedit4_ = false;
        else if (header == kHeaderV4)
            regedit4_ = true;
        else
            Fail(lines_[i].number, "not a registry file: the first line must be \"" + std::string(kHeaderV5) +
                                       "\" or \"" + std::string(kHeaderV4) + "\"");

        // Null before the first header and after a removed key. It is set again at every header,
        // so no pointer from before a Create or Delete is used after it.
        Key* current = nullptr;    // key of the section being read
        bool inRemovedKey = false; // inside a "[-key]" section
        bool afterHeader = false;  // the previous line was a key header
        for (++i; i < lines_.size(); ++i) {
            const SourceLine& line = lines_[i];
            std::string_view text = Trim(line.text);
            // Cleared before the blank and comment checks, so even an empty line or an ordinary
            // comment between a header and its access mark makes the mark an error.
            bool wasAfterHeader = afterHeader;
            afterHeader = false;
            if (text.empty())
                continue;
            if (text.front() == ';') {
                if (auto access = AccessMark(text, line.number)) {
                    // Passing this test also means that `current` is set: the previous line was a
                    // header, and not one that removes a key.
                    if (!wasAfterHeader || inRemovedKey)
                        Fail(line.number,
                             "an access mark must stand directly under the header of the key it is for");
                    if (current == &hive.Root())
                        Fail(line.number,
                             "the access of " + std::string(kRootName) + " cannot be restricted");
                    current->SetAccess(*access);
                }
                continue;
            }
            if (text.front() == '[') {
                // Only the last character of the line closes the header, so a ']' inside a key
                // name is kept as part of the name.
                if (text.back() != ']')
                    Fail(line.number, "a key header must end in ']'");
                std::string_view name = text.substr(1, text.size() - 2);
                // A '-' right after the bracket removes the key. The flag stays set until the next
                // header, so values and access marks below it are refused.
                inRemovedKey = !name.empty() && name.front() == '-';
                if (inRemovedKey)
                    name.remove_prefix(1);
                KeyPath path = ParseKeyName(name, line.number);
                if (inRemovedKey) {
                    // An empty path stands for the root, which is what ParseKeyName returns for
                    // the bare root name.
                    if (path.empty())
                        Fail(line.number, "the root key cannot be removed");
                    hive.Delete(path);
                    current = nullptr;
                } else {
                    // The exception from the key tree does not know the source, so it is raised
                    // again with the file name and line in front.
                    try {
                        current = &hive.Create(path);
                    } catch (const ERegistryException& failure) {
                        Fail(line.number, failure.what());
                    }
                }
                afterHeader = true;
                continue;
            }
            if (inRemovedKey)
                Fail(line.number, "a value cannot stand under a removed key");
            if (!current)
                Fail(line.number, "a value must follow a [key] header");
            // Takes `i` by reference, because hex data may run over several lines; the loop then
            // goes on after the last one used.
            ParseValueLine(*current, text, i);
        }
    }

private:
    [[noreturn]] void Fail(std::size_t line, const std::string& message) const {
        throw ERegistryException(source_ + ":" + std::to_string(line) + ": " + message);
    }

    // Splits the text into lines; UTF-16LE (byte-order mark FF FE) is turned into UTF-8 first.
    void Decode(std::string_view raw) {
        // The first bytes decide the encoding. Without a mark the text is taken as UTF-8, and its
        // validity is checked only where text data is converted.
        if (raw.size() >= 2 && static_cast<unsigned char>(raw[0]) == 0xFF &&
            static_cast<unsigned char>(raw[1]) == 0xFE) {
            // Counted here separately because the lines are not split yet and the error still has
            // to name one.
            std::size_t line = 1;
            for (std::size_t i = 2; i < raw.size(); i += 2) {
                if (i + 1 >= raw.size())
                    Fail(line, "the file ends inside a UTF-16 character");
                auto unit = static_cast<char16_t>(static_cast<unsigned char>(raw[i]) |
                                                  static_cast<unsigned char>(raw[i + 1]) << 8);
                char32_t c = unit;
                // Joins a high surrogate with the low one after it: D83D and DE00 give 0x10000 +
                // (0x3D << 10) + 0x200, which is U+1F600. The extra step of two passes over the
                // second unit; a half left without its partner is refused below.
                if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < raw.size()) {
                    auto low = static_cast<char16_t>(static_cast<unsigned char>(raw[i + 2]) |
                                                     static_cast<unsigned char>(raw[i + 3]) << 8);
                    if (low >= 0xDC00 && low <= 0xDFFF) {
                        c = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                        i += 2;
                    }
                }
                if (c >= 0xD800 && c <= 0xDFFF)
                    Fail(line, "the file holds an unpaired UTF-16 surrogate");
                if (c == '\n')
                    ++line;
                PutUtf8(decoded_, c);
            }
            // The lines will point into decoded_, a member, so they stay valid after this method
            // returns.
            raw = decoded_;
        } else if (raw.size() >= 2 && static_cast<unsigned char>(raw[0]) == 0xFE &&
                   static_cast<unsigned char>(raw[1]) == 0xFF) {
            Fail(1, "the file is UTF-16 big-endian; save it as UTF-8 or UTF-16LE");
        } else if (raw.substr(0, 3) == "\xEF\xBB\xBF") {
            raw.remove_prefix(3);
        }
        std::size_t number = 1;
        while (!raw.empty()) {
            std::size_t end = raw.find('\n');
            std::string_view line = raw.substr(0, end);
            // Takes off one CR, so both LF and CR LF line ends work. A CR elsewhere stays in the
            // line, and the name checks turn it down.
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            lines_.push_back({line, number++});
            // Text that ends in a line break leaves nothing over and gets no extra empty line, so
            // "a\nb\n" gives two lines.
            if (end == std::string_view::npos)
                break;
            raw.remove_prefix(end + 1);
        }
    }

    // The access a "; access=..." comment gives, or nullopt for any other comment.
    std::optional<KeyAccess> AccessMark(std::string_view comment, std::size_t line) const {
        std::string_view rest = Trim(comment.substr(1));
        // Only "access" followed by '=' counts as a mark. A comment such as "; accessible keys"
        // stays an ordinary one, but a mark with an unknown word is an error and not skipped.
        if (!StartsWithNoCase(rest, "access"))
            return std::nullopt;
        rest = Trim(rest.substr(6));
        if (rest.empty() || rest.front() != '=')
            return std::nullopt;
        std::string_view word = Trim(rest.substr(1));
        if (SameText(word, "full"))
            return KeyAccess::Full;
        if (SameText(word, "read"))
            return KeyAccess::Read;
        if (SameText(word, "none"))
            return KeyAccess::None;
        Fail(line, "unknown access '" + std::string(word) + "' (full, read or none)");
    }

    // Returns the path below the root, without the root's name; the bare root name gives an empty
    // path.
    KeyPath ParseKeyName(std::string_view name, std::size_t line) const {
        if (!IsLineSafe(name))
            Fail(line, "a key name cannot hold a line break");
        std::size_t separator = name.find('\\');
        std::string_view root = name.substr(0, separator);
        if (!SameText(root, kRootName)) {
            for (auto other : kOtherRoots)
                if (SameText(root, other))
                    Fail(line, "only keys under " + std::string(kRootName) +
                                   " belong in this registry, not " + std::string(root));
            Fail(line, "a key name must begin with " + std::string(kRootName) + ", not '" +
                           std::string(root) + "'");
        }
        if (separator == std::string_view::npos)
            return {};
        std::string_view below = name.substr(separator + 1);
        // Refuses a backslash at either end and two in a row, so each part handed to SplitKeyPath
        // has a name.
        if (below.empty() || below.back() == '\\' || below.find("\\\\") != std::string_view::npos ||
            below.front() == '\\')
            Fail(line, "the key name '" + std::string(name) + "' has an empty part");
        // Counted before the names are split out, so that a key of any depth costs one pass.
        const std::size_t depth = 1 + static_cast<std::size_t>(std::count(below.begin(), below.end(), '\\'));
        if (depth > kMaxKeyDepth)
            Fail(line, KeyTooDeepText(depth));
        return SplitKeyPath(below);
    }

    // A quoted string starting at text[0]; `rest` gets what follows the closing quote.
    std::string ParseQuoted(std::string_view text, std::size_t line, std::string_view& rest) const {
        std::string out;
        for (std::size_t i = 1; i < text.size(); ++i) {
            char c = text[i];
            if (c == '"') {
                rest = text.substr(i + 1);
                return out;
            }
            if (c == '\\') {
                // Steps over the escaped character as well, so an escaped quote does not end the
                // text and the second of two backslashes does not start another escape.
                if (i + 1 < text.size() && (text[i + 1] == '\\' || text[i + 1] == '"')) {
                    out += text[++i];
                    continue;
                }
                Fail(line, "a backslash in quotes must be doubled (\\\\) or escape a quote (\\\")");
            }
            out += c;
        }
        Fail(line, "a quoted text has no closing '\"'");
    }

    // Gives the UTF-16LE bytes without adding a terminator. Quoted text gets one from the caller,
    // while REGEDIT4 hex data brings its own zero byte.
    std::vector<std::uint8_t> StoredText(std::string_view utf8, std::size_t line) const {
        auto data = TryUtf16FromUtf8(utf8);
        if (!data)
            Fail(line, "the text is not valid UTF-8");
        return *data;
    }

    // `index` is the value's first line; continuation lines of hex data move it on.
    void ParseValueLine(Key& key, std::string_view text, std::size_t& index) {
        // Kept apart from `index`, which may move on, so later errors about the value name the
        // line it starts on.
        const std::size_t number = lines_[index].number;
        Value value;
        std::string_view rest;
        if (text.front() == '@') {
            rest = text.substr(1);
        } else if (text.front() == '"') {
            value.name = ParseQuoted(text, number, rest);
        } else {
            Fail(number, "a line must be a [key] header, a \"name\"= or @= value, or a ';' comment");
        }
        if (!IsLineSafe(value.name))
            Fail(number, "a value name cannot hold a line break");
        rest = Trim(rest);
        if (rest.empty() || rest.front() != '=')
            Fail(number, "'=' must follow the value name");
        rest = Trim(rest.substr(1));

        // An unquoted lone '-' deletes the value; the quoted "-" is text and goes to the next
        // branch.
        if (rest == "-") {
            key.DeleteValue(value.name);
            return;
        }
        if (!rest.empty() && rest.front() == '"') {
            std::string_view after;
            std::string textValue = ParseQuoted(rest, number, after);
            if (!Trim(after).empty())
                Fail(number, "nothing may follow the closing '\"' of a text value");
            value.type = REG_SZ;
            value.data = StoredText(textValue, number);
            value.data.push_back(0);
            value.data.push_back(0);
        } else if (StartsWithNoCase(rest, "dword:")) {
            std::string_view digits = rest.substr(6);
            // Eight digits fill 32 bits exactly, so the shifts below cannot lose any.
            if (digits.empty() || digits.size() > 8)
                Fail(number, "dword: must be followed by 1 to 8 hex digits");
            std::uint32_t number32 = 0;
            for (char c : digits) {
                int d = HexDigit(c);
                if (d < 0)
                    Fail(number,
                         "dword: must be followed by 1 to 8 hex digits, not '" + std::string(digits) + "'");
                number32 = number32 << 4 | static_cast<std::uint32_t>(d);
            }
            value.type = REG_DWORD;
            // Stored lowest byte first: dword:1a becomes 1a 00 00 00.
            for (int i = 0; i < 4; ++i)
                value.data.push_back(static_cast<std::uint8_t>(number32 >> (8 * i)));
        } else if (StartsWithNoCase(rest, "hex:") || StartsWithNoCase(rest, "hex(")) {
            // Leaves the ':' or '(' in front; the prefix test has made sure that one of them is
            // there.
            rest.remove_prefix(3);
            value.type = REG_BINARY;
            if (rest.front() == '(') {
                std::size_t close = rest.find(')');
                // When ')' is missing the length is 0, which avoids computing close - 1 from npos;
                // the check below then reports it. In "(2):" close is 2, so the digits are the
                // single "2".
                std::string_view digits = rest.substr(1, close == std::string_view::npos ? 0 : close - 1);
                if (close == std::string_view::npos || digits.empty() || digits.size() > 8)
                    Fail(number, "hex( must give the value type as 1 to 8 hex digits and ')'");
                value.type = 0;
                for (char c : digits) {
                    int d = HexDigit(c);
                    if (d < 0)
                        Fail(number,
                             "the value type in hex(" + std::string(digits) + ") is not a hex number");
                    value.type = value.type << 4 | static_cast<std::uint32_t>(d);
                }
                rest.remove_prefix(close + 1);
                if (rest.empty() || rest.front() != ':')
                    Fail(number, "':' must follow hex(" + std::string(digits) + ")");
            }
            rest.remove_prefix(1);
            value.data = ParseHexBytes(rest, index);
            // Under the REGEDIT4 header the hex bytes of the text types are 8-bit text, here read
            // as UTF-8, and are widened to the stored form: 61,00 becomes 61 00 00 00. Under the
            // other header they already are the stored bytes.
            if (regedit4_ &&
                (value.type == REG_SZ || value.type == REG_EXPAND_SZ || value.type == REG_MULTI_SZ))
                value.data = StoredText(std::string(value.data.begin(), value.data.end()), number);
        } else {
            std::string_view word = rest.substr(0, rest.find(':'));
            Fail(number, "unknown value type '" + std::string(word.substr(0, 40)) +
                             "' (a quoted text, dword:, hex: or hex(N):)");
        }
        key.SetValue(std::move(value));
    }

    // Comma-separated two-digit hex bytes, continued on the next line after a trailing '\'.
    std::vector<std::uint8_t> ParseHexBytes(std::string_view text, std::size_t& index) const {
        std::vector<std::uint8_t> bytes;
        // Lives across lines, since the usual break comes after a comma: "01,02,\" leaves it set
        // and the next line must supply the byte. A line may also start with the comma instead.
        bool needByte = false; // after a ','
        while (true) {
            const std::size_t number = lines_[index].number;
            text = Trim(text);
            bool continued = !text.empty() && text.back() == '\\';
            if (continued)
                text.remove_suffix(1);
            std::size_t i = 0;
            auto skipBlanks = [&] {
                while (i < text.size() && IsBlank(text[i]))
                    ++i;
            };
            skipBlanks();
            while (i < text.size()) {
                // Before the first byte no comma is expected, so a leading one is reported as a
                // bad byte. After a comma this is skipped, so "01,,02" fails the same way.
                if (!bytes.empty() && !needByte) {
                    if (text[i] != ',')
                        Fail(number, "hex bytes must be separated by ','");
                    ++i;
                    needByte = true;
                    skipBlanks();
                    if (i == text.size())
                        break;
                }
                if (i + 1 >= text.size() || HexDigit(text[i]) < 0 || HexDigit(text[i + 1]) < 0)
                    Fail(number,
                         "bad hex byte '" + std::string(text.substr(i, 2)) + "': two hex digits expected");
                bytes.push_back(static_cast<std::uint8_t>(HexDigit(text[i]) << 4 | HexDigit(text[i + 1])));
                needByte = false;
                i += 2;
                skipBlanks();
            }
            if (!continued)
                break;
            // A trailing backslash promises another line; without this check the step below would
            // index past the last one.
            if (index + 1 >= lines_.size())
                Fail(number, "the value continues past the end of the file");
            text = lines_[++index].text;
        }
        if (needByte)
            Fail(lines_[index].number, "a hex byte must follow the last ','");
        return bytes;
    }

    std::string source_;
    std::string decoded_; // the text when the file was UTF-16
    // Views into decoded_ or into the constructor's text; a copied Parser would still point at the
    // first one's buffer.
    std::vector<SourceLine> lines_;
    // Set from the header line before any value is read; it changes how hex data of the text types
    // is taken.
    bool regedit4_ = false;
};

} // namespace

// `what` names the text in the error message, for callers that have no file and line to report.
std::vector<std::uint8_t> Utf16FromUtf8(std::string_view utf8, std::string_view what) {
    auto data = TryUtf16FromUtf8(utf8);
    if (!data)
        throw ERegistryException(std::string(what) + " is not valid UTF-8 text");
    return *data;
}

// Never fails on bad data: an unpaired surrogate becomes U+FFFD. Zero units are kept, terminators
// included, so a caller that wants bare text must remove them.
std::string Utf8FromUtf16(const std::vector<std::uint8_t>& utf16) {
    std::string out;
    out.reserve(utf16.size());
    auto unitAt = [&](std::size_t i) {
        // With an odd number of bytes the last one has no partner and is read as a unit whose high
        // byte is zero.
        return static_cast<char16_t>(utf16[i] | (i + 1 < utf16.size() ? utf16[i + 1] << 8 : 0));
    };
    for (std::size_t i = 0; i < utf16.size(); i += 2) {
        char16_t unit = unitAt(i);
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < utf16.size()) {
            char16_t low = unitAt(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                PutUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        PutUtf8(out, unit >= 0xD800 && unit <= 0xDFFF ? 0xFFFD : unit);
    }
    return out;
}

// The 8-bit form of a value's data: the three text types become UTF-8 with their terminators kept,
// and other types are passed on byte for byte.
std::vector<std::uint8_t> AnsiData(const Value& value) {
    if (value.type == REG_SZ || value.type == REG_EXPAND_SZ || value.type == REG_MULTI_SZ) {
        std::string text = Utf8FromUtf16(value.data);
        return {text.begin(), text.end()};
    }
    return value.data;
}

// The result always ends in one zero unit, so empty text gives two zero bytes and not empty data.
std::vector<std::uint8_t> TextData(std::string_view text) {
    auto data = Utf16FromUtf8(text, "the text");
    PutUnit(data, 0);
    return data;
}

Hive ParseHive(std::string_view text, const std::string& source) {
    Parser parser(text, source);
    Hive hive;
    if (parser.HasContent())
        parser.ApplyTo(hive);
    return hive;
}

void ImportRegText(Hive& hive, std::string_view text, const std::string& source) {
    Parser parser(text, source);
    // Works on a copy and moves it in at the end, so an import that fails at any line leaves the
    // caller's hive as it was.
    Hive changed = hive;
    parser.ApplyTo(changed);
    hive = std::move(changed);
}

std::string FormatHive(const Hive& hive) {
    return FormatKey(hive, {});
}

std::string FormatKey(const Hive& hive, const KeyPath& path) {
    const Key* key = hive.Find(path);
    if (!key)
        throw ERegistryException("the key " + FullKeyName(path) + " does not exist");
    KeyPath storedNames; // the names as stored, whatever case `path` was given in
    const Key* walk = &hive.Root();
    for (const auto& name : path) {
        // Cannot run into a missing subkey, because Find has just followed the same path.
        walk = walk->FindSubkey(name);
        storedNames.push_back(walk->Name());
    }
    std::string out(kHeaderV5);
    out += "\n";
    std::string fullName = FullKeyName(storedNames);
    // An empty path means the root, which gets no access mark and a header only when it has
    // values.
    FormatTree(out, *key, fullName, path.empty());
    return out;
}

} // namespace registry
