// vlpkg letter rebuilds, from a saved package, the very letter the program shows after saving.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/letters/request_letter.h"
#include "core/request/request_package.h"
#include "support/diagnostic_file.h"
#include "support/letter_fixture.h"
#include "support/temp_home.h"
#include "support/tool_run.h"
#include "support/vendordb_fixture.h"

namespace vl {
namespace {

// The request saved in `dir` as the Letter View page saves it; answers the letter the page then
// shows.
std::string SaveAsThePageDoes(SupportRequest& r, const test::TempDir& dir, int width) {
  // No separator is added here, so the folder lands inside the temporary directory only because
  // path() ends in a slash.
  r.dirs.data = dir.path() + "Data";
  ::mkdir(r.dirs.data.c_str(), 0700);
  r.request_file = dir / "VENDLINK.REQ";
  // Only a problem report gets a diagnostic file put at package_path before packaging; the other
  // types go in with whatever the request already holds.
  if (r.user.request_type == RequestType::kProblemReport) {
    r.package_path = r.dirs.data + "/VENDLINK.QX_";
    EXPECT_TRUE(test::MakeDiagnosticFile(r.package_path));
  }
  const bool large = width == kLargeFontLetterWidth;
  // The first build is there to have the letter written before the package is made; its text is
  // not used.
  EXPECT_TRUE(BuildLetter(r, MakeLetterContext(r, nullptr, large)).written);
  // Kept across the packaging and put back, so that the second letter is built from the same data
  // type as the first, whatever packaging does to the field.
  const DataType data_type = r.collect.data_type;
  PackageHooks hooks;
  EXPECT_TRUE(BuildRequestPackage(r, r.dirs.data, "", hooks));
  r.collect.data_type = data_type;
  return BuildLetter(r, MakeLetterContext(r, nullptr, large)).text;
}

test::ToolRun Vlpkg(const test::TempDir& dir, std::vector<std::string> args) {
  return test::RunTool(VLPKG_PATH, std::move(args), dir / "vlpkg.out");
}

class VlpkgLetterTest : public ::testing::Test {
 protected:
  std::string Save(SupportRequest& r, int width) { return SaveAsThePageDoes(r, dir_, width); }
  // The member hides the free function of the same name, so the call has to be qualified with vl::
  // to reach it.
  test::ToolRun Vlpkg(std::vector<std::string> args) { return vl::Vlpkg(dir_, std::move(args)); }

  test::TempDir dir_;
};

TEST_F(VlpkgLetterTest, GivesTheBytesOfThePageForEveryType) {
  for (RequestType type :
       {RequestType::kProblemReport, RequestType::kHowTo, RequestType::kInformation,
        RequestType::kFeedback, RequestType::kRegistration}) {
    for (int width : {kLetterWidth, kLargeFontLetterWidth}) {
      SCOPED_TRACE(std::to_string(StoredNumber(type)) + " at " + std::to_string(width));
      // A fresh request for each of the ten pairs, because Save changes the one it is given,
      // package_path among the rest.
      SupportRequest r = test::LetterRequest(type);
      const std::string shown = Save(r, width);
      test::ToolRun run = Vlpkg({"letter", r.package_path, "--width", std::to_string(width)});
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.out, shown);
    }
  }
}

TEST_F(VlpkgLetterTest, RefusesWhatIsNoPackageAndBadOptions) {
  SupportRequest r = test::LetterRequest(RequestType::kHowTo);
  Save(r, kLetterWidth);
  // Status 2 answers a wrong command line, here a width that is not offered and below a missing
  // file name; status 1 answers a file that cannot be used.
  EXPECT_EQ(Vlpkg({"letter", r.package_path, "--width", "80"}).status, 2);
  EXPECT_EQ(Vlpkg({"letter", r.package_path, "--database", dir_ / "none.db"}).status, 1);
  EXPECT_EQ(Vlpkg({"letter", dir_ / "VENDLINK.REQ"}).status, 1);
  EXPECT_EQ(Vlpkg({"letter"}).status, 2);
  // Has to succeed, since a missing file might give status 1 as well and the empty one would go
  // untested.
  ASSERT_TRUE(CreateDataFile(dir_ / "EMPTY.QX_"));
  EXPECT_EQ(Vlpkg({"letter", dir_ / "EMPTY.QX_"}).status, 1);
}

class VlpkgDatabaseTest : public test::VendorDbTest {};

TEST_F(VlpkgDatabaseTest, TheVendorsStatusComesFromTheDatabaseGiven) {
  OpenWith({{"vendors", test::VendorLine(7, "Northwind Peripherals", "n@north.example", 5) +
                            test::VendorLine(8, "Active Co", "a@active.example", 3)}});
  ASSERT_TRUE(db_.IsOpen());
  SupportRequest r = test::LetterRequest(RequestType::kProblemReport);
  SaveAsThePageDoes(r, dir_, kLetterWidth);
  test::ToolRun not_subscribing = Vlpkg(dir_, {"letter", r.package_path, "--database", db_path()});
  EXPECT_EQ(not_subscribing.status, 0);
  EXPECT_NE(not_subscribing.out.find("If you were a Vendlink subscribing"), std::string::npos);
  // Without the database the vendor counts as a subscriber.
  EXPECT_EQ(Vlpkg(dir_, {"letter", r.package_path}).out.find("subscribing"), std::string::npos);

  // Made anew because saving altered the old one. The vendor code must be set before saving, as
  // the tool is handed the package and not the request.
  r = test::LetterRequest(RequestType::kProblemReport);
  r.req.vendor_code = 8;
  SaveAsThePageDoes(r, dir_, kLetterWidth);
  test::ToolRun active = Vlpkg(dir_, {"letter", r.package_path, "--database", db_path()});
  EXPECT_EQ(active.status, 0);
  // Means something only together with status 0 above: a run that failed without output would lack
  // the word too.
  EXPECT_EQ(active.out.find("subscribing"), std::string::npos);

  // A file that is no vendor database is refused.
  dir_.Write("other.db", "not a database");
  // The same package was accepted just above, so the refusal comes from the database file.
  EXPECT_EQ(Vlpkg(dir_, {"letter", r.package_path, "--database", dir_ / "other.db"}).status, 1);
}

}  // namespace
}  // namespace vl
