// The vendor service's own parts: confirmation numbers, reply files, published updates.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <ctime>

#include "core/diagnostics/appended_part.h"
#include "core/platform/atomic_file.h"
#include "core/platform/bytes.h"
#include "core/platform/paths.h"
#include "core/replies/reply_intake.h"
#include "core/replies/reply_opener.h"
#include "core/settings/profile.h"
#include "core/transmission/update_signature.h"
#include "service/storage/confirmation_numbers.h"
#include "service/storage/sqlite_storage.h"
#include "service/storage/state_files.h"
#include "service/work/reply_archive.h"
#include "service/work/update_publisher.h"
#include "support/confirmation_numbers.h"
#include "support/gtest_prompter.h"
#include "support/temp_home.h"

namespace vl::service {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// The files of a ZIP archive in memory, as the reply intake reads them (libarchive).
Entries ReadZip(const std::vector<uint8_t>& bytes) {
  Entries out;
  struct archive* a = archive_read_new();
  // ZIP is the one format enabled, so a reply in any other archive format cannot be read by
  // accident.
  archive_read_support_format_zip(a);
  // A file that cannot be opened gives an empty list, which then fails the caller's comparison;
  // the reader is freed on this path too.
  if (archive_read_open_memory(a, bytes.data(), bytes.size()) != ARCHIVE_OK) {
    archive_read_free(a);
    return out;
  }
  struct archive_entry* e = nullptr;
  while (archive_read_next_header(a, &e) == ARCHIVE_OK) {
    std::string content;
    char buffer[4096];
    la_ssize_t n;
    // The read gives 0 at the end of an entry and a negative number on error, and both end the
    // loop. Appending by length keeps zero bytes in the content.
    while ((n = archive_read_data(a, buffer, sizeof buffer)) > 0)
      content.append(buffer, static_cast<size_t>(n));
    out.emplace_back(archive_entry_pathname(e), content);
  }
  archive_read_free(a);
  return out;
}

TEST(ServiceNumbers, SequenceNumbersAreFourBase36Digits) {
  struct Case {
    int sequence;
    const char* text;
  } cases[] = {{1, "0001"},    {9, "0009"},    {10, "000A"},      {35, "000Z"},  {36, "0010"},
               {1295, "00ZZ"}, {9999, "07PR"}, {1679615, "ZZZZ"}, {1679616, ""}, {0, ""}};
  for (const Case& c : cases)
    EXPECT_EQ(NumberText(c.sequence), c.text) << c.sequence;
  EXPECT_EQ(NumberText(kMaxSequence), "ZZZZ");
}

TEST(ServiceNumbers, ANumberIsAnEightThreeNameWithTheTypeLetterFourth) {
  std::tm day{};
  day.tm_year = 2026 - 1900;
  day.tm_mon = 11;  // December
  day.tm_mday = 31;
  day.tm_hour = 12;
  const std::time_t when = std::mktime(&day);
  struct Case {
    char letter;
    uint16_t vendor;
    int sequence;
    const char* number;
  } cases[] = {
      {'P', 7, 1, "6CVP0001.007"},        {'H', 36, 36, "6CVH0010.010"},
      {'R', 46655, 9999, "6CVR07PR.ZZZ"}, {'B', 1295, kMaxSequence, "6CVBZZZZ.0ZZ"},
      {'I', 0, kMaxSequence + 1, ""},
  };
  for (const Case& c : cases) {
    const std::string number(
        TextOf(ConfirmationNumberOf(ConfirmationStem(c.letter, c.vendor, when), c.sequence)));
    EXPECT_EQ(number, c.number) << c.letter << c.vendor;
    if (number.empty()) continue;
    EXPECT_EQ(number[3], c.letter);
    EXPECT_NE(number[4], '-') << "a fifth '-' marks a package not sent";
  }
}

TEST(ServiceStateLayout, AStateOfAnotherLayoutIsRefusedAndLeftAsItIs) {
  struct Case {
    const char* sql;
    std::string says;
  } cases[] = {
      // The first version's installations held a secret shared with the client.
      {"CREATE TABLE installations(id TEXT PRIMARY KEY, secret BLOB NOT NULL, first_seen "
       "INTEGER, last_seen INTEGER, logins INTEGER);",
       "was made by an earlier version of the vendor service (layout 0, this one reads 3): its "
       "installations cannot log in with this version; move the state directory away to start "
       "afresh, and every installation enrols again"},
      {"CREATE TABLE later(x); PRAGMA user_version = 4;",
       "was made by a later version of the vendor service (layout 4, this one reads 3)"},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    ASSERT_TRUE(MakePrivateDirectory(dir / "state"));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "state/service.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, c.sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    std::string error;
    EXPECT_FALSE(OpenStorage(dir / "state", error));
    EXPECT_EQ(error, dir / "state/service.db " + c.says);
    // Nothing was added to it.
    ASSERT_EQ(sqlite3_open((dir / "state/service.db").c_str(), &db), SQLITE_OK);
    int tables = 0;
    sqlite3_exec(
        db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'",
        [](void* n, int, char** v, char**) {
          *static_cast<int*>(n) = std::atoi(v[0]);
          return 0;
        },
        &tables, nullptr);
    sqlite3_close(db);
    EXPECT_EQ(tables, 1);
  }
  // A fresh state gets the layout of this version.
  test::TempDir dir;
  std::string error;
  const auto state = OpenStorage(dir / "state", error);
  ASSERT_TRUE(state) << error;
  EXPECT_TRUE(OpenStorage(dir / "state", error)) << error;
}

// The layout before the desk: its replies stay and gain an empty author and text, the desk's
// tables are added.
TEST(ServiceStateLayout, AStateOfTheLayoutBeforeTheDeskIsBroughtOn) {
  test::TempDir dir;
  ASSERT_TRUE(MakePrivateDirectory(dir / "state"));
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "state/service.db").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(
                db,
                "CREATE TABLE replies(id INTEGER PRIMARY KEY, confirmation TEXT NOT NULL, "
                "file TEXT NOT NULL, size INTEGER NOT NULL, status INTEGER NOT NULL, "
                "posted INTEGER NOT NULL, delivered INTEGER);"
                "INSERT INTO replies VALUES (7, '714P0001.007', 'replies/7.rpl', 10, 1, 5, NULL);"
                "PRAGMA user_version = 2;",
                nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  std::string error;
  const auto state = OpenStorage(dir / "state", error);
  ASSERT_TRUE(state) << error;
  const auto replies = state->ListReplies(*ConfirmationNumber::Parse("714P0001.007"));
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].id, 7);
  EXPECT_EQ(replies[0].author, "");
  EXPECT_TRUE(state->ListAgents().empty());
  EXPECT_TRUE(OpenStorage(dir / "state", error)) << error;
}

// Prepares an answer and two attachments as files on disk. ReplyContents holds only their paths,
// so a test may still change the files or the paths before it calls BuildReplyFile.
class ReplyFile : public ::testing::Test {
 protected:
  ReplyFile() {
    dir_.Write("answer.txt", "We fixed it.\r\n");
    dir_.Write("notes.log", "line 1\n");
    // 5000 bytes are more than the 4096-byte buffer in ReadZip, so this entry needs more than one
    // read.
    dir_.Write("patch.bin", std::string(5000, '\x01'));
    contents_.text_file = dir_ / "answer.txt";
    contents_.attachments = {dir_ / "notes.log", dir_ / "patch.bin"};
  }
  test::TempDir dir_;
  ReplyContents contents_;
};

TEST_F(ReplyFile, IsAZipOfTheAnswerAndTheAttachments) {
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(BuildReplyFile(contents_, bytes, error)) << error;
  // With no stub set, the archive starts at the first byte, with the PK signature of a ZIP file.
  EXPECT_EQ(bytes[0], 'P');
  EXPECT_EQ(bytes[1], 'K');
  // The answer comes first and is called Reply.Txt whatever its source was called; attachments
  // keep their own names and the order given.
  EXPECT_EQ(ReadZip(bytes), (Entries{{"Reply.Txt", "We fixed it.\r\n"},
                                     {"notes.log", "line 1\n"},
                                     {"patch.bin", std::string(5000, '\x01')}}));
}

TEST_F(ReplyFile, AProgramStubInFrontAndTheStatusTrailerBehind) {
  dir_.Write("stub", std::string("#!/bin/false\n") + std::string(3000, '\0'));
  contents_.stub_file = dir_ / "stub";
  contents_.status = 2;
  PartRequest request;
  request.product = "NetWidget";
  contents_.header = MakePartHeader(request, test::Conf("6AVP0001.007"));
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(BuildReplyFile(contents_, bytes, error)) << error;
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 12), "#!/bin/false");
  // The trailer as the reply intake reads it: marker 463 bytes before the end, status at 50.
  const size_t trailer = bytes.size() - kLongTrailerSize;
  EXPECT_EQ(std::string(bytes.begin() + static_cast<long>(trailer),
                        bytes.begin() + static_cast<long>(trailer + 12)),
            std::string(kPartMarker));
  std::span<const uint8_t> header(bytes.data() + trailer + 12, kPartHeaderSize);
  EXPECT_EQ(GetU16(header, kHeaderStatusOffset), 2);
  PartHeader copy{};
  std::copy(header.begin(), header.end(), copy.begin());
  EXPECT_EQ(TextOf(ParsePartHeader(copy).confirmation), "6AVP0001.007");
  EXPECT_EQ(ParsePartHeader(copy).product, "NetWidget");
  EXPECT_EQ(GetU32(bytes, bytes.size() - 4), trailer) << "the part is stub and archive";
  // Without the trailer, the rest reads as an archive despite the stub.
  std::vector<uint8_t> data(bytes.begin(), bytes.begin() + static_cast<long>(trailer));
  Entries entries = ReadZip(data);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].first, "Reply.Txt");
  EXPECT_EQ(entries[0].second, "We fixed it.\r\n");
}

TEST_F(ReplyFile, TheProgramTakesItInAndOpensIt) {
  dir_.Write("stub", std::string("#!/bin/false\n") + std::string(2000, '\0'));
  contents_.stub_file = dir_ / "stub";
  contents_.status = 2;
  contents_.header = MakePartHeader(PartRequest{}, test::Conf("6AVP0001.007"));
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(BuildReplyFile(contents_, bytes, error)) << error;
  ProgramDirectories dirs;
  dirs.temp = dir_ / "Temp/";
  dirs.reply = dir_ / "Reply/";
  dirs.data = dir_ / "Data/";
  for (const std::string& d : {dirs.temp, dirs.reply, dirs.data})
    ASSERT_TRUE(MakeDirectories(d));
  // As the transfer client leaves it: in Temp under the confirmation number.
  dir_.Write("Temp/6AVP0001.007", std::string(bytes.begin(), bytes.end()));
  test::GtestPrompter prompter;
  ReplyIntake intake{dirs, nullptr, prompter};
  ReplyRecord record(test::Conf("6AVP0001.007"));
  record.vendor_number = 7;
  const Result<ReplyRecord> taken = TakeInReply(intake, record, static_cast<int64_t>(bytes.size()));
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->status, RequestStatus::kPending);
  OpenResult opened = OpenReply(*taken);
  EXPECT_EQ(opened.outcome, OpenResult::Outcome::kOpened);
  EXPECT_TRUE(opened.refused.empty());
  EXPECT_EQ(opened.files, 3);
  EXPECT_EQ(dir_.Read("Reply/6AVP0001.007/REPLY0/Reply.Txt"), "We fixed it.\r\n");
  EXPECT_EQ(dir_.Read("Reply/6AVP0001.007/REPLY0/patch.bin"), std::string(5000, '\x01'));
}

TEST_F(ReplyFile, NamesThatClashOrCannotBeNamesAreRefused) {
  // Reply.txt differs from the fixed name Reply.Txt only in case, so the clash must be found
  // without regard to case. On a file system that ignores case, one file would overwrite the
  // other.
  dir_.Write("sub/Reply.txt", "x");
  std::vector<uint8_t> bytes;
  std::string error;
  contents_.attachments = {dir_ / "sub/Reply.txt"};
  EXPECT_FALSE(BuildReplyFile(contents_, bytes, error));
  EXPECT_EQ(error, "two files would be called Reply.txt in the reply");
  // The missing file is noticed when the reply is built, and the message gives the full path.
  contents_.attachments = {dir_ / "missing"};
  EXPECT_FALSE(BuildReplyFile(contents_, bytes, error));
  EXPECT_EQ(error, "cannot read " + (dir_ / "missing"));
}

TEST(Publish, ArgumentsNameAFileAndADirectoryBelowMain) {
  // An argument reads as file, equals sign, destination, with a leading plus for a file to append.
  // So "+PRODUCTS.A01=.\" sets append and the destination ".\". Directories in front of the file
  // name are allowed, but a name must follow the last slash. UPDATES.VER is refused because
  // publishing writes that list itself.
  struct Case {
    const char* argument;
    bool ok;
    bool append;
    const char* destination;
  } cases[] = {{"VENDORS.TXT=Data", true, false, "Data"},
               {"+PRODUCTS.A01=.\\", true, true, ".\\"},
               {"dir/VENDORS.TXT=Data/Sub", true, false, "Data/Sub"},
               {"VENDORS.TXT=.\\Data", true, false, ".\\Data"},
               // The program refuses a backslash past the leading ".\", so the publisher does too.
               {"VENDORS.TXT=Data\\Sub", false, false, ""},
               {"VENDORS.TXT", false, false, ""},
               {"VENDORS.TXT=../etc", false, false, ""},
               {"VENDORS.TXT=Data\\..\\..", false, false, ""},
               {"VENDORS.TXT=/etc", false, false, ""},
               {"VENDORS.TXT=C:\\x", false, false, ""},
               {"UPDATES.VER=Data", false, false, ""},
               {"dir/=Data", false, false, ""}};
  for (const Case& c : cases) {
    PublishItem item;
    std::string error;
    // An assertion that ends the test, since the checks below would otherwise read an item that
    // was never filled in.
    ASSERT_EQ(ParsePublishArgument(c.argument, item, error), c.ok) << c.argument << error;
    if (!c.ok) continue;
    EXPECT_EQ(item.append, c.append) << c.argument;
    EXPECT_EQ(item.destination, c.destination) << c.argument;
  }
}

TEST(Publish, TheListReadsAsTheProgramReadsItAndIsSigned) {
  test::TempDir dir;
  SigningKey key;
  std::string error;
  const auto opened = OpenStorage(dir / "state", error);
  ASSERT_TRUE(opened) << error;
  Storage& state = *opened;
  ASSERT_TRUE(LoadOrCreateSigningKey(state.directory(), key));
  dir.Write("VENDORS.TXT", "v\r\n");
  dir.Write("PRODUCTS.A04", "p4\r\n");
  dir.Write("PRODUCTS.A05", "p5\r\n");
  ASSERT_TRUE(PublishUpdate(
      state, key, 4, {{dir / "VENDORS.TXT", "Data", false}, {dir / "PRODUCTS.A04", "Data", true}},
      error))
      << error;
  ASSERT_TRUE(PublishUpdate(
      state, key, 5, {{dir / "VENDORS.TXT", ".\\", false}, {dir / "PRODUCTS.A05", "Data", true}},
      error))
      << error;
  const std::string list_path = state.UpdatePath("UPDATES.VER");
  auto get = [&](const char* section, const char* k) {
    return GetProfileText(section, k, "", list_path);
  };
  EXPECT_EQ(get("Versions", "Begin"), "4");
  EXPECT_EQ(get("Versions", "End"), "5");
  EXPECT_EQ(get("4", "Begin"), "1");
  EXPECT_EQ(get("4", "End"), "2");
  EXPECT_EQ(get("4", "File2"), "+PRODUCTS.A04");
  EXPECT_EQ(get("5", "File1"), "VENDORS.TXT");
  EXPECT_EQ(get("Filepaths", "VENDORS.TXT"), ".\\") << "the latest destination";
  EXPECT_EQ(get("Filepaths", "PRODUCTS.A04"), "Data");
  std::string list;
  const Result<std::string> read_list = ReadWholeFile(list_path);
  ASSERT_TRUE(read_list);
  list = read_list.value_or({});
  EXPECT_TRUE(VerifyUpdateList(list, key.public_key));

  struct Refused {
    int version;
    PublishItem item;
    std::string error;
  } refused[] = {
      {5,
       {dir / "VENDORS.TXT", "Data", false},
       "version 5 is not above the last one published (5)"},
      {6,
       {dir / "PRODUCTS.A05", "Data", true},
       "PRODUCTS.A05 was published before: a file to append needs a new name in each version"},
      {6,
       {dir / "VENDORS.TXT", "Data", true},
       "VENDORS.TXT was published before: a file to append needs a new name in each version"},
      {6, {dir / "absent", "Data", false}, "cannot read " + (dir / "absent")},
  };
  for (const Refused& r : refused) {
    EXPECT_FALSE(PublishUpdate(state, key, r.version, {r.item}, error));
    EXPECT_EQ(error, r.error);
  }
  dir.Write("BIG.A06", std::string(65536, 'x'));
  EXPECT_FALSE(PublishUpdate(state, key, 6, {{dir / "BIG.A06", "Data", true}}, error));
  EXPECT_EQ(error, "BIG.A06 is too large to append (it must stay below 64 KB)");
}

}  // namespace
}  // namespace vl::service
