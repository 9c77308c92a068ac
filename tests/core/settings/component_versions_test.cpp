// The Versions rows over files in a temporary Main: versions from the note, from `Dbase` and from
// bytes 94 and 95, the fallback, and the sizes.
#include "core/settings/component_versions.h"

#include <gtest/gtest.h>

#include "core/platform/atomic_file.h"
#include "core/settings/profile.h"
#include "support/temp_home.h"

namespace vl {
namespace {

// The test program itself carries the note the build stamps.
const std::string& StampedProgram() {
  // Filled on the first call and kept for the rest of the run, so the returned reference stays
  // valid. On Linux /proc/self/exe leads to the running executable; if it cannot be read the
  // string is empty.
  static const std::string program = [] {
    std::string bytes;
    bytes = ReadWholeFile("/proc/self/exe").value_or({});
    return bytes;
  }();
  return program;
}
// Built from numbers the build passes in as a macro. They have to agree with the note in this same
// executable, or the comparisons with StampedProgram() fail.
const FileVersion kStamped{VENDLINK_TEST_VERSION_NUMBERS};

// Makes a 120-byte file that starts with the MZ signature of a DOS program. The two version bytes
// are stored as binary numbers, not digits, so 3 and 7 are expected back as "3.07".
std::string WithBytes94And95(uint8_t major, uint8_t minor) {
  std::string file(120, 'x');
  file[0] = 'M';
  file[1] = 'Z';
  file[94] = static_cast<char>(major);
  file[95] = static_cast<char>(minor);
  return file;
}

class ComponentVersionsTest : public testing::Test {
 protected:
  ComponentPlaces Places() const {
    return {home_.home() + "vendlink", home_.home(), home_.windir() + "VENDLINK.INI",
            home_.home() + "vltransfer"};
  }
  // The result points into rows, so the list has to outlive it. An unknown label fails the test
  // but still returns the first row, which needs a list that is not empty.
  const ComponentRow& Row(const std::vector<ComponentRow>& rows, const std::string& label) {
    for (const ComponentRow& r : rows)
      if (r.label == label) return r;
    ADD_FAILURE() << "no row " << label;
    return rows.front();
  }
  void Write(const std::string& name, const std::string& contents) {
    home_.root().Write("home/" + name, contents);
  }

  test::TempHome home_;
};

TEST_F(ComponentVersionsTest, RowsInOrderWithTheirFiles) {
  const std::vector<ComponentRow> rows = ListComponents(Places());
  std::vector<std::string> labels;
  for (const ComponentRow& r : rows)
    labels.push_back(r.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Vendlink", "vendor.db", "qxdata.exe", "wqxdata.exe",
                                              "vltransfer"}));
  EXPECT_EQ(Row(rows, "vendor.db").path, home_.home() + "VENDORS.DB");
  EXPECT_EQ(Row(rows, "qxdata.exe").path, home_.home() + "QXDATA.EXE");
  EXPECT_EQ(Row(rows, "wqxdata.exe").path, home_.home() + "WQXDATA.EXE");
}

TEST_F(ComponentVersionsTest, MissingAndEmptyFiles) {
  // An empty file counts like a missing one: its size is unknown and its version falls back.
  Write("WQXDATA.EXE", "");
  const std::vector<ComponentRow> rows = ListComponents(Places());
  for (const ComponentRow& r : rows) {
    EXPECT_EQ(r.size, "(Unknown)") << r.label;
    if (r.label != "vendor.db") {
      EXPECT_EQ(r.version, "2.11") << r.label;
    }
  }
  // No Dbase: 2.01.
  EXPECT_EQ(Row(rows, "vendor.db").version, "2.01");
}

TEST_F(ComponentVersionsTest, VersionsFromEachSource) {
  Write("vendlink", StampedProgram());
  Write("vltransfer", "#!/bin/sh\n");  // a program without a version note
  Write("WQXDATA.EXE", StampedProgram());
  Write("QXDATA.EXE", WithBytes94And95(3, 7));
  Write("VENDORS.DB", std::string(4096, 0));
  // Has to be stored before ListComponents runs. 211 becomes 2.11, which differs from the 2.01
  // shown without the key, so the check proves that the setting was read.
  ASSERT_TRUE(PutProfileNumber("Versions", "Dbase", 211));
  const std::vector<ComponentRow> rows = ListComponents(Places());
  const ComponentRow& program = Row(rows, "Vendlink");
  EXPECT_EQ(program.version, ShortVersionText(kStamped));
  ASSERT_TRUE(program.note);
  EXPECT_EQ(*program.note, kStamped);
  EXPECT_EQ(program.size, std::to_string(StampedProgram().size()));
  EXPECT_EQ(Row(rows, "wqxdata.exe").version, ShortVersionText(kStamped));
  EXPECT_EQ(Row(rows, "qxdata.exe").version, "3.07");
  EXPECT_EQ(Row(rows, "qxdata.exe").size, "120");
  EXPECT_EQ(Row(rows, "vendor.db").version, "2.11");
  EXPECT_EQ(Row(rows, "vendor.db").size, "4096");
  EXPECT_EQ(Row(rows, "vltransfer").version, "2.11");
  EXPECT_EQ(Row(rows, "vltransfer").size, "10");
  EXPECT_FALSE(Row(rows, "vltransfer").note);
}

// The 95-byte string ends at index 94, so there is no byte 95 to read. The ELF filler is 3
// throughout: taking bytes 94 and 95 from it would give 3.03 instead of the fallback 2.11.
TEST_F(ComponentVersionsTest, CollectorShapes) {
  struct Case {
    const char* what;
    std::string contents;
    std::string version;
  } cases[] = {
      {"bytes 94 and 95 of a DOS program", WithBytes94And95(2, 5), "2.05"},
      {"too short for byte 95", std::string(95, 'x'), "2.11"},
      {"an ELF program reads its note, not bytes 94 and 95", StampedProgram(),
       ShortVersionText(kStamped)},
      {"an ELF file without a note falls back",
       std::string("\x7f"
                   "ELF") +
           std::string(200, 3),
       "2.11"},
  };
  for (const Case& c : cases) {
    Write("QXDATA.EXE", c.contents);
    EXPECT_EQ(Row(ListComponents(Places()), "qxdata.exe").version, c.version) << c.what;
  }
}

// Above 100 the number is split into hundreds and a two-digit rest: 1234 gives 12 and 34, 101
// gives 1.01. 100 and 5 stay as they are.
TEST(ComponentVersions, Texts) {
  struct Case {
    int dbase;
    const char* text;
  } cases[] = {{211, "2.11"}, {5, "5"},      {100, "100"},
               {101, "1.01"}, {201, "2.01"}, {1234, "12.34"}};
  for (const Case& c : cases)
    EXPECT_EQ(DatabaseVersionText(c.dbase), c.text) << c.dbase;
  EXPECT_EQ(ShortVersionText({2, 5, 9, 17}), "2.05");
  // The third number, 9, is left out and the fourth is padded to three digits.
  EXPECT_EQ(FullVersionText({2, 5, 9, 17}), "2.05.017");
}

TEST(ComponentVersions, TheTransferClientIsFoundOnThePath) {
  test::TempDir dir;
  dir.Write("bin/vltransfer", "x");
  test::ScopedEnv path("PATH", "relative/bin:" + dir.path() + "bin");
  const ComponentPlaces places = CurrentComponentPlaces("/main/", "/windir/VENDLINK.INI");
  EXPECT_EQ(places.transfer_client, dir.path() + "bin/vltransfer");
  EXPECT_TRUE(places.program.ends_with("/settings_test")) << places.program;
  // Hides the client from the search, so the path falls back to the directory of the running
  // program.
  test::ScopedEnv nowhere("PATH", "");
  const std::string beside = CurrentComponentPlaces("/main/", "").transfer_client;
  EXPECT_EQ(beside.substr(beside.rfind('/') + 1), "vltransfer");
  EXPECT_EQ(beside.substr(0, beside.rfind('/')),
            places.program.substr(0, places.program.rfind('/')));
}

}  // namespace
}  // namespace vl
