#pragma once
// A small value type for field values: null, a whole number, a real, a logical or text.

#include <cstdint>
#include <string>
#include <variant>

enum class TVarType { varNull, varInteger, varDouble, varBoolean, varString };

class Variant {
public:
    Variant() = default; // null
    Variant(int value) : value_(static_cast<std::int64_t>(value)) {}
    Variant(std::int64_t value) : value_(value) {}
    Variant(double value) : value_(value) {}
    Variant(bool value) : value_(value) {}
    Variant(std::string value) : value_(std::move(value)) {}
    Variant(const char* value) : value_(std::string(value)) {}

    static Variant Null() { return Variant(); }

    TVarType VarType() const { return static_cast<TVarType>(value_.index()); }
    bool IsNull() const { return VarType() == TVarType::varNull; }

    // Unchecked reads of the held kind; call only after testing VarType().
    std::int64_t Integer() const { return std::get<std::int64_t>(value_); }
    double Double() const { return std::get<double>(value_); }
    bool Boolean() const { return std::get<bool>(value_); }
    const std::string& String() const { return std::get<std::string>(value_); }

    // Text form: "" for null, decimal digits, "%.15g", "True"/"False", the text itself.
    std::string ToString() const;

    friend bool operator==(const Variant&, const Variant&) = default;

private:
    std::variant<std::monostate, std::int64_t, double, bool, std::string> value_;
};
