/*
 * Writes and reads the tab-separated text of table sections. TableBuilder gathers columns, then
 * rows, and Serialize joins them into one string; ParseTable turns such a string back into a
 * Table. The format has no escapes, so the builder replaces separators as names and fields come
 * in, and Serialize can write them unchecked.
 */
#include "core/summary/table_section.h"

#include <algorithm>

namespace vl {
namespace {

std::string Clean(std::string_view field) {
  std::string out(field);
  std::replace_if(
      out.begin(), out.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
  return out;
}

// The fields of one line.
std::vector<std::string_view> Split(std::string_view line) {
  // Always yields at least one field, and keeps empty ones: "a", TAB, TAB, "b" gives three. The
  // views point into `line`, so callers copy what they keep.
  std::vector<std::string_view> fields;
  while (true) {
    size_t tab = line.find('\t');
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) break;
    line.remove_prefix(tab + 1);
  }
  return fields;
}

}  // namespace

const TableKind* TableKindOf(int type) {
  for (const TableKind& k : kTableKinds)
    if (k.type == type) return &k;
  return nullptr;
}

TableBuilder::TableBuilder(std::string_view name) {
  table_.name = Clean(name);
}

TableBuilder TableBuilder::KeyValue(std::string_view name) {
  TableBuilder b(name);
  b.Column("key").Column("value");
  return b;
}

TableBuilder& TableBuilder::Column(std::string_view name, bool is_private) {
  table_.columns.push_back({Clean(name), is_private});
  return *this;
}

void TableBuilder::Row(std::vector<std::string> fields) {
  // Pads or cuts the row to the columns declared so far, which is why every Column call must come
  // first.
  fields.resize(table_.columns.size());
  for (auto& f : fields)
    f = Clean(f);
  table_.rows.push_back(std::move(fields));
}

void TableBuilder::Add(std::string_view key, std::string_view value) {
  if (!value.empty()) Row({std::string(key), std::string(value)});
}

std::string TableBuilder::Serialize() const {
  std::string out = "#" + table_.name;
  for (const TableColumn& c : table_.columns)
    out += (c.is_private ? "\t!" : "\t") + c.name;
  out += '\n';
  for (const auto& row : table_.rows) {
    for (size_t i = 0; i < row.size(); ++i) {
      if (i) out += '\t';
      out += row[i];
    }
    out += '\n';
  }
  return out;
}

bool ParseTable(std::string_view text, Table& out) {
  out = Table{};
  if (text.size() > kMaxTableBytes || text.empty() || text.front() != '#') return false;
  size_t end = text.find('\n');
  // Skips the "#". Since `end` counts from the start of the text, the length is one less.
  std::string_view head_line = text.substr(1, end == std::string_view::npos ? end : end - 1);
  if (!head_line.empty() && head_line.back() == '\r') head_line.remove_suffix(1);
  std::vector<std::string_view> head = Split(head_line);
  out.name = std::string(head[0]);
  for (size_t i = 1; i < head.size() && out.columns.size() < kMaxTableColumns; ++i) {
    std::string_view name = head[i];
    bool is_private = !name.empty() && name.front() == '!';
    if (is_private) name.remove_prefix(1);
    out.columns.push_back({std::string(name), is_private});
  }
  // A head with a name but no columns is refused, and the name already stored is cleared.
  if (out.columns.empty()) {
    out = Table{};
    return false;
  }
  // The second test keeps the final LF from adding a row. An empty line in between does become a
  // row of empty fields.
  while (end != std::string_view::npos && end + 1 < text.size()) {
    text.remove_prefix(end + 1);
    end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::vector<std::string> row;
    for (std::string_view f : Split(line)) {
      if (row.size() == out.columns.size()) break;
      row.emplace_back(f);
    }
    row.resize(out.columns.size());
    out.rows.push_back(std::move(row));
  }
  return true;
}

}  // namespace vl
