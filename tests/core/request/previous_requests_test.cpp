/*
 * Runs the listing, deleting and reopening of saved request packages against real files in a
 * temporary folder. The fixture opens a small vendor database, writes packages into the data
 * folder and can mark one as sent. The tests then list that folder and compare order and columns,
 * or read a package back into a SupportRequest holding different answers, so that a field which
 * was not restored shows up. Reopening needs the database as well as the package, because the
 * product number, the dial-up number and the problem questions are looked up there.
 */
#include "core/request/previous_requests.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "core/diagnostics/appended_part.h"
#include "core/diagnostics/container.h"
#include "core/platform/paths.h"
#include "core/settings/date_format.h"
#include "support/confirmation_numbers.h"
#include "support/filled_request.h"
#include "support/saved_requests.h"
#include "support/vendordb_fixture.h"

namespace vl::test {
namespace {

namespace fs = std::filesystem;

// Saturday 31 October 2026: packages built then are named "6AV<letter>-00n.<vendor>".
const LocalMoment kBuilt{{2026, 10, 31}, 14, 5, 9};

// Takes the time as local time, so the order the tests expect is the same in every time zone.
std::timespec At(int year, int month, int day, int hour, int minute, int second) {
  return LocalFileTime({{year, month, day}, hour, minute, second});
}

// The vendor of the filled request sells the NetWidget, whose problem list asks two questions
// (its second of three is empty).
class PreviousRequestsTest : public VendorDbTest {
 protected:
  // The data folder has to exist before a test saves a package or lists the folder. The tables
  // must agree with the product and vendor names of the filled request, since reopening finds the
  // product by its name.
  void SetUp() override {
    ASSERT_TRUE(MakeDirectories(data_));
    std::string probcode;
    std::vector<int> problems;
    // Ten symptom codes, 100 to 109; the first line reads 100,"Symptom 0".
    for (int i = 0; i < 10; ++i)
      probcode += std::to_string(100 + i) + ",\"Symptom " + std::to_string(i) + "\"\n";
    // Fourteen symptom places share the ten codes: places 1 to 9 get 101 to 109, place 10 gets
    // 100, and places 11 to 14 start again with 101 to 104.
    for (int i = 1; i <= 14; ++i)
      problems.push_back(100 + i % 10);
    // The question with the empty text stands in the middle, so a reopened report must number 201
    // and 202 as 1) and 2) without a gap.
    for (int q : {201, 300, 202})
      problems.push_back(q);
    // Product 20 leads to row 2 of the phones table. A reopened request therefore dials
    // 1-800-555-0177, which tells the product's own number apart from the default in row 1.
    OpenWith({
        {"products", ProductLine(20, 45361, "NetWidget", {}, 1, 2, 2)},
        {"phones", "1,\"Default\",\"1-800-555-0100\"\n2,\"Widgets\",\"1-800-555-0177\"\n"},
        {"problems", ProblemsLine(2, problems)},
        {"probcode", probcode},
        {"question",
         "201,\"Which driver version is installed?\"\n"
         "202,\"Does it happen after a restart?\"\n"
         "300,\"\"\n"},
    });
  }

  // Keeps the request file and the data folder inside the temporary folder. With DataType::kNone a
  // package is built without any collected diagnostics.
  SupportRequest Filled(RequestType type) const {
    SupportRequest r = FilledRequest(type);
    r.request_file = dir_ / "VENDLINK.REQ";
    r.dirs.data = data_;
    r.collect.data_type = DataType::kNone;
    return r;
  }

  // Saves a request of `type` as the letter page does; the package's path.
  std::string Save(RequestType type, bool with_letter = true) {
    // The excerpt shows up in the description of a problem report; the other types are described
    // by their own comment or name.
    return SaveRequestPackage(Filled(type), data_, kBuilt, with_letter, "Drops packets");
  }
  // Marking a package as sent renames it to its confirmation number, so callers go on with the
  // returned path and not with the one they passed in.
  std::string MarkSent(const std::string& package, const std::string& confirmation, int status) {
    return MarkPackageSent(package, confirmation, status);
  }

  // Keeps the order of the list, so comparing the names also checks the sorting.
  static std::vector<std::string> Names(const std::vector<PreviousRequest>& list) {
    std::vector<std::string> names;
    for (const PreviousRequest& r : list)
      names.push_back(r.name);
    return names;
  }

  // Ends in a slash because file names are appended to it directly, here and in the paths the list
  // returns.
  std::string data_ = dir_ / "Data/";
};

// The status column reads the part's RequestStatus; one that is none of the four reads as a
// package without a part does.
TEST_F(PreviousRequestsTest, TheStatusColumnForEveryStatus) {
  // The value 4 is the first past the four known ones, and 255 is the largest a byte can hold.
  const std::pair<int, const char*> statuses[] = {{0, "Open"},   {1, "Closed"}, {2, "Pending"},
                                                  {3, "Unread"}, {4, "None."},  {255, "None."}};
  for (const auto& [status, text] : statuses) {
    SCOPED_TRACE(status);
    const std::string sent = MarkSent(Save(RequestType::kHowTo), "6AVHK3Q7.02S", status);
    const std::vector<PreviousRequest> list = ListPreviousRequests(data_, "VENDLINK.QX_");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].status, text);
    // Without this the next pass would find two packages and fail the size check above.
    ASSERT_TRUE(fs::remove(sent));
  }
}

// One package of each request type, with file times a day apart and falling in the order of
// saving, so that rows[i] describes list[i].
TEST_F(PreviousRequestsTest, EveryPackageWithItsFiveColumns) {
  const std::string problem = MarkSent(Save(RequestType::kProblemReport), "6AVPK3Q7.02S", 1);
  const std::string how_to = Save(RequestType::kHowTo);
  // Saved without the letter, so the package has no appended part and its status column reads
  // "None." instead of "Unread".
  const std::string info = Save(RequestType::kInformation, false);
  const std::string feedback = Save(RequestType::kFeedback);
  const std::string registration = Save(RequestType::kRegistration);
  ASSERT_TRUE(SetModified(problem, At(2026, 11, 5, 9, 0, 0)));
  ASSERT_TRUE(SetModified(how_to, At(2026, 11, 4, 9, 0, 0)));
  ASSERT_TRUE(SetModified(info, At(2026, 11, 3, 9, 0, 0)));
  ASSERT_TRUE(SetModified(feedback, At(2026, 11, 2, 9, 0, 0)));
  ASSERT_TRUE(SetModified(registration, At(2026, 11, 1, 9, 0, 0)));
  // Not packages: the working DiagnosticFile (whatever its capitals), the letter, a folder, a
  // text file and a container without the header section.
  ASSERT_TRUE(CreateDataFile(data_ + "Vendlink.qx_"));
  // The working file gets a description section like a real package, so only its name can keep it
  // out of the list. That name differs in capitals from the one passed to ListPreviousRequests.
  std::array<uint8_t, kDescriptionRecordSize> record{};
  ASSERT_TRUE(WriteSection(data_ + "Vendlink.qx_", kDescriptionSection, record));
  ASSERT_TRUE(MakeDirectories(data_ + "TEMP"));
  // At 3000 bytes the text reaches past 86 + 92 * 29 = 2754, where the section entries of a
  // container end, so its size alone does not rule it out.
  dir_.Write("Data/notes.txt", std::string(3000, 'n'));
  ASSERT_TRUE(CreateDataFile(data_ + "EMPTY.PKG"));

  const std::vector<PreviousRequest> list = ListPreviousRequests(data_, "VENDLINK.QX_");
  const auto name = [](const std::string& path) { return fs::path(path).filename().string(); };
  ASSERT_EQ(Names(list), (std::vector<std::string>{"6AVPK3Q7.02S", name(how_to), name(info),
                                                   name(feedback), name(registration)}));
  // An unsent package keeps the dash and running number in its name; the sent one above carries
  // its confirmation number instead.
  EXPECT_EQ(name(how_to).substr(0, 5), "6AVH-");
  // The column shows the day the package was built, 31 October, although the files were last
  // modified in November. File times decide the order but are not what is shown.
  const std::string date = FormatDate(31, 10, 2026);
  struct Row {
    const char* request;
    const char* confirmation;
    const char* status;
    const char* description;
  };
  // Three dots follow a comment or excerpt, so a text that ends in a full stop shows four. A
  // registration is described by the person's name and gets none.
  const Row rows[] = {
      {"Problem Report", "6AVPK3Q7.02S", "Closed", "NetWidget: NW-1234; Drops packets..."},
      {"\"How To\" Request", "", "Unread", "NetWidget: NW-1234; How do I print\r\nlabels?..."},
      {"Product Information", "", "None.", "NetWidget: NW-1234; Send the price list...."},
      {"Customer Feedback", "", "Unread", "NetWidget: NW-1234; The manual is good...."},
      {"Product Registration", "", "Unread", "NetWidget: NW-1234; Ada Lovelace"},
  };
  for (size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(list[i].name);
    EXPECT_EQ(list[i].path, data_ + list[i].name);
    EXPECT_EQ(list[i].date, date);
    EXPECT_EQ(list[i].request, rows[i].request);
    EXPECT_EQ(std::string(TextOf(list[i].confirmation)), std::string(rows[i].confirmation));
    EXPECT_EQ(list[i].status, rows[i].status);
    EXPECT_EQ(list[i].description, rows[i].description);
  }
  // The five columns are joined by single spaces, so the empty confirmation of the last row leaves
  // two spaces in a row.
  EXPECT_EQ(list[0].LineText(),
            date + " Problem Report 6AVPK3Q7.02S Closed " + rows[0].description);
  EXPECT_EQ(list[4].LineText(), date + " Product Registration  Unread " + rows[4].description);
}

// The label depends on the fourth character, in either case. Names of three characters or none
// must give an empty label instead of reading past their end.
TEST(PreviousRequests, LabelsByTheNamesLetter) {
  const std::pair<const char*, const char*> cases[] = {{"6AVP-001.02S", "Problem Report"},
                                                       {"6avh-001.02s", "\"How To\" Request"},
                                                       {"6AVI-001.02S", "Product Information"},
                                                       {"6AVF-001.02S", "Customer Feedback"},
                                                       {"6AVR-001.02S", "Product Registration"},
                                                       {"6AVX-001.02S", ""},
                                                       {"6AV", ""},
                                                       {"", ""}};
  for (const auto& [name, label] : cases)
    EXPECT_EQ(RequestLabelOfName(name), label) << name;
}

// The order is the files' own times, newest first: the last day of a year lists below the first
// of the next, a time past 2038 above one before, the later second of one minute above the
// earlier; packages of exactly the same time keep the directory's order.
TEST_F(PreviousRequestsTest, NewestFirstAndTiesInTheDirectorysOrder) {
  std::vector<std::string> saved;
  for (int i = 0; i < 7; ++i)
    saved.push_back(Save(RequestType::kHowTo));
  ASSERT_TRUE(SetModified(saved[0], At(2025, 12, 31, 23, 59, 0)));
  ASSERT_TRUE(SetModified(saved[1], At(2026, 1, 1, 0, 1, 0)));
  ASSERT_TRUE(SetModified(saved[2], At(2037, 6, 1, 12, 0, 0)));
  ASSERT_TRUE(SetModified(saved[3], At(2040, 1, 1, 12, 0, 0)));
  ASSERT_TRUE(SetModified(saved[4], At(2026, 3, 1, 10, 15, 5)));
  ASSERT_TRUE(SetModified(saved[5], At(2026, 3, 1, 10, 15, 40)));
  ASSERT_TRUE(SetModified(saved[6], At(2026, 3, 1, 10, 15, 40)));

  // The order in which a directory returns its entries cannot be foreseen, so it is read from the
  // folder itself. Nothing may be added or removed between this loop and the listing below.
  std::vector<std::string> directory_order;
  for (const auto& entry : fs::directory_iterator(data_)) {
    const std::string path = entry.path().string();
    if (path == saved[5] || path == saved[6]) directory_order.push_back(path);
  }
  ASSERT_EQ(directory_order.size(), 2u);

  std::vector<std::string> listed;
  for (const PreviousRequest& r : ListPreviousRequests(data_, "VENDLINK.QX_"))
    listed.push_back(r.path);
  // From the top: 2040, 2037, the two tied at 10:15:40, then 10:15:05 on the same day, 1 January
  // 2026 and 31 December 2025.
  EXPECT_EQ(listed, (std::vector<std::string>{saved[3], saved[2], directory_order[0],
                                              directory_order[1], saved[4], saved[1], saved[0]}));
}

TEST_F(PreviousRequestsTest, DeletingRemovesThePackage) {
  Save(RequestType::kFeedback);
  std::vector<PreviousRequest> list = ListPreviousRequests(data_, "VENDLINK.QX_");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_TRUE(DeletePreviousRequest(list[0]));
  EXPECT_FALSE(fs::exists(list[0].path));
  // The list entry still holds the path after the file has gone, so a second delete reports ENOENT
  // together with that path.
  const Status again = DeletePreviousRequest(list[0]);
  EXPECT_EQ(again.error(),
            (Error{ENOENT, list[0].path + " could not be deleted: no such file or directory"}));
  EXPECT_TRUE(ListPreviousRequests(data_, "VENDLINK.QX_").empty());
  // A folder that does not exist lists as empty, just like one without packages.
  EXPECT_TRUE(ListPreviousRequests(dir_ / "missing/", "VENDLINK.QX_").empty());
}

TEST_F(PreviousRequestsTest, AHowToReopensWithItsCommentAndTheDataTypeItHad) {
  const std::string package = Save(RequestType::kHowTo);
  // The record starts as another type with a confirmation number, a repeat mark and withheld
  // areas, because reopening has to replace or clear each of these.
  SupportRequest r = Filled(RequestType::kProblemReport);
  r.how_to_comment.clear();
  r.req = RequestInfo{};
  r.collect.data_type = DataType::kNone;
  r.user.confirmation = test::Conf("6AVH0001.02S");
  r.req.repeat_request = 1;
  r.privacy.withheld_areas = {DiagnosticArea::kNetwork};  // of the request before

  ASSERT_EQ(ReadPreviousRequest(r, db_, package, false), ReopenResult::kOpened);
  EXPECT_TRUE(r.privacy.empty());
  EXPECT_EQ(r.user.request_type, RequestType::kHowTo);
  EXPECT_EQ(r.how_to_comment, "How do I print\r\nlabels?");
  EXPECT_EQ(r.collect.data_type, DataType::kNone);
  EXPECT_EQ(TextOf(r.user.confirmation), "");
  EXPECT_EQ(r.req.repeat_request, 0);
  EXPECT_EQ(r.req.product, "NetWidget");
  EXPECT_EQ(r.req.vendor, "Northwind Systems");
  // The request file does not store the product number; it is found again in the database by the
  // product's name, as is the dial-up number below.
  EXPECT_EQ(r.req.product_number, 20);
  EXPECT_EQ(r.client.dial, "1-800-555-0177");
  EXPECT_EQ(r.package_path, package);
  EXPECT_EQ(r.user.sent_date, FileDateStamp(package));
  EXPECT_FALSE(fs::exists(r.request_file));  // only while the package is read
}

// A report that was sent comes back as a repeat of the earlier one: it keeps the confirmation
// number, and its own package becomes the previous DiagnosticFile.
TEST_F(PreviousRequestsTest, ASentProblemReportReopensAsARepeatWithItsConfirmation) {
  const std::string package = MarkSent(Save(RequestType::kProblemReport), "6AVPK3Q7.02S", 0);
  SupportRequest r = Filled(RequestType::kHowTo);
  r.problem = ProblemReport{};
  // Starts from kCollect so that the switch to kPrevious can be seen.
  r.collect.data_type = DataType::kCollect;

  ASSERT_EQ(ReadPreviousRequest(r, db_, package, false), ReopenResult::kOpened);
  EXPECT_EQ(r.user.request_type, RequestType::kProblemReport);
  EXPECT_EQ(TextOf(r.user.confirmation), "6AVPK3Q7.02S");
  EXPECT_EQ(r.req.repeat_request, 1);
  EXPECT_EQ(r.collect.data_type, DataType::kPrevious);
  EXPECT_EQ(r.collect.prev_collect_filename, package);
  EXPECT_EQ(r.collect.prev_collect_descr, "NetWidget: NW-1234; Drops packets...");
  EXPECT_EQ(r.problem.symptom_lines, (std::vector<std::string>{"Will not start", "Crashes on save",
                                                               "Printer output garbled"}));
  EXPECT_TRUE(r.problem.symptoms[13]);
  EXPECT_TRUE(r.problem.description_changed);
  // The text is put together anew: the product's questions numbered from 1, a prompt for details,
  // then the stored description under a rule of 40 equals signs.
  EXPECT_EQ(r.problem.description,
            "1) Which driver version is installed?\r\n\r\n"
            "2) Does it happen after a restart?\r\n\r\n"
            "Please describe your problem in detail:\r\n"
            "\r\n\r\nPrevious request description:\r\n" +
                std::string(40, '=') + "\r\nIt fails\r\nat once.");
  EXPECT_FALSE(fs::exists(r.request_file));

  // With large fonts the rule is shorter.
  ASSERT_EQ(ReadPreviousRequest(r, db_, package, true), ReopenResult::kOpened);
  // The line break in front of the rule makes this match exactly 31 signs; a rule of 40 would not
  // contain it.
  EXPECT_NE(r.problem.description.find("\r\n" + std::string(31, '=') + "\r\nIt fails"),
            std::string::npos);
}

TEST_F(PreviousRequestsTest, RegistrationsAndInformationRequestsReopenWithTheirAnswers) {
  const std::string registration = Save(RequestType::kRegistration);
  SupportRequest r = Filled(RequestType::kProblemReport);
  r.registration = RegistrationRequest{};
  ASSERT_EQ(ReadPreviousRequest(r, db_, registration, false), ReopenResult::kOpened);
  EXPECT_EQ(r.user.request_type, RequestType::kRegistration);
  EXPECT_EQ(r.registration, Filled(RequestType::kRegistration).registration);
  EXPECT_EQ(r.collect.data_type, DataType::kPrevious);
  EXPECT_EQ(r.collect.prev_collect_filename, registration);
  EXPECT_EQ(r.collect.prev_collect_descr, "NetWidget: NW-1234; Ada Lovelace");

  // An information request leaves the data type as the record has it, here kCollect, whereas the
  // registration above turned it into kPrevious.
  const std::string info = Save(RequestType::kInformation);
  r.information = InformationRequest{};
  r.collect.data_type = DataType::kCollect;
  ASSERT_EQ(ReadPreviousRequest(r, db_, info, false), ReopenResult::kOpened);
  EXPECT_EQ(r.user.request_type, RequestType::kInformation);
  EXPECT_EQ(r.information, Filled(RequestType::kInformation).information);
  EXPECT_EQ(r.collect.data_type, DataType::kCollect);
}

TEST_F(PreviousRequestsTest, APackageWithoutItsRequestFileChangesNothing) {
  const std::string package = data_ + "6AVP-009.Z01";
  ASSERT_TRUE(CreateDataFile(package));
  std::array<uint8_t, kDescriptionRecordSize> record{};
  // The package has a description but no request file section, so there is nothing to restore
  // from.
  ASSERT_TRUE(WriteSection(package, kDescriptionSection, record));
  SupportRequest r = Filled(RequestType::kHowTo);
  // The comparison with this copy shows that a failed reopening leaves the caller's current
  // request as it was.
  const SupportRequest before = r;
  EXPECT_EQ(ReadPreviousRequest(r, db_, package, false), ReopenResult::kNoRequestFile);
  EXPECT_EQ(r.user, before.user);
  EXPECT_EQ(r.req, before.req);
  EXPECT_EQ(r.package_path, before.package_path);
  EXPECT_EQ(r.how_to_comment, before.how_to_comment);
  EXPECT_EQ(r.collect, before.collect);
  EXPECT_EQ(kUnableToCreateRecord, "Unable to create record");
}

}  // namespace
}  // namespace vl::test
