/*
 * Checks the user's product registrations and the log of sent requests, along with the listing,
 * grouping and reply-check rules built on that log. Registrations are matched by name regardless
 * of case, the newest row first. Sent requests are keyed by confirmation number and hold a day
 * number and the seconds since midnight. Rules that depend on time take a clock, so the tests log
 * requests and ask their questions at moments counted from kToday.
 */
#include "core/vendordb/registrations.h"

#include "support/confirmation_numbers.h"
#include "support/vendordb_fixture.h"

namespace vl::test {
namespace {

const int32_t kToday = DayNumberFromCivil({2026, 3, 15});

// `days` from kToday at h:m:s.
LocalMoment At(int days, int h, int m, int s = 0) {
  return {CivilFromDayNumber(kToday + days), h, m, s};
}

class RegistrationsTest : public VendorDbTest {
 protected:
  void SetUp() override {
    OpenWith({{"vendors", VendorLine(1, "Acme", "", 3) + VendorLine(2, "Beta", "", 3)},
              {"phones", "1,\"Default\",\"555-0100\"\n2,\"Beta line\",\"555-0102\"\n"}});
  }
  void SendAt(const std::string& confirmation, int32_t vendor, const LocalMoment& when) {
    // The row's day and time come from the clock, so a fixed one lets a test log a request in the
    // past. A failed ASSERT_TRUE leaves just this helper, not the calling test.
    FixedClock clock(when);
    ASSERT_TRUE(RecordSent(db_, test::Conf(confirmation), vendor, clock));
  }
  RawDb raw() { return RawDb(db_path()); }
};

TEST_F(RegistrationsTest, SavingANameThatDiffersInCaseUpdatesTheNewestRowOfIt) {
  EXPECT_TRUE(SaveRegistration(db_, "Widget", "1.0", "SN1", 1));
  EXPECT_TRUE(SaveRegistration(db_, "Gadget", "3.1", "G1", 0));
  EXPECT_TRUE(SaveRegistration(db_, "WIDGET", "2.0", "SN2", 2));
  RawDb r(db_path());
  // Inserted directly, since SaveRegistration would have changed the row already there. The next
  // save finds two rows and changes this one, the later by rowid; the 3.1 row stays as it was.
  ASSERT_EQ(r.Exec("INSERT INTO user VALUES ('gadget', '9', 'G9', NULL, 3, NULL)"), SQLITE_OK);
  EXPECT_TRUE(SaveRegistration(db_, "Gadget", "4.0", "G4", 1));  // two rows of the name: newest
  EXPECT_EQ(r.Rows("SELECT * FROM user ORDER BY rowid"),
            (std::vector<std::vector<std::string>>{{"WIDGET", "2.0", "SN2", "NULL", "2", "NULL"},
                                                   {"Gadget", "3.1", "G1", "NULL", "0", "NULL"},
                                                   {"Gadget", "4.0", "G4", "NULL", "1", "NULL"}}));
}

TEST_F(RegistrationsTest, FindRegistrationReadsEachRowOfTheNameNewestFirst) {
  ASSERT_EQ(raw().Exec("INSERT INTO user VALUES ('Widget', '1.0', 'A', 1, 1, 100), "
                       "('Other', '1.0', 'X', 5, 5, 500), ('widget', '2.0', 'B', NULL, 2, 200)"),
            SQLITE_OK);
  struct Case {
    const char* name;
    const char* version;
    bool found;
    Registration want;
  } cases[] = {
      {"WIDGET", "", true, {"2.0", "B", std::nullopt, 2, 200}},
      {"Widget", "1.0", true, {"1.0", "A", 1, 1, 100}},
      {"widget", "2.0", true, {"2.0", "B", std::nullopt, 2, 200}},
      // No version matches: what is left is the row nearest the start of the table.
      {"Widget", "9.9", false, {"1.0", "A", 1, 1, 100}},
      {"Nothing", "", false, {"", "", 2, 0, std::nullopt}},  // the defaults stay
  };
  for (const Case& c : cases) {
    Registration got;
    // Set beforehand to show what the call leaves alone. With no row of the name both values stay,
    // while a row that is read overwrites them even with NULL: the newest Widget row turns the 2
    // into no value.
    got.type_of_support = 2;
    got.service_level = 0;
    EXPECT_EQ(FindRegistration(db_, c.name, c.version, got), c.found) << c.name << " " << c.version;
    EXPECT_EQ(got.version, c.want.version) << c.name << " " << c.version;
    EXPECT_EQ(got.serial_number, c.want.serial_number);
    EXPECT_EQ(got.type_of_support, c.want.type_of_support);
    EXPECT_EQ(got.service_level, c.want.service_level);
    EXPECT_EQ(got.reg_date, c.want.reg_date);
  }
}

TEST_F(RegistrationsTest, CompletingTwiceKeepsTheFirstTypeAndDay) {
  ASSERT_TRUE(SaveRegistration(db_, "Widget", "1.0", "SN1", 1));
  FixedClock clock(At(0, 9, 0));
  EXPECT_TRUE(CompleteRegistration(db_, "widget", 4, clock));
  clock.Set(At(3, 9, 0));
  // Reports success although the registration was already complete and neither type 6 nor the
  // later day is stored.
  EXPECT_TRUE(CompleteRegistration(db_, "Widget", 6, clock));
  EXPECT_FALSE(CompleteRegistration(db_, "Unknown", 6, clock));
  EXPECT_EQ(raw().Rows("SELECT \"Type Of Support\", \"Reg Date\" FROM user"),
            (std::vector<std::vector<std::string>>{{"4", std::to_string(kToday)}}));
}

TEST_F(RegistrationsTest, RecordingTheSameConfirmationTwiceKeepsOneRowWithTheLaterMoment) {
  EXPECT_FALSE(HasSentRequests(db_));
  SendAt("ABCP0001.QX_", 1, At(-1, 10, 0));
  SendAt("ABCP0001.QX_", 2, At(0, 8, 30, 5));
  EXPECT_TRUE(HasSentRequests(db_));
  // The columns are confirmation, day number, seconds since midnight and vendor: 8:30:05 is 28800
  // + 1800 + 5 = 30605. The vendor is replaced along with the moment.
  EXPECT_EQ(raw().Rows("SELECT * FROM sent"),
            (std::vector<std::vector<std::string>>{{"ABCP0001.QX_", std::to_string(kToday),
                                                    std::to_string(8 * 3600 + 30 * 60 + 5), "2"}}));
  EXPECT_TRUE(DeleteSent(db_, test::Conf("ABCP0001.QX_")));
  EXPECT_TRUE(DeleteSent(db_, test::Conf("ABCP0001.QX_")));  // nothing left to delete
  EXPECT_FALSE(HasSentRequests(db_));
}

TEST_F(RegistrationsTest, ARowThatHoldsNoConfirmationNumberIsPassedOver) {
  SendAt("6AAP0000", 2, At(0, 7, 0));
  // As a damaged or foreign database might hold them: nothing that can be asked about.
  for (const char* junk : {"", "../x", "6AAX0001", "6AAP-001.02S"})
    ASSERT_EQ(raw().Exec("INSERT INTO sent VALUES ('" + std::string(junk) + "', " +
                         std::to_string(kToday) + ", 0, 2)"),
              SQLITE_OK)
        << junk;
  FixedClock clock(At(0, 12, 0));
  std::vector<SentItem> items;
  // The junk rows carry today's date and a vendor that exists, so neither age nor vendor can be
  // what leaves them out.
  EXPECT_EQ(ListRecentSent(db_, items, clock), 1);
  EXPECT_EQ(items, (std::vector<SentItem>{{test::Conf("6AAP0000"), 2}}));
  EXPECT_EQ(GroupRecentSentByVendor(db_, clock).front().items.size(), 1u);
}

TEST_F(RegistrationsTest, ListingsKeepFourteenDaysAndGroupByVendor) {
  // Age is counted in calendar days. Seen from noon today, midnight 14 days back is kept though it
  // is more than 14 times 24 hours ago; 23:59 on the day before, one minute earlier, is dropped.
  SendAt("6ADP0015", 1, At(-15, 23, 59));
  SendAt("6ADP0014", 2, At(-14, 0, 0));
  SendAt("6ABP0001", 1, At(-1, 12, 0));
  SendAt("6AAP0000", 2, At(0, 7, 0));
  SendAt("6ACP0007", 7, At(-7, 7, 0));  // a vendor that is not in the table
  FixedClock clock(At(0, 12, 0));
  std::vector<SentItem> items{{test::Conf("6AZP9999"), 9}};
  EXPECT_EQ(ListRecentSent(db_, items, clock), 4);
  EXPECT_EQ(items, (std::vector<SentItem>{{test::Conf("6AAP0000"), 2},
                                          {test::Conf("6ABP0001"), 1},
                                          {test::Conf("6ACP0007"), 7},
                                          {test::Conf("6ADP0014"), 2}}));
  // The listing also deletes what has grown too old, so calling it changes the table.
  EXPECT_EQ(raw().Value("SELECT count(*) FROM sent WHERE Confirmation = '6ADP0015'"), "0");

  const VendorGroupChain chain = GroupRecentSentByVendor(db_, clock);
  std::vector<std::string> groups;  // head first: the last vendor met in confirmation order
  for (const VendorGroup& g : chain)
    groups.push_back(std::to_string(g.vendor_number) + " " + g.vendor_name + " " + g.phone_number +
                     " " + std::to_string(g.items.size()));
  // Confirmation order meets vendors 2, 1 and 7, and each new group goes to the front, which gives
  // 7, 1, 2. The second request of vendor 2 joins its group. Vendor 7 is unknown, so its name and
  // phone are blank.
  EXPECT_EQ(groups, (std::vector<std::string>{"7   1", "1 Acme 555-0100 1", "2 Beta 555-0102 2"}));
  // Three groups less vendor 2's own make two; vendor 5 has no group, so all three are others.
  EXPECT_EQ(CountOtherVendorGroups(2, chain), 2);
  EXPECT_EQ(CountOtherVendorGroups(5, chain), 3);
  ASSERT_NE(FindVendorGroup(2, chain), nullptr);
  EXPECT_EQ(*FindVendorGroup(2, chain),
            (std::vector<SentItem>{{test::Conf("6AAP0000"), 2}, {test::Conf("6ADP0014"), 2}}));
  EXPECT_EQ(FindVendorGroup(5, chain), nullptr);
}

TEST_F(RegistrationsTest, AReplyCheckIsDueAfterTwoHoursForARequestOutAFullDay) {
  struct Case {
    const char* why;
    std::vector<LocalMoment> sent;  // each logged with vendor 1
    int last_days, last_h, last_m;  // [Last Check], days from today
    LocalMoment now;
    bool due;
  } cases[] = {
      {"nothing sent", {}, -5, 9, 0, At(0, 12, 0), false},
      {"never checked", {At(-3, 9, 0)}, 0, 0, 0, At(0, 12, 0), false},
      {"checked at 23:30 yesterday, now 00:45", {At(-3, 9, 0)}, -1, 23, 30, At(0, 0, 45), false},
      {"checked at 23:30 yesterday, now 01:31", {At(-3, 9, 0)}, -1, 23, 30, At(0, 1, 31), true},
      {"two hours exactly", {At(-3, 9, 0)}, 0, 10, 0, At(0, 12, 0, 0), false},
      {"two hours and a second", {At(-3, 9, 0)}, 0, 10, 0, At(0, 12, 0, 1), true},
      {"checked days ago", {At(-3, 9, 0)}, -2, 23, 59, At(0, 0, 1), true},
      {"checked in the future", {At(-3, 9, 0)}, 1, 9, 0, At(0, 12, 0), false},
      {"sent yesterday 10:00, now 10:00", {At(-1, 10, 0)}, -5, 9, 0, At(0, 10, 0, 0), false},
      {"sent yesterday 10:00, now 10:00:01", {At(-1, 10, 0)}, -5, 9, 0, At(0, 10, 0, 1), true},
      {"sent today", {At(0, 1, 0)}, -5, 9, 0, At(0, 23, 0), false},
      {"one of two waits", {At(0, 1, 0), At(-2, 23, 0)}, -5, 9, 0, At(0, 0, 5), true},
  };
  for (const Case& c : cases) {
    RawDb(db_path()).Exec("DELETE FROM sent");
    int n = 0;
    // Counting up gives each request its own confirmation number; a repeated one would replace the
    // row before it.
    for (const LocalMoment& m : c.sent)
      SendAt("6AAP000" + std::to_string(++n), 1, m);
    // A date of 0 stands for no check so far, and the "never checked" row asks for it with day 0
    // and hour 0.
    const int32_t last_date = c.last_h == 0 && c.last_days == 0 ? 0 : kToday + c.last_days;
    const int32_t last_time = c.last_h * 3600 + c.last_m * 60;
    FixedClock clock(c.now);
    // Both limits must be passed, not just reached. From 23:30 to 01:31 is 2:01 across midnight,
    // so a check is due. In the last case the request of 23:00 two days back has been out 25:05,
    // which is enough even though the other was sent today.
    EXPECT_EQ(ReplyCheckNeeded(db_, last_date, last_time, clock), c.due) << c.why;
  }
}

TEST_F(RegistrationsTest, AClosedDatabaseAnswersNothing) {
  // Logged before closing, so that the empty answers below come from the closed database and not
  // from an empty table.
  SendAt("6AAP0000", 1, At(0, 7, 0));
  db_.Close();
  Registration reg;
  std::vector<SentItem> items;
  EXPECT_FALSE(SaveRegistration(db_, "Widget", "1", "2", 0));
  EXPECT_FALSE(FindRegistration(db_, "Widget", "", reg));
  EXPECT_FALSE(HasSentRequests(db_));
  EXPECT_FALSE(DeleteSent(db_, test::Conf("6AAP0000")));
  EXPECT_EQ(ListRecentSent(db_, items), 0);
  EXPECT_TRUE(GroupRecentSentByVendor(db_).empty());
  EXPECT_FALSE(ReplyCheckNeeded(db_, kToday - 5, 3600));
}

}  // namespace
}  // namespace vl::test
