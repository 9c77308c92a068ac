// A record buffer: the values of one row of a table, by field number (from 1). A blank number or
// date reads back as an empty optional; a blank text reads back as the empty text, and putting an
// empty text makes the field blank.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/vendordb/engine.h"

namespace vl::db {

class Record {
 public:
  explicit Record(const TableDef& table);

  const TableDef& table() const { return *table_; }
  void Clear();  // every field blank

  // Puts return SQLITE_RANGE for a field outside the table and SQLITE_MISMATCH for a value of
  // the wrong kind. A text longer than the field is cut to the field's width.
  Error PutText(int field, std::string_view text);
  Error PutNumber(int field, int32_t value);
  Error PutDate(int field, int32_t day_number);
  Error PutBlank(int field);

  bool IsBlank(int field) const;
  // At most `max_chars` characters (the field's width when 0).
  std::string GetText(int field, size_t max_chars = 0) const;
  // The whole text as held, without a copy; empty when blank or not a text field.
  std::string_view TextView(int field) const;
  std::optional<int32_t> GetNumber(int field) const;
  std::optional<int32_t> GetDate(int field) const { return GetNumber(field); }

  // Binding and reading in field order: parameters first..first+count-1, columns likewise.
  void BindAll(Statement& stmt, int first_param) const;
  void ReadAll(const Statement& stmt, int first_col);

 private:
  struct Value {
    bool blank = true;
    int32_t number = 0;
    std::string text;
  };
  Value* Slot(int field, FieldKind kind, Error& error);

  const TableDef* table_;
  std::vector<Value> values_;
};

}  // namespace vl::db
