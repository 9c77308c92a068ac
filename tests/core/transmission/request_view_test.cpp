// What a vendor reads of a request that came through the service: show prints the letter and the
// system summary; extract writes every part under safe names into a new directory, whatever
// names the package gives.
#include "service/work/request_view.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/diagnostics/appended_part.h"
#include "core/diagnostics/container.h"
#include "core/letters/request_letter.h"
#include "core/platform/paths.h"
#include "core/request/request_package.h"
#include "core/summary/record_set.h"
#include "core/summary/summary.h"
#include "support/diagnostic_file.h"
#include "support/letter_fixture.h"
#include "support/transfer_fixture.h"

namespace vl::service {
namespace {

using test::TempDir;

class RequestViewTest : public ::testing::Test {
 protected:
  // The service and the client home are built on the temporary directory, and the home on the
  // service, so the members must stay declared in this order: C++ initialises them by declaration,
  // not by this list.
  RequestViewTest() : service_(root_), home_(root_, "a", service_, root_.path() + "COM1") {}

  // Returns the confirmation, or an empty string on failure. ASSERT cannot be used in a function
  // that returns a value, so callers that need the confirmation check it themselves.
  std::string Send(const std::string& package) {
    std::string failure;
    std::string conf = test::SendByLan(root_, home_, package, &failure);
    EXPECT_FALSE(conf.empty()) << failure;
    return conf;
  }

  TempDir root_;
  test::Service service_;
  test::ClientHome home_;
};

struct SavedLetters {
  std::string appended;  // the letter the package carries
  std::string shown;     // the one the page shows afterwards, of the saved package
};

// A Problem Report saved as the Letter View page saves it.
SavedLetters SaveProblemReport(SupportRequest& r, const TempDir& dir) {
  r.dirs.data = dir.path() + "Data";
  EXPECT_TRUE(MakeDirectories(r.dirs.data));
  r.request_file = dir / "VENDLINK.REQ";
  r.package_path = r.dirs.data + "/VENDLINK.QX_";
  EXPECT_TRUE(test::MakeDiagnosticFile(r.package_path));
  SavedLetters letters;
  // The first letter is made before the package is built, because it is the one the package will
  // carry.
  LetterResult first = BuildLetter(r, MakeLetterContext(r, nullptr, false));
  EXPECT_TRUE(first.written);
  letters.appended = first.text;
  // The data type is kept across the build and put back, so the second letter is made for the same
  // kind of data as the first.
  const DataType data_type = r.collect.data_type;
  PackageHooks hooks;
  EXPECT_TRUE(BuildRequestPackage(r, r.dirs.data, "", hooks));
  r.collect.data_type = data_type;
  letters.shown = BuildLetter(r, MakeLetterContext(r, nullptr, false)).text;
  return letters;
}

TEST_F(RequestViewTest, ShowPrintsTheLetterAndTheSystemSummary) {
  struct Case {
    const char* what;
    bool cut_part;
    const char* heading;
  } cases[] = {
      {"the letter the package carries", false, "Letter (as the package carries it):"},
      {"a package whose letter was cut off", true, "Letter (made from the request file):"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    SupportRequest r = test::LetterRequest(RequestType::kProblemReport);
    const SavedLetters saved = SaveProblemReport(r, dir);
    // Without its part, the letter is made again from the request as the program would.
    const std::string& letter = c.cut_part ? saved.shown : saved.appended;
    if (c.cut_part) {
      // The cut must come before sending, since show reads the package the service received. The
      // kCut result also proves that there was a part to remove.
      ASSERT_EQ(CutLastPart(r.package_path), CutResult::kCut);
    }
    const std::string conf = Send(r.package_path);
    ASSERT_FALSE(conf.empty());
    std::string out, err;
    ASSERT_EQ(service_.Admin({"show", conf}, &out, &err), 0) << err;

    EXPECT_NE(out.find(std::string(c.heading) + "\n" + PrintableLetter({letter, false})),
              std::string::npos)
        << out;
    // This guards the search above: an empty letter would be found in any output.
    EXPECT_NE(letter.find("LaserPro 4"), std::string::npos);
    EXPECT_NE(out.find("Confirmation: " + conf), std::string::npos);
    // The 22 lines the program draws from the diagnostic records.
    EXPECT_NE(out.find("System summary (from the diagnostic records):\n"), std::string::npos);
    // The expected lines are computed here from the same package, so the test holds for whatever
    // records the diagnostic file contains.
    DiagnosticRecordSet records;
    ASSERT_TRUE(records.LoadRecordSet(r.package_path));
    SummaryStrings summary;
    BuildSummary(records, summary);
    for (size_t i = 0; i < summary.size(); ++i) {
      char line[256];
      // The number is two wide and starts at 0, so index 3 gives three blanks before the 3 and
      // index 21 gives two. The line ends on both sides make sure a whole line matches.
      std::snprintf(line, sizeof line, "\n  %2zu %s\n", i, summary[i].c_str());
      EXPECT_NE(out.find(line), std::string::npos) << line;
    }
    EXPECT_NE(out.find(" CD-ROM Drive\n"), std::string::npos);
  }
}

TEST_F(RequestViewTest, ShowGivesTheRequestFilesSummaryWithoutDiagnostics) {
  root_.Write("request.txt",
              "[UserInfo]\r\nFirstName=Ada\r\nRequestType=0\r\n[ReqInfo]\r\nVendorCode=7\r\n"
              "IsCollectAttached=0\r\n[SystemSummary]\r\nCPU=80486DX2 66 MHz\r\nMemory=8 MB\r\n");
  const std::string package = root_.path() + "6AVP-001.007";
  ASSERT_TRUE(CreateDataFile(package));
  // The package holds only an empty description and the request file. With no diagnostic records,
  // the summary must come from the request's own section.
  ASSERT_TRUE(
      WriteSection(package, kDescriptionSection, std::vector<uint8_t>(kDescriptionRecordSize, 0)));
  ASSERT_TRUE(StoreFileAsSection(package, kRequestFileSection, root_.path() + "request.txt"));
  std::string out, err;
  ASSERT_EQ(service_.Admin({"show", Send(package)}, &out, &err), 0) << err;
  EXPECT_NE(out.find("System summary (the request file's [SystemSummary]):\n  CPU=80486DX2 66 "
                     "MHz\n  Memory=8 MB\n"),
            std::string::npos)
      << out;
  // No letter was appended to this package either, so show makes one from the request.
  EXPECT_NE(out.find("Letter (made from the request file):"), std::string::npos);
}

TEST(ExtractNames, ArePlainNamesOfTheirOwn) {
  struct Case {
    const char* in_request;
    // Only the part after the last slash or backslash counts. When that is empty, starts with a
    // dot or holds control characters, the given fallback name is used; other Windows-1252 text
    // becomes UTF-8.
    const char* name;
  } cases[] = {{"/home/ada/notes.txt", "notes.txt"},
               {"C:\\WINDOWS\\WIN.INI", "WIN.INI"},
               {"../x", "x"},
               {"/etc/passwd", "passwd"},
               {"..", "f-5"},
               {"dir/", "f-6"},
               {"", "f-7"},
               {".bashrc", "f-8"},
               {"a\x1b[31mb", "f-9"},
               {"a\x81z", "f-10"},  // a byte Windows-1252 leaves unused: a C1 control
               {"caf\xe9.txt", "caf\xc3\xa9.txt"},
               {"/other/NOTES.TXT", "NOTES-2.TXT"},
               {"notes.txt", "notes-3.txt"},
               {"archive", "archive"},
               {"x/archive", "archive-2"}};
  // The list carries over from case to case, so their order matters: NOTES.TXT becomes NOTES-2.TXT
  // because notes.txt was taken first, compared without case, and the next notes.txt becomes
  // notes-3.txt.
  std::vector<std::string> taken;
  // The counter rises with every case, so the fallback of the fifth case is f-5. A case inserted
  // earlier shifts the expected names after it.
  int n = 0;
  for (const Case& c : cases)
    EXPECT_EQ(ExtractName(c.in_request, "f-" + std::to_string(++n), taken), c.name) << c.in_request;
}

// Everything below `dir`, as paths relative to it, with each one's type and mode.
std::vector<std::string> Tree(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    // lstat describes a link itself and not its target, so a link in the tree shows up with its
    // own mode.
    struct stat st {};
    ::lstat(e.path().c_str(), &st);
    char mode[16];
    // A directory gets a d before its mode, as in "attachments d0700". The mask keeps the set-id
    // and sticky bits, so these would show as well.
    std::snprintf(mode, sizeof mode, " %s%04o", S_ISDIR(st.st_mode) ? "d" : "", st.st_mode & 07777);
    out.push_back(std::filesystem::relative(e.path(), dir).string() + mode);
  }
  // Directory iteration has no fixed order; sorting makes the result comparable with a written
  // list.
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(RequestViewTest, ExtractKeepsHostileNamesInsideTheNewDirectory) {
  // This file lies outside the directory extract will make, and UserFile3 names it by its absolute
  // path, so following that name would overwrite it.
  const std::string victim = root_.path() + "victim";
  root_.Write("victim", "untouched");
  root_.Write("request.txt",
              "[UserInfo]\r\nFirstName=Ada\r\nRequestType=0\r\n[ReqInfo]\r\n"
              "VendorCode=7\r\nProduct=NetWidget\r\nUserFile1=../victim\r\n"
              "UserFile2=/etc/passwd\r\nUserFile3=" +
                  victim + "\r\nUserFile4=a\x1b]0;pwned\x07z\r\nUserFile5=..\r\n" +
                  "VendorFile1=..\\..\\..\\boot.ini\r\n"
                  "VendorFile2=CONFIG.SYS - Not Found.\r\n"
                  "VendorFile3=/etc/boot.ini\r\n");
  const std::string package = root_.path() + "6AVP-001.007";
  ASSERT_TRUE(CreateDataFile(package));
  std::vector<uint8_t> description(kDescriptionRecordSize, 0);
  // The text is 19 characters long and the rest of the record stays zero. The extracted
  // description ends at the text, with a line end added.
  std::copy_n("NetWidget: it fails", 19, description.begin());
  ASSERT_TRUE(WriteSection(package, kDescriptionSection, description));
  ASSERT_TRUE(StoreFileAsSection(package, kRequestFileSection, root_.path() + "request.txt"));
  // Each attachment's section number follows its UserFile number, and each content differs, so the
  // checks below can tell which one landed under which name.
  for (int i = 0; i < 5; ++i) {
    const std::string content = "attachment " + std::to_string(i + 1);
    ASSERT_TRUE(WriteSection(package, kFirstUserFileSection + i,
                             {reinterpret_cast<const uint8_t*>(content.data()), content.size()}));
  }
  // VendorFile2 was not found and has no section. The third file still keeps its own number, at
  // offset 2, so a gap must not shift the names.
  for (int i : {0, 2}) {
    const std::string content = "requested " + std::to_string(i + 1);
    ASSERT_TRUE(WriteSection(package, kFirstVendorFileSection + i,
                             {reinterpret_cast<const uint8_t*>(content.data()), content.size()}));
  }
  const std::string conf = Send(package);
  ASSERT_FALSE(conf.empty());

  const std::string out_dir = root_.path() + "out";
  std::string out, err;
  ASSERT_EQ(service_.Admin({"extract", conf, out_dir}, &out, &err), 0) << err;
  // Two names end in victim and two in boot.ini, so the later ones get -2. The name with the
  // escape sequence and the one of two dots are replaced by their attachment numbers, 4 and 5.
  EXPECT_EQ(Tree(out_dir), (std::vector<std::string>{
                               conf + " 0600",
                               "VENDLINK.REQ 0600",
                               "attachments d0700",
                               "attachments/attachment-4 0600",
                               "attachments/attachment-5 0600",
                               "attachments/passwd 0600",
                               "attachments/victim 0600",
                               "attachments/victim-2 0600",
                               "description.txt 0600",
                               "letter.txt 0600",
                               "requested d0700",
                               "requested/boot-2.ini 0600",
                               "requested/boot.ini 0600",
                               "summary.txt 0600",
                           }));
  // Tree lists only what is below the directory, so the directory's own mode is checked here.
  struct stat st {};
  ASSERT_EQ(::stat(out_dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(root_.Read("victim"), "untouched");
  EXPECT_EQ(root_.Read("out/attachments/victim"), "attachment 1");
  EXPECT_EQ(root_.Read("out/attachments/attachment-4"), "attachment 4");
  EXPECT_EQ(root_.Read("out/requested/boot-2.ini"), "requested 3");
  EXPECT_EQ(root_.Read("out/description.txt"), "NetWidget: it fails\n");
  EXPECT_EQ(root_.Read("out/VENDLINK.REQ"), root_.Read("request.txt"));
  // The package is copied byte for byte from the one the service keeps.
  EXPECT_EQ(root_.Read("out/" + conf), test::ReadText(service_.state() + "packages/" + conf));
  EXPECT_NE(root_.Read("out/letter.txt").find("NetWidget"), std::string::npos);
  // What it wrote, one path a line, with nothing from the package that could drive a terminal.
  EXPECT_NE(out.find(out_dir + "/attachments/victim\n"), std::string::npos) << out;
  EXPECT_EQ(out.find('\x1b'), std::string::npos);

  // Never into a directory that is there, nor through a link put in its place.
  ASSERT_EQ(::symlink((root_.path() + "elsewhere").c_str(), (root_.path() + "link").c_str()), 0);
  for (const std::string& there : {out_dir, root_.path() + "link"}) {
    EXPECT_EQ(service_.Admin({"extract", conf, there}, &out, &err), 1);
    EXPECT_NE(err.find(there + ": exists; extract writes into a new directory"), std::string::npos)
        << err;
  }
  // The refusal must come before anything is written, so the link's target is still missing.
  EXPECT_FALSE(std::filesystem::exists(root_.path() + "elsewhere"));
}

}  // namespace
}  // namespace vl::service
