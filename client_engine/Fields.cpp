/*
 * Converts stored values to the long, double, logical and string a caller reads, and turns such
 * inputs into the Value to store, with the field's declared kind deciding what is allowed. The
 * numeric reads share StoredNumber, which takes an integer, a real or a text, while the writes
 * lean on each other: FromString hands whole numbers to FromLong, and FromLong, FromDouble and
 * FromLogical hand Character fields to FromString, so the length check stands in one place.
 * Nothing is kept between calls, and a refused conversion leaves through Fail before a Value is
 * returned.
 */
#include "Fields.h"

#include "Error.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace engine {
namespace {

// Removes spaces only, so a tab or line break stays and makes ParseNumber refuse the text. All
// blanks give an empty string.
std::string Strip(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

// Leading spaces stay, since in a Character field they are part of the text.
std::string TrimRight(std::string_view text) {
    const auto last = text.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string() : std::string(text.substr(0, last + 1));
}

// The number a text holds; nullopt when it holds none. Blank text is no number.
std::optional<double> ParseNumber(std::string_view text, bool* integral, std::int64_t* whole) {
    const std::string number = Strip(text);
    if (number.empty())
        return std::nullopt;
    const char* begin = number.data();
    const char* end = begin + number.size();
    // from_chars takes a minus sign but no plus, so a leading plus is stepped over: "+5" reads as
    // 5.
    const char* start = (*begin == '+') ? begin + 1 : begin;
    std::int64_t i = 0;
    // The whole text must be used up, or "12.5" would pass as 12. "12" is integral; "12.0" and
    // digits too many for 64 bits fall through to the floating-point try and count as not
    // integral.
    if (auto [p, ec] = std::from_chars(start, end, i); ec == std::errc() && p == end) {
        *integral = true;
        *whole = i;
        // Above 2^53 the double may be rounded; *whole keeps the exact number.
        return static_cast<double>(i);
    }
    double d = 0;
    // from_chars also accepts "inf" and "nan", which isfinite turns away.
    if (auto [p, ec] = std::from_chars(start, end, d); ec == std::errc() && p == end && std::isfinite(d)) {
        *integral = false;
        return d;
    }
    return std::nullopt;
}

[[noreturn]] void Mismatch(const FieldDef& field, const char* as) {
    Fail(AE_DATA_TYPE_MISMATCH, "The field \"" + field.name + "\" of type " + TypeName(field.type) +
                                    " cannot be read or written as " + as + ".");
}

[[noreturn]] void OutOfRange(const FieldDef& field, const std::string& value) {
    Fail(AE_VALUE_OUT_OF_RANGE, "The value " + value + " is out of range for the field \"" + field.name +
                                    "\" of type " + TypeName(field.type) + ".");
}

std::string FormatDouble(double value) {
    // Without a precision, to_chars writes the shortest text that reads back as the same double:
    // 0.1 gives "0.1".
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::to_string(value);
}

bool IsNumeric(FieldKind kind) {
    return kind == FieldKind::Integer || kind == FieldKind::ShortInt || kind == FieldKind::Double ||
           kind == FieldKind::Numeric;
}

bool MatchesPattern(std::string_view text, std::string_view pattern) // '9' stands for a digit
{
    // Equal lengths keep pattern[i] in range below. Only the shape is compared, digit by digit,
    // not the calendar or the clock.
    if (text.size() != pattern.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (pattern[i] == '9' ? !digit : text[i] != pattern[i])
            return false;
    }
    return true;
}

// Drops the fraction before checking the range, so 2147483647.9 gives 2147483647 while
// 2147483648.0 is refused. The condition is negated so that NaN, which fails both comparisons, is
// refused too; casting it would be undefined.
std::int32_t CheckedInt32(const FieldDef& field, double value) {
    const double truncated = std::trunc(value);
    if (!(truncated >= std::numeric_limits<std::int32_t>::min() &&
          truncated <= std::numeric_limits<std::int32_t>::max()))
        OutOfRange(field, FormatDouble(value));
    return static_cast<std::int32_t>(truncated);
}

// The stored value as a number, for the numeric reads.
double StoredNumber(const FieldDef& field, const Value& value, const char* as) {
    if (const auto* i = std::get_if<std::int64_t>(&value))
        return static_cast<double>(*i);
    if (const auto* d = std::get_if<double>(&value))
        return *d;
    if (const auto* s = std::get_if<std::string>(&value)) {
        bool integral = false;
        std::int64_t whole = 0;
        // Blank text counts as 0 here, as null does at the end, although ParseNumber finds no
        // number in it.
        if (Strip(*s).empty())
            return 0;
        if (const auto number = ParseNumber(*s, &integral, &whole))
            return *number;
        Fail(AE_DATA_TYPE_MISMATCH, "The field \"" + field.name + "\" holds \"" + TrimRight(*s) +
                                        "\", which cannot be read as " + as + ".");
    }
    return 0;
}

} // namespace

// Cuts the declaration before " COLLATE", so messages name the type without its collation.
std::string TypeName(const FieldType& type) {
    const std::string declared = DeclaredType(type);
    const auto collate = declared.find(" COLLATE");
    return collate == std::string::npos ? declared : declared.substr(0, collate);
}

// The kind is tested before the value, so a field that is neither numeric nor Character is refused
// even when it holds null. A null in an accepted field reads as 0, and a real loses its fraction:
// 12.7 reads as 12.
std::int32_t ReadLong(const FieldDef& field, const Value& value) {
    if (!IsNumeric(field.type.kind) && field.type.kind != FieldKind::Character)
        Mismatch(field, "an integer");
    // A stored integer is compared in 64 bits, without a detour through double.
    if (const auto* i = std::get_if<std::int64_t>(&value)) {
        if (*i < std::numeric_limits<std::int32_t>::min() || *i > std::numeric_limits<std::int32_t>::max())
            OutOfRange(field, std::to_string(*i));
        return static_cast<std::int32_t>(*i);
    }
    return CheckedInt32(field, StoredNumber(field, value, "an integer"));
}

double ReadDouble(const FieldDef& field, const Value& value) {
    if (!IsNumeric(field.type.kind) && field.type.kind != FieldKind::Character)
        Mismatch(field, "a floating-point number");
    return StoredNumber(field, value, "a number");
}

// A Logical field is true for the number 1 or one of the listed texts; 2 is false, and so is null.
// A Character field goes by its first letter alone, so "Yes" is true but "1" is false. ReadString
// calls back here only for Logical fields, and this calls it only for Character ones, so the two
// cannot recurse endlessly.
bool ReadLogical(const FieldDef& field, const Value& value) {
    if (field.type.kind == FieldKind::Logical) {
        if (const auto* i = std::get_if<std::int64_t>(&value))
            return *i == 1;
        if (const auto* d = std::get_if<double>(&value))
            return *d == 1.0;
        if (const auto* s = std::get_if<std::string>(&value)) {
            const std::string t = TrimRight(*s);
            return t == "T" || t == "t" || t == "Y" || t == "y" || t == "1";
        }
        return false;
    }
    if (field.type.kind == FieldKind::Character) {
        const std::string text = ReadString(field, value);
        return !text.empty() && (text[0] == 'T' || text[0] == 't' || text[0] == 'Y' || text[0] == 'y');
    }
    Mismatch(field, "a logical");
}

// Null gives an empty string, without padding even for a Character field; an empty text stored
// there comes back as blanks of the full length.
std::string ReadString(const FieldDef& field, const Value& value) {
    if (IsNull(value))
        return {};
    std::string text;
    if (const auto* i = std::get_if<std::int64_t>(&value))
        text = field.type.kind == FieldKind::Logical ? (*i == 1 ? "T" : "F") : std::to_string(*i);
    else if (const auto* d = std::get_if<double>(&value)) {
        // Numeric fields show their declared decimals: 2.5 with two decimals gives "2.50". The
        // largest double has 309 digits before the point, so 400 characters hold it with its sign
        // and up to 89 decimals; if more are asked for, the shortest form is used instead.
        if (field.type.kind == FieldKind::Numeric) {
            char buffer[400];
            const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, *d, std::chars_format::fixed,
                                                 field.type.decimals);
            text = ec == std::errc() ? std::string(buffer, end) : FormatDouble(*d);
        } else if (field.type.kind == FieldKind::Logical) {
            text = *d == 1.0 ? "T" : "F";
        } else {
            text = FormatDouble(*d);
        }
    } else {
        text = std::get<std::string>(value);
        if (field.type.kind == FieldKind::Logical)
            text = ReadLogical(field, value) ? "T" : "F";
    }
    // Pads to the declared length, counted in bytes: "AB" in a field of 5 gains three spaces. A
    // longer stored text is not cut.
    if (field.type.kind == FieldKind::Character && text.size() < field.type.length)
        text.append(field.type.length - text.size(), ' ');
    return text;
}

Value FromString(const FieldDef& field, std::string_view text) {
    const FieldKind kind = field.type.kind;
    if (kind == FieldKind::Character) {
        // Trailing blanks don't count against the length. With length 4, "AB   " is accepted and
        // cut to "AB  ", while "ABCDE" is refused; the cut below can therefore drop nothing but
        // spaces.
        const std::string trimmed = TrimRight(text);
        if (trimmed.size() > field.type.length)
            Fail(AE_VALUE_OUT_OF_RANGE, "The text \"" + trimmed + "\" is longer than the " +
                                            std::to_string(field.type.length) +
                                            " characters of the field \"" + field.name + "\".");
        return Value(std::string(text.substr(0, std::min<std::size_t>(text.size(), field.type.length))));
    }
    const std::string stripped = Strip(text);
    // Blank text clears a field of the other kinds to null, whereas a Character field stores it as
    // text.
    if (stripped.empty())
        return Value();
    if (kind == FieldKind::Logical) {
        if (stripped == "T" || stripped == "t" || stripped == "Y" || stripped == "y" || stripped == "1")
            return Value(std::int64_t{1});
        if (stripped == "F" || stripped == "f" || stripped == "N" || stripped == "n" || stripped == "0")
            return Value(std::int64_t{0});
        Fail(AE_DATA_TYPE_MISMATCH,
             "The text \"" + stripped + "\" is no logical value for the field \"" + field.name + "\".");
    }
    if (kind == FieldKind::Date || kind == FieldKind::Time) {
        const bool fits = kind == FieldKind::Date
                              ? MatchesPattern(stripped, "9999-99-99")
                              : (MatchesPattern(stripped, "99:99") || MatchesPattern(stripped, "99:99:99"));
        if (!fits)
            Fail(AE_DATA_TYPE_MISMATCH,
                 "The text \"" + stripped + "\" is no " +
                     (kind == FieldKind::Date ? "date (YYYY-MM-DD)" : "time (HH:MM[:SS])") +
                     " for the field \"" + field.name + "\".");
        return Value(stripped);
    }
    bool integral = false;
    std::int64_t whole = 0;
    const auto number = ParseNumber(stripped, &integral, &whole);
    if (!number)
        Fail(AE_DATA_TYPE_MISMATCH,
             "The text \"" + stripped + "\" is no number for the field \"" + field.name + "\".");
    // Whole means written without point or exponent: "12.0" is refused here, though FromDouble
    // accepts the number 12.0. The 32-bit check must come before the cast; FromLong then applies
    // the narrower ShortInt range, so 40000 passes here and is refused there.
    if (kind == FieldKind::Integer || kind == FieldKind::ShortInt) {
        if (!integral)
            Fail(AE_DATA_TYPE_MISMATCH,
                 "The text \"" + stripped + "\" is no whole number for the field \"" + field.name + "\".");
        if (whole < std::numeric_limits<std::int32_t>::min() ||
            whole > std::numeric_limits<std::int32_t>::max())
            OutOfRange(field, stripped);
        return FromLong(field, static_cast<std::int32_t>(whole));
    }
    // Stored as parsed, without rounding to the declared decimals, which ReadString applies when
    // it formats.
    return Value(*number);
}

Value FromLong(const FieldDef& field, std::int32_t number) {
    switch (field.type.kind) {
    case FieldKind::Integer:
        return Value(std::int64_t{number});
    case FieldKind::ShortInt:
        if (number < -32768 || number > 32767)
            OutOfRange(field, std::to_string(number));
        return Value(std::int64_t{number});
    case FieldKind::Double:
    case FieldKind::Numeric:
        return Value(static_cast<double>(number));
    // The digits must fit the field's length: 12345 is refused by a Character field of 4.
    case FieldKind::Character:
        return FromString(field, std::to_string(number));
    default:
        Mismatch(field, "an integer");
    }
}

Value FromDouble(const FieldDef& field, double number) {
    switch (field.type.kind) {
    case FieldKind::Integer:
    case FieldKind::ShortInt:
        // A fraction is refused rather than dropped, unlike in ReadLong: 3.0 is stored as the
        // integer 3, 3.5 throws. The truncation in CheckedInt32 therefore changes nothing here,
        // and only its range check counts.
        if (!std::isfinite(number) || std::trunc(number) != number)
            Fail(AE_DATA_TYPE_MISMATCH, "The value " + FormatDouble(number) +
                                            " is no whole number for the field \"" + field.name + "\".");
        return FromLong(field, CheckedInt32(field, number));
    case FieldKind::Double:
    case FieldKind::Numeric:
        // SQLite would store a NaN as null, so it is refused before it gets there.
        if (!std::isfinite(number))
            OutOfRange(field, FormatDouble(number));
        return Value(number);
    case FieldKind::Character:
        return FromString(field, FormatDouble(number));
    default:
        Mismatch(field, "a floating-point number");
    }
}

// Writes what ReadLogical recognises: 1 or 0 in a Logical field, "T" or "F" in a Character one.
// Numeric fields are refused.
Value FromLogical(const FieldDef& field, bool truth) {
    if (field.type.kind == FieldKind::Logical)
        return Value(std::int64_t{truth ? 1 : 0});
    if (field.type.kind == FieldKind::Character)
        return FromString(field, truth ? "T" : "F");
    Mismatch(field, "a logical");
}

} // namespace engine
