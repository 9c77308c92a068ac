// Look-ups that share one read transaction (OpenOptions::share_reads): the same answers and
// messages as look-ups that each take their own, changes saved at once, and the lock given up
// when the program is idle or a writer waits.
#include <atomic>
#include <chrono>
#include <thread>

#include "core/vendordb/pick_list.h"
#include "core/vendordb/queries.h"
#include "core/vendordb/updates.h"
#include "support/vendordb_fixture.h"

namespace vl::test {
namespace {

class SharedReadsTest : public VendorDbTest {
 protected:
  void SetUp() override {
    WriteUpdate("vendors", VendorLine(1, "Acme Corp", "help@acme.example", 3) +
                               VendorLine(2, "Beta Systems", "b@beta.example", 4));
    WriteUpdate("products", ProductLine(1, 1, "Alpha Widget", {"hosts", "", "", "", ""}) +
                                ProductLine(2, 2, "Beta Board") + ProductLine(3, 1, "Gamma Drive"));
    WriteUpdate("phones", "1,\"Default\",\"1-800-555-0100\"\n");
    (void)db_.Open(SharingOptions());
    ASSERT_TRUE(db_.IsOpen());
  }
  OpenOptions SharingOptions() const {
    OpenOptions options = Options();
    options.share_reads = true;
    return options;
  }
  // What the look-ups of a page answer, in one text.
  static std::string Answers(VendorDatabase& db) {
    std::string out;
    for (const char* name : {"", "a", "ALPHA WIDGET", "b", "beta boardz", "zz"})
      out += std::to_string(GetClosestProduct(db, name)) + "," +
             std::to_string(GetProductNumber(db, name)) + ";";
    std::string name, phone;
    int32_t status = 0;
    for (int32_t product : {1, 2, 4}) {
      out += std::to_string(GetProductNameAndStatus(db, product, name, status)) + name +
             std::to_string(status) + ";";
      GetProductPhone(db, product, phone);
      out += phone + ";";
    }
    std::vector<int32_t> numbers;
    GetVendorNoArray(db, numbers);
    for (int32_t n : numbers)
      out += std::to_string(n) + " ";
    std::vector<std::string> files;
    GetVendorFiles(db, "alpha widget", files);
    for (const std::string& f : files)
      out += f + " ";
    return out + std::to_string(GetProductCount(db));
  }
};

TEST_F(SharedReadsTest, LookUpsAnswerAsTheyDoEachInATransactionOfItsOwn) {
  VendorDatabase own(prompter_);
  (void)own.Open(Options());
  ASSERT_TRUE(own.IsOpen());
  const std::string shared = Answers(db_);
  EXPECT_TRUE(db_.engine().sharing_read());
  EXPECT_EQ(shared, Answers(own));
  EXPECT_FALSE(own.engine().sharing_read());
  EXPECT_EQ(shared, Answers(db_));
}

TEST_F(SharedReadsTest, ChangesAreSavedAtOnceAndTheNextLookUpSeesThem) {
  EXPECT_EQ(GetClosestProduct(db_, "delta"), 3);
  const int32_t product = AddProductToDB(db_, 1, "Delta Disk");
  EXPECT_EQ(product, 40000);
  EXPECT_FALSE(db_.engine().sharing_read());
  RawDb raw(db_path());
  EXPECT_EQ(raw.Value("SELECT \"Product Name\" FROM products WHERE \"Products Idx\" = 40000"),
            "Delta Disk");
  EXPECT_EQ(GetClosestProduct(db_, "delta"), product);
  EXPECT_EQ(AddVendorToDB(db_, "New Co", "n@new.example"), 45360);
  EXPECT_EQ(raw.Value("SELECT \"Vendor EMail\" FROM vendors WHERE \"Vendor Number\" = 45360"),
            "n@new.example");

  // The update step's own transaction, after look-ups and with look-ups inside it.
  EXPECT_EQ(GetProductNumber(db_, "gamma drive"), 3);
  WriteUpdate("products", ProductLine(5, 2, "Epsilon Card"));
  (void)CheckForUpdates(db_, update_dir(), nullptr, nullptr);
  EXPECT_FALSE(UpdateWaiting("products"));
  EXPECT_EQ(raw.Value("SELECT count(*) FROM products"), "5");
  EXPECT_EQ(GetProductNumber(db_, "EPSILON CARD"), 5);
}

TEST_F(SharedReadsTest, AnotherProgramWritesOnceTheProgramIsIdle) {
  EXPECT_EQ(GetClosestProduct(db_, "g"), 3);
  RawDb other(db_path());
  // While look-ups share their transaction the file is read-locked, as during any read.
  EXPECT_EQ(other.Exec("UPDATE products SET \"Product Name\" = 'Gamma Disk' WHERE rowid = 3"),
            SQLITE_BUSY);
  db_.Idle();
  EXPECT_FALSE(db_.engine().sharing_read());
  EXPECT_EQ(other.Exec("UPDATE products SET \"Product Name\" = 'Gamma Disk' WHERE rowid = 3"),
            SQLITE_OK);
  std::string name;
  int32_t status = 0;
  EXPECT_TRUE(GetProductNameAndStatus(db_, 3, name, status));
  EXPECT_EQ(name, "Gamma Disk");

  // A store that fails a look-up inside a shared read gives the same message as before.
  db_.Idle();
  ASSERT_EQ(other.Exec("DROP TABLE products"), SQLITE_OK);
  prompter_.Expect("GetClosestProduct Error 1\nCould not open table.")
      .Expect("GetProductNumber Error 1\nCould not open table.");
  EXPECT_EQ(GetClosestProduct(db_, "a"), 0);
  EXPECT_EQ(GetProductNumber(db_, "alpha widget"), 0);
  EXPECT_EQ(GetVendorCount(db_), 2);
}

// A program that waits to write gets in while look-ups go on: a shared read serves reads for
// db::kSharedReadSpan at most, and the next one then waits for the writer.
TEST_F(SharedReadsTest, AWaitingWriterGetsInWhileLookUpsGoOn) {
  // Look-ups wait for the writer as the program's would, long enough for a loaded machine.
  (void)db_.Open([this] {
    OpenOptions options = SharingOptions();
    options.busy_timeout_ms = 10000;
    return options;
  }());
  EXPECT_EQ(GetClosestProduct(db_, "b"), 2);
  std::atomic<int> written{-1};
  std::thread writer([&] {
    sqlite3* other = nullptr;
    sqlite3_open_v2(db_path().c_str(), &other, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(other, 30000);
    written = sqlite3_exec(other, "UPDATE products SET \"Vendor Number\" = 2 WHERE rowid = 1",
                           nullptr, nullptr, nullptr);
    sqlite3_close(other);
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int32_t vendor = 1;
  while (written < 0 && std::chrono::steady_clock::now() < deadline)
    vendor = GetRecordNumber(db_, kProducts, 1, field::kProductVendor);
  writer.join();
  EXPECT_EQ(written, SQLITE_OK);
  EXPECT_EQ(GetRecordNumber(db_, kProducts, 1, field::kProductVendor), 2);
  EXPECT_NE(vendor, 0);  // no look-up failed on the way
}

}  // namespace
}  // namespace vl::test
