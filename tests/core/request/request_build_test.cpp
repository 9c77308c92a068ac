/*
 * Builds request packages from filled requests and reads them back byte by byte, section by
 * section and through the vlpkg tool. A build writes the request file, copies collected
 * diagnostics where the type and settings call for them, adds attached files, a description and
 * the request file as sections, and appends the letter. The fixture fixes the clock, so package
 * names and contents can be foreseen, and its helpers take a finished package apart again. Further
 * tests make single steps fail and check that the message names the cause, that no package is left
 * and that the request can be built again.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "core/diagnostics/appended_part.h"
#include "core/diagnostics/container.h"
#include "core/platform/atomic_file.h"
#include "core/platform/codepage.h"
#include "core/platform/paths.h"
#include "core/request/request_package.h"
#include "core/request/request_sections.h"
#include "core/request/request_text.h"
#include "core/settings/profile.h"
#include "support/confirmation_numbers.h"
#include "support/dir_listing.h"
#include "support/filled_request.h"
#include "support/hang_guard.h"
#include "support/real_conditions.h"
#include "support/temp_home.h"
#include "support/tool_run.h"

namespace vl {
namespace {

using Bytes = std::vector<uint8_t>;

// Saturday 31 October 2026: names of the day start with "6AV".
const LocalMoment kMoment{{2026, 10, 31}, 14, 5, 9};

// vlpkg with `args`, its standard output caught in a file of `dir`.
test::ToolRun Vlpkg(const test::TempDir& dir, std::vector<std::string> args) {
  return test::RunTool(VLPKG_PATH, std::move(args), dir / "vlpkg.out");
}

// The build calls ResetRecordSet when a package starts without copied diagnostics, so the count
// tells which of the two ways was taken.
class CountingHooks : public PackageHooks {
 public:
  void ResetRecordSet() override { ++resets; }
  int resets = 0;
};

class RequestBuildTest : public ::testing::Test {
 protected:
  // The letter lies in the data folder under the name the build looks for. Tests that need none
  // remove it first.
  void SetUp() override {
    ASSERT_TRUE(MakeDirectories(data_));
    ASSERT_TRUE(WriteFileAtomically(letter_, "Letter Review\r\n"));
  }

  SupportRequest Filled(RequestType type) {
    SupportRequest r = test::FilledRequest(type);
    r.dirs.data = data_;
    return r;
  }
  // The excerpt matters for problem reports, whose description quotes it; the other types describe
  // themselves.
  Status Build(SupportRequest& r, std::string_view excerpt = {}) {
    return BuildRequestPackage(r, data_, excerpt, hooks_, clock_);
  }

  // A collected DiagnosticFile: its own description record (collection source 1) and a record.
  std::string Collected() {
    std::string path = home_.root() / "VENDLINK.QX_";
    EXPECT_TRUE(CreateDataFile(path));
    // The record has 84 bytes: 82 for the text, filled up with zeros, and two for the collection
    // source, low byte first.
    Bytes description(kDescriptionRecordSize, 0);
    std::string text = "collected";
    std::copy(text.begin(), text.end(), description.begin());
    description[82] = 1;
    EXPECT_TRUE(WriteSection(path, kDescriptionSection, description, clock_));
    // A section with contents that are easy to recognise, to show later whether the diagnostics
    // were copied into a package.
    EXPECT_TRUE(WriteSection(path, 7, Bytes(152, 7), clock_));
    return path;
  }

  // Leaves out entries of type 0 or without data and sorts the rest, so that a comparison does not
  // depend on the order of writing. A head that cannot be read gives an empty list.
  static std::vector<int> Present(const std::string& package) {
    std::vector<int> types;
    const Result<ContainerHead> head = ReadHead(package);
    if (!head) return types;
    for (const auto& e : head->entries)
      if (e.type != 0 && e.length > 0) types.push_back(e.type);
    std::sort(types.begin(), types.end());
    return types;
  }
  // A missing section gives a text that no expected content equals, so the comparison fails with a
  // readable message instead of looking like an empty section.
  static std::string Section(const std::string& package, int type) {
    SectionEntry e;
    if (FindSection(package, type, &e) < 0) return "<absent>";
    // The string must have its full length beforehand, because ReadSection writes into the memory
    // it is given.
    std::string out(static_cast<size_t>(e.length), '\0');
    EXPECT_TRUE(ReadSection(package, type, AsWritable(out)));
    return out;
  }
  // The span points into the string itself and is valid only until the string is resized or
  // destroyed.
  static std::span<uint8_t> AsWritable(std::string& s) {
    return {reinterpret_cast<uint8_t*>(s.data()), s.size()};
  }
  // Section names of an initialisation file, in file order.
  static std::vector<std::string> SectionNames(const std::string& text) {
    std::vector<std::string> names;
    size_t at = 0;
    while ((at = text.find('[', at)) != std::string::npos) {
      // A bracket counts only at the start of a line, so one inside a value is not taken for a
      // section.
      if (at == 0 || text[at - 1] == '\n')
        names.push_back(text.substr(at + 1, text.find(']', at) - at - 1));
      ++at;
    }
    return names;
  }
  // The record as a package's request file gives it back.
  SupportRequest ReadBack(const std::string& package) {
    // Loading works on files, so the section is first copied out of the package. The collection
    // settings are loaded by a separate call and would otherwise keep their defaults.
    std::string copy = home_.root() / "back.req";
    EXPECT_EQ(ExtractSection(package, kRequestFileSection, copy), ExtractResult::kExtracted);
    SupportRequest back;
    EXPECT_TRUE(LoadRequestFile(back, copy).ok());
    LoadCollectSettings(back, copy);
    return back;
  }
  void ExpectSameRequest(const SupportRequest& back, const SupportRequest& r) {
    EXPECT_EQ(back.user, r.user);
    RequestInfo req = r.req;
    req.product_number = 0;  // not stored
    EXPECT_EQ(back.req, req);
    // Only the answers of the request's own type are compared, since a request file need not hold
    // those of the others.
    switch (r.user.request_type) {
      case RequestType::kProblemReport: {
        // Loading marks the description as changed whatever was saved, so the expected copy has to
        // say the same.
        ProblemReport p = r.problem;
        p.description_changed = true;
        EXPECT_EQ(back.problem, p);
        break;
      }
      case RequestType::kHowTo:
        EXPECT_EQ(back.how_to_comment, r.how_to_comment);
        break;
      case RequestType::kInformation:
        EXPECT_EQ(back.information, r.information);
        break;
      case RequestType::kFeedback:
        EXPECT_EQ(back.feedback_comment, r.feedback_comment);
        break;
      case RequestType::kRegistration:
        EXPECT_EQ(back.registration, r.registration);
        break;
    }
  }
  // Checks the letter at the end of the package and the header describing it. The trailer gives
  // the start and length by which the letter is cut out of the raw bytes.
  void ExpectLetterPart(const std::string& package, const SupportRequest& r,
                        const std::string& description) {
    const Result<PartTrailer> found = ReadPartTrailer(package);
    ASSERT_TRUE(found);
    const PartTrailer& trailer = *found;
    EXPECT_TRUE(trailer.long_form);
    EXPECT_EQ(trailer.file_name, "LETTERVW.RP_");
    const std::string raw = ReadWholeFile(package).value_or({});
    EXPECT_EQ(raw.substr(trailer.start, trailer.length), "Letter Review\r\n");
    PartHeaderFields h = ParsePartHeader(trailer.header);
    EXPECT_EQ(h.product, r.req.product);
    EXPECT_EQ(h.request_type, r.user.request_type);
    EXPECT_EQ(h.priority, r.req.priority);
    // A package that was just built has not been sent, so it has no confirmation number yet and
    // counts as unread.
    EXPECT_EQ(TextOf(h.confirmation), "");
    EXPECT_EQ(h.status, RequestStatus::kUnread);
    EXPECT_EQ(h.vendor, r.req.vendor);
    EXPECT_EQ(h.vendor_email, r.req.email);
    EXPECT_EQ(h.description, description);
  }

  // The paths are made from the members above them, so the order of declaration must stay.
  test::TempHome home_;
  std::string data_ = home_.home() + "Data/";
  std::string letter_ = data_ + "LETTERVW.RP_";
  FixedClock clock_{kMoment};
  CountingHooks hooks_;
};

TEST_F(RequestBuildTest, ProblemReportCarriesDiagnosticsUserFilesAndTheRequest) {
  SupportRequest r = Filled(RequestType::kProblemReport);
  r.user.confirmation = test::Conf("6AVP0001.02S");
  r.package_path = Collected();
  // The two sizes lie on either side of the limit: 65534 bytes are still attached, 65535 are left
  // out.
  const std::string small = "error log\n", largest(65534, 'L');
  home_.root().Write("small.log", small);
  home_.root().Write("empty.log", "");
  home_.root().Write("largest.bin", largest);
  home_.root().Write("toolarge.bin", std::string(65535, 'T'));
  // Each place in the list has its own section number, 87 plus the index. The file at index 0 goes
  // to 87 and the one at index 4 to 91; the empty, missing and oversized files between them leave
  // gaps instead of moving the last one up.
  r.req.user_files = {home_.root() / "small.log", home_.root() / "empty.log",
                      home_.root() / "missing.log", home_.root() / "toolarge.bin",
                      home_.root() / "largest.bin"};

  ASSERT_TRUE(Build(r, "The program stops responding when a file is saved"));

  // 45361 is Z01 in base 36.
  EXPECT_EQ(r.package_name, "6AVP-001.Z01");
  const std::string package = data_ + r.package_name;
  EXPECT_EQ(r.package_path, package);
  EXPECT_EQ(hooks_.resets, 0);
  // Section 1 is the description, 7 the copied diagnostics, 80 the request file, and 87 and 91 the
  // two attached files.
  EXPECT_EQ(Present(package), (std::vector<int>{1, 7, 80, 87, 91}));
  // Product and version take 20 characters, then 25 of the excerpt remain, cut in the middle of a
  // word, and three dots make it 48.
  const std::string description = "NetWidget: NW-1234; The program stops respond...";
  std::string record = Section(package, kDescriptionSection);
  ASSERT_EQ(record.size(), 84u);
  EXPECT_EQ(record.substr(0, description.size() + 1), description + '\0');
  // After the 48 characters the other 34 bytes of the text field must be zero.
  EXPECT_EQ(record.substr(description.size(), 82 - description.size()),
            std::string(82 - description.size(), '\0'));
  EXPECT_EQ(record.substr(82), std::string("\x01\x00", 2)) << "the collection source stays";
  EXPECT_EQ(Section(package, 7), std::string(152, 7));
  EXPECT_EQ(Section(package, 87), small);
  EXPECT_EQ(Section(package, 91), largest);
  ExpectLetterPart(package, r, description);

  // The request file stays on disk after the build, and the package holds an exact copy of it.
  std::string request_file = home_.root().Read("home/VENDLINK.REQ");
  EXPECT_EQ(Section(package, kRequestFileSection), request_file);
  EXPECT_EQ(SectionNames(request_file),
            (std::vector<std::string>{"UserInfo", "ReqInfo", "Support Request", "SystemSummary",
                                      "Settings"}));
  EXPECT_EQ(GetProfileText("ReqInfo", "IsCollectAttached", "", r.request_file), "1");
  // The file was written while the record still said kCollect, stored as 0; the record itself
  // turns to kPrevious after that.
  EXPECT_EQ(GetProfileText("Settings", "DataType", "", r.request_file), "0");
  EXPECT_EQ(GetProfileText("SystemSummary", "LPTPorts", "", r.request_file), "S13");

  SupportRequest back = ReadBack(package);
  ExpectSameRequest(back, r);
  // The build changed these settings after writing the request file, so the expected copy takes
  // the two changes back.
  CollectSettings collect = r.collect;
  collect.data_type = DataType::kCollect;
  collect.prev_collect_descr.clear();
  EXPECT_EQ(back.collect, collect);

  // The package can now serve as the request's previous DiagnosticFile.
  EXPECT_EQ(r.collect.data_type, DataType::kPrevious);
  EXPECT_EQ(r.collect.prev_collect_descr, description);
}

// How-to, information and feedback requests ignore collected diagnostics and attached files, even
// when the record has both.
TEST_F(RequestBuildTest, TypesWithoutDiagnosticsGetAnEmptyPackage) {
  struct Case {
    RequestType type;
    const char* section;
    std::string description;
  } cases[] = {
      {RequestType::kHowTo, "How To Request", "NetWidget: NW-1234; How do I print\r\nlabels?..."},
      {RequestType::kInformation, "Information Request",
       "NetWidget: NW-1234; Send the price list...."},
      {RequestType::kFeedback, "Customer Feedback", "NetWidget: NW-1234; The manual is good...."},
  };
  int n = 0;
  for (const auto& c : cases) {
    SupportRequest r = Filled(c.type);
    r.package_path = Collected();  // never copied for these types
    // Set to 1 so that the build must correct it; the check further down expects 0.
    r.req.is_collect_attached = 1;
    r.req.user_files[0] = home_.root() / "small.log";
    home_.root().Write("small.log", "log");
    ASSERT_TRUE(Build(r));
    EXPECT_EQ(hooks_.resets, ++n);
    const std::string package = data_ + r.package_name;
    EXPECT_EQ(r.package_name[3], RequestTypeLetter(c.type));
    EXPECT_EQ(r.package_path, package);
    EXPECT_EQ(Present(package), (std::vector<int>{1, 80})) << c.section;
    std::string record = Section(package, kDescriptionSection);
    EXPECT_EQ(record.substr(0, record.find('\0')), c.description);
    // With no diagnostics copied, the collection source is zero, unlike the 1 that Collected
    // writes.
    EXPECT_EQ(record.substr(82), std::string(2, '\0'));
    ExpectLetterPart(package, r, c.description);

    std::string request_file = Section(package, kRequestFileSection);
    EXPECT_EQ(SectionNames(request_file),
              (std::vector<std::string>{"UserInfo", "ReqInfo", c.section}))
        << "a fresh RequestFile for each";
    EXPECT_EQ(r.req.is_collect_attached, 0);
    ExpectSameRequest(ReadBack(package), r);
    // The build adds to a request file that is already there, so without this the next type would
    // also carry the section of this one.
    ASSERT_TRUE(std::filesystem::remove(r.request_file));
  }
}

TEST_F(RequestBuildTest, RegistrationCarriesDiagnosticsAndSettings) {
  SupportRequest r = Filled(RequestType::kRegistration);
  // A previous DiagnosticFile is copied from package_path in the same way as one that was just
  // collected.
  r.collect.data_type = DataType::kPrevious;
  r.package_path = Collected();
  r.req.user_files[0] = home_.root() / "small.log";
  home_.root().Write("small.log", "log");  // only problem reports carry user files
  ASSERT_TRUE(Build(r));
  const std::string package = data_ + r.package_name;
  EXPECT_EQ(r.package_name, "6AVR-001.Z01");
  EXPECT_EQ(Present(package), (std::vector<int>{1, 7, 80}));
  std::string record = Section(package, kDescriptionSection);
  EXPECT_EQ(record.substr(0, record.find('\0')), "NetWidget: NW-1234; Ada Lovelace");
  // The description text is replaced, but the collection source of the copied file is kept.
  EXPECT_EQ(record[82], 1);
  std::string request_file = Section(package, kRequestFileSection);
  EXPECT_EQ(SectionNames(request_file),
            (std::vector<std::string>{"UserInfo", "ReqInfo", "Registration Request", "Settings"}));
  EXPECT_EQ(r.req.is_collect_attached, 1);
  ExpectSameRequest(ReadBack(package), r);
  ExpectLetterPart(package, r, "NetWidget: NW-1234; Ada Lovelace");
}

TEST_F(RequestBuildTest, ProblemReportWithoutDiagnosticsStillCarriesTheRequest) {
  // Two ways to end up without diagnostics: in the first pass a file exists but is not wanted, in
  // the second it is wanted but does not exist.
  for (DataType data_type : {DataType::kNone, DataType::kCollect}) {
    SupportRequest r = Filled(RequestType::kProblemReport);
    r.collect.data_type = data_type;
    // DataType 2 chooses no diagnostics; with 0 the collection left no file behind.
    r.package_path = data_type == DataType::kNone ? Collected() : home_.root() / "none.qx_";
    r.collect.method =
        CollectionLevel::kCustom;  // a custom collection's description needs attached diagnostics
    ASSERT_TRUE(Build(r, "Crash")) << StoredNumber(data_type);
    const std::string package = data_ + r.package_name;
    EXPECT_EQ(Present(package), (std::vector<int>{1, 80}));
    EXPECT_EQ(r.req.is_collect_attached, 0);
    EXPECT_EQ(GetProfileText("ReqInfo", "IsCollectAttached", "", r.request_file), "0");
    std::string record = Section(package, kDescriptionSection);
    EXPECT_EQ(record.substr(0, record.find('\0')), "NetWidget: NW-1234; Crash...");
  }
  // One reset for each of the two builds, as neither copied any diagnostics.
  EXPECT_EQ(hooks_.resets, 2);
}

// With a custom collection attached, its own description replaces the whole line of product,
// version and excerpt.
TEST_F(RequestBuildTest, CustomCollectionDescribesTheProblemReport) {
  SupportRequest r = Filled(RequestType::kProblemReport);
  r.package_path = Collected();
  r.collect.method = CollectionLevel::kCustom;
  ASSERT_TRUE(Build(r, "Crash"));
  std::string record = Section(data_ + r.package_name, kDescriptionSection);
  EXPECT_EQ(record.substr(0, record.find('\0')), "After the crash");
}

// Building twice from one record uses the first package as the source of the second. Diagnostics
// are carried over, while the letter and the request must be new.
TEST_F(RequestBuildTest, APreviousPackageServesAgainWithOneLetter) {
  SupportRequest r = Filled(RequestType::kProblemReport);
  r.package_path = Collected();
  ASSERT_TRUE(Build(r, "Crash"));
  const std::string first = r.package_path;
  // The letter is read at build time, so changing the file now affects the second package only.
  ASSERT_TRUE(WriteFileAtomically(letter_, "Second letter\r\n"));
  r.problem.description = "More detail";
  ASSERT_TRUE(Build(r, "Crash"));  // DataType is 1 now: the first package is copied
  const std::string second = data_ + r.package_name;
  EXPECT_EQ(r.package_name, "6AVP-002.Z01");
  EXPECT_EQ(Section(second, 7), std::string(152, 7));
  const Result<PartTrailer> found = ReadPartTrailer(second);
  ASSERT_TRUE(found);
  const PartTrailer& trailer = *found;
  const std::string raw = ReadWholeFile(second).value_or({});
  EXPECT_EQ(raw.substr(trailer.start, trailer.length), "Second letter\r\n");
  EXPECT_EQ(raw.find("Letter Review"), std::string::npos) << "the first letter is gone";
  // The search finds the first marker in the file; if that is the one the trailer reports, no
  // older trailer stands before it.
  EXPECT_EQ(raw.find("HeAdEr_MaRk"), trailer.marker_offset) << "one trailer only";
  EXPECT_EQ(ReadBack(second).problem.description, "More detail");
  const std::string old = ReadWholeFile(first).value_or({});
  EXPECT_NE(old.find("Letter Review"), std::string::npos) << "the first package is untouched";
}

TEST_F(RequestBuildTest, AnOldSupportRequestSectionSurvivesAHowToBuild) {
  SupportRequest r = Filled(RequestType::kProblemReport);
  r.package_path = Collected();
  ASSERT_TRUE(Build(r, "Crash"));
  // Same record and same request file, but another type, so the sections written for the problem
  // report are still in the file.
  r.user.request_type = RequestType::kHowTo;
  ASSERT_TRUE(Build(r));
  // The running number is counted for each type letter: the problem report already has 001, and
  // the how-to request starts at 001 as well.
  EXPECT_EQ(r.package_name, "6AVH-001.Z01");
  std::string request_file = Section(data_ + r.package_name, kRequestFileSection);
  EXPECT_EQ(SectionNames(request_file),
            (std::vector<std::string>{"UserInfo", "ReqInfo", "Support Request", "SystemSummary",
                                      "Settings", "How To Request"}));
  EXPECT_NE(request_file.find("\n0=Will not start\n"), std::string::npos);
}

TEST_F(RequestBuildTest, NumbersFollowOnAndTheLetterIsOptional) {
  ASSERT_TRUE(std::filesystem::remove(letter_));
  SupportRequest r = Filled(RequestType::kFeedback);
  ASSERT_TRUE(Build(r));
  EXPECT_EQ(r.package_name, "6AVF-001.Z01");
  // The first package is still in the folder, so the next free number is 002.
  ASSERT_TRUE(Build(r));
  EXPECT_EQ(r.package_name, "6AVF-002.Z01");
  EXPECT_FALSE(ReadPartTrailer(data_ + r.package_name));

  // No request type has the number 9. The build refuses it and leaves the name of the last package
  // in the record.
  r.user.request_type = FromStoredNumber<RequestType>(9);
  EXPECT_FALSE(Build(r)) << "no package for a type that does not exist";
  EXPECT_EQ(r.package_name, "6AVF-002.Z01");
}

TEST_F(RequestBuildTest, VlpkgShowsTheRequestOfEveryType) {
  for (RequestType type : kRequestTypeList) {
    SupportRequest r = Filled(type);
    // The literal is split because a hexadecimal escape takes in every hex digit that follows, and
    // the e would become part of it. The byte is an accented e in code page 1252, which the tool
    // has to print as UTF-8.
    r.user.first_name =
        "Ren\xE9"
        "e";
    r.package_path = Collected();
    ASSERT_TRUE(Build(r, "Crash"));
    const std::string package = data_ + r.package_name;

    test::ToolRun extracted =
        Vlpkg(home_.root(), {"extract", package, "80", home_.root() / "req.out", "--force"});
    EXPECT_EQ(extracted.status, 0);
    EXPECT_EQ(home_.root().Read("req.out"), home_.root().Read("home/VENDLINK.REQ"));

    test::ToolRun shown = Vlpkg(home_.root(), {"request", package});
    EXPECT_EQ(shown.status, 0);
    // The tool must print the same text that the library makes from the package, converted from
    // code page 1252.
    EXPECT_EQ(shown.out, Cp1252ToUtf8(RequestText(ReadBack(package)))) << StoredNumber(type);
    std::string type_line = "Type:                  " + std::to_string(StoredNumber(type)) + " = " +
                            std::string(RequestTypeOf(type)->label) + "\n";
    EXPECT_NE(shown.out.find(type_line), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("Name:                  Ren\u00e9e Lovelace\n"), std::string::npos);
    // The next type needs a fresh request file, or it would carry over sections of this one.
    ASSERT_TRUE(std::filesystem::remove(r.request_file));
  }
}

TEST_F(RequestBuildTest, VlpkgRefusesAPackageWithoutARequest) {
  std::string package = data_ + "6AVP-001.Z01";
  ASSERT_TRUE(CreateDataFile(package));
  // Exit status 1 stands for a package that cannot be shown, whether it lacks a request or does
  // not exist; a call without a file name gives 2.
  EXPECT_EQ(Vlpkg(home_.root(), {"request", package}).status, 1);
  EXPECT_EQ(Vlpkg(home_.root(), {"request", data_ + "missing"}).status, 1);
  EXPECT_EQ(Vlpkg(home_.root(), {"request"}).status, 2);
}

// A DiagnosticFile whose 92 entries are all in use, so that no further section fits.
std::string FullDiagnostics(const test::TempDir& dir, const Clock& clock) {
  std::string path = dir / "FULL.QX_";
  EXPECT_TRUE(CreateDataFile(path));
  // Types 100 to 191 make 92 sections, and none of them is a number the build writes itself, so no
  // entry can be reused.
  for (int type = 100; type < 192; ++type)
    EXPECT_TRUE(WriteSection(path, type, Bytes(4, 1), clock));
  return path;
}

// What a message about a file that could not be written ends with: the cause in words, what to
// do, and that the request is still there.
std::string CouldNotWrite(const std::string& what, const std::string& cause,
                          const std::string& advice) {
  return "The request could not be saved.\n\n" + what + " could not be written: " + cause +
         ".\n\n" + advice +
         " Nothing you entered is lost: the request stays as it is in the wizard.";
}

constexpr char kFolderGone[] =
    "The folder it goes in is gone: it was moved or removed. Make it again, then try again.";
constexpr char kOverTheLimit[] =
    "The file would be larger than this system lets you write. Ask for a higher file size limit, "
    "then try again.";
constexpr char kDiskFull[] =
    "The disk is full. Make room on it (delete or move files you no longer need), then try again.";

// Makes one step fail in each case. A failed build must leave the record unchanged and the folder
// with nothing but the letter, so that the user can try again.
TEST_F(RequestBuildTest, AFailedStepIsSaidOnceAndLeavesNoPackage) {
  const std::string kNotSaved = "The request could not be saved.\n\n";
  // Each case spoils one thing through prepare and names the step that must fail. A limit of 600
  // bytes leaves room for the first section of the request file but not for the rest. One of 2900
  // lets the request file through but stops the package, whose head and entries alone reach 86 +
  // 92 * 29 = 2754 bytes.
  struct Case {
    const char* what;
    std::function<void(SupportRequest&)> prepare;
    unsigned long size_limit;  // 0: none
    PackageStep step;
    std::function<std::string(const SupportRequest&)> message;
  } cases[] = {
      {"the request file cannot be written",
       [&](SupportRequest& r) { r.request_file = home_.root() / "missing/VENDLINK.REQ"; }, 0,
       PackageStep::kRequestFile,
       [&](const SupportRequest& r) {
         return CouldNotWrite("The request file " + r.request_file, "no such file or directory",
                              kFolderGone);
       }},
      {"the problem report's sections cannot be written after [UserInfo]", [](SupportRequest&) {},
       600, PackageStep::kRequestFile,
       [&](const SupportRequest& r) {
         return CouldNotWrite("The request file " + r.request_file, "file too large",
                              kOverTheLimit);
       }},
      {"the diagnostic file to copy is damaged",
       [&](SupportRequest& r) {
         // A container's head is far longer than these 100 bytes, so the file is refused before
         // any section is looked for.
         home_.root().Write("short.qx_", std::string(100, 'x'));
         r.package_path = home_.root() / "short.qx_";
       },
       0, PackageStep::kDiagnostics,
       [&](const SupportRequest&) {
         return kNotSaved + "The diagnostic file " + home_.root() / "short.qx_" +
                " is damaged: it is shorter than the head of such a file.";
       }},
      {"no room for an attached file",
       [&](SupportRequest& r) {
         // The full file has no room for the description either, but the message names the
         // attached file, because attached files are added first.
         r.package_path = FullDiagnostics(home_.root(), clock_);
         home_.root().Write("small.log", "log");
         r.req.user_files[2] = home_.root() / "small.log";
       },
       0, PackageStep::kSection,
       [&](const SupportRequest&) {
         return kNotSaved + "The attached file " + home_.root() / "small.log" +
                " could not be added to the package: all 92 section entries are in use.";
       }},
      {"no room for the description",
       [&](SupportRequest& r) { r.package_path = FullDiagnostics(home_.root(), clock_); }, 0,
       PackageStep::kSection,
       [&](const SupportRequest&) {
         return kNotSaved +
                "Its description could not be added to the package: all 92 section entries are "
                "in use.";
       }},
      {"the letter is a directory",
       [&](SupportRequest&) {
         // A directory of the same name exists but cannot be read as a file, and that is an error;
         // a letter that is simply missing is not.
         std::filesystem::remove(letter_);
         std::filesystem::create_directory(letter_);
       },
       0, PackageStep::kLetter,
       [&](const SupportRequest&) {
         return kNotSaved + "The letter " + letter_ + " could not be read: is a directory.";
       }},
      {"the package is larger than the process may write", [](SupportRequest&) {}, 2900,
       PackageStep::kWrite,
       [&](const SupportRequest&) {
         return CouldNotWrite("The package " + data_ + "6AVP-001.Z01", "file too large",
                              kOverTheLimit);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    // One case turns the letter into a directory, which has to go before the file can be written
    // again.
    std::filesystem::remove_all(letter_, ec);
    ASSERT_TRUE(WriteFileAtomically(letter_, "Letter Review\r\n"));
    SupportRequest r = Filled(RequestType::kProblemReport);
    r.package_path = Collected();
    c.prepare(r);
    // Copied after prepare, so that the checks below see only what the build changed.
    const SupportRequest before = r;
    Status result = Ok();
    {
      // The limit holds for the whole process, so it ends with this block, before the checks and
      // the next case write files of their own.
      std::optional<test::FileSizeLimit> limit;
      if (c.size_limit) limit.emplace(c.size_limit);
      result = Build(r, "Crash");
    }
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.code_as<PackageStep>(), c.step);
    EXPECT_EQ(result.message(), c.message(r));
    EXPECT_EQ(test::NamesIn(data_), (std::vector<std::string>{"LETTERVW.RP_"}))
        << "no package and no temporary file";
    EXPECT_EQ(r.package_path, before.package_path);
    EXPECT_EQ(r.package_name, before.package_name);
    EXPECT_EQ(r.req.is_collect_attached, before.req.is_collect_attached);
    EXPECT_EQ(r.collect, before.collect);
    EXPECT_EQ(hooks_.resets, 0);
  }
}

TEST_F(RequestBuildTest, AnAttachedFileThatCannotBeReadFailsTheBuild) {
  // Permission bits do not stop root, so the file could be read and the build would succeed.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads files whatever their mode";
  SupportRequest r = Filled(RequestType::kProblemReport);
  home_.root().Write("secret.log", "private");
  // The file exists but may not be opened. That stops the build, whereas a missing file is left
  // out without a message.
  ASSERT_EQ(::chmod((home_.root() / "secret.log").c_str(), 0), 0);
  r.req.user_files[0] = home_.root() / "secret.log";
  const Status result = Build(r, "Crash");
  EXPECT_EQ(result.code_as<PackageStep>(), PackageStep::kUserFile);
  EXPECT_EQ(result.message(), "The request could not be saved.\n\nThe attached file " +
                                  home_.root() / "secret.log" +
                                  " could not be read: permission denied.\n\nAsk its owner to let "
                                  "you read it, or attach a copy you may read. Nothing you entered "
                                  "is lost: the request stays as it is in the wizard.");
}

// A disk that is really full, for the package and for the request file that goes into it: the
// message says so and what to do, and the request is as it was, with nothing half-written left.
TEST_F(RequestBuildTest, AFullDiskIsSaidToBeFullAndTheRequestIsKept) {
  for (const bool request_file_too : {false, true}) {
    SCOPED_TRACE(request_file_too ? "the request file on the full disk" : "the package only");
    const std::string disk = home_.root() / (request_file_too ? "full-both/" : "full-data/");
    test::SmallDisk small(disk, 64 * 1024);
    // Mounting a small disk is not possible everywhere, so the test is skipped with the reason
    // instead of failing.
    if (!small.mounted()) GTEST_SKIP() << small.why_not();
    // The letter must be in place before the disk is filled, since there is no room for it
    // afterwards.
    ASSERT_TRUE(WriteFileAtomically(disk + "LETTERVW.RP_", "Letter Review\r\n"));
    SupportRequest r = Filled(RequestType::kProblemReport);
    r.dirs.data = disk;
    // The diagnostics lie outside the small disk, so they can still be written and read, and only
    // the writes under test run out of room.
    r.package_path = Collected();
    if (request_file_too) r.request_file = disk + "VENDLINK.REQ";
    ASSERT_TRUE(small.Fill());
    const SupportRequest before = r;
    // Calls the build directly because the helper always uses the fixture's own data folder.
    const Status result = BuildRequestPackage(r, disk, "Crash", hooks_, clock_);
    EXPECT_EQ(result.code_as<PackageStep>(),
              request_file_too ? PackageStep::kRequestFile : PackageStep::kWrite);
    EXPECT_EQ(result.message(),
              CouldNotWrite(request_file_too ? "The request file " + disk + "VENDLINK.REQ"
                                             : "The package " + disk + "6AVP-001.Z01",
                            "no space left on device", kDiskFull));
    EXPECT_EQ(test::NamesIn(disk), (std::vector<std::string>{"LETTERVW.RP_", "filler"}));
    EXPECT_EQ(r.package_path, before.package_path);
    EXPECT_EQ(r.collect, before.collect);
  }
}

TEST_F(RequestBuildTest, AFifoAmongTheAttachedFilesIsLeftOutWithoutWaiting) {
  SupportRequest r = Filled(RequestType::kProblemReport);
  // Opening a FIFO for reading waits for a writer, and here none ever comes. The guard must exist
  // before the build so that a hang ends the test.
  test::HangGuard guard;
  ASSERT_EQ(::mkfifo((home_.root() / "pipe").c_str(), 0600), 0);
  r.req.user_files[0] = home_.root() / "pipe";
  ASSERT_TRUE(Build(r, "Crash"));
  EXPECT_EQ(Present(r.package_path), (std::vector<int>{1, 80}));
}

TEST_F(RequestBuildTest, TheBuiltPackageIsPrivateAndTheOnlyNewFile) {
  SupportRequest r = Filled(RequestType::kProblemReport);
  r.package_path = Collected();
  ASSERT_TRUE(Build(r, "Crash"));
  struct stat st {};
  ASSERT_EQ(::stat(r.package_path.c_str(), &st), 0);
  // Only the owner may read or write the package; the mask takes the file type out of the mode.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(test::NamesIn(data_), (std::vector<std::string>{"6AVP-001.Z01", "LETTERVW.RP_"}));
}

TEST_F(RequestBuildTest, APackagesRequestIsReadOnlyWhenItIsSoundAndOfSaneSize) {
  SupportRequest r = Filled(RequestType::kHowTo);
  ASSERT_TRUE(Build(r));
  const std::string package = r.package_path;
  const std::string scratch = home_.root() / "scratch.req";
  // The first load proves that the package is sound, so the failures further down come from the
  // changed bytes alone.
  SupportRequest back;
  ASSERT_TRUE(LoadPackageRequest(back, package, scratch).ok());
  EXPECT_EQ(back.how_to_comment, r.how_to_comment);

  const Result<std::string> read = ReadWholeFile(package);
  ASSERT_TRUE(read);
  std::string raw = *read;
  const int index = FindSection(package, kRequestFileSection);
  ASSERT_GE(index, 0);
  // Section entries start at byte 86 and take 29 bytes each, with the length 8 bytes into the
  // entry. For index 1 that gives 86 + 29 + 8 = 123.
  const size_t length_at = 86 + 29 * static_cast<size_t>(index) + 8;
  // Returns a copy of the package with another length in that entry, low byte first: 1048577 is
  // hexadecimal 100001 and is written as 01 00 10 00.
  auto with_length = [&](uint32_t length) {
    std::string changed = raw;
    for (int i = 0; i < 4; ++i)
      changed[length_at + static_cast<size_t>(i)] = static_cast<char>(length >> (8 * i));
    return changed;
  };
  // The first two lengths lie on either side of the limit. One byte over 1 MB is refused for its
  // size; exactly 1 MB passes that check and fails because the package does not hold so much data.
  struct Case {
    const char* what;
    std::string bytes;
    std::string error;
  } cases[] = {
      {"a request section over 1 MB", with_length(1048577),
       package +
           ": its request file (section 80) is 1048577 bytes; a request file of more than 1 MB "
           "(1048576 bytes) is refused"},
      {"a request section that claims more than its stream holds", with_length(1048576),
       package + ": its request file (section 80) is damaged and cannot be read whole"},
      {"cut short", raw.substr(0, raw.size() - 600),
       package + ": its request file (section 80) is damaged and cannot be read whole"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(WriteFileAtomically(package, c.bytes));
    // A refused package must not touch the scratch file, so its old content has to be there after
    // the call.
    home_.root().Write("scratch.req", "untouched");
    SupportRequest none;
    EXPECT_EQ(LoadPackageRequest(none, package, scratch).error, c.error);
    EXPECT_EQ(none.how_to_comment, "");
    EXPECT_EQ(home_.root().Read("scratch.req"), "untouched");
  }

  // A FIFO in place of a package, or of the request file, is refused at once.
  test::HangGuard guard;
  ASSERT_EQ(::mkfifo((home_.root() / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(LoadPackageRequest(back, home_.root() / "fifo", scratch).error,
            home_.root() / "fifo: is not a regular file");
  EXPECT_EQ(LoadRequestFile(back, home_.root() / "fifo").error,
            home_.root() / "fifo: is not a regular file");
  // One byte over the limit again, this time for a request file that is loaded directly and not
  // out of a package.
  home_.root().Write("huge.req", std::string(1048577, ';'));
  EXPECT_EQ(LoadRequestFile(back, home_.root() / "huge.req").error,
            home_.root() / "huge.req" +
                ": is 1048577 bytes; a request file of more than 1 MB (1048576 bytes) is refused");
}

}  // namespace
}  // namespace vl
