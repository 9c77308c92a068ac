// UPDATES.VER read into the files still needed, and their installation below Main.
#include "core/sending/update_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/platform/paths.h"
#include "core/settings/key_table.h"
#include "support/temp_home.h"

namespace vl {
namespace {

using Files = std::vector<NeededFile>;

// A list of versions 3 to 5; [Filepaths] gives every name a destination unless told otherwise.
std::string List(const std::string& versions, const std::string& filepaths) {
  // `versions` must end with a line break, or the [Filepaths] heading would run on from its last
  // line.
  return "[Versions]\r\nBegin=3\r\nEnd=5\r\n" + versions + "[Filepaths]\r\n" + filepaths;
}

// The closing 0 is the expected size, which entries read from a list alone don't have yet.
NeededFile Entry(std::string name, std::string destination, bool append, int16_t version) {
  return {std::move(name), std::move(destination), append, version, 0};
}

// Parses the text directly, so these tests need no file; `installed` is the version already in
// place.
Files Needed(const std::string& list, int installed) {
  return NeededFilesOf(IniFile::FromText(list), installed);
}

// A plus marks a file to append. WQXDATA.EXE is in versions 4 and 5, and version 5 begins at index
// 2, which puts its File1 outside the range.
const std::string kThreeVersions =
    "[3]\r\nBegin=1\r\nEnd=1\r\nFile1=tech.txt\r\n"
    "[4]\r\nBegin=1\r\nEnd=2\r\nFile1=+vendors.004\r\nFile2=WQXDATA.EXE\r\n"
    "[5]\r\nBegin=2\r\nEnd=3\r\nFile1=ignored.txt\r\nFile2=+vendors.005\r\nFile3=WQXDATA.EXE\r\n";
// ignored.txt has a destination too, so nothing but the index range can keep it out. The
// destination ".\" is Main itself and comes back as "".
const std::string kPaths =
    "tech.txt=.\\\r\nvendors.004=Update\r\nvendors.005=Update\r\nWQXDATA.EXE=.\\\r\n"
    "ignored.txt=.\\\r\n";

TEST(NeededFiles, OnlyVersionsAboveTheInstalledOneAreRead) {
  EXPECT_EQ(Needed(List(kThreeVersions, kPaths), 4),
            (Files{Entry("vendors.005", "Update", true, 5), Entry("WQXDATA.EXE", "", false, 5)}));
}

TEST(NeededFiles, AnInstallationBelowBeginReadsFromBegin) {
  // WQXDATA.EXE keeps the place where version 4 first listed it, ahead of vendors.005, but carries
  // version 5.
  const Files all = {Entry("tech.txt", "", false, 3), Entry("vendors.004", "Update", true, 4),
                     Entry("WQXDATA.EXE", "", false, 5), Entry("vendors.005", "Update", true, 5)};
  EXPECT_EQ(Needed(List(kThreeVersions, kPaths), 0), all);
  EXPECT_EQ(Needed(List(kThreeVersions, kPaths), 1), all);
  EXPECT_EQ(Needed(List(kThreeVersions, kPaths), 5), Files{});
}

TEST(NeededFiles, APlainFileListedTwiceIsOneEntryOfItsLastVersion) {
  // With 3 installed, versions 4 and 5 list four files; the two WQXDATA.EXE lines merge, which
  // leaves three entries with it in the middle.
  const Files files = Needed(List(kThreeVersions, kPaths), 3);
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[1], Entry("WQXDATA.EXE", "", false, 5));
}

// Each append file carries its own piece of text, so merging the two would lose one. The names
// differ in case, and the single [Filepaths] line still serves both.
TEST(NeededFiles, AnAppendFileListedTwiceIsAppendedTwiceInVersionOrder) {
  const std::string versions =
      "[3]\r\nBegin=1\r\nEnd=1\r\nFile1=+vendors.upd\r\n[4]\r\nBegin=1\r\nEnd=1\r\n"
      "File1=+VENDORS.UPD\r\n";
  EXPECT_EQ(
      Needed(List(versions, "vendors.upd=Update\r\n"), 0),
      (Files{Entry("vendors.upd", "Update", true, 3), Entry("VENDORS.UPD", "Update", true, 4)}));
}

// Version 5 and its file are valid in themselves, so the empty result comes from the overall
// range: Begin is 0, Begin is missing, End is 0, or the whole section is missing.
TEST(NeededFiles, NothingIsOfferedWithoutBeginOrEnd) {
  for (const std::string versions :
       {"[Versions]\r\nBegin=0\r\nEnd=5\r\n", "[Versions]\r\nEnd=5\r\n",
        "[Versions]\r\nBegin=3\r\nEnd=0\r\n", ""})
    EXPECT_EQ(NeededFilesOf(IniFile::FromText(versions + "[5]\r\nBegin=1\r\nEnd=1\r\nFile1=a\r\n"
                                                         "[Filepaths]\r\na=.\\\r\n"),
                            0),
              Files{})
        << versions;
}

// Version 3 ends before it begins and version 4 begins at 0, so both drop out whole. In version 5,
// File1 is empty, File2 is missing, File4 lies past End and File01 isn't taken for File1, which
// leaves File3.
TEST(NeededFiles, VersionsWithoutAUsableRangeAreSkipped) {
  const std::string versions =
      "[3]\r\nBegin=2\r\nEnd=1\r\nFile1=a\r\nFile2=b\r\n[4]\r\nBegin=0\r\nEnd=1\r\nFile1=c\r\n"
      "[5]\r\nBegin=1\r\nEnd=3\r\nFile1=\r\nFile3=d\r\nFile4=e\r\nFile01=f\r\n";
  EXPECT_EQ(Needed(List(versions, "a=.\\\r\nb=.\\\r\nc=.\\\r\nd=.\\\r\ne=.\\\r\nf=.\\\r\n"), 0),
            Files{Entry("d", "", false, 5)});
}

// An empty destination drops that one file; the next file of the same version is still offered.
TEST(NeededFiles, AFileWithoutADestinationIsNeverFetched) {
  const std::string versions = "[3]\r\nBegin=1\r\nEnd=2\r\nFile1=lost.txt\r\nFile2=kept.txt\r\n";
  EXPECT_EQ(Needed(List(versions, "lost.txt=\r\nkept.txt=Data\r\n"), 0),
            Files{Entry("kept.txt", "Data", false, 3)});
}

// Every name gets a good destination, so the name itself must be the reason for leaving it out.
// UPDATES.VER is refused because it is the list's own name.
TEST(NeededFiles, HostileNamesAndDestinationsAreLeftOut) {
  const std::string names[] = {"../evil", "a/b", "a\\b", "UPDATES.VER", "..", "ok.txt"};
  std::string versions = "[3]\r\nBegin=1\r\nEnd=6\r\n";
  std::string paths;
  for (size_t i = 0; i < std::size(names); ++i) {
    versions += "File" + std::to_string(i + 1) + "=" + names[i] + "\r\n";
    paths += names[i] + "=.\\\r\n";
  }
  EXPECT_EQ(Needed(List(versions, paths), 0), Files{Entry("ok.txt", "", false, 3)});

  // The second half turns this round: a good name with doubtful destinations. Only "Data/Sub/"
  // passes, so a closing slash is allowed, while a backslash inside the path, an empty part or a
  // "." part further in is not.
  const std::string destinations[] = {"/etc",  "..",      "Data/../..", ".\\..\\..", "Data\\Sub",
                                      "C:\\x", "Data//x", "./../x",     "Data/./x",  "Data/Sub/"};
  for (const std::string& d : destinations)
    EXPECT_EQ(Needed(List("[3]\r\nBegin=1\r\nEnd=1\r\nFile1=f\r\n", "f=" + d + "\r\n"), 0).size(),
              d == "Data/Sub/" ? 1u : 0u)
        << d;
}

// A leading ".\" or "./" is dropped and a closing slash is added, so ".\Data" below "/m/" gives
// "/m/Data/". An empty result means refused, and that goes for an absolute path even when it
// points into Main.
TEST(ConfinedDestination, StaysBelowMain) {
  EXPECT_EQ(ConfinedDestination("/m", ".\\"), "/m/");
  EXPECT_EQ(ConfinedDestination("/m/", "Update"), "/m/Update/");
  EXPECT_EQ(ConfinedDestination("/m/", ".\\Data"), "/m/Data/");
  EXPECT_EQ(ConfinedDestination("/m/", "./Data/Sub"), "/m/Data/Sub/");
  EXPECT_EQ(ConfinedDestination("/m/", "Data\\Sub"), "");
  EXPECT_EQ(ConfinedDestination("/m/", "../m2"), "");
  EXPECT_EQ(ConfinedDestination("/m/", "/m/Data"), "");
}

// With 4 installed the list yields two entries; an announced size just one byte off makes the
// whole list count for nothing.
TEST(NeededFiles, TheListMustHaveTheAnnouncedSize) {
  test::TempDir dir;
  const std::string list = List(kThreeVersions, kPaths);
  dir.Write("UPDATES.VER", list);
  EXPECT_EQ(ReadNeededFiles(dir.path(), static_cast<uint32_t>(list.size()), 4).size(), 2u);
  EXPECT_EQ(ReadNeededFiles(dir.path(), static_cast<uint32_t>(list.size()) + 1, 4), Files{});
}

TEST(NeededFiles, AListOfManyNumbersIsReadByItsSectionsAndKeys) {
  // 32767 versions of 32767 indexes would be a billion look-ups; the sections and keys are few.
  std::string versions = "[Versions]\r\nBegin=1\r\nEnd=32767\r\n";
  for (int v = 1; v <= 200; ++v)
    versions += "[" + std::to_string(v) + "]\r\nBegin=1\r\nEnd=32767\r\nFile32767=f\r\n";
  // All 200 sections name the same plain file, so they merge into one entry of the last version,
  // 200.
  EXPECT_EQ(NeededFilesOf(IniFile::FromText(versions + "[Filepaths]\r\nf=.\\\r\n"), 0),
            Files{Entry("f", "", false, 200)});
}

// Main is a directory inside the temporary root, so a test can check that nothing lands beside it.
// No settings file is written at first, and Dbase() gives 0 until an installation records a
// version.
class Install : public ::testing::Test {
 protected:
  Install() {
    EXPECT_TRUE(MakeDirectories(main_ + "Update"));
    EXPECT_TRUE(MakeDirectories(main_ + "Data"));
  }
  // A file fetched into Update; the entry with its size.
  NeededFile Fetched(const std::string& name, const std::string& content, std::string destination,
                     bool append, int16_t version) const {
    root_.Write("main/Update/" + name, content);
    // The size is that of the content just written, so the entry passes the size check unless a
    // test changes it.
    return {name, std::move(destination), append, version, static_cast<uint32_t>(content.size())};
  }
  InstallResult Run(const Files& files) const {
    return InstallUpdates(files, main_, main_ + "Update/", settings_);
  }
  int Dbase() const { return GetProfileNumber(key::kVersions, key::kDbase, 0, settings_); }
  bool InUpdate(const std::string& name) const { return FileExists(main_ + "Update/" + name); }

  test::TempDir root_;
  // Built from root_ and used by the constructor's body, so root_ has to stay declared above it.
  std::string main_ = root_.path() + "main/";
  std::string settings_ = root_.path() + "VENDLINK.INI";
};

TEST_F(Install, CopiesAndAppendsInListOrderAndKeepsTheVersion) {
  root_.Write("main/Update/vendors.txt", "1,\"Acme\",\"\",3\n");
  // An append file goes into the .txt file of the same base name: vendors.004 and vendors.005 both
  // end up in vendors.txt, in list order. "Update" and ".\Update" name the same directory.
  const Files files = {Fetched("tech.txt", "new notes", "", false, 3),
                       Fetched("vendors.004", "2,\"Bolt\",\"\",3\n", "Update", true, 4),
                       Fetched("vendors.005", "3,\"Cog\",\"\",3\n", ".\\Update", true, 5)};
  const InstallResult r = Run(files);
  EXPECT_EQ(r.installed, 3);
  EXPECT_EQ(r.failed, 0);
  EXPECT_EQ(root_.Read("main/tech.txt"), "new notes");
  EXPECT_EQ(root_.Read("main/Update/vendors.txt"),
            "1,\"Acme\",\"\",3\n2,\"Bolt\",\"\",3\n3,\"Cog\",\"\",3\n");
  // Files that went in are removed from Update, and so is each appended piece.
  EXPECT_FALSE(InUpdate("tech.txt"));
  EXPECT_FALSE(InUpdate("vendors.004"));
  EXPECT_FALSE(InUpdate("vendors.005"));
  EXPECT_EQ(Dbase(), 5);
}

// The sizes are wrong in both directions: a.txt has 5 bytes where 4 are expected, and b.upd has 1
// where 2 are expected. Neither stops the run, and both stay in Update.
TEST_F(Install, AFileOfTheWrongSizeStaysAndTheNextOneGoesIn) {
  NeededFile wrong = Fetched("a.txt", "12345", "", false, 3);
  wrong.expected_size = 4;
  NeededFile too_long = Fetched("b.upd", "x", "Data", true, 4);
  too_long.expected_size = 2;
  const Files files = {wrong, too_long, Fetched("c.txt", "c", "Data", false, 5)};
  const InstallResult r = Run(files);
  EXPECT_EQ(r.installed, 1);
  EXPECT_EQ(r.failed, 2);
  EXPECT_TRUE(InUpdate("a.txt"));
  EXPECT_TRUE(InUpdate("b.upd"));
  EXPECT_FALSE(FileExists(main_ + "a.txt"));
  EXPECT_FALSE(FileExists(main_ + "Data/b.txt"));
  EXPECT_EQ(root_.Read("main/Data/c.txt"), "c");
  // The version kept is that of c.txt, the file that went in, although the two before it failed.
  EXPECT_EQ(Dbase(), 5);
}

// With Update as its destination, vendors.txt would be copied onto itself, and the clean-up after
// a copy would delete the only one. It is left where it is and still counts as installed, so its
// version is recorded.
TEST_F(Install, AFileThatIsItsOwnDestinationStaysAndCounts) {
  const Files files = {Fetched("vendors.txt", "1,\"Acme\",\"\",3\n", "Update", false, 4)};
  EXPECT_EQ(Run(files).installed, 1);
  EXPECT_TRUE(InUpdate("vendors.txt"));
  EXPECT_EQ(Dbase(), 4);
}

// The size matches the entry, so the refusal is about the length itself: 65536 bytes are too many
// to append. As nothing was installed, no version is recorded.
TEST_F(Install, AnAppendFileOfSixtyFourKilobytesIsRefused) {
  const Files files = {Fetched("big.upd", std::string(65536, 'x'), "Data", true, 3)};
  EXPECT_EQ(Run(files).failed, 1);
  EXPECT_FALSE(FileExists(main_ + "Data/big.txt"));
  EXPECT_EQ(Dbase(), 0);
}

// Each file fails for its own reason: a linked directory, a linked target file, a destination that
// climbs out of Main, and a directory that doesn't exist and isn't created.
TEST_F(Install, NothingIsWrittenThroughALinkOrOutsideMain) {
  test::TempDir outside;
  outside.Write("victim.txt", "keep");
  ASSERT_EQ(::symlink(outside.path().c_str(), (main_ + "Linked").c_str()), 0);
  // notes.upd would be appended to notes.txt, so the link carries the target's name and not that
  // of the fetched file.
  ASSERT_EQ(::symlink((outside / "victim.txt").c_str(), (main_ + "Data/notes.txt").c_str()), 0);
  const Files files = {Fetched("victim.txt", "evil", "Linked", false, 3),
                       Fetched("notes.upd", "evil", "Data", true, 4),
                       Fetched("x.txt", "evil", "../outside", false, 5),
                       Fetched("missing.txt", "m", "NoSuchDir", false, 6)};
  const InstallResult r = Run(files);
  EXPECT_EQ(r.installed, 0);
  EXPECT_EQ(r.failed, 4);
  EXPECT_EQ(outside.Read("victim.txt"), "keep");
  EXPECT_FALSE(FileExists(root_.path() + "outside/x.txt"));
  EXPECT_EQ(Dbase(), 0);
}

TEST_F(Install, ANewFileIsPrivateAndAReplacedOneKeepsItsMode) {
  root_.Write("main/shared.txt", "old");
  // The mode is set outright, so the test doesn't depend on the umask under which the file was
  // written.
  ASSERT_EQ(::chmod((main_ + "shared.txt").c_str(), 0644), 0);
  const Files files = {Fetched("shared.txt", "new", "", false, 3),
                       Fetched("fresh.txt", "new", "Data", false, 3)};
  EXPECT_EQ(Run(files).installed, 2);
  struct stat st {};
  ASSERT_EQ(::stat((main_ + "shared.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  ASSERT_EQ(::stat((main_ + "Data/fresh.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// UPDATES.VER goes although it isn't in `fetched`, while vendors.txt stays because this run didn't
// fetch it.
TEST_F(Install, LeftoversOfARunAreDeletedButNotWhatWaitsFromBefore) {
  root_.Write("main/Update/vendors.txt", "waiting for the next start");
  const Files fetched = {Fetched("tech.txt", "t", "", false, 3)};
  root_.Write("main/Update/UPDATES.VER", "[Versions]\r\n");
  DeleteFetchedUpdates(fetched, main_ + "Update/");
  EXPECT_FALSE(InUpdate("tech.txt"));
  EXPECT_FALSE(InUpdate("UPDATES.VER"));
  EXPECT_TRUE(InUpdate("vendors.txt"));
}

}  // namespace
}  // namespace vl
