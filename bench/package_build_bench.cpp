// The package build of a Problem Report as Save makes it: a 200 KB collected diagnostic file
// copied, five attached files of 64 KB (each the largest a section takes), the request file and
// the letter. The packages are built in a directory of the file system under test:
// $VENDLINK_BENCH_DIR, else the system's temporary directory. The flushes to disk are part of what
// is measured, so the figure depends on that file system.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/diagnostics/container.h"
#include "core/platform/atomic_file.h"
#include "core/platform/paths.h"
#include "core/request/request_package.h"

namespace vl::bench {
namespace {

namespace fs = std::filesystem;

// Bytes that compress about as badly as a collector's binary records.
std::string Noise(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s)
    c = static_cast<char>(rng() % 64 + (rng() % 4 == 0 ? 0 : 32));
  return s;
}

void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "package_build_bench: %s\n", what);
  std::exit(1);
}
void Require(const Status& status, const char* what) {
  Require(status.ok(), what);
}

class Fixture {
 public:
  Fixture() {
    const char* base = std::getenv("VENDLINK_BENCH_DIR");
    std::string root = (base && *base ? std::string(base) : fs::temp_directory_path().string()) +
                       "/vendlink-bench-XXXXXX";
    Require(::mkdtemp(root.data()) != nullptr, "cannot make the scratch directory");
    root_ = root + "/";
    data_ = root_ + "Data/";
    Require(MakeDirectories(data_), "cannot make the Data directory");

    // A collected file of about 200 KB: the description record and hardware records.
    diagnostics_ = root_ + "VENDLINK.QX_";
    Require(CreateDataFile(diagnostics_), "cannot create the diagnostic file");
    std::vector<uint8_t> record(84, 0);
    Require(WriteSection(diagnostics_, kDescriptionSection, record), "cannot write section 1");
    for (int type = 2; type < 6; ++type) {
      std::string block = Noise(45000, static_cast<uint32_t>(type));
      Require(WriteSection(diagnostics_, type,
                           {reinterpret_cast<const uint8_t*>(block.data()), block.size()}),
              "cannot write a record");
    }
    for (int i = 0; i < 5; ++i) {
      user_files_[static_cast<size_t>(i)] = root_ + "attach" + std::to_string(i) + ".bin";
      Require(WriteFileAtomically(user_files_[static_cast<size_t>(i)],
                                  Noise(65534, static_cast<uint32_t>(10 + i))),
              "cannot write an attached file");
    }
    Require(WriteFileAtomically(data_ + std::string(kLetterFileName), Noise(3000, 99)),
            "cannot write the letter");
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  SupportRequest Request() const {
    SupportRequest r;
    r.request_file = root_ + "VENDLINK.REQ";
    r.dirs.data = data_;
    r.user.request_type = RequestType::kProblemReport;
    r.user.first_name = "Ada";
    r.user.last_name = "Lovelace";
    r.req.vendor_code = 100;
    r.req.vendor = "Northwind Systems";
    r.req.product = "NetWidget";
    r.req.serial_number = "NW-1234";
    r.problem.description = "It fails at once.";
    r.package_path = diagnostics_;
    for (size_t i = 0; i < user_files_.size(); ++i)
      r.req.user_files[i] = user_files_[i];
    return r;
  }
  const std::string& data() const { return data_; }

 private:
  std::string root_, data_, diagnostics_;
  std::array<std::string, 5> user_files_;
};

void BM_ProblemReportPackage(benchmark::State& state) {
  Fixture fixture;
  PackageHooks hooks;
  int64_t bytes = 0;
  for (auto _ : state) {
    SupportRequest r = fixture.Request();
    auto built = BuildRequestPackage(r, fixture.data(), "Will not start", hooks);
    benchmark::DoNotOptimize(built);
    state.PauseTiming();
    std::error_code ec;
    bytes += static_cast<int64_t>(fs::file_size(r.package_path, ec));
    fs::remove(r.package_path, ec);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ProblemReportPackage)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vl::bench

BENCHMARK_MAIN();
