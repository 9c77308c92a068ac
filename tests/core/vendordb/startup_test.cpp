/*
 * Starts the database under good and bad conditions and checks which messages appear, whether it
 * ends up open and what becomes of the files. Most failure tests follow one pattern: spoil the
 * file or directory, tell the prompter which messages to expect in order, open, then look at the
 * outcome through queries or a raw connection. Expectations have to be set before the step that
 * shows the message. The numbers in the messages are SQLite result codes, and a database that
 * failed to open answers queries with 0 and no further message.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "core/platform/paths.h"
#include "core/vendordb/queries.h"
#include "support/vendordb_fixture.h"

namespace vl::test {
namespace {

const std::string kIncomplete =
    "Database tables are incomplete or missing, or another program holds VENDORS.DB locked.  "
    "Please re-install Vendlink or close the other program..";

class StartupTest : public VendorDbTest {};

TEST_F(StartupTest, MissingTablesAreCreatedAndTablesThatExistKeepTheirRows) {
  OpenWith({{"vendors", VendorLine(1, "Acme", "help@acme.example", 3)},
            {"phones", "1,\"Default\",\"555-0100\"\n"}});
  db_.Close();
  {
    // The block ends the raw connection's life before the program opens the file again.
    RawDb raw(db_path());
    ASSERT_EQ(raw.Exec("DROP TABLE phones"), SQLITE_OK);
  }
  Open();
  EXPECT_TRUE(db_.IsOpen());
  RawDb raw(db_path());
  EXPECT_EQ(raw.Value("SELECT \"Vendor Name\" FROM vendors"), "Acme");
  // The table comes back empty, because its update file was used up by the first start.
  EXPECT_EQ(raw.Value("SELECT count(*) FROM phones"), "0");
  EXPECT_EQ(raw.Value("SELECT count(*) FROM sqlite_schema WHERE type = 'table'"), "9");
}

TEST_F(StartupTest, CloseReleasesTheFileAndAnswersNothingAfterwards) {
  OpenWith({{"vendors", VendorLine(1, "Acme", "", 3)}});
  EXPECT_EQ(GetVendorCount(db_), 1);
  db_.Close();
  EXPECT_FALSE(db_.IsOpen());
  EXPECT_EQ(GetVendorCount(db_), 0);
  RawDb other(db_path());
  // An exclusive lock is granted only when no other connection holds one, so this fails if Close
  // leaves a lock behind.
  EXPECT_EQ(other.Exec("BEGIN EXCLUSIVE; COMMIT"), SQLITE_OK);
}

TEST_F(StartupTest, AStoreThatCannotBeOpenedShowsEveryStepThatFails) {
  OpenOptions options = Options();
  options.main_dir = main_dir() + "missing/";
  // 14 is SQLITE_CANTOPEN, from the directory that does not exist. The start goes on to the first
  // table without an open database and gets 21, SQLITE_MISUSE.
  prompter_.Expect("Initialize Error 14\nCould not initialize the database engine.")
      .Expect("CreateTable Error 21\nCould not create table 0.")
      .Expect(kIncomplete);
  (void)db_.Open(options);
  EXPECT_FALSE(db_.IsOpen());
  EXPECT_EQ(GetVendorCount(db_), 0);
}

TEST_F(StartupTest, ATableThatCannotBeCreatedStopsTheStartUpBeforeTheUpdates) {
  {
    RawDb raw(db_path());
    // Tables and views share one set of names, so the view stands in the way of table 8, the last
    // to be created. The update file must therefore still be waiting afterwards.
    ASSERT_EQ(raw.Exec("CREATE VIEW question AS SELECT 1"), SQLITE_OK);
  }
  WriteUpdate("vendors", VendorLine(1, "Acme", "", 3));
  prompter_.Expect("CreateTable Error 1\nCould not create table 8.").Expect(kIncomplete);
  Open();
  EXPECT_FALSE(db_.IsOpen());
  EXPECT_TRUE(UpdateWaiting("vendors"));
  EXPECT_EQ(GetClosestProduct(db_, "a"), 0);
}

TEST_F(StartupTest, AFailedOpeningStillRunsTheUpdateStep) {
  {
    RawDb raw(db_path());
    // The name exists, so the creation step passes, but the single column x is not the expected
    // layout. The failure comes only at the opening step, and unlike a creation failure it does
    // not hold back the updates.
    ASSERT_EQ(raw.Exec("CREATE TABLE probcode (x)"), SQLITE_OK);  // another program's table
  }
  WriteUpdate("vendors", VendorLine(1, "Acme", "", 3));
  prompter_.Expect("OpenDBTables Error 17\nCould not open table.");
  Open();
  EXPECT_FALSE(db_.IsOpen());
  EXPECT_FALSE(UpdateWaiting("vendors"));
  RawDb raw(db_path());
  EXPECT_EQ(raw.Value("SELECT \"Vendor Name\" FROM vendors"), "Acme");
  EXPECT_EQ(GetVendorCount(db_), 0);  // closed: every query answers nothing
}

// About 9,900 bytes of text without the SQLite file header, which SQLite answers with 26,
// SQLITE_NOTADB.
std::string Garbage() {
  std::string garbage;
  for (int i = 0; i < 400; ++i)
    garbage += "not a database, line " + std::to_string(i) + "\n";
  return garbage;
}

// The question names the damaged file by its full path, but the new name without a directory. The
// prompter compares whole texts, so each line break counts.
std::string DamagedQuestion(const std::string& path, const std::string& moved_to) {
  return "The vendor database\n" + path +
         "\nis damaged (file is not a database).\n\nVendlink can move it aside as " + moved_to +
         " and build a new one from the shipped vendor data at the next start; the products you "
         "registered and the log of sent requests stay behind in the old file.\n\nMove it aside "
         "now?";
}

TEST_F(StartupTest, ADamagedFileIsLeftAloneUnlessTheUserSaysSo) {
  const std::string garbage = Garbage();
  dir_.Write("VENDORS.DB", garbage);
  prompter_.Expect("CreateTable Error 26\nCould not create table 0.")
      .Expect(kIncomplete)
      .Expect(DamagedQuestion(db_path(), "VENDORS.DB.damaged"), PromptAnswer::kNo);
  Open();
  EXPECT_FALSE(db_.IsOpen());
  EXPECT_EQ(GetClosestProduct(db_, "a"), 0);
  db_.Close();
  // After a No the file must hold the same bytes as before, even though an opening was tried.
  EXPECT_EQ(dir_.Read("VENDORS.DB"), garbage);
}

TEST_F(StartupTest, ADamagedFileMovedAsideIsRebuiltFromTheShippedDataAtTheNextStart) {
  const std::string garbage = Garbage();
  dir_.Write("VENDORS.DB", garbage);
  // The first choice of name is taken, so the file has to go to the next one, ending in -2, and
  // this older copy must not be overwritten.
  dir_.Write("VENDORS.DB.damaged", "moved aside before");
  dir_.Write("share/vendordb/vendors.txt", VendorLine(1, "Acme", "help@acme.example", 3));
  WriteUpdate("products", ProductLine(10, 1, "Acme Scanner"));
  OpenOptions options = Options();
  options.sample_dir = dir_ / "share/vendordb/";
  prompter_.Expect("CreateTable Error 26\nCould not create table 0.")
      .Expect(kIncomplete)
      .Expect(DamagedQuestion(db_path(), "VENDORS.DB.damaged-2"), PromptAnswer::kYes);
  (void)db_.Open(options);
  EXPECT_FALSE(db_.IsOpen());
  EXPECT_EQ(dir_.Read("VENDORS.DB.damaged-2"), garbage);
  EXPECT_EQ(dir_.Read("VENDORS.DB.damaged"), "moved aside before");
  EXPECT_FALSE(FileExists(db_path()));
  EXPECT_TRUE(UpdateWaiting("products")) << "waiting updates wait for the new database";

  (void)db_.Open(options);  // the next start
  // No message is expected this time. The vendor comes from the shipped file and the product from
  // the update that waited through the failed start.
  EXPECT_TRUE(db_.IsOpen());
  EXPECT_EQ(GetVendorCount(db_), 1);
  EXPECT_EQ(GetProductCount(db_), 1);
  struct stat st {};
  ASSERT_EQ(::stat(db_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "a new database is private";
}

TEST_F(StartupTest, ADamagedTableShowsTheQueryMessageAndTheProgramGoesOn) {
  std::string products;
  // 400 products with long names, so that both the table and its sort index hold real data.
  for (int i = 1; i <= 400; ++i)
    products += ProductLine(i, 1, "Product number " + std::to_string(i) + " with a long name");
  OpenWith({{"products", products}});
  db_.Close();
  {
    RawDb raw(db_path());
    // The page where the index on the sort key begins; the table's own pages are left alone.
    const int page = std::stoi(
        raw.Value("SELECT rootpage FROM sqlite_schema WHERE name = 'products.Product Sort'"));
    const int page_size = std::stoi(raw.Value("PRAGMA page_size"));
    std::FILE* f = std::fopen(db_path().c_str(), "r+b");
    ASSERT_TRUE(f);
    // SQLite counts pages from 1, so page 5 at 4096 bytes per page starts at byte 16384.
    std::fseek(f, static_cast<long>(page - 1) * page_size, SEEK_SET);
    const std::string junk(static_cast<size_t>(page_size), '\x5A');
    std::fwrite(junk.data(), 1, junk.size(), f);
    std::fclose(f);
  }
  // Opening does not notice the damage; it shows up at the first query that reads the page.
  Open();
  EXPECT_TRUE(db_.IsOpen());
  prompter_.Expect("GetClosestProduct Error 11\nCould not open table.");
  // This search goes by sort key and so through the spoiled index, which gives 11, SQLITE_CORRUPT.
  // The next look-up goes by product number and still finds its row, with the name cut to 30
  // characters.
  EXPECT_EQ(GetClosestProduct(db_, "product"), 0);
  EXPECT_EQ(GetRecordText(db_, kProducts, 7, field::kProductName),
            "Product number 7 with a long n");
}

TEST_F(StartupTest, ADatabaseLockedByAnotherProgramGivesTheCreationMessage) {
  Open();
  db_.Close();
  RawDb other(db_path());
  // The exclusive lock keeps other connections from even reading the file, so the first table
  // already fails with 5, SQLITE_BUSY.
  ASSERT_EQ(other.Exec("BEGIN EXCLUSIVE"), SQLITE_OK);
  prompter_.Expect("CreateTable Error 5\nCould not create table 0.").Expect(kIncomplete);
  Open();
  EXPECT_FALSE(db_.IsOpen());
  EXPECT_EQ(other.Exec("ROLLBACK"), SQLITE_OK);
}

// Records what it is shown; for a child process, where GoogleTest's checks do not report.
class RecordingPrompter : public Prompter {
 public:
  // Takes any prompt without judging it; the child compares the recorded texts itself and reports
  // through its exit code.
  PromptAnswer Show(const Prompt& prompt) override {
    shown.push_back(prompt.text);
    return PromptAnswer::kOk;
  }
  std::vector<std::string> shown;
};

// Runs `body` in a child process that cannot write the database: as the user "nobody" when the
// tests run as root (who may write any file), else as this user once the files are read-only.
// The child is forked where it stands ("fast" death tests), so it shares this test's directory
// and leaves nothing behind.
void ExpectInReadOnlyChild(const std::function<bool()>& body) {
  // The group is changed first, because a process that has given up root may no longer change it.
  // Exit code 0 means that body returned true, 1 that it returned false and 2 that the user could
  // not be changed. _Exit skips destructors, so the child does not clean up what the parent still
  // uses.
  EXPECT_EXIT(
      {
        if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(2);
        std::_Exit(body() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(StartupTest, AReadOnlyDatabaseGivesTheOpenOrCreationMessageAndAnEmptyDatabase) {
  OpenWith({{"vendors", VendorLine(1, "Acme", "", 3)}});
  db_.Close();
  const std::string main = main_dir();
  // Both the file and its directory lose write permission, as SQLite also creates its journal
  // beside the database. The permissions come back afterwards, so that the parent can change the
  // file between the two runs.
  auto open_read_only = [&](const std::vector<std::string>& expected) {
    ::chmod(db_path().c_str(), 0444);
    ::chmod(main.c_str(), 0555);
    ExpectInReadOnlyChild([&] {
      RecordingPrompter prompter;
      VendorDatabase db(prompter);
      (void)db.Open(Options());
      const bool ok = prompter.shown == expected && !db.IsOpen() && GetVendorCount(db) == 0;
      // The child's stderr becomes part of the death test's failure message, so the texts it was
      // shown can be read there.
      for (const std::string& text : prompter.shown)
        std::fprintf(stderr, "shown: %s\n", text.c_str());
      return ok;
    });
    ::chmod(main.c_str(), 0755);
    ::chmod(db_path().c_str(), 0644);
  };
  open_read_only({"OpenDBTables Error 8\nCould not open table."});
  {
    RawDb raw(db_path());
    // With all tables present, the read-only file fails at the opening step. Without table 7 the
    // start has to create it first, and 8, SQLITE_READONLY, comes from that earlier step.
    ASSERT_EQ(raw.Exec("DROP TABLE sent"), SQLITE_OK);
  }
  open_read_only({"CreateTable Error 8\nCould not create table 7.", kIncomplete});
}

}  // namespace
}  // namespace vl::test
