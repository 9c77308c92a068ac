/*
 * Checks the text form of tables in both directions: TableBuilder produces a head line and
 * tab-separated rows, and ParseTable reads them back into a Table. It also covers damaged input
 * and the lookup of table kinds.
 */
#include "core/summary/table_section.h"

#include <gtest/gtest.h>

namespace vl {
namespace {

TEST(TableSection, SerializesAndParsesBack) {
  TableBuilder b("network");
  b.Column("name").Column("state").Column("mac", true);
  b.Row({"eth0", "up", "52:54:00:12:34:56"});
  // A tab inside a value would look like a column break, so it becomes a space; the missing third
  // cell is written and read back as empty.
  b.Row({"wl\tan0", "down"});
  const std::string text = b.Serialize();
  EXPECT_EQ(text, "#network\tname\tstate\t!mac\neth0\tup\t52:54:00:12:34:56\nwl an0\tdown\t\n");
  Table t;
  ASSERT_TRUE(ParseTable(text, t));
  EXPECT_EQ(t.name, "network");
  ASSERT_EQ(t.columns.size(), 3u);
  EXPECT_EQ(t.columns[2].name, "mac");
  EXPECT_TRUE(t.columns[2].is_private);
  EXPECT_FALSE(t.columns[0].is_private);
  ASSERT_EQ(t.rows.size(), 2u);
  EXPECT_EQ(t.rows[1], (std::vector<std::string>{"wl an0", "down", ""}));
  EXPECT_FALSE(t.is_key_value());
}

TEST(TableSection, KeyValueTablesLeaveEmptyValuesOut) {
  TableBuilder b = TableBuilder::KeyValue("system");
  // A line break would end the row, so it becomes a space too.
  b.Add("kernel", "6.1.0\n-13");
  b.Add("desktop", "");
  Table t;
  ASSERT_TRUE(ParseTable(b.Serialize(), t));
  EXPECT_TRUE(t.is_key_value());
  ASSERT_EQ(t.rows.size(), 1u);
  EXPECT_EQ(t.rows[0][1], "6.1.0 -13");
}

TEST(TableSection, DamagedTextsParseAsFarAsTheyGo) {
  Table t;
  EXPECT_FALSE(ParseTable("", t));
  EXPECT_FALSE(ParseTable("no head\n", t));
  EXPECT_FALSE(ParseTable("#name only\n", t));
  EXPECT_FALSE(ParseTable(std::string(kMaxTableBytes + 1, '#'), t));
  // Surplus cells are dropped, a blank line counts as a row of empty cells, and the last row needs
  // no line end.
  ASSERT_TRUE(ParseTable("#t\ta\tb\r\n1\t2\t3\t4\n\n5", t));
  EXPECT_EQ(t.columns[1].name, "b");
  ASSERT_EQ(t.rows.size(), 3u);
  EXPECT_EQ(t.rows[0], (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(t.rows[1], (std::vector<std::string>{"", ""}));
  EXPECT_EQ(t.rows[2], (std::vector<std::string>{"5", ""}));
}

TEST(TableSection, KindsLieInTheirRange) {
  // Bound by reference, because TableKindOf must return the address of the array element and not
  // of a copy.
  for (const TableKind& k : kTableKinds) {
    EXPECT_GE(k.type, kFirstTableSection);
    EXPECT_LE(k.type, kLastTableSection);
    EXPECT_EQ(TableKindOf(k.type), &k);
  }
  EXPECT_EQ(TableKindOf(99), nullptr);
}

}  // namespace
}  // namespace vl
