/*
 * Checks the database that a first start builds from the shipped sample files. The tests that look
 * things up open the database through the fixture and then compare two views of it: what the query
 * functions answer, and what a second, raw connection reads from the same file or what the test
 * works out from the text files. The first test covers the load itself, the next the type-ahead
 * search, and the following three the quality of the names and the spread of statuses. The last
 * covers which file wins at a first start and what a second start leaves alone.
 */
#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <sstream>

#include "core/platform/atomic_file.h"
#include "core/platform/codepage.h"
#include "core/platform/paths.h"
#include "core/vendordb/lower_case.h"
#include "core/vendordb/queries.h"
#include "core/vendordb/updates.h"
#include "support/vendordb_fixture.h"

namespace vl::test {
namespace {

// Each name serves twice: as the SQL table to count and, with ".txt" added, as the file in the
// sample directory that fills it.
const char* const kSampleTables[] = {"vendors",  "products", "warrdesc", "phones",
                                     "problems", "probcode", "question"};

// A file that cannot be read gives no lines instead of an error, so a test that relies on the
// count has to check that the file exists as well. Empty lines are dropped, which leaves one entry
// per record.
std::vector<std::string> SampleLines(const std::string& table) {
  std::string text;
  text = ReadWholeFile(SampleDataDirectory() + table + ".txt").value_or({});
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

// Skipping in SetUp keeps the test body from running, so a machine without the sample data reports
// a skip and not a failure. Only products.txt is probed, as the sign that the set was built.
class SampleDataTest : public VendorDbTest {
 protected:
  void SetUp() override {
    if (!FileExists(SampleDataDirectory() + "products.txt"))
      GTEST_SKIP() << "no sample data in " << SampleDataDirectory()
                   << " (the build needs the pci.ids and usb.ids packages)";
  }
  // The result of Open is dropped here, so each test asserts IsOpen itself; an ASSERT inside this
  // helper would only leave the helper, not the test. A second call after Close plays a later
  // start.
  void OpenFirstTime() {
    OpenOptions options = Options();
    options.sample_dir = SampleDataDirectory();
    (void)db_.Open(options);
  }
};

TEST_F(SampleDataTest, AFreshStartAppliesTheShippedFilesThroughTheUpdateStep) {
  OpenFirstTime();
  ASSERT_TRUE(db_.IsOpen());
  // A second connection to the same file sees only what has been committed, so the counts below do
  // not depend on the program's own queries.
  RawDb raw(db_path());
  for (const char* table : kSampleTables) {
    EXPECT_EQ(raw.Value(std::string("SELECT count(*) FROM ") + table),
              std::to_string(SampleLines(table).size()))
        << table;
    // An applied update file disappears from the update directory, but the shipped original has to
    // stay. The two checks together show that the load did not use up the sample file.
    EXPECT_FALSE(UpdateWaiting(table)) << table;
    EXPECT_TRUE(FileExists(SampleDataDirectory() + table + ".txt")) << table;
  }
  // Lower bounds, not exact numbers, because the totals follow the ID lists installed on the build
  // machine.
  EXPECT_GT(GetProductCount(db_), 10000);
  EXPECT_GT(GetVendorCount(db_), 1000);

  // Every product has its vendor, its symptom list and questions, its levels and its number.
  EXPECT_EQ(raw.Value("SELECT count(*) FROM products p LEFT JOIN vendors v USING (\"Vendor "
                      "Number\") WHERE v.\"Vendor Name\" IS NULL"),
            "0");
  // The OR counts a product when either reference leads nowhere, so one zero covers both the
  // warranty and the phone link.
  EXPECT_EQ(raw.Value("SELECT count(*) FROM products WHERE \"Warranty Number\" NOT IN (SELECT "
                      "\"Warranty Number\" FROM warrdesc) OR \"Phone Idx\" NOT IN (SELECT "
                      "\"Phone Idx\" FROM phones)"),
            "0");
  std::vector<std::string> texts;
  // DISTINCT checks each problem list once, however many products share it. The vector is reused
  // from round to round, so the size stays at 17 only if GetProblemList replaces the old contents
  // and does not append to them.
  for (const auto& row : raw.Rows("SELECT DISTINCT \"Problems Number\" FROM products")) {
    EXPECT_TRUE(GetProblemList(db_, std::stoi(row[0]), texts)) << row[0];
    EXPECT_EQ(texts.size(), 17u);
  }
  // The sort keys are the character set's lower case of the names, and unique for products.
  for (const auto& row : raw.Rows("SELECT \"Product Name\", \"Product Sort\" FROM products "
                                  "UNION ALL SELECT \"Vendor Name\", \"Vendor Sort\" FROM vendors"))
    ASSERT_EQ(Cp1252Lower(Utf8ToCp1252(row[0])), Utf8ToCp1252(row[1])) << row[0];
  // count(DISTINCT) merges equal keys and skips NULL, so a repeated or a missing sort key makes
  // this number fall short of the product count.
  EXPECT_EQ(raw.Value("SELECT count(DISTINCT \"Product Sort\") FROM products"),
            std::to_string(GetProductCount(db_)));
  EXPECT_EQ(GetProductNumber(db_, "an ethernet card nobody makes"), 0);
}

TEST_F(SampleDataTest, TypeAheadLookUpsAnswerOverTheSampleData) {
  OpenFirstTime();
  ASSERT_TRUE(db_.IsOpen());
  // The keys in index order, worked out here from the shipped file.
  std::vector<std::pair<std::string, int32_t>> keys;   // UTF-8 key, number
  // Kept in file order and in the shipped bytes, while keys holds the lowered UTF-8 form that gets
  // sorted.
  std::vector<std::pair<std::string, int32_t>> names;  // name as shipped, number
  for (const std::string& line : SampleLines("products")) {
    // The name is the first quoted field. In 12,5,"Acme Card" the quotes stand at 5 and 15, so
    // substr(6, 9) takes Acme Card, and std::stoi reads 12 and stops at the comma.
    const size_t open = line.find('"'), close = line.find('"', open + 1);
    const std::string name = line.substr(open + 1, close - open - 1);
    const int32_t number = std::stoi(line);
    keys.emplace_back(Cp1252ToUtf8(Cp1252Lower(name)), number);
    names.emplace_back(name, number);
  }
  std::sort(keys.begin(), keys.end());
  // Finds the first key not below the typed text, or the last key when all are below it. With the
  // keys alpha and gamma, both "beta" and "zz" lead to gamma. INT32_MIN as the number makes the
  // probe sort before an equal key, so an exact match is not stepped over.
  auto closest = [&](const std::string& typed) {  // a key holds at most 30 characters
    const std::string key = Cp1252ToUtf8(AsciiLower(typed.substr(0, 30)));
    auto it = std::lower_bound(keys.begin(), keys.end(), std::pair{key, INT32_MIN});
    return it == keys.end() ? keys.back().second : it->second;
  };
  // Takes every 97th product, starting with the first, which samples the whole file without a
  // search for each name.
  for (size_t i = 0; i < names.size(); i += 97) {
    const auto& [name, number] = names[i];
    SCOPED_TRACE(name);
    // True when lowering by the whole character set changes no more than ASCII lowering does. A
    // name with a capital such as É fails this, and the case-blind checks below are skipped for
    // it.
    const bool ascii = Cp1252Lower(name) == AsciiLower(name);
    if (ascii) {
      std::string upper = name;
      for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      EXPECT_EQ(GetProductNumber(db_, upper), number);
    }
    // Completion after three letters typed in lower case: a product that begins with them.
    const std::string typed = AsciiLower(name.substr(0, 3));
    const int32_t found = GetClosestProduct(db_, typed);
    // Several products may begin with the same three letters, so the answer is compared with the
    // worked-out one and not with the sampled product.
    EXPECT_EQ(found, closest(typed));
    std::string found_name;
    int32_t status = 0;
    ASSERT_TRUE(GetProductNameAndStatus(db_, found, found_name, status));
    if (ascii) {
      EXPECT_EQ(AsciiLower(found_name).substr(0, 3), typed);
    }
    // The tilde sorts after ASCII letters, digits and the space, so this asks for what follows the
    // name: "acme card~" also passes over "acme card 2". When the name already has 30 characters
    // the tilde is cut off and the name itself is found.
    EXPECT_EQ(GetClosestProduct(db_, name + "~"), closest(name + "~"));
  }
  EXPECT_EQ(GetClosestProduct(db_, "\xFF\xFF"), keys.back().second);
}

// Names as the lists' readers see them: Windows-1252, at most 30 characters.
std::vector<std::pair<std::string, int32_t>> NamesOf(RawDb& raw, const std::string& sql) {
  // The query must select the name first and a number second, since std::stoi throws on text that
  // does not start with one.
  std::vector<std::pair<std::string, int32_t>> names;
  for (const auto& row : raw.Rows(sql))
    names.emplace_back(Utf8ToCp1252(row[0]), std::stoi(row[1]));
  return names;
}

TEST_F(SampleDataTest, NamesAreOnesAPersonWouldBelieve) {
  OpenFirstTime();
  ASSERT_TRUE(db_.IsOpen());
  RawDb raw(db_path());
  auto names = NamesOf(raw, "SELECT \"Vendor Name\", \"Vendor Number\" FROM vendors");
  // Taken before the products are appended, so that an index below it marks a vendor in the
  // failure trace.
  const size_t vendor_count = names.size();
  for (auto& named : NamesOf(raw, "SELECT \"Product Name\", \"Vendor Number\" FROM products"))
    names.push_back(std::move(named));
  // What the ID lists write about their own entries, or in place of a name.
  const char* const kPlaceholders[] = {"wrong id", "fake id", "illegal",    "unknown",
                                       "??",       "(?)",     "?)",         "?]",
                                       "reserved", "dummy",   "placeholder"};
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i].first;
    SCOPED_TRACE((i < vendor_count ? "vendor " : "product ") + name);
    const std::string lower = AsciiLower(name);
    for (const char* placeholder : kPlaceholders)
      ASSERT_EQ(lower.find(placeholder), std::string::npos) << placeholder;
    ASSERT_NE(lower, "device");
    // Cut to their field at a word boundary: nothing dangles, no bracket is left open.
    ASSERT_FALSE(name.empty());
    // The names are Windows-1252 here, one byte per character, so size() counts characters; in
    // UTF-8 an accented letter would count twice.
    ASSERT_LE(name.size(), 30u);
    ASSERT_EQ(std::string(" ,-/(;:&[?").find(name.back()), std::string::npos);
    ASSERT_NE(name.front(), ' ');
    ASSERT_NE(name.front(), '?');
    ASSERT_EQ(std::count(name.begin(), name.end(), '('), std::count(name.begin(), name.end(), ')'));
    ASSERT_EQ(std::count(name.begin(), name.end(), '['), std::count(name.begin(), name.end(), ']'));
  }
}

TEST_F(SampleDataTest, AGenericProductNameNamesItsVendor) {
  OpenFirstTime();
  ASSERT_TRUE(db_.IsOpen());
  RawDb raw(db_path());
  // Words that say what a device is or how it connects, but not whose it is.
  const std::set<std::string> kGenericWords = {
      "usb",      "hub",     "mouse",   "keyboard",   "optical",   "wireless", "camera",
      "webcam",   "card",    "reader",  "flash",      "drive",     "printer",  "scanner",
      "modem",    "device",  "adapter", "controller", "audio",     "network",  "ethernet",
      "gigabit",  "storage", "mass",    "bluetooth",  "composite", "digital",  "player",
      "mp3",      "bridge",  "host",    "pci",        "port",      "serial",   "receiver",
      "laser",    "inkjet",  "color",   "headset",    "speaker",   "speakers", "tablet",
      "phone",    "video",   "capture", "tv",         "tuner",     "display",  "monitor",
      "graphics", "sata",    "raid",    "scsi",       "disk",      "memory",   "to",
      "and",      "0",       "1",       "2",          "3",         "4"};
  // Splits a name into lower-case runs of letters and digits: "USB 2.0 Hub" gives usb, 2, 0, hub.
  // The space added at the end closes the last word, which would otherwise never be pushed.
  auto words_of = [](const std::string& name) {
    std::vector<std::string> words;
    std::string word;
    for (char c : AsciiLower(name) + " ") {
      if (std::isalnum(static_cast<unsigned char>(c))) {
        word += c;
      } else if (!word.empty()) {
        words.push_back(word);
        word.clear();
      }
    }
    return words;
  };
  const auto products = NamesOf(raw, "SELECT \"Product Name\", \"Vendor Number\" FROM products");
  std::vector<std::string> owned;  // generic names that point to one vendor
  for (const auto& [name, vendor] : products) {
    const std::vector<std::string> words = words_of(name);
    // A name counts as generic only if each of its words is in the set; one other word, such as a
    // maker's name, clears it. all_of is true for an empty list, so a name without letters or
    // digits is reported too.
    if (std::all_of(words.begin(), words.end(),
                    [&](const std::string& w) { return kGenericWords.count(w) > 0; }))
      owned.push_back(name + " (vendor " + std::to_string(vendor) + ")");
  }
  // The streamed part runs only when the assertion fails, so owned[0] is not touched while the
  // list is empty.
  ASSERT_TRUE(owned.empty()) << owned.size() << " generic names, the first: " << owned[0];
  // The generic names themselves belong to nobody; several vendors make the thing.
  for (const char* generic : {"Mouse", "Optical Mouse", "Hub", "USB Hub", "Keyboard", "Card Reader",
                              "Flash Drive", "Digital Camera", "MP3 Player"}) {
    SCOPED_TRACE(generic);
    EXPECT_EQ(GetProductNumber(db_, generic), 0);
    std::set<int32_t> makers;
    // The leading space makes the generic name match as whole words at the end, so something must
    // stand before it. "Acme USB Hub" counts for both "Hub" and "USB Hub".
    const std::string suffix = std::string(" ") + generic;
    for (const auto& [name, vendor] : products)
      if (name.size() > suffix.size() && name.ends_with(suffix)) makers.insert(vendor);
    EXPECT_GE(makers.size(), 3u);
  }
}

TEST_F(SampleDataTest, VendorStatusesSpreadOverTheMarksTheLegendsExplain) {
  OpenFirstTime();
  ASSERT_TRUE(db_.IsOpen());
  RawDb raw(db_path());
  std::map<int, double> share;  // Vendor Status → part of all vendors
  const double vendors = std::stod(raw.Value("SELECT count(*) FROM vendors"));
  for (const auto& row : raw.Rows("SELECT \"Vendor Status\", count(*) FROM vendors GROUP BY 1"))
    share[std::stoi(row[0])] = std::stod(row[1]) / vendors;
  // 1 Not Available, 2 Email Vendor, 3 Active Vendor, 4 Paid Support: the statuses with a
  // legend; none struck through or with a mark the legend does not explain.
  for (const auto& [status, part] : share)
    EXPECT_TRUE(status >= 1 && status <= 4) << status;
  // Indexing the map adds a status that no vendor has with a share of 0, so a missing status fails
  // its lower bound here.
  EXPECT_GT(share[3], 0.5);                                    // most are active
  EXPECT_TRUE(share[4] > 0.05 && share[4] < 0.3) << share[4];  // some paid support
  EXPECT_TRUE(share[2] > 0.02 && share[2] < 0.3) << share[2];
  EXPECT_TRUE(share[1] > 0.01 && share[1] < 0.15) << share[1];  // a few not available
}

TEST_F(SampleDataTest, LaterStartsAndWaitingFilesAreLeftAlone) {
  // Written before the first start, so the vendors table has both a waiting update and a shipped
  // file to choose from.
  WriteUpdate("vendors", VendorLine(1, "Only Vendor", "only@vendor.example", 3));
  OpenFirstTime();
  ASSERT_TRUE(db_.IsOpen());
  EXPECT_EQ(GetVendorCount(db_), 1);  // the waiting file, not the shipped one
  EXPECT_GT(GetProductCount(db_), 10000);
  db_.Close();
  // The sample directory is set again, yet the single vendor must survive: a table that was filled
  // once does not get the shipped rows at a later start.
  OpenFirstTime();
  for (const char* table : kSampleTables)
    EXPECT_FALSE(UpdateWaiting(table)) << table;
  EXPECT_EQ(GetVendorCount(db_), 1);
}

}  // namespace
}  // namespace vl::test
