// The rules that find identifiers in text: what each finds, what it must pass over, and the
// sample texts the project ships and keeps.
#include "core/privacy/identifiers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/platform/atomic_file.h"

namespace vl {
namespace {

using K = IdentifierKind;

// Cuts every find out of the text by its reported offset and length, so a case checks the exact
// range and not just the kind. The finds keep the order FindIdentifiers returns them in, so a row
// must list them in that order.
std::vector<std::pair<K, std::string>> Found(std::string_view text, TextSource source) {
  std::vector<std::pair<K, std::string>> out;
  for (const FoundIdentifier& f : FindIdentifiers(text, source))
    out.emplace_back(f.kind, std::string(text.substr(f.offset, f.length)));
  return out;
}

// An empty list says the text must be passed over. The source comes last with a default, so just
// the rows for collected text name it.
struct RuleCase {
  const char* text;
  std::vector<std::pair<K, std::string>> found;
  TextSource source = TextSource::kWritten;
};

TEST(IdentifierRules, FindWhatTheyAreFor) {
  // Finds may overlap: /home/ann/notes.txt gives the path /home/ann and, out of the same bytes,
  // the login name ann, path first. The near misses matter as much: 10.0.0.1.5 starts like an
  // address, but a fifth number follows, so nothing is found.
  const RuleCase cases[] = {
      {"write to ann.lee+vl@mail.example.org.", {{K::kEmail, "ann.lee+vl@mail.example.org"}}},
      {"user@localhost is no address", {}},
      {"eth0 00:1a:2b:3c:4d:5e up", {{K::kHardwareAddress, "00:1a:2b:3c:4d:5e"}}},
      {"MAC 00-1A-2B-3C-4D-5F", {{K::kHardwareAddress, "00-1A-2B-3C-4D-5F"}}},
      {"iface enx001a2b3c4d5e", {{K::kHardwareAddress, "001a2b3c4d5e"}}},
      {"broadcast ff:ff:ff:ff:ff:ff none 00:00:00:00:00:00", {}},
      {"gateway 192.168.1.20, mask 255.255.255.0, lo 127.0.0.1, any 0.0.0.0",
       {{K::kIpAddress, "192.168.1.20"}}},
      {"version 1.2.3 and 300.1.1.1 and 10.0.0.1.5", {}},
      {"link fe80::1ff:fe23:4567:890a/64", {{K::kIpAddress, "fe80::1ff:fe23:4567:890a"}}},
      {"loopback ::1 and std::string and 12:30:45", {}},
      {"2001:db8:0:0:0:0:2:1 full", {{K::kIpAddress, "2001:db8:0:0:0:0:2:1"}}},
      {"/home/ann/notes.txt", {{K::kHomePath, "/home/ann"}, {K::kLoginName, "ann"}}},
      {"/home/*/ and /home/lost+found", {}},
      {"/media/ann/HOLIDAY/photo.jpg", {{K::kLoginName, "ann"}, {K::kVolumeLabel, "HOLIDAY"}}},
      {"/run/media/bob/My Disk\tvfat",
       {{K::kLoginName, "bob"}, {K::kVolumeLabel, "My Disk"}},
       TextSource::kCollected},
      {"/dev/disk/by-label/BACKUP2 and LABEL=\"root fs\"",
       {{K::kVolumeLabel, "BACKUP2"}, {K::kVolumeLabel, "root"}}},
      {"/var/mail/carol", {{K::kLoginName, "carol"}}},
      {"Serial Number: X1234-567.", {{K::kSerialNumber, "X1234-567"}}},
      {"SerialNumber=LP4-000815\nSysSerialNumber=PC-99X12",
       {{K::kSerialNumber, "LP4-000815"}, {K::kSerialNumber, "PC-99X12"}}},
      {"      SN: LP4-000815", {{K::kSerialNumber, "LP4-000815"}}},
      {"S/N 77A1B2C3", {{K::kSerialNumber, "77A1B2C3"}}},
      {"serial port ttyS0, serials, snapshot 1234, json: 12345", {}},
      {"Call 555-0142 or +44 20 7946 0958 or (555) 010-0100.",
       {{K::kPhoneNumber, "555-0142"},
        {K::kPhoneNumber, "+44 20 7946 0958"},
        {K::kPhoneNumber, "(555) 010-0100"}}},
      {"on 2024-03-01, 01.02.2024, 1 048 576 bytes, ports 0070-0077, 5550100", {}},
      // What the collector writes holds numbers of every shape: no phone or serial is read there.
      {"Phone: 555-0142 SN: X1234", {}, TextSource::kCollected},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Found(c.text, c.source), c.found);
  }
}

TEST(IdentifierRules, ShortValuesAndNamesAreWholeWordsOnly) {
  // OccursAt is asked about one byte offset. In metal the al at 3 follows a letter, so it is no
  // whole word; in kernel_build the underscore counts as part of the word, while the hyphen in
  // debian-archive ends it. The last row asks for three bytes where two are left, so the
  // comparison must stop at the end of the text.
  const struct {
    std::string_view text;
    size_t at;
    Identifier id;
    bool occurs;
  } cases[] = {
      {"/home/al/x", 6, {K::kLoginName, "al"}, true},
      {"metal", 3, {K::kVolumeLabel, "al"}, false},
      {"also", 0, {K::kSerialNumber, "al"}, false},
      {"xA1B2x", 1, {K::kSerialNumber, "A1B2"}, true},  // four bytes and more: anywhere
      {"kernel_build", 7, {K::kLoginName, "build"}, false},
      {"/home/build/x", 6, {K::kLoginName, "build"}, true},
      {"debian-archive", 0, {K::kHostName, "debian"}, true},
      {"ann", 1, {K::kSerialNumber, "nnn"}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(OccursAt(c.text, c.at, c.id), c.occurs) << c.text << " " << c.id.value;
}

// The answer depends on the machine and account running the test, so this checks just what must
// not be listed. An empty list passes.
TEST(IdentifierRules, ThisMachineNamesItsUserAndHostButNobodyElse) {
  for (const Identifier& id : ThisMachine()) {
    EXPECT_FALSE(id.value.empty());
    EXPECT_NE(id.value, "root");
    EXPECT_NE(id.value, "/");
    EXPECT_FALSE(id.value.starts_with("localhost"));
  }
}

// The sample letters the project keeps: the sender's contact details, the product's serial
// number and the home folder of the attached files are found; the rest of a letter (dates,
// versions, sizes, the postcode) is not.
TEST(IdentifierRules, TheSampleLettersShowTheSendersDetails) {
  const char* root = std::getenv("VENDLINK_SOURCE_DIR");
  // Stops the test before a null pointer reaches std::string, which may not be built from one.
  // Whoever runs the tests has to set the variable to the source tree.
  ASSERT_NE(root, nullptr);
  const Result<std::string> read =
      ReadWholeFile(std::string(root) + "/tests/fixtures/letters/problem_report_40.txt");
  ASSERT_TRUE(read) << read.message();
  const std::string& letter = *read;
  // A set, since a letter may repeat a value: repeats count once and order is of no interest.
  // Equality still fails on an extra find, so dates and sizes are checked without being listed.
  std::set<std::pair<K, std::string>> found;
  for (auto& f : Found(letter, TextSource::kWritten))
    found.insert(f);
  const std::set<std::pair<K, std::string>> expected = {
      {K::kPhoneNumber, "555-0142"},
      {K::kPhoneNumber, "555-0143"},
      {K::kEmail, "grace@harbour.example"},
      {K::kSerialNumber, "LP4-000815"},
      {K::kHomePath, "/home/grace"},
      {K::kLoginName, "grace"},
      {K::kEmail, "subscribe@vendlink.example"},
  };
  EXPECT_EQ(found, expected);

  // The technical notes the program ships name nobody.
  const Result<std::string> notes_read = ReadWholeFile(std::string(root) + "/data/main/tech.txt");
  ASSERT_TRUE(notes_read) << notes_read.message();
  const std::string& notes = *notes_read;
  // Each find becomes a failure of its own with kind and value, so one run lists them all.
  for (auto& [kind, value] : Found(notes, TextSource::kWritten))
    ADD_FAILURE() << KindName(kind) << ": " << value;
}

}  // namespace
}  // namespace vl
