// The package build of a Problem Report as Save makes it: a 200 KB collected diagnostic file
// copied, five attached files of 64 KB (each the largest a section takes), the request file and
// the letter. The packages are built in a directory of the file system under test:
// $VENDLINK_BENCH_DIR, else the system's temporary directory. The flushes to disk are part of what
// is measured, so the figure depends on that file system.
//
// The peer, BM_TarZstdPeer, packs the same files as `tar -c | zstd -3` into one file of the same
// directory and flushes that file once: an archive made by the usual tools, compressed, and on
// the disk. Both count the flushes (fsync, fdatasync) they make per package.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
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

extern char** environ;

// Every flush of this program is counted: the core's calls resolve to these.
namespace {
std::atomic<int64_t> g_flushes{0};
}  // namespace

extern "C" int fsync(int fd) {
  ++g_flushes;
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

extern "C" int fdatasync(int fd) {
  ++g_flushes;
  return static_cast<int>(::syscall(SYS_fdatasync, fd));
}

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
  const std::string& root() const { return root_; }
  // The files a package is made of, relative to root(): the request file, the diagnostic file,
  // the attached files and the letter.
  std::vector<std::string> Members() const {
    std::vector<std::string> out{"VENDLINK.REQ", BaseName(diagnostics_)};
    for (const std::string& f : user_files_)
      out.push_back(BaseName(f));
    out.push_back("Data/" + std::string(kLetterFileName));
    return out;
  }

 private:
  std::string root_, data_, diagnostics_;
  std::array<std::string, 5> user_files_;
};

void BM_ProblemReportPackage(benchmark::State& state) {
  Fixture fixture;
  PackageHooks hooks;
  int64_t bytes = 0;
  const int64_t flushes_before = g_flushes;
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
  state.counters["KB"] =
      benchmark::Counter(static_cast<double>(bytes) / 1024, benchmark::Counter::kAvgIterations);
  state.counters["fsyncs"] = benchmark::Counter(static_cast<double>(g_flushes - flushes_before),
                                                benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ProblemReportPackage)->Unit(benchmark::kMillisecond);

pid_t Spawn(const std::vector<std::string>& argv, int in, int out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (in >= 0) posix_spawn_file_actions_adddup2(&actions, in, 0);
  if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, 1);
  std::vector<char*> args;
  for (const std::string& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

bool Succeeded(pid_t pid) {
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// tar -c FILES | zstd -3 > OUT, then one fsync of OUT.
bool TarZstd(const std::string& root, const std::vector<std::string>& members,
             const std::string& out) {
  const int file = ::open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  int pipe_fds[2];
  if (file < 0 || ::pipe2(pipe_fds, O_CLOEXEC) != 0) return false;
  std::vector<std::string> tar{"tar", "-c", "-f", "-", "-C", root};
  tar.insert(tar.end(), members.begin(), members.end());
  const pid_t packer = Spawn(tar, -1, pipe_fds[1]);
  const pid_t compressor = Spawn({"zstd", "-3", "-q", "-c"}, pipe_fds[0], file);
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
  const bool packed = Succeeded(packer);
  const bool ok = Succeeded(compressor) && packed && ::fsync(file) == 0;
  return ::close(file) == 0 && ok;
}

void BM_TarZstdPeer(benchmark::State& state) {
  Fixture fixture;
  PackageHooks hooks;
  SupportRequest first = fixture.Request();
  Require(BuildRequestPackage(first, fixture.data(), "Will not start", hooks).ok(),
          "cannot build the package whose request file the peer packs");
  const std::vector<std::string> members = fixture.Members();
  const std::string out = fixture.data() + "peer.tar.zst";
  int64_t bytes = 0;
  const int64_t flushes_before = g_flushes;
  for (auto _ : state) {
    Require(TarZstd(fixture.root(), members, out), "tar | zstd failed");
    state.PauseTiming();
    std::error_code ec;
    bytes += static_cast<int64_t>(fs::file_size(out, ec));
    fs::remove(out, ec);
    state.ResumeTiming();
  }
  state.counters["KB"] =
      benchmark::Counter(static_cast<double>(bytes) / 1024, benchmark::Counter::kAvgIterations);
  state.counters["fsyncs"] = benchmark::Counter(static_cast<double>(g_flushes - flushes_before),
                                                benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TarZstdPeer)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vl::bench

BENCHMARK_MAIN();
