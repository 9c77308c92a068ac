/*
 * Checks how the parts of a support request are written to and read from sections of an INI-style
 * file. The tests pin the exact text of new files, the limits applied on reading, the round trip
 * through one shared file, and the difference between reading a request and resetting the record.
 * Savers and loaders work on the same record and a file name. The record's request type decides
 * which comment section is used, so the personal information has to be loaded before the comment.
 */
#include "core/request/request_sections.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/settings/profile.h"
#include "support/confirmation_numbers.h"
#include "support/filled_request.h"
#include "support/temp_home.h"

namespace vl {
namespace {

using test::FilledRequest;

// Used in two ways: as the text a saver must produce, where the key order counts, and as the input
// that is parsed from memory in the test of reading from a given document. A change to the filled
// request's [ReqInfo] values has to be made here too.
constexpr char kReqInfoText[] =
    "[ReqInfo]\n"
    "VendorCode=45361\n"
    "Vendor=Northwind Systems\n"
    "Email=support@northwind.example\n"
    "Attention=Second-level support\n"
    "Product=NetWidget\n"
    "Version=2.1\n"
    "SerialNumber=NW-1234\n"
    "SysMake=Acme\n"
    "SysModel=PC-486\n"
    "SysSerialNumber=A-77\n"
    "Priority=4\n"
    "SupportStatusIdx=1\n"
    "SupportStatus=Gold\n"
    "IsCollectAttached=0\n"
    "RepeatRequest=0\n"
    "UserFile1=\n"
    "UserFile2=\n"
    "UserFile3=\n"
    "UserFile4=\n"
    "UserFile5=\n"
    "VendorFile1=AUTOEXEC.BAT\n"
    "VendorFile2=\n"
    "VendorFile3=WIN.INI\n"
    "VendorFile4=\n"
    "VendorFile5=\n";

class RequestSectionsTest : public ::testing::Test {
 protected:
  test::TempHome home_;
  std::string Path(const std::string& name) { return home_.root() / name; }
  std::string Read(const std::string& name) { return home_.root().Read(name); }
  std::string Write(const std::string& name, const std::string& text) {
    home_.root().Write(name, text);
    return Path(name);
  }
};

TEST_F(RequestSectionsTest, NewFileHasEachSectionsKeysInWritingOrder) {
  using Save = std::function<Status(SupportRequest&, const std::string&)>;
  // The savers for problem reports, information requests, registrations and comments write
  // [ReqInfo] before their own section. The added newline is the blank line that separates two
  // sections in a new file.
  const std::string req_info = std::string(kReqInfoText) + "\n";
  // In the expected texts the bytes BB BC stand where a stored text breaks into a new line, so the
  // value itself stays on one line of the file. The literal is split before "at once" because a
  // hex escape takes in every hex digit that follows, and the letter a is one.
  struct Case {
    const char* name;
    int16_t type;
    Save save;
    std::string want;
  } cases[] = {
      {"user", 0, SaveUserInfo,
       "[UserInfo]\n"
       "FirstName=Ada\n"
       "LastName=Lovelace\n"
       "Company=Analytical Engines\n"
       "Country=England\n"
       "Email=ada@example.com\n"
       "Fax=555-0101\n"
       "City=London\n"
       "Address_1=12 St James's Square\n"
       "Address_2=Floor 2\n"
       "Phone=555-0100\n"
       "State=Middlesex\n"
       "ZipCode=SW1Y 4JH\n"
       "Confirmation=\n"
       "RequestType=0\n"
       "PrefContact=1\n"
       "RegisterUser=0\n"
       "CanUseInfo=1\n"},
      {"reqinfo", 0, SaveReqInfo, kReqInfoText},
      {"problem", 0, SaveProblemReport,
       req_info + "[Support Request]\n"
                  "0=Will not start\n"
                  "1=Crashes on save\n"
                  "2=Printer output garbled\n"
                  "3=\n"
                  "Problems=0, 3, 13\n"
                  "Description=\"It fails\xBB\xBC"
                  "at once.\"\n"},
      {"information", 2, SaveInformationRequest,
       req_info + "[Information Request]\n"
                  "Description=\"Send the price list.\"\n"
                  "RequestType=1, 6\n"},
      {"registration", 4, SaveRegistrationRequest,
       req_info + "[Registration Request]\n"
                  "TypeofBusiness=3\n"
                  "YourOccupation=5\n"
                  "PCsSupported=2\n"
                  "WhereHeard=6\n"
                  "WherePurchased=8\n"
                  "MultiUser=1\n"
                  "ResellerInfo=0\n"
                  "InvestorInfo=1\n"
                  "IncludeDiags=0\n"
                  "Comment=\"Happy so far.\"\n"},
      {"howto", 1, SaveComment,
       req_info + "[How To Request]\n"
                  "Comment=\"How do I print\xBB\xBClabels?\"\n"},
      {"feedback", 3, SaveComment,
       req_info + "[Customer Feedback]\n"
                  "Comment=\"The manual is good.\"\n"},
      {"sendmethod", 0, SaveSendMethod,
       "[SendMethod]\n"
       "SendMethod=2\n"
       "IPAddress=10.0.0.5\n"
       "FTPDir=/in\n"
       "SendDir=/spool/out\n"
       "ReplyDir=/spool/in\n"},
      {"settings", 0, SaveCollectSettings,
       "[Settings]\n"
       "Description=After the crash\n"
       "Vesa=1\n"
       "Cache=1\n"
       "IntellMode=0\n"
       "DataType=0\n"
       "PrevCollectDescr=\n"
       "PrevCollectFilename=\n"
       "CollectTimeOut=30\n"
       "CollectStatus=1\n"
       "CacheSize=4\n"
       "CollectType=1\n"
       "Method=2\n"},
      {"exclusion", 0, SaveExclusion, "[Settings]\nExclusion=/E:M+G\n"},
      {"summary", 0, SaveSystemSummary,
       "[SystemSummary]\n"
       "Fax=555-0101\n"
       "CPU=S1\n"
       "NPU=S2\n"
       "Bus=S3\n"
       "Memory=S4\n"
       "BIOS=S5\n"
       "BiosMfr=S6\n"
       "HardDrive1=S7\n"
       "HardDrive2=S8\n"
       "Floppy1=S11\n"
       "Floppy2=S12\n"
       "ComPorts=S14\n"
       "LPTPorts=S13\n"
       "Mouse=S15\n"
       "SoundCard=S16\n"
       "Monitor=S17\n"
       "VideoType=S18\n"
       "CDRom=S19\n"
       "Modem=S20\n"
       "Network=S21\n"},
  };
  for (const auto& c : cases) {
    // SaveComment has no parameter for the section; it goes by the type in the record. Number 1
    // leads to [How To Request] and 3 to [Customer Feedback], which is why the two rows can share
    // one saver.
    SupportRequest r = FilledRequest(FromStoredNumber<RequestType>(c.type));
    r.send = {SendMethod::kLan, "10.0.0.5", "/in", "/spool/out", "/spool/in", ""};
    // Each row has a file name of its own. Keys that already exist keep their place when they are
    // saved again, so a shared file would not show the order in which a saver writes new ones.
    EXPECT_TRUE(c.save(r, Path(c.name)));
    EXPECT_EQ(Read(c.name), c.want) << c.name;
  }
}

TEST_F(RequestSectionsTest, EmptyFileNameMeansTheSettingsFile) {
  SupportRequest r = FilledRequest(RequestType::kProblemReport);
  ASSERT_TRUE(SaveSendMethod(r, ""));
  // The section line and the first key line are 13 characters each, newline included, so 26
  // characters cover exactly these two lines.
  EXPECT_EQ(home_.root().Read("windir/VENDLINK.INI").substr(0, 26), "[SendMethod]\nSendMethod=0\n");
  // The changed address is not saved. Loading has to replace it with the empty value in the file,
  // which shows that loading with an empty name goes to the same file as saving.
  r.send.ip_address = "changed";
  LoadSendMethod(r, "");
  EXPECT_EQ(r.send.ip_address, "");
}

TEST_F(RequestSectionsTest, SymptomsZeroThreeAndThirteenReadBackTheSame) {
  SupportRequest r = FilledRequest(RequestType::kProblemReport);
  std::string f = Path("sym.req");
  ASSERT_TRUE(SaveProblemReport(r, f));
  // There are 14 symptom flags, so 0 and 13 are the first and the last. The list holds the indexes
  // of the flags that are set, in rising order.
  EXPECT_EQ(GetProfileText("Support Request", "Problems", "", f), "0, 3, 13");
  SupportRequest back;
  LoadProblemReport(back, f, LoadFlag::kRequest);
  EXPECT_EQ(back.problem.symptoms, r.problem.symptoms);
  EXPECT_EQ(back.problem.symptom_lines, r.problem.symptom_lines);
  EXPECT_EQ(back.problem.description, r.problem.description);
  EXPECT_TRUE(back.problem.description_changed);
}

TEST_F(RequestSectionsTest, SystemSummaryReadsBackTheKeyedTexts) {
  SupportRequest r = FilledRequest(RequestType::kProblemReport);
  std::string f = Path("summary.req");
  ASSERT_TRUE(SaveSystemSummary(r, f));
  SupportRequest back;
  // The class text has no key in the section. The marker shows that loading leaves that entry as
  // it was instead of clearing it; the two free-space entries have no key either and stay empty in
  // the new record.
  back.summary[kSummaryClass] = "kept";
  LoadSystemSummary(back, f);
  for (int i = 0; i < kSummaryStringCount; ++i) {
    const bool keyed = i != kSummaryClass && i != kSummaryFreeSpace1 && i != kSummaryFreeSpace2;
    EXPECT_EQ(back.summary[static_cast<size_t>(i)],
              keyed ? r.summary[static_cast<size_t>(i)] : std::string(i == 0 ? "kept" : ""))
        << i;
  }
}

TEST_F(RequestSectionsTest, ListNumbersOutOfRangeAreSkipped) {
  // Flags run from 0 to 13 for symptoms and from 0 to 9 for topics. Of the first list 14, 99 and
  // -1 are dropped and 0 and 5 remain; of the second 10 is dropped and 9 and 2 remain. A bad
  // number does not end the reading, since 5 and 2 come after one.
  std::string f = Write("range.req",
                        "[Support Request]\nProblems=0, 14, 99, -1, 5\n"
                        "[Information Request]\nRequestType=9, 10, 2\n");
  SupportRequest r;
  LoadProblemReport(r, f, LoadFlag::kRequest);
  LoadInformationRequest(r, f, LoadFlag::kRequest);
  std::array<bool, 14> symptoms{};
  symptoms[0] = symptoms[5] = true;
  EXPECT_EQ(r.problem.symptoms, symptoms);
  std::array<bool, 10> topics{};
  topics[2] = topics[9] = true;
  EXPECT_EQ(r.information.topics, topics);
}

TEST_F(RequestSectionsTest, SymptomLinesEndAtTheFirstEmptyValue) {
  std::string lines;
  for (int n = 0; n < 16; ++n)
    lines += std::to_string(n) + "=line " + std::to_string(n) + "\n";
  // Two limits at once: the value of 30 characters is cut to 25, and the empty value at key 2 ends
  // the list, so the line at key 3 is not read although it is there.
  std::string f = Write("lines.req", "[Support Request]\n0=first\n1=" + std::string(30, 'x') +
                                         "\n2=\n3=after the gap\n");
  SupportRequest r;
  LoadProblemReport(r, f, LoadFlag::kRequest);
  EXPECT_EQ(r.problem.symptom_lines, (std::vector<std::string>{"first", std::string(25, 'x')}));

  // No more lines than there are symptoms.
  f = Write("many.req", "[Support Request]\n" + lines);
  LoadProblemReport(r, f, LoadFlag::kRequest);
  EXPECT_EQ(r.problem.symptom_lines.size(), 14u);
  EXPECT_EQ(r.problem.symptom_lines.back(), "line 13");
}

TEST_F(RequestSectionsTest, AShorterListOverALongerOneEndsWhereItShould) {
  SupportRequest r = FilledRequest(RequestType::kProblemReport);
  std::string f = Path("short.req");
  ASSERT_TRUE(SaveProblemReport(r, f));
  r.problem.symptoms = {};
  r.problem.symptoms[7] = true;
  r.problem.symptom_lines = {"Slow"};
  // The first save wrote keys 0 to 2 and an empty key 3. This one has a single line, so it writes
  // key 0 and an empty key 1 and leaves keys 2 and 3 alone. The old text at key 2 stays in the
  // file but is not read back, because the empty value before it ends the list.
  ASSERT_TRUE(SaveProblemReport(r, f));
  std::string text = Read("short.req");
  EXPECT_NE(text.find("[Support Request]\n0=Slow\n1=\n2=Printer output garbled\n3=\nProblems=7\n"),
            std::string::npos)
      << text;
  SupportRequest back;
  LoadProblemReport(back, f, LoadFlag::kRequest);
  EXPECT_EQ(back.problem.symptom_lines, (std::vector<std::string>{"Slow"}));
  EXPECT_EQ(back.problem.symptoms, r.problem.symptoms);
}

// Texts are stored between double quotation marks, and those inside the text become single ones.
// The problem, information and registration savers make that change in the record as well, while
// SaveComment makes it only in the file. Code that uses the record after saving sees this
// difference.
TEST_F(RequestSectionsTest, QuotationMarksChangeInTheRecordOnlyWhereTheyShould) {
  SupportRequest r = FilledRequest(RequestType::kHowTo);
  r.problem.description = "It says \"no\"";
  r.information.description = "The \"Pro\" model";
  r.registration.comment = "\"Great\"";
  r.how_to_comment = "Where is \"Print\"?";
  r.feedback_comment = "A \"good\" manual";
  std::string f = Path("quotes.req");
  ASSERT_TRUE(SaveProblemReport(r, f));
  ASSERT_TRUE(SaveInformationRequest(r, f));
  ASSERT_TRUE(SaveRegistrationRequest(r, f));
  ASSERT_TRUE(SaveComment(r, f));  // How To
  // With the type changed, the second call writes [Customer Feedback] and leaves the How To
  // section from the first call in the file, so both can be checked below.
  r.user.request_type = RequestType::kFeedback;
  ASSERT_TRUE(SaveComment(r, f));
  EXPECT_EQ(r.problem.description, "It says 'no'");
  EXPECT_EQ(r.information.description, "The 'Pro' model");
  EXPECT_EQ(r.registration.comment, "'Great'");
  EXPECT_EQ(r.how_to_comment, "Where is \"Print\"?");
  EXPECT_EQ(r.feedback_comment, "A \"good\" manual");
  EXPECT_EQ(GetProfileText("How To Request", "Comment", "", f), "Where is 'Print'?");
  EXPECT_EQ(GetProfileText("Customer Feedback", "Comment", "", f), "A 'good' manual");
  EXPECT_EQ(GetProfileText("Registration Request", "Comment", "", f), "'Great'");
}

// Every section of a request written to one file and read back with the flag 1.
void SaveAll(SupportRequest& r, const std::string& f) {
  // A failed ASSERT leaves only this helper, not the test that called it, so the test goes on with
  // a file that may be incomplete. The macro also requires the function to return void.
  ASSERT_TRUE(SaveUserInfo(r, f));
  // [ReqInfo] has no call of its own here: this saver and the next three write it along with their
  // sections, and LoadReqInfo depends on that.
  ASSERT_TRUE(SaveProblemReport(r, f));
  ASSERT_TRUE(SaveInformationRequest(r, f));
  ASSERT_TRUE(SaveRegistrationRequest(r, f));
  ASSERT_TRUE(SaveComment(r, f));
  ASSERT_TRUE(SaveSendMethod(r, f));
  ASSERT_TRUE(SaveCollectSettings(r, f));
  ASSERT_TRUE(SaveExclusion(r, f));
}
void LoadAll(SupportRequest& r, const std::string& f, LoadFlag flag) {
  // The personal information comes first because it sets the request type, and LoadComment uses
  // that type to choose which of the two comments it reads or empties.
  LoadUserInfo(r, f, flag);
  LoadReqInfo(r, f, flag);
  LoadProblemReport(r, f, flag);
  LoadInformationRequest(r, f, flag);
  LoadRegistrationRequest(r, f, flag);
  LoadComment(r, f, flag);
  LoadSendMethod(r, f);
  LoadCollectSettings(r, f);
}

TEST_F(RequestSectionsTest, ReadingARequestBackGivesTheSameRecord) {
  for (RequestType type :
       {RequestType::kProblemReport, RequestType::kHowTo, RequestType::kFeedback}) {
    SupportRequest r = FilledRequest(type);
    // The record gets a confirmation number and a negative vendor number, so that the round trip
    // covers more than empty and positive values.
    r.user.confirmation = test::Conf("6AVP0001.02S");
    r.req.vendor_code = -17;
    r.send = {SendMethod::kInternet, "10.0.0.5", "/in", "/out", "/in2", ""};
    std::string f = Path("all" + std::to_string(StoredNumber(type)) + ".req");
    SaveAll(r, f);
    SupportRequest back;
    LoadAll(back, f, LoadFlag::kRequest);
    r.problem.description_changed = true;  // a report read from a file counts as described
    EXPECT_EQ(back.user, r.user) << StoredNumber(type);
    EXPECT_EQ(back.req, r.req);
    EXPECT_EQ(back.problem, r.problem);
    EXPECT_EQ(back.information, r.information);
    EXPECT_EQ(back.registration, r.registration);
    // One comment makes the trip per type. Any type here other than How To is saved and read as
    // customer feedback, so a problem report brings back the feedback comment and leaves the How
    // To comment empty.
    EXPECT_EQ(back.how_to_comment, type == RequestType::kHowTo ? r.how_to_comment : "");
    EXPECT_EQ(back.feedback_comment, type == RequestType::kHowTo ? "" : r.feedback_comment);
    EXPECT_EQ(back.send, r.send);
    EXPECT_EQ(back.collect, r.collect);
  }
}

TEST_F(RequestSectionsTest, AResetReadsOnlyWhatAResetReads) {
  SupportRequest r = FilledRequest(RequestType::kHowTo);
  std::string f = Path("reset.req");
  SaveAll(r, f);
  // The record starts out filled, not empty. Only then does the comparison show which fields a
  // reset clears and which it leaves alone. The sent date has no key in the file and has to
  // survive.
  SupportRequest back = FilledRequest(RequestType::kHowTo);
  back.user.sent_date = "01/02/1996 @ 3:04";
  LoadAll(back, f, LoadFlag::kReset);

  PersonalInfo user = r.user;
  user.request_type = RequestType::kProblemReport;  // read only from a request
  user.sent_date = "01/02/1996 @ 3:04";
  EXPECT_EQ(back.user, user);
  // Of [ReqInfo] a reset reads just the three values that describe the computer. The vendor,
  // product and other values are in the file, but the record ends up with their defaults.
  RequestInfo req;
  req.sys_make = "Acme";
  req.sys_model = "PC-486";
  req.sys_serial_number = "A-77";
  EXPECT_EQ(back.req, req);
  // These three sections are in the file as well, but a reset does not take them over: the parts
  // of the record go back to their default state.
  EXPECT_EQ(back.problem, ProblemReport{});
  EXPECT_EQ(back.information, InformationRequest{});
  EXPECT_EQ(back.registration, RegistrationRequest{});
  // RequestType became 0, so the reset emptied the feedback comment, not the How To one.
  EXPECT_EQ(back.feedback_comment, "");
  EXPECT_EQ(back.how_to_comment, r.how_to_comment);
}

TEST_F(RequestSectionsTest, RepeatRequestIsNeverReadAndDqrReadsEveryKey) {
  SupportRequest r = FilledRequest(RequestType::kProblemReport);
  r.req.repeat_request = 1;
  r.req.product_number = 77;
  std::string f = Path("repeat.req");
  ASSERT_TRUE(SaveReqInfo(r, f));
  EXPECT_EQ(GetProfileText("ReqInfo", "RepeatRequest", "", f), "1");

  SupportRequest back;
  // The product number has no key in [ReqInfo]. Loading does not leave the 5 standing but sets the
  // field to 0, as the comparison below expects.
  back.req.product_number = 5;
  LoadReqInfo(back, f, LoadFlag::kRequest);
  r.req.repeat_request = 0;
  r.req.product_number = 0;
  EXPECT_EQ(back.req, r.req);

  SupportRequest dqr;
  // With dqr on the command line a reset reads all the keys that reading a request does. The
  // second call uses the same record without dqr, so the vendor just read has to disappear again.
  LoadReqInfo(dqr, f, LoadFlag::kReset, "vendlink /dqr /r:ty");
  EXPECT_EQ(dqr.req, r.req);
  LoadReqInfo(dqr, f, LoadFlag::kReset, "vendlink /r:ty");
  EXPECT_EQ(dqr.req.vendor, "");
}

TEST_F(RequestSectionsTest, VendorCodeIsASigned32BitDecimal) {
  // Several of these numbers do not fit in 16 signed bits, whose largest value is 32767. Checking
  // the stored text as well as the value read back catches a number that is wrapped on the way out
  // and wrapped back on the way in.
  for (int32_t code : {0, 1, 32767, 45360, 46655, -1, -45360, 2147483647}) {
    SupportRequest r;
    r.req.vendor_code = code;
    std::string f = Path("vendor.req");
    ASSERT_TRUE(SaveReqInfo(r, f));
    EXPECT_EQ(GetProfileText("ReqInfo", "VendorCode", "", f), std::to_string(code));
    SupportRequest back;
    LoadReqInfo(back, f, LoadFlag::kRequest);
    EXPECT_EQ(back.req.vendor_code, code);
  }
}

TEST_F(RequestSectionsTest, MissingKeysGiveTheResetValues) {
  std::string f = Write("sparse.req",
                        "[Registration Request]\nComment=\"x\"\n[Settings]\nDataType=1\n"
                        "PrevCollectDescr=old\nPrevCollectFilename=/old\nMethod=3\n");
  SupportRequest r = FilledRequest(RequestType::kProblemReport);
  LoadAll(r, f, LoadFlag::kRequest);
  // The second load reads a file that does not exist. It is no error and has the effect of empty
  // sections: what the filled record and the first load left behind is replaced by defaults. For
  // include_diags the default is 1, not 0.
  LoadAll(r, Path("missing.req"), LoadFlag::kRequest);
  EXPECT_EQ(r.user, PersonalInfo{});
  EXPECT_EQ(r.req, RequestInfo{});
  EXPECT_EQ(r.registration.include_diags, 1);
  EXPECT_EQ(r.send, SendMethodSettings{});
  EXPECT_EQ(r.collect, CollectSettings{});

  // [Settings] describes the next collection, not the previous request's diagnostics.
  LoadCollectSettings(r, f);
  // Only the method is taken from this file: 3 is the custom collection. DataType and the two
  // PrevCollect values are present but leave the fields at their defaults.
  CollectSettings want;
  want.method = CollectionLevel::kCustom;
  EXPECT_EQ(r.collect, want);
}

TEST_F(RequestSectionsTest, SavingKeepsOtherSectionsAndKeysWhereTheyStand) {
  std::string f =
      Write("keep.req", "[Other]\nx=1\n\n[UserInfo]\nCanUseInfo=5\nFirstName=Old\n; note\n");
  SupportRequest r = FilledRequest(RequestType::kProblemReport);
  ASSERT_TRUE(SaveUserInfo(r, f));
  // CanUseInfo and FirstName are replaced where they stand, although a new file would have
  // FirstName first. Keys that were missing go to the end of the section, after the note,
  // beginning with LastName. The other section and the comment line are unchanged.
  const std::string head =
      "[Other]\nx=1\n\n[UserInfo]\nCanUseInfo=1\nFirstName=Ada\n; note\nLastName=Lovelace\n";
  EXPECT_EQ(Read("keep.req").substr(0, head.size()), head);
}

// A section read from a file already in memory takes every value from that reading, the 32-bit
// vendor number included, even when the file on disk says something else by now.
TEST_F(RequestSectionsTest, AReadTakesEveryValueFromTheDocumentItIsGiven) {
  const std::string path = Write("changed.req", "[ReqInfo]\nVendorCode=7\nVendor=Changed\n");
  // The document carries the path of the changed file but holds other text. A loader that went
  // back to the disk for a value would find vendor number 7 instead of 45361.
  const IniFile read_before = IniFile::FromText(kReqInfoText, path);
  SupportRequest r;
  ReadReqInfo(r, read_before, LoadFlag::kRequest);
  EXPECT_EQ(r.req.vendor_code, 45361);
  EXPECT_EQ(r.req.vendor, "Northwind Systems");
  EXPECT_EQ(r.req, FilledRequest(RequestType::kProblemReport).req);
}

TEST_F(RequestSectionsTest, LaunchFilePacksAttachedFilesAndReadsProblemCodes) {
  std::string f = Write("launch.ini",
                        "[Vendlink]\n"
                        "ProdName=" +
                            std::string(40, 'P') +
                            "\n"
                            "ProdVer=1234567890ABCDEF\n"
                            "ProdSN=SN-1\n"
                            "Message=Crashed\n"
                            "AttachFile3=/tmp/three.log\n"
                            "AttachFile5=/tmp/five.log\n"
                            "ProbCode=12, 7,x,,-3, 99999\n");
  SupportRequest r;
  // The old codes must be replaced, not added to. In the new list -3 also becomes 0, and 99999
  // wraps round twice: 99999 - 65536 = 34463, which is above 32767, and 34463 - 65536 = -31073.
  r.launch.problem_codes = {1, 2};
  LoadLaunchFile(r, f);
  // The product name is cut from 40 characters to 29 and the version from 16 to 14. The files
  // given as numbers 3 and 5 move up to the first two places, so an empty entry means that no more
  // follow.
  EXPECT_EQ(r.launch.product_name, std::string(29, 'P'));
  EXPECT_EQ(r.launch.version, "1234567890ABCD");
  EXPECT_EQ(r.launch.serial_number, "SN-1");
  EXPECT_EQ(r.launch.message, "Crashed");
  EXPECT_EQ(r.launch.attached_files,
            (std::array<std::string, 5>{"/tmp/three.log", "/tmp/five.log", "", "", ""}));
  // Pieces that are empty or no number read as 0 (no symptom), large numbers wrap to 16 bits.
  EXPECT_EQ(r.launch.problem_codes, (std::vector<int16_t>{12, 7, 0, 0, 0, -31073}));

  f = Write("long.ini", "[Vendlink]\nAttachFile2=/" + std::string(300, 'f') + "\n");
  LoadLaunchFile(r, f);
  // The slash and 300 letters make 301 characters, of which 259 are kept: the slash and 258
  // letters. Number 2 is the only file given, so it lands in the first place.
  EXPECT_EQ(r.launch.attached_files[0], "/" + std::string(258, 'f'));

  // A missing launch file clears what an earlier one supplied; nothing from the two files above
  // may remain.
  LoadLaunchFile(r, Path("none.ini"));
  EXPECT_EQ(r.launch, LaunchData{});
}

}  // namespace
}  // namespace vl
