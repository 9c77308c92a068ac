// The reply list over real folders: replies placed as intake and opening leave them, archived
// requests in Data as a send leaves them.
#include "core/replies/reply_list.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/platform/atomic_file.h"
#include "core/replies/reply_opener.h"
#include "replies_fixture.h"
#include "support/confirmation_numbers.h"
#include "support/dir_listing.h"
#include "support/saved_requests.h"
#include "support/temp_home.h"

namespace vl::test {
namespace {

const std::string kConf = "6AVP0042.02S";

// Each test gets a fresh temporary tree, and List() reads it again from disk on every call, so a
// change to the files shows in the next List() without any reset.
class ReplyListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reply_ = dir_.path() + "Reply/";
    data_ = dir_.path() + "Data/";
    ASSERT_TRUE(MakeDirectories(reply_));
    ASSERT_TRUE(MakeDirectories(data_));
  }
  // A reply taken in and opened, its reply file dated `when`.
  ReplyRecord Reply(const std::string& confirmation, int number, const std::string& text,
                    const std::vector<ArchiveItem>& attached = {},
                    LocalMoment when = {{1997, 1, 2}, 10, 0, 0}) {
    // The checks here are EXPECT, because the ASSERT macros return without a value and so cannot
    // stand in a function that returns a record.
    ReplyRecord r = PlaceReply(reply_, confirmation, number, ReplyFile(text, attached));
    EXPECT_EQ(OpenReply(r).outcome, OpenResult::Outcome::kOpened);
    // An entry's date is taken from the modification time of the reply file, so it is fixed here;
    // otherwise the expected dates would depend on the day of the run.
    SetModified(r.reply_program, LocalFileTime(when));
    return r;
  }
  std::vector<ReplyEntry> List() const { return ListReplies(reply_, data_); }
  static PartRequest Request(std::string product, std::string vendor, std::string description) {
    return MakePartRequest(std::move(product), std::move(vendor), std::move(description));
  }

  TempDir dir_;
  // Both paths end in a slash, since the tests append folder and file names to them directly.
  std::string reply_, data_;
};

// The names stay in list order, so comparing them checks the order of the entries as well as which
// ones there are.
std::vector<std::string> Names(const std::vector<ReplyEntry>& entries) {
  std::vector<std::string> names;
  for (const ReplyEntry& e : entries)
    names.push_back(e.name);
  return names;
}

// A reply folder that does not exist counts as one without replies, not as an error.
TEST_F(ReplyListTest, WithoutRepliesTheListIsEmpty) {
  EXPECT_TRUE(List().empty());
  EXPECT_TRUE(ListReplies(dir_.path() + "missing", data_).empty());
}

TEST_F(ReplyListTest, AnEntryShowsTheReplyAndTheRequestItAnswers) {
  ASSERT_TRUE(ArchiveRequest(data_, kConf,
                             Request("NetWidget", "Southwind Software", "Card drops the line"),
                             RequestStatus::kPending));
  const ReplyRecord r =
      Reply(kConf, 0, "Use driver 2.2.\nReboot after.\r\nThanks.",
            {{"DRIVER.ZIP", "PK"}, {"docs/readme.txt", "r"}}, {{1996, 12, 31}, 23, 59, 0});
  const std::vector<ReplyEntry> list = List();
  ASSERT_EQ(list.size(), 1u);
  const ReplyEntry& e = list[0];
  // The number in brackets is that of the reply's folder: REPLY0 gives "(0)".
  EXPECT_EQ(e.name, "6AVP0042.02S(0)");
  EXPECT_EQ(e.vendor, "Southwind Software");
  EXPECT_EQ(e.date, "12/31/1996");
  EXPECT_EQ(e.product, "NetWidget");
  EXPECT_EQ(e.status, RequestStatus::kPending);
  EXPECT_EQ(RequestStatusText(e.status), "Pending");
  EXPECT_EQ(e.description, "Card drops the line");
  // The lone \n after "2.2." became \r\n, while the \r\n after "Reboot after." was not doubled.
  EXPECT_EQ(e.reply_text, "Use driver 2.2.\r\nReboot after.\r\nThanks.");
  // Each attached file is shown with its full path and its own line end, the last one too. The
  // reply text is not among them.
  EXPECT_EQ(e.attached_files,
            r.reply_folder + "/DRIVER.ZIP\r\n" + r.reply_folder + "/docs/readme.txt\r\n");
  EXPECT_EQ(e.reply_folder, r.reply_folder);
  EXPECT_EQ(e.confirmation_folder, reply_ + kConf);
}

// Neither reply has an archived request here; the lines appear all the same, ordered by reply
// number.
TEST_F(ReplyListTest, TwoRepliesToOneRequestAreTwoLines) {
  Reply(kConf, 0, "first");
  Reply(kConf, 1, "second");
  const std::vector<ReplyEntry> list = List();
  EXPECT_EQ(Names(list), (std::vector<std::string>{"6AVP0042.02S(0)", "6AVP0042.02S(1)"}));
  EXPECT_EQ(list[1].reply_text, "second");
}

TEST_F(ReplyListTest, ARequestNoLongerInDataShowsWhatIsMissing) {
  // The reply is placed but not opened, so its folder holds no reply text and no attached files.
  ReplyRecord r = PlaceReply(reply_, kConf, 0, "not opened");
  // With the reply file gone as well there is nothing to take a date from, hence 00/00/0000 below.
  // The REPLY0 folder alone is enough for an entry.
  ASSERT_EQ(std::remove(r.reply_program.c_str()), 0);
  const ReplyEntry e = List().at(0);
  EXPECT_EQ(e.status, std::nullopt);
  EXPECT_EQ(RequestStatusText(e.status), "None.");
  EXPECT_EQ(e.vendor, "None.");
  EXPECT_EQ(e.product, "None.");
  EXPECT_EQ(e.description, "Unable to load previous reply.");
  EXPECT_EQ(e.reply_text, "No reply.");
  EXPECT_EQ(e.attached_files, "No attached files.");
  EXPECT_EQ(e.date, "00/00/0000");
}

TEST_F(ReplyListTest, WithoutAPartTheRequestFileGivesTheFieldsByTheRequestType) {
  // One file holds a section for each of three request types, so a description taken from the
  // wrong section would show. The quotes around the first comment are not part of the value.
  const std::string request_file =
      "[ReqInfo]\nVendor=Harbor Devices\nProduct=PortMaster\n"
      "[How To Request]\nComment=\"How do I\x09share\x01it?\xBB\xBCThanks\"\n"
      "[Customer Feedback]\nComment=Great support\n"
      "[Information Request]\nDescription=Price list\n";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"6AVH0043.02S", "How do I share it?\xBB\xBCThanks"},  // the tab and ^A became blanks
      {"6AVF0044.02S", "Great support"},
      {"6AVI0045.02S", "Price list"},
      {"6AVP0046.02S", "PortMaster: 3.0"},
      {"6AVR0047.02S", "PortMaster: 3.0"},
  };
  for (const auto& [conf, description] : cases) {
    ASSERT_TRUE(ArchiveRequestWithoutPart(data_, conf, request_file, "PortMaster: 3.0"));
    Reply(conf, 0, "ok");
  }
  const std::vector<ReplyEntry> list = List();
  ASSERT_EQ(list.size(), cases.size());
  for (const auto& [conf, description] : cases) {
    SCOPED_TRACE(conf);
    // The entry is looked up by its number because the cases are not listed in sorted order. The
    // capture makes a named reference, as a structured binding could not be captured directly
    // before C++20.
    auto e = std::find_if(list.begin(), list.end(), [&conf = conf](const ReplyEntry& x) {
      return x.confirmation.text() == conf;
    });
    ASSERT_NE(e, list.end());
    EXPECT_EQ(e->vendor, "Harbor Devices");
    EXPECT_EQ(e->product, "PortMaster");
    EXPECT_EQ(e->status, RequestStatus::kClosed);
    EXPECT_EQ(e->description, description);
    // The request file was read through a temporary that is gone again.
    EXPECT_EQ(NamesIn(e->reply_folder),
              (std::vector<std::string>{ReplyProgramName(test::Conf(conf)), "Reply.Txt"}));
  }
}

TEST_F(ReplyListTest, OnlyFoldersNamedReplyAndANumberCount) {
  Reply(kConf, 3, "three");
  ASSERT_TRUE(MakeDirectories(reply_ + kConf + "/notes"));
  ASSERT_TRUE(MakeDirectories(reply_ + kConf + "/REPLYx"));
  ASSERT_TRUE(MakeDirectories(reply_ + kConf + "/REPLY-1"));
  // The folder name is matched without regard to case, so this one counts and gives the "(7)"
  // expected below.
  ASSERT_TRUE(MakeDirectories(reply_ + kConf + "/reply7"));
  ASSERT_TRUE(MakeDirectories(dir_.path() + "elsewhere/REPLY0"));
  // REPLY9 would be a valid name, but a link to a folder is not taken for a reply folder. The next
  // link checks the same one level up, for a confirmation folder.
  ASSERT_EQ(
      ::symlink((dir_.path() + "elsewhere/REPLY0").c_str(), (reply_ + kConf + "/REPLY9").c_str()),
      0);
  ASSERT_EQ(::symlink((dir_.path() + "elsewhere").c_str(), (reply_ + "6AVH0043.02S").c_str()), 0);
  WriteBytes(reply_ + "stray.txt", "not a folder");
  // Confirmation folders are named by confirmation numbers only: no other type letter, no unsent
  // mark, no other name.
  for (const char* other : {"6AVX0048.02S", "6AVP-049.02S", "notes", "6avp0050.02s"}) {
    ASSERT_TRUE(MakeDirectories(reply_ + other + "/REPLY0"));
    // The first eight characters plus ".exe" form a reply file's name, such as 6AVX0048.exe, so
    // that the name of the confirmation folder alone keeps these out of the list.
    WriteBytes(reply_ + other + "/REPLY0/" + std::string(other).substr(0, 8) + ".exe", "x");
  }
  EXPECT_EQ(Names(List()), (std::vector<std::string>{"6AVP0042.02S(3)", "6AVP0042.02S(7)"}));
}

// Only the year is replaced: June 1, 2040 keeps its month and day and becomes 06/01/0000.
TEST_F(ReplyListTest, DatesOutsideTheFileTimeRangeShowYearZero) {
  Reply(kConf, 0, "late", {}, {{2040, 6, 1}, 12, 0, 0});
  EXPECT_EQ(List().at(0).date, "06/01/0000");
}

TEST_F(ReplyListTest, TheReplyFileAndTheReplyTextInAnyCaseAreNoAttachedFiles) {
  const ReplyRecord r = PlaceReply(reply_, kConf, 0, "x");
  // The reply was not opened, so the upper-case REPLY.TXT written next is the only reply text in
  // the folder, and the renamed file the only reply file.
  ASSERT_EQ(::rename(r.reply_program.c_str(), (r.reply_folder + "/6avp0042.EXE").c_str()), 0);
  WriteBytes(r.reply_folder + "/REPLY.TXT", "shouting\n");
  WriteBytes(r.reply_folder + "/other.txt", "o");
  // The date expected below can only come from this renamed file, which shows that it was found in
  // spite of its case.
  SetModified(r.reply_folder + "/6avp0042.EXE", LocalFileTime({{1997, 1, 2}, 10, 0, 0}));
  const ReplyEntry e = List().at(0);
  EXPECT_EQ(e.reply_text, "shouting\r\n");
  EXPECT_EQ(e.date, "01/02/1997");
  EXPECT_EQ(e.attached, std::vector<std::string>{"other.txt"});
}

TEST_F(ReplyListTest, SortingComparesDatesAsYearMonthDayAndTextsIgnoringCase) {
  // An entry cannot be made without a confirmation number; all four share one, as the comparisons
  // look at other fields.
  ReplyEntry a(test::Conf("6AVP0001.02S")), b(a.confirmation), c(a.confirmation), d(a.confirmation);
  a.name = "A", a.date = "12/31/1996", a.vendor = "beta", a.status = RequestStatus::kPending;
  b.name = "B", b.date = "01/02/1997", b.vendor = "Alpha", b.status = std::nullopt;
  c.name = "c", c.date = "not a date", c.vendor = "ALPHA", c.status = RequestStatus::kOpen;
  d.name = "D", d.date = "01/02/1997", d.vendor = "gamma", d.status = RequestStatus::kUnread;
  // As plain text "12/31/1996" would come after "01/02/1997"; compared by year first, it comes
  // before.
  EXPECT_LT(CompareReplies(a, b, ReplyColumn::kDate), 0);
  EXPECT_EQ(CompareReplies(a, c, ReplyColumn::kDate), 0) << "a date that cannot be read";
  EXPECT_EQ(CompareReplies(b, c, ReplyColumn::kVendor), 0);
  EXPECT_GT(CompareReplies(a, b, ReplyColumn::kVendor), 0);
  EXPECT_LT(CompareReplies(b, a, ReplyColumn::kStatus), 0);

  // c is left out of the date sort, because its date compares as equal to a's and gives it no
  // place of its own.
  std::vector<ReplyEntry> list = {b, d, a};
  SortReplies(list, ReplyColumn::kDate, SortOrder::kAscending);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"A", "B", "D"})) << "equal dates keep order";
  // B still comes before D although their dates are equal. Reversing the ascending list would give
  // D, B, A, so descending order has to turn the comparison round and keep ties as they were.
  SortReplies(list, ReplyColumn::kDate, SortOrder::kDescending);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"B", "D", "A"}));
  list = {d, c, b, a};
  // By byte values the small "c" would come after "D"; ignoring case puts it between B and D.
  SortReplies(list, ReplyColumn::kName, SortOrder::kAscending);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"A", "B", "c", "D"}));
  // An entry without a status sorts lowest, so B is last in descending order.
  SortReplies(list, ReplyColumn::kStatus, SortOrder::kDescending);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"D", "A", "c", "B"}));
}

TEST_F(ReplyListTest, DeletingTheOnlyReplyRemovesItsConfirmationFolder) {
  // The reply has an empty folder and a file two folders deep, so deleting has to clear nested
  // folders from the inside out before REPLY0 itself can go.
  Reply(kConf, 0, "one",
        {{"a.txt", "a"}, {"docs/", "", ArchiveItem::Kind::kFolder}, {"sub/deeper/b.txt", "b"}});
  Reply("6AVH0043.02S", 0, "other");
  // Entry 1 is the reply to kConf, as 6AVH0043 sorts before 6AVP0042.
  ASSERT_TRUE(DeleteReply(List().at(1)));
  EXPECT_EQ(NamesIn(reply_), std::vector<std::string>{"6AVH0043.02S"});
}

TEST_F(ReplyListTest, WhatAnUnpackingCutShortLeftIsNotShownAndGoesWithTheReply) {
  const ReplyRecord r = Reply(kConf, 0, "x", {{"docs/a.txt", "a"}});
  // These names follow the pattern of temporaries, a dot, a name, then ".vltmp-" and six
  // characters. They are missing from e.attached, so DeleteReply has to find them itself; left
  // behind, they would keep the folders from being removed.
  WriteBytes(r.reply_folder + "/.reply.vltmp-Ab12Cd", "half a file");
  WriteBytes(r.reply_folder + "/docs/.b.txt.vltmp-Zz99yy", "half another");
  const ReplyEntry e = List().at(0);
  EXPECT_EQ(e.attached, std::vector<std::string>{"docs/a.txt"});
  ASSERT_TRUE(DeleteReply(e));
  EXPECT_EQ(NamesIn(reply_), std::vector<std::string>{});
}

TEST_F(ReplyListTest, DeletingOneOfTwoRepliesKeepsTheOther) {
  Reply(kConf, 0, "zero");
  Reply(kConf, 1, "one");
  // The confirmation folder still holds REPLY1 and therefore has to stay.
  ASSERT_TRUE(DeleteReply(List().at(0)));
  EXPECT_EQ(Names(List()), std::vector<std::string>{"6AVP0042.02S(1)"});
}

TEST_F(ReplyListTest, DeleteRemovesOnlyFilesInsideTheReplyFolder) {
  WriteBytes(dir_.path() + "keep.txt", "mine");
  const ReplyRecord r = Reply(kConf, 0, "x");
  // The link is listed like a file. Deleting must remove the link itself and leave keep.txt, where
  // it points, alone.
  ASSERT_EQ(::symlink((dir_.path() + "keep.txt").c_str(), (r.reply_folder + "/link").c_str()), 0);
  ReplyEntry e = List().at(0);
  EXPECT_EQ(e.attached, std::vector<std::string>{"link"});
  // Paths that are not the list's own are never followed out of the folder.
  e.attached.push_back("../../../keep.txt");
  // From REPLY0, three steps up reach the temporary root, so both the relative and this absolute
  // path really name keep.txt. DeleteReply passes over them and still succeeds.
  e.attached.push_back(dir_.path() + "keep.txt");
  ASSERT_TRUE(DeleteReply(e));
  std::string kept;
  const Result<std::string> read_kept = ReadWholeFile(dir_.path() + "keep.txt");
  ASSERT_TRUE(read_kept);
  kept = read_kept.value_or({});
  EXPECT_EQ(kept, "mine");
  EXPECT_EQ(NamesIn(reply_), std::vector<std::string>{});
}

TEST_F(ReplyListTest, AFileThatMayNotBeWrittenStaysWithItsFolder) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
  const ReplyRecord r = Reply(kConf, 0, "x", {{"locked.txt", "l"}});
  // Removing a file needs write permission on its folder, not on the file, so unlinking alone
  // would succeed. DeleteReply must look at the file's own mode to keep it.
  ASSERT_EQ(::chmod((r.reply_folder + "/locked.txt").c_str(), 0400), 0);
  // The error is that of the folder, which cannot be removed while the kept file is in it. The
  // reply file and the reply text are gone by then.
  EXPECT_EQ(DeleteReply(List().at(0)).code(), ENOTEMPTY);
  EXPECT_EQ(NamesIn(r.reply_folder), std::vector<std::string>{"locked.txt"});
}

TEST_F(ReplyListTest, AnEntryWithoutFoldersDeletesNothing) {
  Reply(kConf, 0, "x");
  ReplyEntry e = List().at(0);
  // With an empty folder path the call must fail before it removes anything; the reply is still
  // listed afterwards.
  e.reply_folder.clear();
  EXPECT_FALSE(DeleteReply(e));
  EXPECT_EQ(List().size(), 1u);
}

}  // namespace
}  // namespace vl::test
