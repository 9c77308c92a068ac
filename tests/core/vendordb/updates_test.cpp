/*
 * Puts text files in the update directory, runs the step that applies them to the vendor database,
 * and checks the rows, the files left behind and the progress shown. The step runs either inside
 * opening the database or directly on an open one. A file is deleted once applied; one that fails
 * or is interrupted stays, with its table as it was. Progress adds up, over the waiting files, the
 * line ends in each plus one, and a percentage is painted only when it changes, with one pump
 * dispatch for it. Most results are read back through a separate raw connection, which sees only
 * committed work.
 */
#include "core/vendordb/updates.h"

#include <sys/stat.h>

#include "core/vendordb/queries.h"
#include "support/hang_guard.h"
#include "support/scripted_prompter.h"
#include "support/vendordb_fixture.h"

namespace vl::test {
namespace {

// The splash as the update step sees it.
class RecordingProgress : public UpdateProgress {
 public:
  void BeginWait() override { events.push_back("begin"); }
  void EndWait() override { events.push_back("end"); }
  void ShowProgressLine() override { events.push_back("show"); }
  void SetPercent(int percent) override {
    // Percentages go into the same list as the other calls, as text, so that one comparison checks
    // the order of all of them; the numeric copy serves the range and ordering checks.
    events.push_back(std::to_string(percent));
    percents.push_back(percent);
  }
  std::vector<std::string> events;
  std::vector<int> percents;
};

// Every statement the database connection runs.
class StatementLog {
 public:
  // SQLite keeps one trace callback per connection and is handed this object's address. The log
  // must therefore stay in place while registered, and a second one on the same connection would
  // displace it.
  explicit StatementLog(sqlite3* db) : db_(db) {
    sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, &StatementLog::Trace, this);
  }
  // An empty mask and a null callback end the tracing; without this the connection's next
  // statement would write into a destroyed log.
  ~StatementLog() { sqlite3_trace_v2(db_, 0, nullptr, nullptr); }
  bool Ran(const std::string& part) const {
    for (const std::string& sql : sql_)
      if (sql.find(part) != std::string::npos) return true;
    return false;
  }

 private:
  static int Trace(unsigned, void* self, void* stmt, void*) {
    // For a statement event the third argument is the prepared statement. Its SQL keeps the
    // placeholders, so Ran can match statement text but not bound values. The string is copied
    // because SQLite frees its own when the statement is finalized.
    static_cast<StatementLog*>(self)->sql_.push_back(sqlite3_sql(static_cast<sqlite3_stmt*>(stmt)));
    return 0;
  }
  sqlite3* db_;
  std::vector<std::string> sql_;
};

// Joins the lines for first up to first + count - 1: Lines(2, 3, Product) gives products 2, 3 and
// 4. The callback supplies the line ends, which the progress count depends on.
std::string Lines(int first, int count, const std::function<std::string(int)>& line) {
  std::string text;
  for (int i = first; i < first + count; ++i)
    text += line(i);
  return text;
}

std::string Vendor(int i) {
  return VendorLine(i, "Vendor " + std::to_string(i), "v@example.com", 3);
}
std::string Product(int i) {
  return ProductLine(i, 1, "Product " + std::to_string(i));
}
// The second field is the warranty group, i % 7, so a run of indexes is spread over groups 0 to 6
// and one group's rows can be counted.
std::string Warranty(int i) {
  return std::to_string(i) + "," + std::to_string(i % 7) + ",\"Level\"\n";
}

class UpdatesTest : public VendorDbTest {
 protected:
  void OpenWithProgress() {
    OpenOptions options = Options();
    options.progress = &progress_;
    options.pump = &pump_;
    (void)db_.Open(options);
  }
  // Runs the step alone on the database already open in db_, so a test can change tables or attach
  // a StatementLog between opening and updating.
  void Apply() { (void)CheckForUpdates(db_, update_dir(), &progress_, &pump_); }
  bool HasIndex(const std::string& name) {
    return RawDb(db_path()).Value(
               "SELECT count(*) FROM sqlite_schema WHERE type = 'index' AND "
               "name = '" +
               name + "'") == "1";
  }

  RecordingProgress progress_;
  ClockPump pump_;
};

TEST_F(UpdatesTest, WithoutUpdateFilesNothingIsShown) {
  OpenWithProgress();
  EXPECT_EQ(progress_.events, (std::vector<std::string>{"begin", "end"}));
  EXPECT_EQ(pump_.dispatches(), 0);
}

// No line ends plus one makes a total of 1, so the single step goes straight to 100 and the total
// is not zero.
TEST_F(UpdatesTest, AnEmptyFileCountsOneLineShowsTheBarAndIsDeleted) {
  WriteUpdate("phones", "");
  OpenWithProgress();
  EXPECT_EQ(progress_.events, (std::vector<std::string>{"begin", "show", "100", "end"}));
  EXPECT_FALSE(UpdateWaiting("phones"));
}

TEST_F(UpdatesTest, AFifoInPlaceOfAnUpdateFileIsPassedOverWithoutWaiting) {
  // A FIFO opened for reading waits for a writer: start-up would hang on it.
  HangGuard guard;
  WriteUpdate("vendors", Vendor(1));
  ASSERT_EQ(::mkfifo((update_dir() + "phones.txt").c_str(), 0600), 0);
  OpenWithProgress();
  EXPECT_FALSE(UpdateWaiting("vendors"));
  EXPECT_EQ(RawDb(db_path()).Value("SELECT count(*) FROM vendors"), "1");
}

// The total is 2 + 3 = 5, so each counted line is worth 20 percent and the bar does not start
// again at the second file.
TEST_F(UpdatesTest, FilesOfTwoTablesShareOneProgressEndingAt100) {
  WriteUpdate("vendors", Vendor(1));                                                // counts 2
  WriteUpdate("phones", "1,\"Default\",\"555-0100\"\n2,\"Other\",\"555-0101\"\n");  // counts 3
  OpenWithProgress();
  EXPECT_EQ(progress_.events,
            (std::vector<std::string>{"begin", "show", "20", "40", "60", "80", "100", "end"}));
  EXPECT_EQ(pump_.dispatches(), 5);
}

// 1000 lines count 1001, so the first line gives 100 / 1001 = 0 percent. Starting at 0, ending at
// 100, strictly rising and 101 long together mean that every percentage appears exactly once.
TEST_F(UpdatesTest, ProgressRepaintsOnlyWhenThePercentageChanges) {
  WriteUpdate("products", Lines(1, 1000, Product));
  OpenWithProgress();
  const std::vector<int>& p = progress_.percents;
  ASSERT_FALSE(p.empty());
  EXPECT_EQ(p.front(), 0);
  EXPECT_EQ(p.back(), 100);
  EXPECT_EQ(p.size(), 101u);
  EXPECT_TRUE(std::is_sorted(p.begin(), p.end()) &&
              std::adjacent_find(p.begin(), p.end()) == p.end());
  EXPECT_EQ(std::count(progress_.events.begin(), progress_.events.end(), "show"), 1);
  EXPECT_EQ(pump_.dispatches(), 101);
}

// Asked to end while it works (SIGTERM during the splash), the step stops at the next
// percentage: the file in hand is rolled back, and it and the files after it wait for the next
// start.
TEST_F(UpdatesTest, AStopRequestRollsBackTheFileInHandAndKeepsTheRest) {
  WriteUpdate("vendors", Lines(1, 200, Vendor));
  WriteUpdate("products", Lines(1, 200, Product));
  // The two files count 402 lines together, so the third percentage arrives long before the first
  // file's 201 are done: one file is in hand and the other untouched.
  pump_.on_dispatch = [this] { pump_.stopping = pump_.dispatches() >= 3; };
  OpenWithProgress();
  EXPECT_TRUE(db_.IsOpen());
  EXPECT_EQ(GetVendorCount(db_), 0);
  EXPECT_EQ(GetProductCount(db_), 0);
  EXPECT_TRUE(UpdateWaiting("vendors"));
  EXPECT_TRUE(UpdateWaiting("products"));
  EXPECT_EQ(pump_.dispatches(), 3);
  EXPECT_NE(progress_.percents.back(), 100) << "the bar is not shown full for work not done";

  pump_.stopping = false;  // the next start applies both
  // The dispatch count is already 3 and keeps rising, so the callback would ask for a stop again
  // at the next dispatch.
  pump_.on_dispatch = nullptr;
  Apply();
  EXPECT_EQ(GetVendorCount(db_), 200);
  EXPECT_EQ(GetProductCount(db_), 200);
}

TEST_F(UpdatesTest, AVendorLineReplacesAnExistingVendorAndAddsANewOne) {
  OpenWith({{"vendors", VendorLine(1, "Acme", "old@acme.example", 3)}});
  WriteUpdate("vendors", VendorLine(1, "ACME Worldwide", "new@acme.example", 4) +
                             VendorLine(2, "Beta", "b@beta.example", 2));
  Apply();
  EXPECT_EQ(RawDb(db_path()).Rows("SELECT * FROM vendors ORDER BY 1"),
            (std::vector<std::vector<std::string>>{
                {"1", "ACME Worldwide", "new@acme.example", "4", "acme worldwide"},
                {"2", "Beta", "b@beta.example", "2", "beta"}}));
}

// The name and address bytes arrive in a single-byte encoding and are stored as UTF-8: C9 becomes
// C3 89, and its lower-case form C3 A9 goes into the sort key. The literals are split because a
// hex escape would swallow the C of COLE as another digit.
TEST_F(UpdatesTest, QuotedCommasAreTextAndAnUnquotedNameIsMisread) {
  OpenWith({{"vendors", VendorLine(3, "Smith, Jones & Co", "s@j.example", 2) +
                            "4,Unquoted,\"u@q.example\",3\n" +
                            VendorLine(5,
                                       "\xC9"
                                       "COLE \xC0 Z",
                                       "e@z.example", 3)}});
  EXPECT_EQ(RawDb(db_path()).Rows("SELECT * FROM vendors ORDER BY 1"),
            (std::vector<std::vector<std::string>>{
                {"3", "Smith, Jones & Co", "s@j.example", "2", "smith, jones & co"},
                {"4", "", "", "0", ""},  // the key follows the (blank) name, not the line before
                {"5",
                 "\xC3\x89"
                 "COLE \xC3\x80 Z",
                 "e@z.example", "3",
                 "\xC3\xA9"
                 "cole \xC3\xA0 z"}}));
}

TEST_F(UpdatesTest, ALastLineWithoutLineEndAndPiecesOfLongLinesAreApplied) {
  const std::string first = "5,\"Five\",\"555-0105\"";
  // The second line is padded to exactly 511 characters with no line end, so phone 6 starts a new
  // piece and is read as a line of its own. Phone 7 ends the file without a line end.
  OpenWith({{"phones", "1,\"One\",\"555-0101\"\r\n" + first + std::string(511 - first.size(), ' ') +
                           "6,\"Six\",\"555-0106\"\r\n7,\"Seven\",\"555-0107\""}});
  EXPECT_EQ(RawDb(db_path()).Rows("SELECT \"Phone Idx\", \"Phone Desc\" FROM phones ORDER BY 1"),
            (std::vector<std::vector<std::string>>{
                {"1", "One"}, {"5", "Five"}, {"6", "Six"}, {"7", "Seven"}}));
}

TEST_F(UpdatesTest, FilesOfMoreThan100LinesRebuildTheSortIndexOnce) {
  struct Case {
    const char* table;
    int lines;  // each ended by a line end, so the count is one more
    bool rebuilt;
  } cases[] = {
      {"products", 99, false},
      {"products", 100, true},
      {"vendors", 100, true},
      {"warrdesc", 150, false},  // never dropped; the rebuild finds it in place
  };
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table) + " " + std::to_string(c.lines));
    const std::string table = c.table;
    WriteUpdate(table, Lines(1, c.lines,
                             table == "products"  ? Product
                             : table == "vendors" ? Vendor
                                                  : Warranty));
    // Attached after the file is written and destroyed at the end of each pass, so a case sees
    // only its own statements.
    StatementLog log(db_.engine().handle());
    Apply();
    EXPECT_FALSE(UpdateWaiting(table));
    EXPECT_EQ(log.Ran("DROP INDEX"), c.rebuilt);
    EXPECT_EQ(log.Ran("CREATE INDEX IF NOT EXISTS"), c.rebuilt || table == "warrdesc");
  }
  EXPECT_TRUE(HasIndex("products.Product Sort"));
  EXPECT_TRUE(HasIndex("vendors.Vendor Sort"));
  EXPECT_TRUE(HasIndex("warrdesc.Warranty Number"));
  EXPECT_EQ(GetProductNumber(db_, "product 77"), 77);
  std::vector<std::string> levels;
  EXPECT_TRUE(GetServiceLevels(db_, 77, levels));  // warranty group 1
  EXPECT_EQ(levels.size(), 22u);                   // indexes 1, 8, ..., 148
}

// A damaged line rolls back everything its file changed and keeps the file; other files apply.
TEST_F(UpdatesTest, ARunMixingNewRowsReplacementsADamagedLineAndLargeFiles) {
  OpenWith({{"vendors", VendorLine(1, "Acme", "a@acme.example", 3)},
            {"products", ProductLine(1, 1, "Alpha")}});
  // The fifth line opens a quote that is not closed. Good lines stand on both sides of it, among
  // them a replacement of product 1, so the check for the old name covers undoing a changed row as
  // well as added ones.
  const std::string products = ProductLine(1, 1, "Alpha Renamed") + Lines(2, 3, Product) +
                               "5,1,\"Broken,,,,,,1,1,1,\n" + Lines(6, 5, Product);
  WriteUpdate("vendors",
              VendorLine(1, "Acme Renamed", "a@acme.example", 4) + Lines(2, 119, Vendor));
  WriteUpdate("products", products);
  WriteUpdate("warrdesc", Lines(1, 150, Warranty));
  OpenWithProgress();
  ASSERT_TRUE(db_.IsOpen());
  RawDb raw(db_path());
  EXPECT_EQ(raw.Value("SELECT count(*) FROM vendors"), "120");
  EXPECT_EQ(raw.Value("SELECT \"Vendor Sort\" FROM vendors WHERE \"Vendor Number\" = 1"),
            "acme renamed");
  EXPECT_FALSE(UpdateWaiting("vendors"));
  EXPECT_EQ(raw.Rows("SELECT \"Products Idx\", \"Product Name\" FROM products"),
            (std::vector<std::vector<std::string>>{{"1", "Alpha"}}));
  EXPECT_EQ(dir_.Read("Update/products.txt"), products);
  EXPECT_EQ(raw.Value("SELECT count(*) FROM warrdesc"), "150");
  EXPECT_FALSE(UpdateWaiting("warrdesc"));
  // The damaged file still counts as dealt with, so the bar fills; only a stop request leaves it
  // short.
  EXPECT_EQ(progress_.percents.back(), 100);
  EXPECT_TRUE(HasIndex("vendors.Vendor Sort"));
  EXPECT_TRUE(HasIndex("products.Product Sort"));

  // Mended, the file applies whole at the next start.
  db_.Close();
  WriteUpdate("products", ProductLine(1, 1, "Alpha Renamed") + Lines(2, 9, Product));
  Open();
  EXPECT_EQ(raw.Value("SELECT count(*) FROM products"), "10");
  EXPECT_EQ(GetProductNumber(db_, "alpha renamed"), 1);
  EXPECT_FALSE(UpdateWaiting("products"));
}

// The line is refused whole: no row is stored with a blank or altered date, unlike the misread
// vendor name, which is stored blank.
TEST_F(UpdatesTest, UserAndSentFilesHoldADateTheFormatCannotCarry) {
  Open();
  WriteUpdate("user", "\"Widget\",\"1.0\",\"SN1\",2,0,738000\n");
  WriteUpdate("sent", "\"ABCP0001.QX_\",738000,3600,1\n");
  Apply();
  EXPECT_TRUE(UpdateWaiting("user"));
  EXPECT_TRUE(UpdateWaiting("sent"));
  RawDb raw(db_path());
  EXPECT_EQ(raw.Value("SELECT count(*) FROM user"), "0");
  EXPECT_EQ(raw.Value("SELECT count(*) FROM sent"), "0");
}

TEST_F(UpdatesTest, ATableThatCannotBeOpenedKeepsItsFileAndStaysClosed) {
  Open();
  RawDb raw(db_path());
  // A second connection swaps the table for one without the expected columns while db_ is open, so
  // the failure appears when the update step opens the table.
  ASSERT_EQ(raw.Exec("DROP TABLE products; CREATE TABLE products (x)"), SQLITE_OK);
  WriteUpdate("vendors", Vendor(1));
  WriteUpdate("products", Product(1));
  prompter_.Expect("CheckForUpdates Error 17\nCould not open table.");
  Apply();
  EXPECT_FALSE(UpdateWaiting("vendors"));
  EXPECT_TRUE(UpdateWaiting("products"));
  EXPECT_FALSE(db_.table(kProducts).is_open());
  // The count is simply 0 for a closed table, while GetClosestProduct below reports the failure
  // under its own name before returning 0.
  EXPECT_EQ(GetProductCount(db_), 0);
  prompter_.Expect("GetClosestProduct Error 17\nCould not open table.");
  EXPECT_EQ(GetClosestProduct(db_, "p"), 0);
}

}  // namespace
}  // namespace vl::test
