/*
 * Converts between the values a dataset's cursor holds and the types callers read or assign. A
 * field keeps no value itself: each read asks the dataset, which first makes any move it owes and
 * gives null when there is no current record. The As... methods then choose by the kind of value
 * that came back as well as by the field's declared type. Assignments run the other way, through
 * Convert into the dataset's SetFieldValue, and need the dataset in edit state. A value that
 * cannot be converted throws EDatabaseError.
 */
#include "Field.h"

#include "DataSet.h"
#include "DatabaseError.h"
#include "Text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// Leading blanks stay: "  ab  " becomes "  ab". All-blank text finds no last character and is
// erased from 0, giving "".
std::string TrimTrailingBlanks(std::string text) {
    const std::size_t end = text.find_last_not_of(' ');
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// from_chars takes a minus sign but no plus, so a plus is removed first. The end pointer must
// reach the end of the text: " +7 " gives 7, while "12a" stops at the "a" and fails.
bool ParseInteger(std::string_view text, std::int64_t& value) {
    text = TrimBlanks(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// from_chars also reads "inf" and "nan", which the isfinite test turns away. The decimal sign is a
// point whatever the locale.
bool ParseDouble(std::string_view text, double& value) {
    text = TrimBlanks(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && r.ec == std::errc() && r.ptr == text.data() + text.size() && std::isfinite(value);
}

// Fifteen significant digits print the integer limits in full, and %g drops trailing zeros: 32767
// reads "32767".
std::string FormatG(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

} // namespace

const char* FieldTypeName(TFieldType type) {
    switch (type) {
    case TFieldType::ftUnknown:
        return "Unknown";
    case TFieldType::ftString:
        return "String";
    case TFieldType::ftSmallint:
        return "Smallint";
    case TFieldType::ftInteger:
        return "Integer";
    case TFieldType::ftFloat:
        return "Float";
    case TFieldType::ftBoolean:
        return "Boolean";
    case TFieldType::ftDate:
        return "Date";
    }
    return "Unknown";
}

// The dataset owns its fields and destroys them when it closes, so a TField pointer must not be
// kept past a close.
TField::TField(TDataSet& dataSet, std::string fieldName, TFieldType dataType, int size)
    : dataSet_(dataSet), fieldName_(std::move(fieldName)), dataType_(dataType), size_(size) {}

Variant TField::Raw() const {
    return dataSet_.GetFieldValue(*this);
}

// For callers to whom null and the empty value are the same; Raw keeps them apart.
Variant TField::RawOrDefault() const {
    return dataSet_.GetFieldValue(*this, true);
}

void TField::AccessError(TFieldType wanted) const {
    throw EDatabaseError("Cannot access field '" + fieldName_ + "' as type " + FieldTypeName(wanted));
}

void TField::InvalidValue() const {
    throw EDatabaseError("Invalid value for field '" + fieldName_ + "'");
}

// Both limits are allowed. NaN would pass, since its comparisons are false, so the caller must
// refuse it beforehand.
void TField::CheckRange(double value, double low, double high) const {
    if (value < low || value > high)
        throw EDatabaseError(FormatG(value) + " is not a valid value for field '" + fieldName_ +
                             "'. The allowed range is " + FormatG(low) + " to " + FormatG(high));
}

bool TField::IsNull() const {
    return dataSet_.GetFieldIsNull(*this);
}

std::string TField::AsString() const {
    // A null text field and an empty one both read "".
    const Variant raw = dataType_ == TFieldType::ftString ? RawOrDefault() : Raw();
    return raw.VarType() == TVarType::varString ? TrimTrailingBlanks(raw.String()) : raw.ToString();
}

std::int32_t TField::AsInteger() const {
    // A null integer field reads 0, as 0 does.
    const bool integer = dataType_ == TFieldType::ftInteger || dataType_ == TFieldType::ftSmallint;
    const Variant raw = integer ? RawOrDefault() : Raw();
    switch (raw.VarType()) {
    case TVarType::varNull:
        // Boolean and date fields refuse to be read as an integer even when null; for the other
        // types null is 0.
        if (dataType_ == TFieldType::ftBoolean || dataType_ == TFieldType::ftDate)
            AccessError(TFieldType::ftInteger);
        return 0;
    case TVarType::varInteger:
        // The value is held in 64 bits; without this test the cast would cut 4294967297 down to 1.
        if (raw.Integer() < std::numeric_limits<std::int32_t>::min() ||
            raw.Integer() > std::numeric_limits<std::int32_t>::max())
            AccessError(TFieldType::ftInteger);
        return static_cast<std::int32_t>(raw.Integer());
    case TVarType::varDouble: {
        // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives
        // 4.
        const double rounded = std::nearbyint(raw.Double());
        // Written as a negated "inside the range" so that NaN, for which both comparisons are
        // false, fails too.
        if (!(rounded >= std::numeric_limits<std::int32_t>::min() &&
              rounded <= std::numeric_limits<std::int32_t>::max()))
            AccessError(TFieldType::ftInteger);
        return static_cast<std::int32_t>(rounded);
    }
    case TVarType::varString: {
        if (dataType_ != TFieldType::ftString && dataType_ != TFieldType::ftUnknown)
            AccessError(TFieldType::ftInteger);
        // Blank text counts as no value and reads 0 instead of failing as a malformed number.
        if (TrimBlanks(raw.String()).empty())
            return 0;
        std::int64_t value = 0;
        // Parsed in 64 bits and then held to 32, so "3000000000" gets the same message as "12.5",
        // where parsing stops at the point.
        if (!ParseInteger(raw.String(), value) || value < std::numeric_limits<std::int32_t>::min() ||
            value > std::numeric_limits<std::int32_t>::max())
            throw EDatabaseError("'" + TrimTrailingBlanks(raw.String()) + "' is not a valid integer value");
        return static_cast<std::int32_t>(value);
    }
    case TVarType::varBoolean:
        AccessError(TFieldType::ftInteger);
    }
    return 0;
}

bool TField::AsBoolean() const {
    // The declared type is tested before anything is read, so an integer field fails here even
    // when it is null.
    if (dataType_ != TFieldType::ftBoolean && dataType_ != TFieldType::ftString)
        AccessError(TFieldType::ftBoolean);
    // A null logical field reads false, as false does.
    const Variant raw = dataType_ == TFieldType::ftBoolean ? RawOrDefault() : Raw();
    switch (raw.VarType()) {
    case TVarType::varBoolean:
        return raw.Boolean();
    case TVarType::varString: {
        const std::string& text = raw.String();
        // Only the first character counts: "Yes" and "true" are true, "1" and "No" are false, and
        // a leading blank is not skipped.
        return !text.empty() && (text[0] == 'T' || text[0] == 't' || text[0] == 'Y' || text[0] == 'y');
    }
    default:
        return false;
    }
}

double TField::AsFloat() const {
    const Variant raw = Raw();
    switch (raw.VarType()) {
    case TVarType::varNull:
        // Null reads 0 for a field of any type, booleans and dates included, unlike in AsInteger.
        return 0;
    case TVarType::varInteger:
        return static_cast<double>(raw.Integer());
    case TVarType::varDouble:
        return raw.Double();
    case TVarType::varString: {
        if (dataType_ != TFieldType::ftString && dataType_ != TFieldType::ftUnknown)
            AccessError(TFieldType::ftFloat);
        if (TrimBlanks(raw.String()).empty())
            return 0;
        double value = 0;
        if (!ParseDouble(raw.String(), value))
            throw EDatabaseError("'" + TrimTrailingBlanks(raw.String()) +
                                 "' is not a valid floating point value");
        return value;
    }
    case TVarType::varBoolean:
        AccessError(TFieldType::ftFloat);
    }
    return 0;
}

// Null stays null here, where AsString would give ""; only text is altered, by losing its trailing
// blanks.
Variant TField::Value() const {
    const Variant raw = Raw();
    if (raw.VarType() == TVarType::varString)
        return Variant(TrimTrailingBlanks(raw.String()));
    return raw;
}

// The value in the kind the field stores, or the failure a field of this type gives.
Variant TField::Convert(const Variant& value) const {
    // Null is accepted for every field type and skips the checks below.
    if (value.IsNull())
        return value;
    switch (dataType_) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger: {
        // Double holds the 16-bit and 32-bit limits exactly, so one comparison serves all source
        // kinds.
        const double low = dataType_ == TFieldType::ftSmallint ? std::numeric_limits<std::int16_t>::min()
                                                               : std::numeric_limits<std::int32_t>::min();
        const double high = dataType_ == TFieldType::ftSmallint ? std::numeric_limits<std::int16_t>::max()
                                                                : std::numeric_limits<std::int32_t>::max();
        double number = 0;
        switch (value.VarType()) {
        case TVarType::varInteger:
            number = static_cast<double>(value.Integer());
            break;
        case TVarType::varDouble:
            if (!std::isfinite(value.Double()))
                InvalidValue();
            // Rounded before the range test: for a Smallint 32767.4 becomes 32767 and passes,
            // while 32767.6 becomes 32768 and is refused.
            number = std::nearbyint(value.Double());
            break;
        case TVarType::varString: {
            std::int64_t parsed = 0;
            if (!ParseInteger(value.String(), parsed))
                InvalidValue();
            // A 64-bit number may lose low digits as a double, but only at sizes far outside the
            // range tested next.
            number = static_cast<double>(parsed);
            break;
        }
        default:
            InvalidValue();
        }
        CheckRange(number, low, high);
        return Variant(static_cast<std::int64_t>(number));
    }
    case TFieldType::ftFloat:
        switch (value.VarType()) {
        case TVarType::varInteger:
            return Variant(static_cast<double>(value.Integer()));
        case TVarType::varDouble:
            if (!std::isfinite(value.Double()))
                InvalidValue();
            return value;
        case TVarType::varString: {
            double parsed = 0;
            if (!ParseDouble(value.String(), parsed))
                InvalidValue();
            return Variant(parsed);
        }
        default:
            InvalidValue();
        }
    case TFieldType::ftBoolean:
        switch (value.VarType()) {
        case TVarType::varBoolean:
            return value;
        case TVarType::varInteger:
            return Variant(value.Integer() != 0);
        case TVarType::varString:
            // Stricter than AsBoolean: only the words True and False are taken, in any case and
            // with blanks around them, so "T" or "Yes" fails.
            if (SameText(TrimBlanks(value.String()), "True"))
                return Variant(true);
            if (SameText(TrimBlanks(value.String()), "False"))
                return Variant(false);
            InvalidValue();
        default:
            InvalidValue();
        }
    case TFieldType::ftString:
        return Variant(value.ToString());
    case TFieldType::ftDate:
    case TFieldType::ftUnknown:
        // Dates are taken only as text and handed on unparsed, so their format is not judged here.
        if (value.VarType() != TVarType::varString)
            InvalidValue();
        return value;
    }
    InvalidValue();
}

void TField::SetValue(const Variant& value) {
    // Tested before Convert, so that outside edit state the caller hears of the state and not of a
    // bad value. A failed conversion leaves the cursor untouched, and no data source is notified.
    dataSet_.CheckEditing();
    dataSet_.SetFieldValue(*this, Convert(value));
}
