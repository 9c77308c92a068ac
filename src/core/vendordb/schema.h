// The nine tables of the vendor database. Update files address fields by position and every
// query names them, so table names, field names, field order, type texts and keys are fixed.
//
// Index  Table      Fields  Primary key  Maintained secondary index
//   0    vendors       5    field 1      field 5  Vendor Sort
//   1    products     13    field 1      field 12 Product Sort
//   2    warrdesc      3    field 1      field 2  Warranty Number
//   3    phones        3    field 1      -
//   4    problems     23    field 1      -
//   5    probcode      2    field 1      -
//   6    user          6    -            -        (rows in insertion order)
//   7    sent          4    field 1      -
//   8    question      2    field 1      -
//
// How each type text is held in SQLite (one database file, VENDORS.DB, holds all nine tables):
//
//   Type  Declared     Stored as                                Blank
//   N     INTEGER      integer in -2^31 .. 2^31-1                NULL
//   Aw    VARCHAR(w)   UTF-8 text of at most w characters        '' (the empty text)
//   D     DATE         day number (core/platform/clock.h)        NULL
//
// CHECK constraints hold these ranges, widths and storage classes, so no other writer can store
// a value the program could not read back. An N primary key is the table's rowid. The program's
// texts are Windows-1252 bytes; the engine converts them to UTF-8 and back at its edge, so a
// sqlite3 query shows them as they read. Keys sort by SQLite's BINARY order of that UTF-8 text
// (code point order).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vl::db {

enum class FieldKind : uint8_t { kNumber, kAlpha, kDate };

struct FieldDef {
  std::string_view name;
  FieldKind kind;
  int width = 0;  // characters, for kAlpha
};

struct TableDef {
  std::string_view name;
  std::span<const FieldDef> fields;
  bool keyed = true;  // primary key on field 1
  int secondary = 0;  // field number of the maintained secondary index; 0 for none

  int field_count() const { return static_cast<int>(fields.size()); }
  // Field numbers count from 1; nullptr outside the table.
  const FieldDef* field(int number) const {
    return number >= 1 && number <= field_count() ? &fields[static_cast<size_t>(number - 1)]
                                                  : nullptr;
  }
  // A keyed table whose key is a number: the key is the rowid.
  bool rowid_key() const { return keyed && fields[0].kind == FieldKind::kNumber; }
};

// "N", "A30", "D".
std::string TypeText(const FieldDef& field);
// "INTEGER", "VARCHAR(30)", "DATE": what SQLite's schema shows for the type text.
std::string DeclaredType(const FieldDef& field);
// The identifier in double quotes (names here never hold a double quote).
std::string Quoted(std::string_view name);
std::string CreateTableSql(const TableDef& table);
// "vendors.Vendor Sort"
std::string IndexName(const TableDef& table, int field);

}  // namespace vl::db

namespace vl {

enum TableIndex : int {
  kVendors = 0,
  kProducts,
  kWarrdesc,
  kPhones,
  kProblems,
  kProbcode,
  kUser,
  kSent,
  kQuestion,
};
inline constexpr int kTableCount = 9;

const db::TableDef& TableDefinition(int index);

// Field numbers the program uses, by table.
namespace field {
inline constexpr int kVendorNumber = 1, kVendorName = 2, kVendorEmail = 3, kVendorStatus = 4,
                     kVendorSort = 5;
inline constexpr int kProductsIdx = 1, kProductVendor = 2, kProductName = 3, kCollectFile1 = 4,
                     kCollectFile5 = 8, kWarrantyNumber = 9, kProblemsNumber = 10,
                     kProductPhoneIdx = 11, kProductSort = 12, kVendorCollect = 13;
inline constexpr int kWarrantyIndex = 1, kWarrantyGroup = 2, kWarrantyName = 3;
inline constexpr int kPhoneIdx = 1, kPhoneDesc = 2, kPhoneNumber = 3;
inline constexpr int kProblemsKey = 1, kProblem1 = 4;  // Problem k is field 3 + k
inline constexpr int kProblemNumber = 1, kProblemDescription = 2;
inline constexpr int kUserProductName = 1, kUserVersion = 2, kUserSerial = 3,
                     kUserTypeOfSupport = 4, kUserServiceLevel = 5, kUserRegDate = 6;
inline constexpr int kSentConfirmation = 1, kSentDate = 2, kSentTime = 3, kSentVendor = 4;
inline constexpr int kQuestionNumber = 1, kQuestionText = 2;
}  // namespace field

// Numbers reserved for what the user adds (the upper bounds are exclusive).
inline constexpr int32_t kFirstUserVendor = 45360;
inline constexpr int32_t kFirstUserProduct = 40000;
inline constexpr int32_t kUserNumberEnd = 46656;
inline constexpr int32_t kUserAddedStatus = 7;

}  // namespace vl
