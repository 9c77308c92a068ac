/*
 * Describes the nine tables as constant data and builds the SQL that creates them. The field
 * arrays list the columns in order, and kTables joins each array to its table name, key flag and
 * secondary index. Field numbers in schema.h are positions in these arrays, so the two must change
 * together. DeclaredType supplies the column types both for creating a table and for the check in
 * Table::Open.
 */
#include "core/vendordb/schema.h"

namespace vl::db {
namespace {

using K = FieldKind;

constexpr FieldDef kVendorsFields[] = {
    {"Vendor Number", K::kNumber}, {"Vendor Name", K::kAlpha, 30}, {"Vendor EMail", K::kAlpha, 75},
    {"Vendor Status", K::kNumber}, {"Vendor Sort", K::kAlpha, 30},
};
// The five Collect File fields stay side by side as fields 4 to 8, the range that kCollectFile1
// and kCollectFile5 bound.
constexpr FieldDef kProductsFields[] = {
    {"Products Idx", K::kNumber},      {"Vendor Number", K::kNumber},
    {"Product Name", K::kAlpha, 30},   {"Collect File 1", K::kAlpha, 13},
    {"Collect File 2", K::kAlpha, 13}, {"Collect File 3", K::kAlpha, 13},
    {"Collect File 4", K::kAlpha, 13}, {"Collect File 5", K::kAlpha, 13},
    {"Warranty Number", K::kNumber},   {"Problems Number", K::kNumber},
    {"Phone Idx", K::kNumber},         {"Product Sort", K::kAlpha, 30},
    {"Vendor Collect", K::kAlpha, 20},
};
constexpr FieldDef kWarrdescFields[] = {
    {"Warranty Index", K::kNumber},
    {"Warranty Number", K::kNumber},
    {"Warranty Name", K::kAlpha, 25},
};
constexpr FieldDef kPhonesFields[] = {
    {"Phone Idx", K::kNumber},
    {"Phone Desc", K::kAlpha, 30},
    {"Phone Number", K::kAlpha, 16},
};
constexpr FieldDef kProblemsFields[] = {
    {"Problems Number", K::kNumber},
    {"Problems Description", K::kAlpha, 30},
    {"Code", K::kNumber},
    {"Problem 1", K::kNumber},
    {"Problem 2", K::kNumber},
    {"Problem 3", K::kNumber},
    {"Problem 4", K::kNumber},
    {"Problem 5", K::kNumber},
    {"Problem 6", K::kNumber},
    {"Problem 7", K::kNumber},
    {"Problem 8", K::kNumber},
    {"Problem 9", K::kNumber},
    {"Problem 10", K::kNumber},
    {"Problem 11", K::kNumber},
    {"Problem 12", K::kNumber},
    {"Problem 13", K::kNumber},
    {"Problem 14", K::kNumber},
    {"Problem 15", K::kNumber},
    {"Problem 16", K::kNumber},
    {"Problem 17", K::kNumber},
    {"Problem 18", K::kNumber},
    {"Problem 19", K::kNumber},
    {"Problem 20", K::kNumber},
};
constexpr FieldDef kProbcodeFields[] = {
    {"Problem Number", K::kNumber},
    {"Problem Description", K::kAlpha, 25},
};
constexpr FieldDef kUserFields[] = {
    {"Product Name", K::kAlpha, 30}, {"Product Version", K::kAlpha, 15},
    {"Product SN", K::kAlpha, 25},   {"Type Of Support", K::kNumber},
    {"Service Level", K::kNumber},   {"Reg Date", K::kDate},
};
constexpr FieldDef kSentFields[] = {
    {"Confirmation", K::kAlpha, 13},
    {"Date", K::kDate},
    {"Time", K::kNumber},
    {"Vendor Number", K::kNumber},
};
constexpr FieldDef kQuestionFields[] = {
    {"Question Number", K::kNumber},
    {"Question", K::kAlpha, 60},
};

// The order must match TableIndex, because TableDefinition looks tables up by position: kUser is 6
// and must find `user` there.
const std::array<TableDef, kTableCount> kTables = {{
    {"vendors", kVendorsFields, true, field::kVendorSort},
    {"products", kProductsFields, true, field::kProductSort},
    {"warrdesc", kWarrdescFields, true, field::kWarrantyGroup},
    {"phones", kPhonesFields, true, 0},
    {"problems", kProblemsFields, true, 0},
    {"probcode", kProbcodeFields, true, 0},
    {"user", kUserFields, false, 0},
    {"sent", kSentFields, true, 0},
    {"question", kQuestionFields, true, 0},
}};
// A line lost from or added to the two longest arrays would shift the field numbers after it, so
// it stops the build.
static_assert(std::size(kProblemsFields) == 23 && std::size(kProductsFields) == 13);

std::string ColumnSql(const FieldDef& f, bool primary) {
  const std::string q = Quoted(f.name);
  std::string sql = q + " " + DeclaredType(f);
  // Refusing NULL leaves a blank text one form only, the empty text.
  if (f.kind == FieldKind::kAlpha) sql += " NOT NULL";
  // A text key already has its NOT NULL from the line above. A number key declared INTEGER PRIMARY
  // KEY becomes the rowid, which rowid_key() relies on.
  if (primary) sql += (f.kind == FieldKind::kAlpha ? " PRIMARY KEY" : " NOT NULL PRIMARY KEY");
  if (f.kind == FieldKind::kAlpha) {
    // SQLite does not enforce the length in VARCHAR(30), so the CHECK does. length() counts
    // characters, not UTF-8 bytes.
    sql += " DEFAULT '' CHECK (typeof(" + q + ") = 'text' AND length(" + q +
           ") <= " + std::to_string(f.width) + ")";
  } else {
    // A blank passes: BETWEEN yields NULL for it, and SQLite rejects a row only when the CHECK is
    // false.
    sql += " CHECK (typeof(" + q + ") IN ('integer', 'null') AND " + q +
           " BETWEEN -2147483648 AND 2147483647)";
  }
  return sql;
}

}  // namespace

std::string TypeText(const FieldDef& f) {
  switch (f.kind) {
    case FieldKind::kNumber:
      return "N";
    case FieldKind::kAlpha:
      return "A" + std::to_string(f.width);
    case FieldKind::kDate:
      return "D";
  }
  return {};
}

// The words also set SQLite's column affinity: text for VARCHAR, integer for INTEGER and numeric
// for DATE, which holds whole day numbers as integers.
std::string DeclaredType(const FieldDef& f) {
  switch (f.kind) {
    case FieldKind::kNumber:
      return "INTEGER";
    case FieldKind::kAlpha:
      return "VARCHAR(" + std::to_string(f.width) + ")";
    case FieldKind::kDate:
      return "DATE";
  }
  return {};
}

std::string Quoted(std::string_view name) {
  // Field names such as Vendor Number contain a space, so SQL accepts them only in quotes.
  return "\"" + std::string(name) + "\"";
}

std::string CreateTableSql(const TableDef& t) {
  std::string sql = "CREATE TABLE " + Quoted(t.name) + " (";
  for (int i = 1; i <= t.field_count(); ++i) {
    if (i > 1) sql += ", ";
    sql += ColumnSql(*t.field(i), t.keyed && i == 1);
  }
  return sql + ")";
}

std::string IndexName(const TableDef& t, int field) {
  const FieldDef* f = t.field(field);
  // The name contains a dot and often a space, so it needs Quoted() inside SQL. An unknown field
  // leaves nothing after the dot.
  return std::string(t.name) + "." + std::string(f ? f->name : "");
}

}  // namespace vl::db

namespace vl {

const db::TableDef& TableDefinition(int index) {
  // at() throws for an index past the end, and for a negative one too, since the cast makes it
  // huge.
  return db::kTables.at(static_cast<size_t>(index));
}

}  // namespace vl
