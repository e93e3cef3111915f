#pragma once
// Conversions between stored values and the client library's field reads and writes.
// Each throws Error (AE_DATA_TYPE_MISMATCH, AE_VALUE_OUT_OF_RANGE) naming the field.

#include "Sqlite.h"
#include "Storage.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

std::string TypeName(const FieldType& type);

std::int32_t ReadLong(const FieldDef& field, const Value& value);
double ReadDouble(const FieldDef& field, const Value& value);
bool ReadLogical(const FieldDef& field, const Value& value);
std::string ReadString(const FieldDef& field, const Value& value);

Value FromString(const FieldDef& field, std::string_view text);
Value FromLong(const FieldDef& field, std::int32_t number);
Value FromDouble(const FieldDef& field, double number);
Value FromLogical(const FieldDef& field, bool truth);

} // namespace engine
