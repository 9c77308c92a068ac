// Reply intake on real files: the fetched file in Temp, the folders made in Reply, the archived
// request in Data and the sent log in a real vendor database.
#include "core/replies/reply_intake.h"

#include <unistd.h>

#include "core/diagnostics/appended_part.h"
#include "core/platform/atomic_file.h"
#include "replies_fixture.h"
#include "support/confirmation_numbers.h"
#include "support/dir_listing.h"

namespace vl::test {
namespace {

const std::string kConf = "6AVP0042.02S";

PartRequest Request() {
  return MakePartRequest("NetWidget", "Southwind Software", "NetWidget: 2.1");
}

// Reads the status back from the file itself. Without a readable part the result is empty, so a
// comparison with a status fails instead of reading a missing header.
std::optional<RequestStatus> StatusOfArchived(const std::string& path) {
  const Result<PartHeader> header = ReadPartHeader(path);
  if (!header) return std::nullopt;
  return ParsePartHeader(*header).status;
}

TEST_F(RepliesTest, APendingReplyIsStoredWithoutItsTrailerAndTheRequestStaysInTheSentLog) {
  ASSERT_TRUE(ArchiveRequest(dirs_.data, kConf, Request(), RequestStatus::kUnread));
  ASSERT_TRUE(RecordSent(db_, test::Conf(kConf), kSouthwind));
  const std::string zip = ReplyFile("Try the new driver.\n");
  // The size handed on counts the trailer too, as it is the size of the fetched file; the trailer
  // is cut off during intake.
  const int64_t size = Fetch(kConf, WithTrailer(zip, RequestStatus::kPending));

  ASSERT_TRUE(TakeIn(kConf, size));

  ASSERT_EQ(received_.size(), 1u);
  const ReplyRecord& r = received_[0];
  const std::string folder = dirs_.reply + kConf + "/REPLY0";
  // The record is compared as a whole, so a field that is not set here has to keep the value its
  // constructor gives it.
  ReplyRecord want(test::Conf(kConf));
  want.vendor_name = "Southwind Software";
  want.reply_folder = folder;
  // The stored file is named after the confirmation number up to its dot, while the folder above
  // carries the full number.
  want.reply_program = folder + "/6AVP0042.exe";
  want.vendor_number = kSouthwind;
  want.status = RequestStatus::kPending;
  EXPECT_EQ(r, want);
  std::string stored;
  const Result<std::string> read_stored = ReadWholeFile(r.reply_program);
  ASSERT_TRUE(read_stored);
  stored = read_stored.value_or({});
  EXPECT_EQ(stored, zip);
  EXPECT_EQ(NamesIn(dirs_.temp), std::vector<std::string>{});
  EXPECT_EQ(StatusOfArchived(dirs_.data + kConf), RequestStatus::kPending);
  // A pending reply leaves the request in the log because more may follow; the test after this one
  // shows a closed request leaving it.
  EXPECT_TRUE(HasSentRequests(db_));
}

TEST_F(RepliesTest, AReplyWithoutTrailerIsStoredWholeAndClosesTheRequest) {
  ASSERT_TRUE(ArchiveRequest(dirs_.data, kConf, Request(), RequestStatus::kUnread));
  ASSERT_TRUE(RecordSent(db_, test::Conf(kConf), kSouthwind));
  const std::string zip = ReplyFile("Fixed in 2.2.\n");
  ASSERT_TRUE(TakeIn(kConf, Fetch(kConf, zip)));

  ASSERT_EQ(received_.size(), 1u);
  // With no trailer to give a status, the reply counts as the final one.
  EXPECT_EQ(received_[0].status, RequestStatus::kClosed);
  std::string stored;
  const Result<std::string> read_stored = ReadWholeFile(received_[0].reply_program);
  ASSERT_TRUE(read_stored);
  stored = read_stored.value_or({});
  EXPECT_EQ(stored, zip);
  EXPECT_EQ(StatusOfArchived(dirs_.data + kConf), RequestStatus::kClosed);
  EXPECT_FALSE(HasSentRequests(db_));
}

TEST_F(RepliesTest, TheArchivedCopyKeepsItsPartAndItsFileLayout) {
  ASSERT_TRUE(ArchiveRequest(dirs_.data, kConf, Request(), RequestStatus::kUnread));
  std::string before;
  const Result<std::string> read_before = ReadWholeFile(dirs_.data + kConf);
  ASSERT_TRUE(read_before);
  before = read_before.value_or({});
  ASSERT_TRUE(TakeIn(kConf, Fetch(kConf, WithTrailer(ReplyFile("x"), RequestStatus::kOpen))));
  std::string after;
  const Result<std::string> read_after = ReadWholeFile(dirs_.data + kConf);
  ASSERT_TRUE(read_after);
  after = read_after.value_or({});
  ASSERT_EQ(after.size(), before.size());
  // Counted from the end of the file: back by the long trailer's size, past the marker, then 50
  // bytes further. The position depends on the trailer's layout and moves with it.
  const size_t status_at = before.size() - kLongTrailerSize + kPartMarker.size() + 50;
  EXPECT_EQ(static_cast<int>(after[status_at]), StoredNumber(RequestStatus::kOpen));
  // Puts the old byte back, so the comparison of the two files fails on a change in any other
  // place.
  after[status_at] = before[status_at];
  EXPECT_EQ(after, before) << "only the status word changes; the long-form flag stays 0";
}

TEST_F(RepliesTest, ARequestWithoutArchivedCopyOrPartStillTakesItsReply) {
  // Nothing was archived under this number, so there is no status to update; the reply is stored
  // all the same.
  ASSERT_TRUE(TakeIn(kConf, Fetch(kConf, WithTrailer(ReplyFile("a"), RequestStatus::kPending))));
  // A copy without a part gains none.
  const std::string other = "6AVH0043.02S";
  ASSERT_TRUE(ArchiveRequestWithoutPart(dirs_.data, other, "[ReqInfo]\n", "How to print"));
  std::string before;
  const Result<std::string> read_before = ReadWholeFile(dirs_.data + other);
  ASSERT_TRUE(read_before);
  before = read_before.value_or({});
  // This reply has no trailer and would close the request, but there is no status field to write
  // it to, so the archived copy must stay the same byte for byte.
  ASSERT_TRUE(TakeIn(other, Fetch(other, ReplyFile("b"))));
  std::string after;
  const Result<std::string> read_after = ReadWholeFile(dirs_.data + other);
  ASSERT_TRUE(read_after);
  after = read_after.value_or({});
  EXPECT_EQ(after, before);
  EXPECT_EQ(received_.size(), 2u);
}

TEST_F(RepliesTest, ASecondReplyGoesToTheNextFolderBesideTheFirst) {
  ASSERT_TRUE(TakeIn(kConf, Fetch(kConf, ReplyFile("first"))));
  ASSERT_TRUE(TakeIn(kConf, Fetch(kConf, ReplyFile("second"))));
  ASSERT_EQ(received_.size(), 2u);
  EXPECT_EQ(received_[1].reply_folder, dirs_.reply + kConf + "/REPLY1");
  EXPECT_EQ(NamesIn(dirs_.reply + kConf), (std::vector<std::string>{"REPLY0", "REPLY1"}));
  // The first free number, even below others in use.
  ASSERT_EQ(::rmdir((dirs_.reply + kConf + "/REPLY0").c_str()), -1);  // not empty
  // The reply file goes first, since rmdir removes empty folders only. REPLY1 stays, so the third
  // reply shows that the gap at 0 is filled rather than 2 being used.
  ASSERT_EQ(std::remove(received_[0].reply_program.c_str()), 0);
  ASSERT_EQ(::rmdir(received_[0].reply_folder.c_str()), 0);
  ASSERT_TRUE(TakeIn(kConf, Fetch(kConf, ReplyFile("third"))));
  EXPECT_EQ(received_[2].reply_folder, dirs_.reply + kConf + "/REPLY0");
}

TEST_F(RepliesTest, FoldersAndTheReplyFileArePrivate) {
  ASSERT_TRUE(TakeIn(kConf, Fetch(kConf, ReplyFile("x"))));
  // The mask drops the file type bits and keeps the permissions with the setuid, setgid and sticky
  // bits.
  EXPECT_EQ(ModeOf(dirs_.reply + kConf) & 07777, 0700u);
  EXPECT_EQ(ModeOf(received_[0].reply_folder) & 07777, 0700u);
  // The stored reply gets no execute bit, not even for its owner, although its name ends in .exe.
  EXPECT_EQ(ModeOf(received_[0].reply_program) & 07777, 0600u);
}

TEST_F(RepliesTest, AFileOfAnotherSizeThanAnnouncedStaysInTempUntold) {
  const int64_t size = Fetch(kConf, ReplyFile("x"));
  // One byte more than the file holds, as after a transfer that broke off. No prompt is expected
  // here: the empty message means that the user was told nothing.
  const Result<ReplyRecord> taken = TakeIn(kConf, size + 1);
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.code_as<IntakeFailure>(), IntakeFailure::kSizeDiffers);
  EXPECT_EQ(taken.message(), "");
  EXPECT_EQ(NamesIn(dirs_.temp), std::vector<std::string>{kConf});
  EXPECT_EQ(NamesIn(dirs_.reply), std::vector<std::string>{}) << "no empty folder is left";
  EXPECT_TRUE(received_.empty());
}

TEST_F(RepliesTest, EveryErrorIsToldAndLeavesNothingBehind) {
  // A number that could lead out of Temp or name no file cannot be a ConfirmationNumber
  // (tests/core/names): what is left to go wrong is on disk.
  struct Case {
    const char* what;
    // Gets the directories by reference, so a case can spoil the disk or, like the last one, the
    // paths handed to the intake.
    std::function<void(ProgramDirectories&)> arrange;
    IntakeFailure why;
    std::string_view message;
  };
  const std::vector<Case> cases = {
      {"no fetched file", [](ProgramDirectories&) {}, IntakeFailure::kNotWritten, kReplyNotWritten},
      {"a folder in the fetched file's place",
       [](ProgramDirectories& d) { ASSERT_TRUE(MakeDirectories(d.temp + kConf)); },
       IntakeFailure::kNotWritten, kReplyNotWritten},
      {"a file in the confirmation folder's place",
       [](ProgramDirectories& d) {
         WriteBytes(d.temp + kConf, "x");
         WriteBytes(d.reply + kConf, "in the way");
       },
       IntakeFailure::kFolderNotMade, kReplyFolderNotMade},
      {"an empty file", [](ProgramDirectories& d) { WriteBytes(d.temp + kConf, ""); },
       IntakeFailure::kEmpty, kReplyEmpty},
      {"no Temp directory",
       [](ProgramDirectories& d) {
         // The fetched file is there, but the intake is not given the directory to look in.
         WriteBytes(d.temp + kConf, "x");
         d.temp.clear();
       },
       IntakeFailure::kNotWritten, kReplyNotWritten},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts from empty directories, so an obstacle set up by one cannot cause the
    // error of the next.
    for (const std::string* d : {&dirs_.data, &dirs_.temp, &dirs_.reply}) {
      std::filesystem::remove_all(*d);
      ASSERT_TRUE(MakeDirectories(*d));
    }
    // A copy, because a case may clear a path in it, while the clean-up above needs dirs_ whole in
    // the next round.
    ProgramDirectories dirs = dirs_;
    c.arrange(dirs);
    // Taken after the obstacle is in place, so the obstacle is part of what must be left as it
    // was. Tree also records mode bits, so a changed permission would show.
    const auto before = Tree(main_dir());
    prompter_.Expect(std::string(c.message));
    // Called directly rather than through TakeIn, which would use the unspoiled dirs_. The size of
    // 1 matches the files holding one byte, so they pass the size check. The empty file does not
    // match it and still has to be reported as empty, so that check must come before the
    // comparison of sizes.
    const Result<ReplyRecord> taken =
        ReceiveReply({dirs, &db_, prompter_}, {test::Conf(kConf), kSouthwind}, 1);
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.code_as<IntakeFailure>(), c.why);
    EXPECT_EQ(taken.message(), c.message) << "the error carries the text shown";
    EXPECT_TRUE(prompter_.AllAnswered());
    EXPECT_EQ(prompter_.shown().back().icon, PromptIcon::kInformation);
    EXPECT_EQ(Tree(main_dir()), before);
  }
  EXPECT_TRUE(received_.empty());
}

TEST_F(RepliesTest, AnUnreadableFetchedFileIsTold) {
  // Skipped for root, who can open the file in spite of its mode, so the error would not occur.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads a file whatever its mode";
  Fetch(kConf, "x");
  // With mode 0 the file's size can still be looked up, as that needs no read permission on the
  // file; it is the opening that fails.
  ASSERT_EQ(::chmod((dirs_.temp + kConf).c_str(), 0), 0);
  prompter_.Expect(std::string(kReplyNotOpened));
  EXPECT_FALSE(TakeIn(kConf, 1));
  EXPECT_EQ(NamesIn(dirs_.reply), std::vector<std::string>{});
}

TEST_F(RepliesTest, AShortCopyLeavesNoReplyFileAndTheFetchedOneInTemp) {
  const int64_t size = Fetch(kConf, std::string(200000, 'z'));
  prompter_.Expect(std::string(kReplyNotCopied));
  {
    // The limit object lives inside these braces only. At half the size of the 200000 byte file it
    // lets the copy begin and then fail, so there is a partial file to clear away.
    FileSizeLimit limit(100000);
    EXPECT_FALSE(TakeIn(kConf, size));
  }
  EXPECT_EQ(NamesIn(dirs_.temp), std::vector<std::string>{kConf});
  EXPECT_EQ(NamesIn(dirs_.reply), std::vector<std::string>{});
}

TEST_F(RepliesTest, WithEveryFolderNumberInUseIntakeGivesUpSilently) {
  ASSERT_TRUE(MakeDirectories(dirs_.reply + kConf));
  // The numbers start at 0, so the count is one more than the last number. The 999 names expected
  // at the end are the folders made here, REPLY0 to REPLY998, with none added.
  for (int n = 0; n <= kLastReplyFolderNumber; ++n)
    ASSERT_EQ(::mkdir((dirs_.reply + kConf + "/REPLY" + std::to_string(n)).c_str(), 0700), 0);
  const int64_t size = Fetch(kConf, ReplyFile("x"));
  const Result<ReplyRecord> taken = TakeIn(kConf, size);
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.code_as<IntakeFailure>(), IntakeFailure::kFoldersInUse);
  EXPECT_EQ(taken.message(), "");
  // The fetched reply stays in Temp, so it is not lost when no folder can be made for it.
  EXPECT_EQ(NamesIn(dirs_.temp), std::vector<std::string>{kConf});
  EXPECT_EQ(NamesIn(dirs_.reply + kConf).size(), 999u);
}

TEST_F(RepliesTest, WithoutADatabaseTheVendorNameStaysEmpty) {
  db_.Close();
  // The vendor name is an extra: without a database the reply is stored and the call succeeds.
  // Fetch stands among the arguments, so the file is in Temp before the intake begins.
  const Result<ReplyRecord> without = ReceiveReply(
      {dirs_, nullptr, prompter_}, {test::Conf(kConf), kSouthwind}, Fetch(kConf, ReplyFile("x")));
  ASSERT_TRUE(without);
  EXPECT_EQ(without->vendor_name, "");
  (void)db_.Open(Options());
  // The database is open again, but the fixture holds vendors 7 and 8 only, so looking up 99 finds
  // nothing. That gives the same empty name, not an error.
  const Result<ReplyRecord> unknown =
      ReceiveReply(Intake(), {test::Conf(kConf), 99}, Fetch(kConf, ReplyFile("y")));
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->vendor_name, "") << "a vendor the database does not know";
}

}  // namespace
}  // namespace vl::test
