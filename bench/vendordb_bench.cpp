// Vendor database figures: applying the shipped sample vendors and products into an empty
// database; the look-ups over 100,000 products beside the same query in SQLite's C interface; the
// product pick list, and type-ahead in the product and vendor lists with the allocations it
// makes. The import comparison with the sqlite3 shell runs in vendordb_import_compare.sh, which
// also uses --export-db below.
//
//   vendordb_bench [--export-db=DIR] [Google Benchmark flags]
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "allocation_count.h"
#include "core/platform/atomic_file.h"
#include "core/platform/paths.h"
#include "core/vendordb/lower_case.h"
#include "core/vendordb/pick_list.h"
#include "core/vendordb/product_completion.h"
#include "core/vendordb/queries.h"
#include "core/vendordb/updates.h"
#include "core/vendordb/vendor_database.h"

namespace vl {
namespace {

using bench::NewCalls;
using bench::SqliteMallocs;

// A benchmark shows no messages; any message is a failure to report.
class CountingPrompter : public Prompter {
 public:
  PromptAnswer Show(const Prompt& prompt) override {
    ++shown;
    std::fprintf(stderr, "message: %s\n", prompt.text.c_str());
    return PromptAnswer::kOk;
  }
  int shown = 0;
};

class ScratchDir {
 public:
  ScratchDir() {
    std::string base = std::filesystem::temp_directory_path().string() + "/vendlink-bench-XXXXXX";
    path_ = std::string(::mkdtemp(base.data())) + "/";
  }
  ~ScratchDir() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

OpenOptions OptionsFor(const std::string& dir) {
  OpenOptions options;
  options.main_dir = dir;
  options.update_dir = dir + "Update/";
  return options;
}

bool CopySample(const std::string& table, const std::string& update_dir) {
  const Result<std::string> text = ReadWholeFile(SampleDataDirectory() + table + ".txt");
  return text && MakeDirectories(update_dir) &&
         WriteFileAtomically(update_dir + table + ".txt", *text);
}

// The shipped vendors and products applied into a fresh, empty database; only the update step
// is timed.
void BM_ApplySampleVendorsAndProducts(benchmark::State& state) {
  CountingPrompter prompter;
  int64_t rows = 0;
  for (auto _ : state) {
    ScratchDir dir;
    VendorDatabase db(prompter);
    const OpenOptions options = OptionsFor(dir.path());
    if (!db.Open(options)) {
      state.SkipWithError("the database did not open");
      return;
    }
    if (!CopySample("vendors", options.update_dir) || !CopySample("products", options.update_dir)) {
      state.SkipWithError("no sample data (the build needs pci.ids and usb.ids)");
      return;
    }
    const auto start = std::chrono::steady_clock::now();
    const Status updated = CheckForUpdates(db, options.update_dir, nullptr, nullptr);
    const auto stop = std::chrono::steady_clock::now();
    if (!updated) {
      state.SkipWithError("the update step failed");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    rows = GetVendorCount(db) + GetProductCount(db);
  }
  if (prompter.shown) state.SkipWithError("the update step showed a message");
  state.counters["rows"] = static_cast<double>(rows);
}
// Repetitions come from the command line (vendordb_import_compare.sh runs them one at a time).
BENCHMARK(BM_ApplySampleVendorsAndProducts)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

constexpr int kSampleProducts = 100000;
constexpr int kSampleVendors = 20000;

// Product names built from syllables, so that prefixes spread as in real names.
std::string ProductName(std::mt19937& rng) {
  static const char* kParts[] = {"Ac",  "Bel", "Cor", "Dra", "El",  "Fen", "Gal", "Hex", "Ion",
                                 "Jet", "Kor", "Lum", "Max", "Neo", "Or",  "Pix", "Qua", "Ray",
                                 "Syn", "Tek", "Ul",  "Vex", "Wav", "Xen", "Yor", "Zet"};
  std::uniform_int_distribution<size_t> part(0, std::size(kParts) - 1);
  std::uniform_int_distribution<int> model(10, 99999);
  std::string name = std::string(kParts[part(rng)]) + kParts[part(rng)] + " " + kParts[part(rng)] +
                     "board " + std::to_string(model(rng));
  return name.substr(0, 30);
}

// Vendor names of two or three syllables and a company form, at most 30 characters.
std::string VendorName(std::mt19937& rng) {
  static const char* kParts[] = {"Ab", "Bri", "Cal", "Dex", "Em", "Fo", "Gra", "Hal", "Ix",
                                 "Jo", "Ka",  "Lo",  "Mi",  "No", "Op", "Pra", "Qui", "Ro",
                                 "Sa", "Tu",  "Ur",  "Vi",  "We", "Xa", "Yu",  "Zo"};
  static const char* kForms[] = {" Corp", " Inc", " Systems", " Technologies", " GmbH", " Ltd"};
  std::uniform_int_distribution<size_t> part(0, std::size(kParts) - 1);
  std::string name = std::string(kParts[part(rng)]) + kParts[part(rng)];
  if (rng() % 2) name += kParts[part(rng)];
  return name + kForms[rng() % std::size(kForms)] + " " + std::to_string(rng() % 1000);
}

// One database of 100,000 products and 20,000 vendors for all look-up benchmarks.
struct LookUpData {
  LookUpData() : db(prompter) {
    std::mt19937 rng(20240229);
    std::string products;
    for (int i = 1; i <= kSampleProducts; ++i) {
      names.push_back(ProductName(rng));
      products += std::to_string(i) + "," + std::to_string(1 + i % kSampleVendors) + ",\"" +
                  names.back() + "\",,,,,,1,1,1,\n";
    }
    std::string vendors;
    for (int i = 1; i <= kSampleVendors; ++i) {
      vendor_names.push_back(VendorName(rng));
      vendors += std::to_string(i) + ",\"" + vendor_names.back() + "\",\"help@vendor.example\"," +
                 std::to_string(i % 5) + "\n";
    }
    // Opened as the program opens it.
    OpenOptions options = OptionsFor(dir.path());
    options.share_reads = true;
    // Without its update file the benchmark would time an empty database.
    if (!MakeDirectories(options.update_dir) ||
        !WriteFileAtomically(options.update_dir + "products.txt", products) ||
        !WriteFileAtomically(options.update_dir + "vendors.txt", vendors) || !db.Open(options))
      std::abort();
  }
  ScratchDir dir;
  CountingPrompter prompter;
  VendorDatabase db;
  std::vector<std::string> names;
  std::vector<std::string> vendor_names;
};

LookUpData& Data() {
  static LookUpData data;
  return data;
}

// 4096 real product names as a user might type them, every second one in capitals; `shape`
// turns name i into what was typed.
template <typename Shape>
std::vector<std::string> TypedNames(LookUpData& data, unsigned seed, Shape shape) {
  std::vector<std::string> typed;
  std::mt19937 rng(seed);
  for (size_t i = 0; i < 4096; ++i) {
    std::string s = data.names[rng() % data.names.size()];
    shape(rng, s, i);
    if (i % 2)
      for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    typed.push_back(std::move(s));
  }
  return typed;
}

// What a user has typed so far: one to twelve characters of real names.
std::vector<std::string> TypedPrefixes(LookUpData& data) {
  return TypedNames(
      data, 7, [](std::mt19937& rng, std::string& s, size_t) { s = s.substr(0, 1 + rng() % 12); });
}

void BM_GetClosestProduct(benchmark::State& state) {
  LookUpData& data = Data();
  const std::vector<std::string> typed = TypedPrefixes(data);
  // 1: the program waits for the user before every look-up, which ends the shared read.
  const bool idle_between = state.range(0) != 0;
  size_t i = 0;
  for (auto _ : state) {
    if (idle_between) data.db.Idle();
    benchmark::DoNotOptimize(GetClosestProduct(data.db, typed[i++ % typed.size()]));
  }
  state.counters["products"] = GetProductCount(data.db);
}
BENCHMARK(BM_GetClosestProduct)
    ->ArgName("idle_between")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// The floor of GetClosestProduct: the same two statements in SQLite's C interface on the same
// file, prepared once, inside one read transaction held over the whole run (one_transaction:1),
// or each look-up in a transaction of its own (one_transaction:0), as the program's look-ups were
// before they shared one.
void BM_GetClosestProductFloor(benchmark::State& state) {
  LookUpData& data = Data();
  const std::vector<std::string> typed = TypedPrefixes(data);
  // The program's connection holds no lock meanwhile, or this one's locks would cost nothing.
  data.db.Idle();
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(data.db.path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    state.SkipWithError("cannot open the database");
    sqlite3_close(db);
    return;
  }
  const bool one_transaction = state.range(0) != 0;
  sqlite3_exec(db, "PRAGMA cache_size = -16384", nullptr, nullptr, nullptr);
  sqlite3_stmt* greater = nullptr;
  sqlite3_stmt* last = nullptr;
  sqlite3_prepare_v3(
      db,
      "SELECT rowid, \"Product Sort\" FROM \"products\" WHERE \"Product Sort\" >= ?1 "
      "ORDER BY \"Product Sort\", rowid LIMIT 1",
      -1, SQLITE_PREPARE_PERSISTENT, &greater, nullptr);
  sqlite3_prepare_v3(db,
                     "SELECT rowid, \"Product Sort\" FROM \"products\" ORDER BY \"Product Sort\" "
                     "DESC, rowid DESC LIMIT 1",
                     -1, SQLITE_PREPARE_PERSISTENT, &last, nullptr);
  if (one_transaction) sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  size_t i = 0;
  int64_t found = 0;
  for (auto _ : state) {
    const std::string& name = typed[i++ % typed.size()];
    char key[64];
    const size_t n = std::min(name.size(), sizeof key);
    for (size_t k = 0; k < n; ++k)
      key[k] = name[k] >= 'A' && name[k] <= 'Z' ? static_cast<char>(name[k] + 32) : name[k];
    sqlite3_bind_text(greater, 1, key, static_cast<int>(n), SQLITE_STATIC);
    sqlite3_stmt* stmt = greater;
    if (sqlite3_step(greater) != SQLITE_ROW) {
      stmt = last;
      sqlite3_step(last);
    }
    found = sqlite3_column_int64(stmt, 0);
    benchmark::DoNotOptimize(found);
    sqlite3_reset(greater);
    sqlite3_reset(last);
  }
  if (one_transaction) sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_finalize(greater);
  sqlite3_finalize(last);
  sqlite3_close(db);
}
BENCHMARK(BM_GetClosestProductFloor)
    ->ArgName("one_transaction")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

void BM_GetProductNumber(benchmark::State& state) {
  LookUpData& data = Data();
  // Names as typed: every fourth one is not in the database.
  std::vector<std::string> typed =
      TypedNames(data, 11, [](std::mt19937&, std::string& s, size_t i) {
        if (i % 4 == 3) s += "x";
      });
  size_t i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(GetProductNumber(data.db, typed[i++ % typed.size()]));
  state.counters["products"] = GetProductCount(data.db);
}
BENCHMARK(BM_GetProductNumber)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// Opening "Select Product": every product number in name order, and the names the first steps of
// every type-ahead search read, as the dialog's list is made.
void BM_LoadProductPickList(benchmark::State& state) {
  LookUpData& data = Data();
  size_t count = 0;
  for (auto _ : state) {
    data.db.Idle();
    PickList list(data.db, PickListKind::kProducts);
    count = list.size();
    benchmark::DoNotOptimize(list.NumberAt(0));
  }
  state.counters["products"] = static_cast<double>(count);
}
BENCHMARK(BM_LoadProductPickList)->Unit(benchmark::kMillisecond)->Iterations(20);

struct Allocations {
  uint64_t by_new = NewCalls();
  uint64_t by_sqlite = SqliteMallocs();
};

// Type-ahead in a pick list, one keystroke per iteration through PickList::TypeAhead, the call
// the window makes when the search box changes. The program waits for the user between two keys,
// so each key starts with Idle(), and each key's read transaction is part of its time.
//   list:0 products (100,000), list:1 vendors (20,000)
//   fresh:0 a list is opened for each name, which is then typed key by key (what the user does);
//   fresh:1 every key goes to a list opened for it: nothing read before, the worst case.
void BM_TypeAhead(benchmark::State& state) {
  LookUpData& data = Data();
  const PickListKind kind = state.range(0) == 0 ? PickListKind::kProducts : PickListKind::kVendors;
  const bool fresh = state.range(1) != 0;
  const std::vector<std::string>& names =
      kind == PickListKind::kProducts ? data.names : data.vendor_names;
  std::mt19937 rng(13);
  std::optional<PickList> list;
  std::string name;
  size_t typed = 0;
  uint64_t by_new = 0, by_sqlite = 0, keys = 0;
  for (auto _ : state) {
    if (fresh || typed == name.size()) {
      // Typed as a user types it: in lower case, whatever the list holds.
      name = AsciiLower(names[rng() % names.size()]);
      typed = fresh ? rng() % name.size() : 0;
      list.emplace(data.db, kind);
    }
    const std::string_view text = std::string_view(name).substr(0, ++typed);
    const Allocations before;
    const auto start = std::chrono::steady_clock::now();
    data.db.Idle();
    const std::optional<size_t> row = list->TypeAhead(text);
    const auto stop = std::chrono::steady_clock::now();
    const Allocations after;
    benchmark::DoNotOptimize(row);
    state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    by_new += after.by_new - before.by_new;
    by_sqlite += after.by_sqlite - before.by_sqlite;
    ++keys;
  }
  state.counters["entries"] = static_cast<double>(list ? list->size() : 0);
  state.counters["new_per_key"] = static_cast<double>(by_new) / static_cast<double>(keys);
  state.counters["sqlite_mallocs_per_key"] =
      static_cast<double>(by_sqlite) / static_cast<double>(keys);
}
BENCHMARK(BM_TypeAhead)
    ->ArgNames({"list", "fresh"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->UseManualTime()
    ->Iterations(3000)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
// A list opened per key takes milliseconds: fewer keys.
BENCHMARK(BM_TypeAhead)
    ->ArgNames({"list", "fresh"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->UseManualTime()
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Completion in the product box of "Type of Request", one typed character per iteration: names
// typed key by key in lower case, the program idle between two keys.
void BM_CompleteProductName(benchmark::State& state) {
  LookUpData& data = Data();
  std::mt19937 rng(17);
  std::string name;
  size_t typed = 0;
  uint64_t by_new = 0, keys = 0;
  for (auto _ : state) {
    if (typed == name.size()) {
      name = AsciiLower(data.names[rng() % data.names.size()]);
      typed = 0;
    }
    const std::string_view text = std::string_view(name).substr(0, ++typed);
    const Allocations before;
    data.db.Idle();
    benchmark::DoNotOptimize(CompleteProductName(data.db, text, text.size()));
    by_new += Allocations().by_new - before.by_new;
    ++keys;
  }
  state.counters["new_per_key"] = static_cast<double>(by_new) / static_cast<double>(keys);
}
BENCHMARK(BM_CompleteProductName)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// --export-db=DIR: DIR/VENDORS.DB with the sample vendors and products, for the script.
int ExportDatabase(const std::string& dir) {
  CountingPrompter prompter;
  VendorDatabase db(prompter);
  const OpenOptions options = OptionsFor(WithTrailingSlash(dir));
  if (!CopySample("vendors", options.update_dir) || !CopySample("products", options.update_dir)) {
    std::fprintf(stderr, "no sample data in %s\n", SampleDataDirectory().c_str());
    return 1;
  }
  return db.Open(options) && db.IsOpen() && prompter.shown == 0 ? 0 : 1;
}

}  // namespace
}  // namespace vl

int main(int argc, char** argv) {
  vl::bench::CountSqliteMallocs();
  const char* kExport = "--export-db=";
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], kExport, std::strlen(kExport)) == 0)
      return vl::ExportDatabase(argv[i] + std::strlen(kExport));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
