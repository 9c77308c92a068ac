// One table of the store, opened: the operations the vendor database makes on rows. Records are
// numbered from 1 in the order of an index: the primary key (field 1), a maintained secondary
// index (its field number), or insertion order for a table without a key. Every statement is
// prepared once and kept while the table is open.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/vendordb/record.h"

namespace vl::db {

// A row as read: its place in the store and its values.
struct Row {
  explicit Row(const TableDef& table) : record(table) {}
  int64_t rowid = 0;
  Record record;
};

enum class SearchMode { kFirstExact, kClosest };

class Table {
 public:
  Table(Engine& engine, const TableDef& table) : engine_(&engine), table_(&table) {}
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  const TableDef& def() const { return *table_; }
  bool is_open() const { return open_; }

  // Checks that the stored table has this definition's fields, types and key, in order
  // (SQLITE_SCHEMA when not) and that the store can be written (SQLITE_READONLY when not).
  Error Open();
  void Close();

  Error Count(int64_t& count);
  Error FieldType(int field, std::string& type_text) const;

  // Positions on the first row, in the order of `field`'s index, whose `field` holds the value
  // that `key` holds there; returns 0 only when there is one. kClosest also positions when it
  // returns SQLITE_NOTFOUND: on the first row with a greater value, else on the last row. The
  // position is the row's rowid, which for a table keyed by a number is its key; an indexed
  // field is searched in its index alone.
  Error Search(int field, const Record& key, SearchMode mode, std::optional<int64_t>& position);
  // The same for a text field and a text (Windows-1252, cut to the field's width), without a
  // record buffer; SQLITE_MISMATCH for a field that is not a text.
  Error SearchText(int field, std::string_view text, SearchMode mode,
                   std::optional<int64_t>& position);
  // The row at a position.
  Error Read(int64_t position, Row& out);
  // Text field `field` of the row at a position into `out`, cut to its size, without allocating;
  // `size` tells how much it holds. SQLITE_NOTFOUND when there is no such row.
  Error ReadText(int64_t position, int field, std::span<char> out, size_t& size);
  // The first row whose `field` holds `key`'s value, read.
  Error Find(int field, const Record& key, Row& out);
  // Record `number` (from 1) in the order of `order_field` (0 = the primary order).
  Error RecordAt(int64_t number, int order_field, Row& out);
  // Every row in the order of `order_field`, last first when `reverse`, until `visit` says false.
  Error ForEach(int order_field, bool reverse, const std::function<bool(const Row&)>& visit);
  // The rows whose `field` holds `value` (blank when empty), in that field's index order.
  Error ForEachEqual(int field, std::optional<int32_t> value,
                     const std::function<bool(const Row&)>& visit);
  // `field` of every row, in the order of `order_field`; blanks read as 0.
  Error Numbers(int field, int order_field, std::vector<int32_t>& out);
  // The smallest key in [first, end) that no row has; SQLITE_FULL when every one is taken.
  Error FirstFreeKey(int32_t first, int32_t end, int32_t& key);

  // A new row; a keyed table refuses a blank or an existing key (SQLITE_CONSTRAINT).
  [[nodiscard]] Error Append(const Record& record);
  // A new row, or the row with the same key replaced; a table without a key appends.
  [[nodiscard]] Error AppendOrReplace(const Record& record);
  [[nodiscard]] Error Update(int64_t rowid, const Record& record);
  [[nodiscard]] Error Delete(int64_t rowid);

 private:
  enum class Op {
    kCount,
    kExact,
    kExactBlank,
    kGreater,
    kLast,
    kFirst,
    kRead,
    kReadField,
    kAt,
    kForward,
    kBackward,
    kEqual,
    kEqualBlank,
    kNumbers,
    kFreeKey,
    kInsert,
    kUpsert,
    kUpdate,
    kDelete,
  };
  // The statement of `op`, prepared at its first use; a read joins the engine's shared read, a
  // write ends it first.
  Statement* Prepared(Op op, int field, Error& error);
  struct Sought;  // the value a search looks for
  Error Seek(int field, const Sought& value, SearchMode mode, std::optional<int64_t>& position);
  std::string Sql(Op op, int field) const;
  std::string Columns() const;  // rowid, then every field in order
  std::string OrderBy(int order_field, bool reverse) const;
  Error ReadOne(Statement* stmt, Row& out);
  Error Visit(Statement* stmt, const std::function<bool(const Row&)>& visit);
  [[nodiscard]] Error Write(Op op, const Record& record, int64_t rowid = 0);

  Engine* engine_;
  const TableDef* table_;
  bool open_ = false;
  std::map<std::pair<Op, int>, Statement> statements_;
};

}  // namespace vl::db
