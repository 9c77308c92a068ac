/*
 * Holds one row of a table in memory, with a value and a blank mark for each field, and moves it
 * to and from SQL statements. The table definition decides which kind of value a field takes.
 * Writers report a wrong field or kind as an error, while readers answer it as if the field were
 * blank. BindAll and ReadAll go through the fields in the definition's order, so a statement has
 * to list its parameters or columns in that order.
 */
#include "core/vendordb/record.h"

#include <algorithm>

namespace vl::db {

// Only the address of the definition is kept, so the table definition has to outlive the record.
Record::Record(const TableDef& table)
    : table_(&table), values_(static_cast<size_t>(table.field_count())) {}

void Record::Clear() {
  for (Value& v : values_)
    v = Value{};
}

Record::Value* Record::Slot(int field, FieldKind kind, Error& error) {
  const FieldDef* f = table_->field(field);
  if (!f) {
    error = SQLITE_RANGE;
    return nullptr;
  }
  // A date and a number are both integers; only text and numbers do not mix.
  if ((f->kind == FieldKind::kAlpha) != (kind == FieldKind::kAlpha)) {
    error = SQLITE_MISMATCH;
    return nullptr;
  }
  error = SQLITE_OK;
  // Fields count from 1 and values from 0: field 3 is values_[2].
  return &values_[static_cast<size_t>(field - 1)];
}

Error Record::PutText(int field, std::string_view text) {
  Error rc;
  Value* v = Slot(field, FieldKind::kAlpha, rc);
  if (!v) return rc;
  // Text beyond the field's width is cut without an error: of 34 characters, a field 30 wide keeps
  // the first 30.
  text = text.substr(0, static_cast<size_t>(table_->field(field)->width));
  v->blank = text.empty();
  v->text.assign(text);
  return SQLITE_OK;
}

Error Record::PutNumber(int field, int32_t value) {
  Error rc;
  Value* v = Slot(field, FieldKind::kNumber, rc);
  if (!v) return rc;
  // 0 is a value of its own; only PutBlank, Clear or a NULL that was read makes a number blank.
  v->blank = false;
  v->number = value;
  return SQLITE_OK;
}

Error Record::PutDate(int field, int32_t day_number) {
  return PutNumber(field, day_number);
}

Error Record::PutBlank(int field) {
  if (!table_->field(field)) return SQLITE_RANGE;
  values_[static_cast<size_t>(field - 1)] = Value{};
  return SQLITE_OK;
}

bool Record::IsBlank(int field) const {
  return !table_->field(field) || values_[static_cast<size_t>(field - 1)].blank;
}

std::string Record::GetText(int field, size_t max_chars) const {
  const FieldDef* f = table_->field(field);
  if (!f || f->kind != FieldKind::kAlpha) return {};
  const Value& v = values_[static_cast<size_t>(field - 1)];
  if (v.blank) return {};
  // ReadAll keeps stored text at full length, so the limit is applied here; 0 stands for the
  // field's width.
  if (max_chars == 0) max_chars = static_cast<size_t>(f->width);
  return v.text.substr(0, std::min(max_chars, v.text.size()));
}

// Not cut to the width, unlike GetText. The view points into the record and holds only until the
// field changes.
std::string_view Record::TextView(int field) const {
  const FieldDef* f = table_->field(field);
  if (!f || f->kind != FieldKind::kAlpha) return {};
  const Value& v = values_[static_cast<size_t>(field - 1)];
  return v.blank ? std::string_view() : std::string_view(v.text);
}

std::optional<int32_t> Record::GetNumber(int field) const {
  const FieldDef* f = table_->field(field);
  if (!f || f->kind == FieldKind::kAlpha) return std::nullopt;
  const Value& v = values_[static_cast<size_t>(field - 1)];
  if (v.blank) return std::nullopt;
  return v.number;
}

void Record::BindAll(Statement& stmt, int first_param) const {
  for (size_t i = 0; i < values_.size(); ++i) {
    const Value& v = values_[i];
    // With first_param 2, field 3 (i = 2) goes to parameter 4.
    const int param = first_param + static_cast<int>(i);
    if (table_->fields[i].kind == FieldKind::kAlpha)
      stmt.BindText(param, v.blank ? std::string_view() : std::string_view(v.text));
    else if (v.blank)
      stmt.BindNull(param);
    else
      stmt.BindInt(param, v.number);
  }
}

void Record::ReadAll(const Statement& stmt, int first_col) {
  for (size_t i = 0; i < values_.size(); ++i) {
    Value& v = values_[i];
    const int col = first_col + static_cast<int>(i);
    if (table_->fields[i].kind == FieldKind::kAlpha) {
      v.text = stmt.Text(col);
      // Matches BindAll: empty text comes back as blank.
      v.blank = v.text.empty();
    } else {
      v.blank = stmt.IsNull(col);
      v.number = v.blank ? 0 : static_cast<int32_t>(stmt.Int(col));
    }
  }
}

}  // namespace vl::db
