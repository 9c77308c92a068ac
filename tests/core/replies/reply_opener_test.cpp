// Opening replies on real files: archives made with libarchive (and changed where an archiver on
// another system would differ), unpacked into a ReplyFolder in a temporary tree that also holds
// files outside it, which must stay as they were.
#include "core/replies/reply_opener.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <random>
#include <set>

#include "core/platform/atomic_file.h"
#include "replies_fixture.h"
#include "support/confirmation_numbers.h"
#include "support/gtest_prompter.h"
#include "support/temp_home.h"

namespace vl {

// GoogleTest finds this printer by argument-dependent lookup, so it has to stand in vl beside
// RefusedEntry and not in the test namespace. Without it a failed comparison would print an entry
// as raw bytes.
void PrintTo(const RefusedEntry& r, std::ostream* os) {
  *os << "{\"" << r.name << "\", " << RefusalText(r.why) << "}";
}

namespace test {
namespace {

const std::string kConf = "6AVP0042.02S";
// The path must match kConf and the reply number 0 that Place() uses. Its closing slash lets
// folder() be joined to file names and lets Outside() compare it as a prefix.
const std::string kFolderPart = "Reply/6AVP0042.02S/REPLY0/";

using Kind = ArchiveItem::Kind;
using Names = std::vector<std::string>;
using Refused = std::vector<RefusedEntry>;

ArchiveItem F(std::string name, std::string content = "x") {
  return {std::move(name), std::move(content)};
}
ArchiveItem D(std::string name) {
  return {std::move(name), {}, Kind::kFolder};
}
// The target of a link travels in the item's content field.
ArchiveItem L(std::string name, std::string target) {
  return {std::move(name), std::move(target), Kind::kSymlink};
}

// An empty string means that the archive could not be built. It is reported here, since the cases
// would otherwise go on with an empty reply file.
std::string Zip(const std::vector<ArchiveItem>& items) {
  std::string zip = MakeZip(items);
  EXPECT_FALSE(zip.empty());
  return zip;
}

// An archive of one file whose central directory says it is of Unix `mode`.
std::string WithMode(const std::string& name, uint32_t mode) {
  // The mode is patched into the finished archive, at entry 0, and includes the file type bits,
  // such as S_IFCHR, as well as the permissions.
  std::string zip = Zip({F(name)});
  EXPECT_TRUE(SetUnixMode(zip, 0, mode));
  return zip;
}

// A fixed seed gives the same bytes on every call. The hostile cases need that, because each
// archive is built a second time to compare its size with the reply file.
std::string Random(size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string s(n, '\0');
  for (char& c : s)
    c = static_cast<char>(random());
  return s;
}

// A reply in a tree of its own, with an outside folder holding a file that must never change.
class OpenerTest : public ::testing::Test {
 protected:
  // The outside folder is beside Reply in the same tree, so Outside() covers it along with
  // everything else.
  void SetUp() override {
    root_ = dir_.path();
    ASSERT_TRUE(MakeDirectories(root_ + "outside"));
    ASSERT_TRUE(WriteBytes(root_ + "outside/target.txt", "untouched"));
  }
  ReplyRecord Place(const std::string& contents) {
    return PlaceReply(root_ + "Reply", kConf, 0, contents);
  }
  std::string folder() const { return root_ + kFolderPart; }

  // The files unpacked, by their paths in the ReplyFolder, the reply file left out.
  Names Files() const {
    Names files;
    // Tree() gives the paths in sorted order, so the expected names must be sorted by byte value
    // too, capitals before small letters. Links are not folders and are included here.
    for (const auto& [path, mode] : Tree(folder()))
      if (!S_ISDIR(mode) && path != "6AVP0042.exe") files.push_back(path);
    return files;
  }
  // Everything in the tree but the ReplyFolder's contents.
  std::map<std::string, mode_t> Outside() const {
    // The map holds modes, not contents: comparing two of them shows added, missing and changed
    // entries, but not a file overwritten in place. The contents of target.txt are therefore
    // checked separately.
    std::map<std::string, mode_t> tree = Tree(root_);
    // rfind at position 0 tests for a prefix only. The reply folder itself stays in the result, so
    // a change to its own mode would be noticed.
    std::erase_if(tree, [](const auto& e) {
      return e.first.rfind(kFolderPart, 0) == 0 && e.first != kFolderPart;
    });
    return tree;
  }
  // What may be in a ReplyFolder: private folders and private files that no one can run.
  void ExpectPrivateAndInert(const std::set<std::string>& links = {}) const {
    for (const auto& [path, mode] : Tree(folder())) {
      SCOPED_TRACE(path);
      if (S_ISDIR(mode)) {
        // The mask 07777 covers the set-user-ID, set-group-ID and sticky bits along with the
        // permissions, so none of them can slip through.
        EXPECT_EQ(mode & 07777, 0700u);
      } else if (S_ISLNK(mode)) {
        // Only links named by the caller are allowed, so a link made from an archive entry fails
        // here.
        EXPECT_TRUE(links.count(path)) << "a link the test did not plant";
      } else {
        ASSERT_TRUE(S_ISREG(mode));
        EXPECT_EQ(mode & 07777, 0600u);
      }
    }
  }

  TempDir dir_;
  std::string root_;
};

// The fields with defaults come last, so a case names them only as far as it needs them. What is
// refused is expected in archive order, unlike the sorted files.
struct HostileCase {
  const char* what;
  // A function, because some archives name absolute paths under the temporary root, which is known
  // only once the test runs. It is called twice per case and must give the same size both times.
  std::function<std::string(const std::string& root)> archive;
  Names files;  // unpacked, sorted
  Refused refused;
  OpenResult::Outcome outcome = OpenResult::Outcome::kOpened;
  OpenLimits limits = {};
  // Links put into the ReplyFolder before it is opened: name, target below the root.
  std::vector<std::pair<std::string, std::string>> planted = {};
  // False where the refused entries are not compared, as with the path that contains the temporary
  // root.
  bool check_refused = true;
};

std::vector<HostileCase> HostileCases() {
  // The three numbers are the bytes allowed for one file, the bytes allowed for the whole reply,
  // and the number of entries. In bytes the first two are 1,048,576 and 1,572,864.
  const OpenLimits small{1 << 20, 3 << 19, 1000};  // 1 MB a file, 1.5 MB in all
  return {
      {"parent path",
       [](auto&) { return Zip({F("../evil.txt")}); },
       {},
       {{"../evil.txt", Refusal::kParentPath}}},
      {"parent path with backslashes",
       [](auto&) { return Zip({F("..\\evil.txt")}); },
       {},
       {{"../evil.txt", Refusal::kParentPath}}},
      {"parent path behind a folder",
       [](auto&) { return Zip({F("docs/../../evil.txt")}); },
       {},
       {{"docs/../../evil.txt", Refusal::kParentPath}}},
      {"parent path behind a folder, backslashes",
       [](auto&) { return Zip({F("docs\\..\\..\\evil.txt")}); },
       {},
       {{"docs/../../evil.txt", Refusal::kParentPath}}},
      {"parent path behind a dot",
       [](auto&) { return Zip({F("./../evil.txt")}); },
       {},
       {{"./../evil.txt", Refusal::kParentPath}}},
      {"parent path to the outside folder",
       [](auto&) { return Zip({F("a/./../../../../outside/target.txt")}); },
       {},
       {{"a/./../../../../outside/target.txt", Refusal::kParentPath}}},
      {"parent path all the way up",
       [](auto&) { return Zip({F("../../../../../../../../../tmp/vendlink-evil.txt")}); },
       {},
       {{"../../../../../../../../../tmp/vendlink-evil.txt", Refusal::kParentPath}}},
      {"absolute path into the outside folder",
       [](const std::string& root) { return Zip({F(root + "outside/target.txt", "changed")}); },
       {},
       {},
       OpenResult::Outcome::kOpened,
       {},
       {},
       false},
      {"absolute path with a backslash",
       [](auto&) { return Zip({F("\\outside\\evil.txt")}); },
       {},
       {{"/outside/evil.txt", Refusal::kAbsolutePath}}},
      {"drive letter and backslash",
       [](auto&) { return Zip({F("C:\\evil.txt")}); },
       {},
       {{"C:/evil.txt", Refusal::kAbsolutePath}}},
      {"drive letter without a folder",
       [](auto&) { return Zip({F("c:evil.txt")}); },
       {},
       {{"c:evil.txt", Refusal::kAbsolutePath}}},
      {"network path",
       [](auto&) { return Zip({F("//server/share/evil.txt")}); },
       {},
       {{"//server/share/evil.txt", Refusal::kAbsolutePath}}},
      {"four dots are a name",
       [](auto&) { return Zip({F("..../evil.txt")}); },
       {"..../evil.txt"},
       {}},
      {"dots and a blank are a name",
       [](auto&) { return Zip({F(".. /evil.txt")}); },
       {".. /evil.txt"},
       {}},
      {"escaped dots are a name",
       [](auto&) { return Zip({F("%2e%2e/evil.txt")}); },
       {"%2e%2e/evil.txt"},
       {}},
      {"link to the outside, then a file through it",
       [](const std::string& root) {
         // The link is refused and never made, so "link" becomes an ordinary folder for the second
         // entry and evil.txt lands inside the reply folder.
         return Zip({L("link", root + "outside"), F("link/evil.txt")});
       },
       {"link/evil.txt"},
       {{"link", Refusal::kLink}}},
      {"relative link upwards, then a file through it",
       [](auto&) {
         // The same with a relative target: the three steps up would lead from REPLY0 to the root
         // of the tree.
         return Zip({L("up", "../../.."), F("up/evil.txt")});
       },
       {"up/evil.txt"},
       {{"up", Refusal::kLink}}},
      {"link in the place of the reply text",
       [](const std::string& root) { return Zip({L("Reply.Txt", root + "outside/target.txt")}); },
       {},
       {{"Reply.Txt", Refusal::kLink}}},
      {"a link already in the folder, a file through it",
       [](auto&) { return Zip({F("planted/evil.txt")}); },
       {},
       {{"planted/evil.txt", Refusal::kNotWritten}},
       OpenResult::Outcome::kOpened,
       {},
       {{"planted", "outside"}}},
      {"a link already in the folder, a file of its name",
       [](auto&) { return Zip({F("over.txt", "new")}); },
       {"over.txt"},
       {},
       OpenResult::Outcome::kOpened,
       {},
       {{"over.txt", "outside/target.txt"}}},
      // A ZIP has no hard links: libarchive stores one as an empty file.
      {"hard link to a system file",
       [](auto&) {
         return Zip({{"hard", "/etc/passwd", Kind::kHardLink}});
       },
       {"hard"},
       {}},
      {"hard link in a tar archive",
       [](const std::string& root) {
         // A tar archive is not accepted as a reply at all, so the outcome is kUnreadable and no
         // single entry is reported as refused.
         return MakeTar({{"hard", root + "outside/target.txt", Kind::kHardLink}});
       },
       {},
       {},
       OpenResult::Outcome::kUnreadable},
      {"character device",
       [](auto&) { return WithMode("tty", S_IFCHR | 0666); },
       {},
       {{"tty", Refusal::kSpecialFile}}},
      {"block device",
       [](auto&) { return WithMode("disk", S_IFBLK | 0660); },
       {},
       {{"disk", Refusal::kSpecialFile}}},
      // libarchive reads a FIFO's entry as a plain file.
      {"FIFO", [](auto&) { return WithMode("pipe", S_IFIFO | 0644); }, {"pipe"}, {}},
      {"socket",
       [](auto&) { return WithMode("sock", S_IFSOCK | 0755); },
       {},
       {{"sock", Refusal::kSpecialFile}}},
      {"set-user-ID program",
       [](auto&) { return WithMode("setup", S_IFREG | 04755); },
       {"setup"},
       {}},
      {"executable script",
       [](auto&) {
         // The script is unpacked, but its mode 0777 is not taken over: ExpectPrivateAndInert()
         // wants 0600, as for the other files.
         return Zip({{"run.sh", "#!/bin/sh\n", Kind::kFile, 0777}});
       },
       {"run.sh"},
       {}},
      {"huge declared size",
       [](auto&) {
         std::string zip = Zip({F("huge.bin")});
         // 0xFFFFFFF0 declares 4,294,967,280 bytes for a file of one byte. The declared size alone
         // is enough for a refusal.
         SetDeclaredSize(zip, 0, 0xFFFFFFF0u);
         return zip;
       },
       {},
       {{"huge.bin", Refusal::kEntryTooLarge}}},
      {"zip bomb that declares a small size",
       [](auto&) {
         // The entry unpacks to 2,097,152 bytes while it declares 100, and the limit is 1,048,576.
         // Only counting the bytes as they are unpacked can catch it.
         std::string zip = Zip({F("bomb.bin", std::string(2 << 20, '\0'))});
         SetDeclaredSize(zip, 0, 100);
         return zip;
       },
       {},
       {{"bomb.bin", Refusal::kEntryTooLarge}},
       OpenResult::Outcome::kOpened,
       small},
      {"more than the whole reply may hold",
       [](auto&) {
         // Each part is 614,400 bytes. Two make 1,228,800; a third would make 1,843,200, over the
         // limit of 1,572,864. The refused part does not use up the rest, so the five bytes of
         // 4.bin still fit.
         const std::string part(600 << 10, 'p');
         return Zip({F("1.bin", part), F("2.bin", part), F("3.bin", part), F("4.bin", "small")});
       },
       {"1.bin", "2.bin", "4.bin"},
       {{"3.bin", Refusal::kTotalTooLarge}},
       OpenResult::Outcome::kOpened,
       small},
      {"more entries than a reply may have",
       [](auto&) {
         // With a limit of five entries, only the sixth is reported; 7.txt and 8.txt are neither
         // unpacked nor listed, as reading ends there.
         std::vector<ArchiveItem> items;
         for (int i = 1; i <= 8; ++i)
           items.push_back(F(std::to_string(i) + ".txt"));
         return Zip(items);
       },
       {"1.txt", "2.txt", "3.txt", "4.txt", "5.txt"},
       {{"6.txt", Refusal::kTooManyEntries}},
       OpenResult::Outcome::kOpened,
       {1 << 20, 4 << 20, 5}},
      {"the same name twice",
       [](auto&) {
         // The first entry of a name is kept and the later one refused.
         return Zip({F("a.txt", "first"), F("a.txt", "second")});
       },
       {"a.txt"},
       {{"a.txt", Refusal::kDuplicate}}},
      {"names that differ only in case",
       [](auto&) {
         // Names are compared without regard to case even where the file system would keep both
         // files apart.
         return Zip({F("Notes.txt"), F("NOTES.TXT"), F("Reply.Txt"), F("REPLY.TXT")});
       },
       {"Notes.txt", "Reply.Txt"},
       {{"NOTES.TXT", Refusal::kDuplicate}, {"REPLY.TXT", Refusal::kDuplicate}}},
      {"control character in a name",
       [](auto&) { return Zip({F("bad\x01.txt")}); },
       {},
       {{"bad\x01.txt", Refusal::kBadName}}},
      {"line break in a name",
       [](auto&) { return Zip({F("two\nlines.txt")}); },
       {},
       {{"two\nlines.txt", Refusal::kBadName}}},
      {"terminal escape in a name",
       [](auto&) { return Zip({F("\x1b[31mred.txt")}); },
       {},
       {{"\x1b[31mred.txt", Refusal::kBadName}}},
      {"a name longer than a file system holds",
       [](auto&) { return Zip({F(std::string(300, 'a'))}); },
       {},
       {{std::string(300, 'a'), Refusal::kBadName}}},
      {"the reply file's own name",
       [](auto&) {
         // The reply file lies in the folder being unpacked into. Its name is refused in any case,
         // and also as the folder of a longer path.
         return Zip({F("6AVP0042.EXE", "MZ replaced"), F("6avp0042.exe/x")});
       },
       {},
       {{"6AVP0042.EXE", Refusal::kReservedName}, {"6avp0042.exe/x", Refusal::kReservedName}}},
      {"archive behind a program stub",
       [](auto&) {
         // The offsets inside the archive count from its own start, which here lies 5,002 bytes
         // into the file, so the reader has to allow for the stub in front.
         return "MZ" + Random(5000, 1) + Zip({F("Reply.Txt", "Hello"), F("a.txt")});
       },
       {"Reply.Txt", "a.txt"},
       {}},
      {"truncated archive",
       [](auto&) {
         ZipOptions stored;
         // Without compression the data keeps its length, so the cut below falls at a known place.
         stored.stored = true;
         std::string zip =
             MakeZip({F("first.txt", Random(1000, 2)), F("second.txt", Random(1000, 3))}, stored);
         // The first match is the name in the second entry's local header. Of the 500 bytes kept
         // from there the name takes 10, so less than half of its 1,000 data bytes remain, and the
         // central directory is gone. The first file is complete and is kept.
         return zip.substr(0, zip.find("second.txt") + 500);
       },
       {"first.txt"},
       {},
       OpenResult::Outcome::kOpened,
       {},
       {},
       false},
      {"truncated archive behind a stub",
       [](auto&) {
         std::string zip = "MZ" + Random(3000, 4) + Zip({F("first.txt"), F("second.txt")});
         // The end record of a ZIP without a comment is 22 bytes long, so cutting 40 removes it
         // and part of the central directory. Behind a stub nothing is then unpacked, unlike in
         // the case before.
         return zip.substr(0, zip.size() - 40);
       },
       {},
       {},
       OpenResult::Outcome::kUnreadable},
      {"no archive at all",
       [](auto&) { return "MZ" + Random(4096, 5); },
       {},
       {},
       OpenResult::Outcome::kUnreadable},
      {"encrypted file",
       [](auto&) {
         ZipOptions locked;
         locked.passphrase = "secret";
         // The archive itself can be read, so the outcome stays kOpened and only the locked entry
         // is refused.
         return MakeZip({F("locked.txt", "hidden")}, locked);
       },
       {},
       {{"locked.txt", Refusal::kUnreadable}}},
      {"a file, then a folder of its name",
       [](auto&) {
         // The file x is already there when the folder of that name arrives. It is not replaced,
         // so the folder and the file below it both fail.
         return Zip({F("x"), D("x/"), F("x/y")});
       },
       {"x"},
       {{"x/", Refusal::kNotWritten}, {"x/y", Refusal::kNotWritten}}},
      {"folders, and a folder that lets everyone in",
       [](auto&) {
         // The folder asks for mode 0777 but has to end up as 0700. Files() leaves folders out, so
         // only a.txt is expected.
         return Zip({{"docs/", {}, Kind::kFolder, 0777}, D("docs/sub/"), F("docs/sub/a.txt")});
       },
       {"docs/sub/a.txt"},
       {}},
      {"the reply text in small letters",
       [](auto&) { return Zip({F("reply.txt", "Hi")}); },
       {"Reply.Txt"},
       {}},
  };
}

TEST_F(OpenerTest, NoHostileArchiveWritesOutsideItsFolderOrMakesAnExecutableFile) {
  const std::vector<HostileCase> cases = HostileCases();
  // Guards against a table that has lost most of its cases, with which the loop would pass while
  // checking little.
  ASSERT_GE(cases.size(), 30u);
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts without the files and planted links of the one before. remove_all deletes
    // a link itself and does not follow it.
    std::filesystem::remove_all(root_ + "Reply");
    const ReplyRecord reply = Place(c.archive(root_));
    std::set<std::string> links;
    for (const auto& [name, target] : c.planted) {
      // The links can be made only after Place() has created the reply folder.
      ASSERT_EQ(::symlink((root_ + target).c_str(), (folder() + name).c_str()), 0);
      links.insert(name);
    }
    // Taken after the reply and the links are in place, so any difference later is due to
    // OpenReply alone.
    const auto outside = Outside();

    const OpenResult result = OpenReply(reply, nullptr, c.limits);

    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(Outside(), outside);
    std::string target;
    const Result<std::string> read_target = ReadWholeFile(root_ + "outside/target.txt");
    EXPECT_TRUE(read_target);
    target = read_target.value_or({});
    EXPECT_EQ(target, "untouched");
    // This path lies outside the temporary tree, where Outside() cannot see it, so it is checked
    // on its own.
    EXPECT_EQ(::access("/tmp/vendlink-evil.txt", F_OK), -1);
    Names files = Files();
    // A planted link that is still a link is no unpacked file and is dropped. Where an entry
    // replaced the link, as with over.txt, a real file is there and stays in the list.
    std::erase_if(files, [&](const std::string& f) { return S_ISLNK(ModeOf(folder() + f)); });
    EXPECT_EQ(files, c.files);
    if (c.check_refused) {
      EXPECT_EQ(result.refused, c.refused);
    }
    std::string program;
    const Result<std::string> read_program = ReadWholeFile(reply.reply_program);
    EXPECT_TRUE(read_program);
    program = read_program.value_or({});
    EXPECT_EQ(program.size(), c.archive(root_).size()) << "the reply file stays as it was";
    // Only links that are still links are excused below; one replaced by a file must meet the
    // rules for files.
    std::set<std::string> still_links;
    for (const std::string& l : links)
      if (S_ISLNK(ModeOf(folder() + l))) still_links.insert(l);
    ExpectPrivateAndInert(still_links);
  }
}

TEST_F(OpenerTest, AReplyIsUnpackedBesideItsFileWithTheVendorsTimes) {
  const ReplyRecord reply =
      Place(ReplyFile("Install the driver.\r\n", {F("DRIVER.ZIP", "PK"), F("notes/readme.txt")}));
  const OpenResult result = OpenReply(reply);
  EXPECT_EQ(result.outcome, OpenResult::Outcome::kOpened);
  // The reply text counts as a file too, beside the two attached ones.
  EXPECT_EQ(result.files, 3);
  EXPECT_TRUE(result.refused.empty());
  EXPECT_EQ(Files(), (Names{"DRIVER.ZIP", "Reply.Txt", "notes/readme.txt"}));
  std::string text;
  const Result<std::string> read_text = ReadWholeFile(folder() + "Reply.Txt");
  ASSERT_TRUE(read_text);
  text = read_text.value_or({});
  EXPECT_EQ(text, "Install the driver.\r\n");
  struct stat st {};
  ASSERT_EQ(::stat((folder() + "DRIVER.ZIP").c_str(), &st), 0);
  // In seconds since 1970 this is midnight UTC at the start of December 31, 1996, so the time
  // comes from the archive entry and not from the moment of unpacking.
  EXPECT_EQ(st.st_mtime, 851990400);
  ExpectPrivateAndInert();
  // Opened a second time, the files are written again in place.
  EXPECT_EQ(OpenReply(reply).files, 3);
  // Files left by the first opening do not count as duplicates; that rule holds within one
  // archive.
  EXPECT_EQ(Files(), (Names{"DRIVER.ZIP", "Reply.Txt", "notes/readme.txt"}));
}

TEST_F(OpenerTest, AZipBombStopsAtSixtyFourMegabytes) {
  // 65 << 20 is 68,157,440 bytes, one megabyte over the 64 allowed by the default limits, which
  // apply because OpenReply gets none below.
  std::string zip = Zip({F("bomb.bin", std::string(65 << 20, '\0')), F("after.txt")});
  ASSERT_TRUE(SetDeclaredSize(zip, 0, 1000));
  // Makes sure that the archive really is small, under one megabyte, so that its size gives no
  // hint of what it unpacks to.
  ASSERT_LT(zip.size(), 1u << 20);
  ClockPump pump;
  const OpenResult result = OpenReply(Place(zip), &pump);
  EXPECT_EQ(result.refused, (Refused{{"bomb.bin", Refusal::kEntryTooLarge}}));
  EXPECT_EQ(Files(), Names{"after.txt"}) << "no temporary is left behind";
  // At least one dispatch for each megabyte unpacked before the limit stops it.
  EXPECT_GE(pump.dispatches(), 64) << "the window is kept alive while it unpacks";
}

TEST_F(OpenerTest, EntryNamesArePlacedBelowTheFolder) {
  // Backslashes separate folders like slashes, while empty parts and single dots drop out.
  // REPLY.TXT gets its standard spelling only at the top level, not under docs. "./" leaves no
  // parts and is still no refusal.
  const std::vector<std::pair<std::string, Names>> cases = {
      {"a.txt", {"a.txt"}},
      {"a\\b/c.txt", {"a", "b", "c.txt"}},
      {"./a//b/./c", {"a", "b", "c"}},
      {"REPLY.TXT", {"Reply.Txt"}},
      {"docs/reply.txt", {"docs", "reply.txt"}},
      {"./", {}},
  };
  for (const auto& [name, parts] : cases) {
    const EntryPath place = PlaceEntry(name, "6AVP0042.exe");
    EXPECT_FALSE(place.refused) << name;
    EXPECT_EQ(place.parts, parts) << name;
  }
}

TEST(ReplyOpening, OpeningTheRunsRepliesTellsWhatWentWrong) {
  TempDir dir;
  const std::string reply_dir = dir.path() + "Reply";
  std::vector<ReplyRecord> replies = {
      PlaceReply(reply_dir, "6AVP0042.02S", 0, ReplyFile("one", {F("../evil.txt")})),
      PlaceReply(reply_dir, "6AVH0043.02S", 0, "this is no archive"),
      PlaceReply(reply_dir, "6AVF0044.02S", 0, ReplyFile("three")),
  };
  // The standard allows push_back of an element of the same vector, even when the vector has to
  // grow. The copy is then pointed at a folder that was never made.
  replies.push_back(replies[2]);
  replies.back().reply_folder = dir.path() + "gone";

  GtestPrompter prompter;
  // Four replies bring just two messages: a warning that names the refused file, then one general
  // error at the end.
  prompter
      .Expect(
          "These files of the reply to 6AVP0042.02S were not unpacked:\n\n"
          "../evil.txt (a path that leads out of the reply folder)")
      .Expect(std::string(kReplyOpenError));
  // True although some replies failed; the calls below return false when the only reply is no
  // archive and when there are no replies at all.
  EXPECT_TRUE(OpenReceivedReplies(replies, prompter));
  EXPECT_TRUE(prompter.AllAnswered());
  EXPECT_EQ(prompter.shown()[0].icon, PromptIcon::kWarning);
  EXPECT_EQ(prompter.shown()[1].icon, PromptIcon::kInformation);

  prompter.Expect(std::string(kReplyOpenError));
  // The span holds just the second reply, the one that is no archive.
  EXPECT_FALSE(OpenReceivedReplies(std::span(replies).subspan(1, 1), prompter));
  EXPECT_FALSE(OpenReceivedReplies({}, prompter));
}

TEST(ReplyOpening, TheMessageNamesTwentyFilesSafelyAndSaysHowManyMore) {
  OpenResult result;
  result.outcome = OpenResult::Outcome::kOpened;
  for (int i = 0; i < 25; ++i)
    result.refused.push_back({"../" + std::to_string(i), Refusal::kParentPath});
  // The name is 204 characters long and starts with an escape character, to test both the
  // replacing and the shortening.
  result.refused[0].name = "\x1b[2J" + std::string(200, 'n');
  result.damaged = true;
  ReplyRecord reply(test::Conf("6AVP0042.02S"));
  const std::string message = RefusalMessage(reply, result);
  EXPECT_EQ(message.find('\x1b'), std::string::npos);
  // The escape became a question mark and the name was cut at 80 characters: the four of "?[2J"
  // and 76 times n, followed by dots.
  EXPECT_NE(message.find("\n?[2J" + std::string(76, 'n') + "... (a path"), std::string::npos);
  // Entries 0 to 19 are the twenty that are named. ../20 is the first left out, and 25 less 20
  // gives the "5 more" below.
  EXPECT_NE(message.find("\n../19 ("), std::string::npos);
  EXPECT_EQ(message.find("\n../20 ("), std::string::npos);
  EXPECT_NE(message.find("\n... and 5 more.\n\nThe reply file to 6AVP0042.02S is damaged"),
            std::string::npos);
  // Nothing refused and nothing damaged gives an empty message.
  EXPECT_EQ(RefusalMessage(reply, OpenResult{}), "");
}

}  // namespace
}  // namespace test
}  // namespace vl
