#pragma once
// TField: one column of a dataset's current record. A dataset makes its fields when it
// opens and destroys them when it closes; a field holds no value of its own and reads
// the current record through its dataset at every access.

#include "Component.h"
#include "Variant.h"

#include <cstdint>
#include <string>

class TDataSet;

enum class TFieldType { ftUnknown, ftString, ftSmallint, ftInteger, ftFloat, ftBoolean, ftDate };

// The name a type goes by in "Cannot access field '%s' as type %s".
const char* FieldTypeName(TFieldType type);

class TField : public TObject {
public:
    TField(TDataSet& dataSet, std::string fieldName, TFieldType dataType, int size);

    const std::string& FieldName() const { return fieldName_; }
    TFieldType DataType() const { return dataType_; }
    int Size() const { return size_; } // characters of a text field; 0 otherwise
    TDataSet* DataSet() const { return &dataSet_; }

    bool IsNull() const;
    // Text without its trailing blanks (character 32 only); null reads "".
    std::string AsString() const;
    // 32-bit signed integer; null reads 0. Fails for logical and date fields.
    std::int32_t AsInteger() const;
    // Logical fields as stored (null false); text fields true when the first character
    // is T, t, Y or y. Fails for every other type.
    bool AsBoolean() const;
    double AsFloat() const;
    // The value in the field's own kind (text without trailing blanks), or null.
    Variant Value() const;
    Variant AsVariant() const { return Value(); }

    // Writes go to the record in edit mode; null clears the field.
    void SetValue(const Variant& value);
    void SetAsString(const std::string& value) { SetValue(Variant(value)); }
    void SetAsInteger(std::int32_t value) { SetValue(Variant(value)); }
    void SetAsBoolean(bool value) { SetValue(Variant(value)); }

private:
    Variant Raw() const; // the value as the dataset stores it (text with its blanks)
    // The same, but for a null of a type whose reading maps null to the empty value anyway.
    Variant RawOrDefault() const;
    [[noreturn]] void AccessError(TFieldType wanted) const;
    [[noreturn]] void InvalidValue() const;
    void CheckRange(double value, double low, double high) const;
    Variant Convert(const Variant& value) const;

    TDataSet& dataSet_;
    std::string fieldName_;
    TFieldType dataType_;
    int size_;
};
