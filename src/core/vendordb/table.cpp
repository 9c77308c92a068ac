/*
 * Runs the reads, searches and writes of one table as prepared SQLite statements. An operation
 * asks Prepared for the statement of its Op and field; Sql writes the text on first use, and the
 * statement is then kept until Close. Open must have succeeded before, as it checks the table's
 * columns against the definition and Prepared refuses a table that is not open. Searches yield
 * rowids, called positions here, which Read, Update and Delete take.
 */
#include "core/vendordb/table.h"

#include <strings.h>

namespace vl::db {

// A text of at most the field's width, or a number (none: blank).
struct Table::Sought {
  FieldKind kind;
  std::string_view text;
  std::optional<int32_t> number;
};

Error Table::Open() {
  // Closing first and setting `open_` last means that a failed check leaves the table closed.
  Close();
  Error rc;
  Statement* stmt = engine_->Cached("SELECT name, type, pk FROM pragma_table_info(?1)", rc);
  if (!stmt) return rc;
  StatementUse use(stmt);
  stmt->BindText(1, table_->name);
  int seen = 0;
  while ((rc = stmt->Step()) == SQLITE_ROW) {
    const FieldDef* f = table_->field(++seen);
    const bool key = table_->keyed && seen == 1;
    // The columns must match the definition in name, order, type and key. Names are compared
    // exactly, types ignoring case; a column beyond the defined ones finds no field and fails too.
    if (!f || stmt->Text(0) != f->name ||
        strcasecmp(stmt->Text(1).c_str(), DeclaredType(*f).c_str()) != 0 ||
        (stmt->Int(2) != 0) != key)
      return SQLITE_SCHEMA;
  }
  if (rc != SQLITE_DONE) return rc;
  if (seen == 0) return SQLITE_ERROR;  // no such table
  if (seen != table_->field_count()) return SQLITE_SCHEMA;
  if (engine_->read_only()) return SQLITE_READONLY;
  open_ = true;
  return SQLITE_OK;
}

void Table::Close() {
  // Prepared hands out pointers into `statements_`, so no operation may be under way here, such as
  // a ForEach whose visitor calls Close or Open.
  statements_.clear();
  open_ = false;
}

Error Table::FieldType(int field, std::string& type_text) const {
  const FieldDef* f = table_->field(field);
  if (!f) return SQLITE_RANGE;
  type_text = TypeText(*f);
  return SQLITE_OK;
}

std::string Table::Columns() const {
  // The rowid stands in front because ReadOne and Visit take column 0 as the position and read the
  // fields from column 1 on.
  std::string cols = "rowid";
  for (const FieldDef& f : table_->fields)
    cols += ", " + Quoted(f.name);
  return cols;
}

std::string Table::OrderBy(int order_field, bool reverse) const {
  const char* dir = reverse ? " DESC" : "";
  if (order_field == 0) order_field = table_->keyed ? 1 : 0;
  const FieldDef* f = table_->field(order_field);
  // Insertion order, or a number key, which is the rowid.
  if (!f || (order_field == 1 && table_->rowid_key())) return std::string(" ORDER BY rowid") + dir;
  // The rowid breaks ties, so rows with equal values have a fixed order. RecordAt counts rows in
  // that order, and the reversed walk is its exact mirror.
  return " ORDER BY " + Quoted(f->name) + dir + ", rowid" + dir;
}

std::string Table::Sql(Op op, int field) const {
  const std::string t = Quoted(table_->name);
  const std::string select = "SELECT " + Columns() + " FROM " + t;
  // Ops over two fields pack the second one into the upper bits.
  const int order = field >> 8;
  field &= 0xFF;
  const std::string f = table_->field(field) ? Quoted(table_->field(field)->name) : "";
  // A search reads the position and the value only, which an index on the field holds.
  const std::string seek = "SELECT rowid, " + f + " FROM " + t;
  switch (op) {
    case Op::kCount:
      return "SELECT count(*) FROM " + t;
    case Op::kExact:
      return seek + " WHERE " + f + " = ?1" + OrderBy(field, false) + " LIMIT 1";
    case Op::kExactBlank:
      return seek + " WHERE " + f + " IS NULL" + OrderBy(field, false) + " LIMIT 1";
    case Op::kGreater:
      // With >= an equal value comes before greater ones, so a single query tells Seek whether
      // there is a match or only a next value up.
      return seek + " WHERE " + f + " >= ?1" + OrderBy(field, false) + " LIMIT 1";
    case Op::kLast:
      return seek + OrderBy(field, true) + " LIMIT 1";
    case Op::kFirst:
      return seek + OrderBy(field, false) + " LIMIT 1";
    case Op::kRead:
      return select + " WHERE rowid = ?1";
    case Op::kReadField:
      return "SELECT " + f + " FROM " + t + " WHERE rowid = ?1";
    case Op::kAt:
      return select + OrderBy(field, false) + " LIMIT 1 OFFSET ?1";
    case Op::kForward:
      return select + OrderBy(field, false);
    case Op::kBackward:
      return select + OrderBy(field, true);
    case Op::kEqual:
      return select + " WHERE " + f + " = ?1" + OrderBy(field, false);
    case Op::kEqualBlank:
      return select + " WHERE " + f + " IS NULL" + OrderBy(field, false);
    case Op::kNumbers:
      return "SELECT " + f + " FROM " + t + OrderBy(order, false);
    case Op::kFreeKey:
      // The candidates are ?1 itself and the successor of each key held in the range, since the
      // smallest free number must be one of these. Starting at 40000 with 40000, 40001 and 40003
      // held, they are 40000, 40001, 40002 and 40004; the first two are taken, so 40002 wins. With
      // no candidate left, min gives one row holding NULL.
      return "SELECT min(n) FROM (SELECT ?1 AS n UNION ALL SELECT " + f + " + 1 FROM " + t +
             " WHERE " + f + " >= ?1 AND " + f +
             " < ?2) WHERE n < ?2 AND NOT EXISTS (SELECT 1 FROM " + t + " WHERE " + f + " = n)";
    case Op::kInsert:
    case Op::kUpsert: {
      std::string names, params, updates;
      for (int i = 1; i <= table_->field_count(); ++i) {
        const std::string name = Quoted(table_->field(i)->name);
        names += (i > 1 ? ", " : "") + name;
        // Parameter i carries field i, the order in which BindAll binds when it starts at 1.
        params += (i > 1 ? ", ?" : "?") + std::to_string(i);
        // The key is left out, since the conflicting row already has it.
        if (i > 1) updates += (i > 2 ? ", " : "") + name + " = excluded." + name;
      }
      std::string sql = "INSERT INTO " + t + " (" + names + ") VALUES (" + params + ")";
      if (op == Op::kUpsert)
        sql += " ON CONFLICT (" + Quoted(table_->fields[0].name) + ") DO UPDATE SET " + updates;
      return sql;
    }
    case Op::kUpdate: {
      std::string sets;
      for (int i = 1; i <= table_->field_count(); ++i)
        sets += (i > 1 ? ", " : "") + Quoted(table_->field(i)->name) + " = ?" + std::to_string(i);
      // The rowid takes the parameter after the last field: ?5 for the four fields of `sent`.
      // Write binds it there.
      return "UPDATE " + t + " SET " + sets + " WHERE rowid = ?" +
             std::to_string(table_->field_count() + 1);
    }
    case Op::kDelete:
      return "DELETE FROM " + t + " WHERE rowid = ?1";
  }
  return {};
}

Statement* Table::Prepared(Op op, int field, Error& error) {
  if (!open_ || !engine_->handle()) {
    error = SQLITE_MISUSE;
    return nullptr;
  }
  const bool writes =
      op == Op::kInsert || op == Op::kUpsert || op == Op::kUpdate || op == Op::kDelete;
  // A write ends the shared read before its statement is looked up or prepared; a read must first
  // obtain it and gives up here if that fails.
  if (writes) {
    engine_->EndSharedRead();
    error = SQLITE_OK;
  } else {
    error = engine_->ShareRead();
    if (error != SQLITE_OK) return nullptr;
  }
  auto it = statements_.find({op, field});
  if (it != statements_.end()) return &it->second;
  const std::string sql = Sql(op, field);
  sqlite3_stmt* stmt = nullptr;
  error = sqlite3_prepare_v3(engine_->handle(), sql.c_str(), static_cast<int>(sql.size()),
                             SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  if (error != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return nullptr;
  }
  return &statements_.emplace(std::make_pair(op, field), Statement(stmt)).first->second;
}

Error Table::ReadOne(Statement* stmt, Row& out) {
  Error rc = stmt->Step();
  // `out` is left as it was unless a row is found.
  if (rc == SQLITE_DONE) return SQLITE_NOTFOUND;
  if (rc != SQLITE_ROW) return rc;
  out.rowid = stmt->Int(0);
  out.record.ReadAll(*stmt, 1);
  return SQLITE_OK;
}

Error Table::Visit(Statement* stmt, const std::function<bool(const Row&)>& visit) {
  // One Row serves the whole walk and is overwritten at the next step, so a visitor copies what it
  // wants to keep. Stopping early counts as success.
  Row row(*table_);
  Error rc;
  while ((rc = stmt->Step()) == SQLITE_ROW) {
    row.rowid = stmt->Int(0);
    row.record.ReadAll(*stmt, 1);
    if (!visit(row)) return SQLITE_OK;
  }
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

Error Table::Count(int64_t& count) {
  count = 0;
  Error rc;
  Statement* stmt = Prepared(Op::kCount, 0, rc);
  if (!stmt) return rc;
  StatementUse use(stmt);
  rc = stmt->Step();
  if (rc != SQLITE_ROW) return rc;
  count = stmt->Int(0);
  return SQLITE_OK;
}

Error Table::Search(int field, const Record& key, SearchMode mode,
                    std::optional<int64_t>& position) {
  position.reset();
  const FieldDef* f = table_->field(field);
  if (!f) return SQLITE_RANGE;
  // A stored text is no wider than its field, so a longer key is cut before it is compared.
  if (f->kind == FieldKind::kAlpha)
    return Seek(field, {f->kind, key.TextView(field).substr(0, static_cast<size_t>(f->width)), {}},
                mode, position);
  return Seek(field, {f->kind, {}, key.GetNumber(field)}, mode, position);
}

Error Table::SearchText(int field, std::string_view text, SearchMode mode,
                        std::optional<int64_t>& position) {
  position.reset();
  const FieldDef* f = table_->field(field);
  if (!f) return SQLITE_RANGE;
  if (f->kind != FieldKind::kAlpha) return SQLITE_MISMATCH;
  return Seek(field, {f->kind, text.substr(0, static_cast<size_t>(f->width)), {}}, mode, position);
}

Error Table::Seek(int field, const Sought& value, SearchMode mode,
                  std::optional<int64_t>& position) {
  // Only numbers and dates need the blank ops: a blank text is held as '' and found by `=`, while
  // in SQL nothing equals NULL.
  const bool blank_number = value.kind != FieldKind::kAlpha && !value.number;
  // Closest: the first row not below the value, else the last row. A blank value sorts first.
  const Op first = mode == SearchMode::kFirstExact ? (blank_number ? Op::kExactBlank : Op::kExact)
                                                   : (blank_number ? Op::kFirst : Op::kGreater);
  // In the closest mode, with 10 and 20 in the field, 15 stops at 20, 20 is a match, and 25 finds
  // nothing at or above it, so the second pass takes the last row, again 20. An exact search
  // leaves after its first pass.
  for (Op op : {first, Op::kLast}) {
    Error rc;
    Statement* stmt = Prepared(op, field, rc);
    if (!stmt) return rc;
    StatementUse use(stmt);
    if (op != Op::kLast && op != Op::kFirst && op != Op::kExactBlank) {
      // The value outlives the use, which resets the statement.
      if (value.kind == FieldKind::kAlpha)
        stmt->BindKeptText(1, value.text);
      else
        stmt->BindInt(1, value.number.value_or(0));
    }
    rc = stmt->Step();
    if (rc == SQLITE_ROW) {
      // The position is set even when the result is SQLITE_NOTFOUND, which is how the closest mode
      // reports a neighbour. In that mode it stays empty only when the table has no rows or a step
      // fails.
      position = stmt->Int(0);
      // Column 1 against the value searched for.
      const bool same = value.kind == FieldKind::kAlpha ? stmt->TextEquals(1, value.text)
                        : stmt->IsNull(1)               ? !value.number
                                          : value.number && stmt->Int(1) == *value.number;
      return same ? SQLITE_OK : SQLITE_NOTFOUND;
    }
    if (rc != SQLITE_DONE) return rc;
    if (mode == SearchMode::kFirstExact) break;
  }
  return SQLITE_NOTFOUND;
}

Error Table::Read(int64_t position, Row& out) {
  Error rc;
  Statement* stmt = Prepared(Op::kRead, 0, rc);
  if (!stmt) return rc;
  StatementUse use(stmt);
  stmt->BindInt(1, position);
  return ReadOne(stmt, out);
}

Error Table::ReadText(int64_t position, int field, std::span<char> out, size_t& size) {
  size = 0;
  const FieldDef* f = table_->field(field);
  if (!f) return SQLITE_RANGE;
  if (f->kind != FieldKind::kAlpha) return SQLITE_MISMATCH;
  Error rc;
  Statement* stmt = Prepared(Op::kReadField, field, rc);
  if (!stmt) return rc;
  StatementUse use(stmt);
  stmt->BindInt(1, position);
  rc = stmt->Step();
  if (rc == SQLITE_DONE) return SQLITE_NOTFOUND;
  if (rc != SQLITE_ROW) return rc;
  size = stmt->TextInto(0, out);
  return SQLITE_OK;
}

Error Table::Find(int field, const Record& key, Row& out) {
  // A number key is the rowid: one read finds the row.
  if (field == 1 && table_->rowid_key()) {
    const std::optional<int32_t> value = key.GetNumber(1);
    return value ? Read(*value, out) : SQLITE_NOTFOUND;
  }
  std::optional<int64_t> position;
  const Error rc = Search(field, key, SearchMode::kFirstExact, position);
  return rc == SQLITE_OK ? Read(*position, out) : rc;
}

Error Table::RecordAt(int64_t number, int order_field, Row& out) {
  // Numbers count from 1 and OFFSET from 0, so record 3 skips two rows. A number past the last row
  // ends as SQLITE_NOTFOUND in ReadOne.
  if (number < 1) return SQLITE_RANGE;
  Error rc;
  Statement* stmt = Prepared(Op::kAt, order_field, rc);
  if (!stmt) return rc;
  StatementUse use(stmt);
  stmt->BindInt(1, number - 1);
  return ReadOne(stmt, out);
}

Error Table::ForEach(int order_field, bool reverse, const std::function<bool(const Row&)>& visit) {
  Error rc;
  Statement* stmt = Prepared(reverse ? Op::kBackward : Op::kForward, order_field, rc);
  if (!stmt) return rc;
  StatementUse use(stmt);
  return Visit(stmt, visit);
}

Error Table::ForEachEqual(int field, std::optional<int32_t> value,
                          const std::function<bool(const Row&)>& visit) {
  if (!table_->field(field)) return SQLITE_RANGE;
  Error rc;
  Statement* stmt = Prepared(value ? Op::kEqual : Op::kEqualBlank, field, rc);
  if (!stmt) return rc;
  StatementUse use(stmt);
  if (value) stmt->BindInt(1, *value);
  return Visit(stmt, visit);
}

Error Table::Numbers(int field, int order_field, std::vector<int32_t>& out) {
  // Both are checked before they are packed into one int, where a number outside the table could
  // spill into the other's bits. An `order_field` of 0 means the table's own order.
  if (!table_->field(field) || order_field < 0 || order_field > table_->field_count())
    return SQLITE_RANGE;
  Error rc;
  Statement* stmt = Prepared(Op::kNumbers, field | (order_field << 8), rc);
  if (!stmt) return rc;
  StatementUse use(stmt);
  // Values are added after those `out` already holds.
  while ((rc = stmt->Step()) == SQLITE_ROW)
    out.push_back(static_cast<int32_t>(stmt->Int(0)));
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

Error Table::FirstFreeKey(int32_t first, int32_t end, int32_t& key) {
  key = 0;
  if (!table_->keyed || table_->fields[0].kind != FieldKind::kNumber) return SQLITE_MISMATCH;
  Error rc;
  Statement* stmt = Prepared(Op::kFreeKey, 1, rc);
  if (!stmt) return rc;
  StatementUse use(stmt);
  stmt->BindInt(1, first);
  stmt->BindInt(2, end);
  rc = stmt->Step();
  if (rc != SQLITE_ROW) return rc;
  // NULL means that no number from `first` up to but not including `end` is free.
  if (stmt->IsNull(0)) return SQLITE_FULL;
  key = static_cast<int32_t>(stmt->Int(0));
  return SQLITE_OK;
}

Error Table::Write(Op op, const Record& record, int64_t rowid) {
  // A blank key would make SQLite choose a rowid, or store a second blank key.
  if (table_->keyed && record.IsBlank(1)) return SQLITE_CONSTRAINT;
  Error rc;
  Statement* stmt = Prepared(op, 0, rc);
  if (!stmt) return rc;
  StatementUse use(stmt);
  record.BindAll(*stmt, 1);
  if (op == Op::kUpdate) stmt->BindInt(table_->field_count() + 1, rowid);
  rc = stmt->Step();
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

Error Table::Append(const Record& record) {
  // A key already in the table makes the insert fail with a constraint error.
  return Write(Op::kInsert, record);
}

Error Table::AppendOrReplace(const Record& record) {
  // Without a key there is no column for ON CONFLICT to name, so a plain insert is used and equal
  // rows can stand side by side.
  return Write(table_->keyed ? Op::kUpsert : Op::kInsert, record);
}

Error Table::Update(int64_t rowid, const Record& record) {
  // All fields are written, blanks included, so a caller that changes only some of them reads the
  // row first.
  return Write(Op::kUpdate, record, rowid);
}

Error Table::Delete(int64_t rowid) {
  Error rc;
  Statement* stmt = Prepared(Op::kDelete, 0, rc);
  if (!stmt) return rc;
  StatementUse use(stmt);
  stmt->BindInt(1, rowid);
  rc = stmt->Step();
  // A statement that touches no row also ends in SQLITE_DONE, so deleting a rowid that is not
  // there succeeds.
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

}  // namespace vl::db
