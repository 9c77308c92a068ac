// Package builds killed (SIGKILL) at random moments: after the next start only whole packages
// remain in Data, and no temporary file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <set>

#include "core/diagnostics/container_writer.h"
#include "core/platform/atomic_file.h"
#include "core/platform/paths.h"
#include "core/platform/staged_file.h"
#include "core/request/request_package.h"
#include "support/temp_home.h"

extern "C" char** environ;

namespace vl {
namespace {

using Clock = std::chrono::steady_clock;

// Random bytes: they do not compress, so that a build takes long enough to be cut in the middle.
std::string RandomBytes(size_t n, uint32_t seed) {
  std::independent_bits_engine<std::mt19937, 8, uint32_t> bytes(seed);
  std::string s(n, '\0');
  std::generate(s.begin(), s.end(), [&] { return static_cast<char>(bytes()); });
  return s;
}

// The child's standard output, read line by line within a deadline.
class ChildOutput {
 public:
  explicit ChildOutput(int fd) : fd_(fd) {}
  // Reads until a line starting with `prefix` has come, the child has closed its end, or `ms`
  // have passed; → whether the line came.
  bool WaitFor(std::string_view prefix, int ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      for (size_t nl; (nl = pending_.find('\n')) != std::string::npos;) {
        std::string line = pending_.substr(0, nl);
        pending_.erase(0, nl + 1);
        if (!prefix.empty() && line.starts_with(prefix)) return true;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return false;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[512];
      ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n <= 0) return false;
      pending_.append(buf, static_cast<size_t>(n));
    }
  }

 private:
  int fd_;
  std::string pending_;
};

class PackageKill : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(MakeDirectories(work_ / "Data"));
    ASSERT_TRUE(MakeDirectories(work_ / "home"));
    const std::string diagnostics = work_ / "VENDLINK.QX_";
    ContainerWriter collected = ContainerWriter::New(diagnostics);
    ASSERT_TRUE(collected.WriteSection(1, std::vector<uint8_t>(84, 0)));
    for (int type = 2; type < 6; ++type) {
      std::string block = RandomBytes(45000, static_cast<uint32_t>(type));
      ASSERT_TRUE(collected.WriteSection(type, AsBytes(block)));
    }
    ASSERT_TRUE(collected.Commit());
    for (int i = 0; i < 5; ++i) {
      attached_[static_cast<size_t>(i)] = RandomBytes(65534, static_cast<uint32_t>(10 + i));
      work_.Write("attach" + std::to_string(i) + ".bin", attached_[static_cast<size_t>(i)]);
    }
    work_.Write("Data/LETTERVW.RP_", letter_);
  }

  static std::span<const uint8_t> AsBytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
  }

  // A package as a finished build leaves it: every section decodes whole, the attached files and
  // the letter are there byte for byte.
  void ExpectWhole(const std::string& name) {
    SCOPED_TRACE(name);
    ContainerWriter package = ContainerWriter::Open(work_ / ("Data/" + name));
    ASSERT_TRUE(package.ok()) << package.error();
    ASSERT_TRUE(ParseHead(package.bytes()));
    for (int type : {1, 2, 3, 4, 5, 80, 87, 88, 89, 90, 91}) {
      SectionEntry e;
      ASSERT_GE(package.FindSection(type, &e), 0) << type;
      std::vector<uint8_t> out(static_cast<size_t>(e.length));
      LzssDecodeResult r =
          LzssDecodeInto(package.bytes().subspan(static_cast<size_t>(e.offset)), out);
      EXPECT_EQ(r.produced, static_cast<uint64_t>(e.length)) << type;
      if (type >= 87) {
        EXPECT_EQ(std::string(out.begin(), out.end()), attached_[static_cast<size_t>(type - 87)]);
      }
    }
    const auto bytes = package.bytes();
    const Result<PartTrailer> found = ParsePartTrailer(bytes.last(kLongTrailerSize), bytes.size());
    ASSERT_TRUE(found);
    const PartTrailer& trailer = *found;
    EXPECT_EQ(
        std::string(bytes.begin() + trailer.start, bytes.begin() + trailer.start + trailer.length),
        letter_);
  }

  test::TempDir work_;
  std::array<std::string, 5> attached_;
  const std::string letter_ = "Dear vendor,\r\nit does not start.\r\n";
};

TEST_F(PackageKill, OnlyWholePackagesRemainAndNoTemporaryAfterTheNextStart) {
  std::mt19937 rng(std::random_device{}());
  std::set<std::string> checked;
  int removed = 0;
  constexpr int kRounds = 25;
  for (int round = 0; round < kRounds; ++round) {
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::string program = PACKAGE_BUILD_CHILD, dir = work_.path();
    char* argv[] = {program.data(), dir.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);

    ChildOutput child(out[0]);
    EXPECT_TRUE(child.WaitFor("ready", 10000));
    // Every fifth round lets a build finish first, so that there are packages to look at; then
    // the kill comes at a random moment, most often in the middle of a build.
    if (round % 5 == 0) {
      EXPECT_TRUE(child.WaitFor("built", 10000));
    }
    child.WaitFor({}, static_cast<int>(rng() % 50));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(out[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: it failed a build";

    // The next start.
    ProgramDirectories dirs;
    dirs.data = work_ / "Data/";
    removed += RemoveInterruptedBuilds(dirs, work_ / "home/VENDLINK.REQ");
    for (const auto& entry : std::filesystem::directory_iterator(dirs.data)) {
      const std::string name = entry.path().filename().string();
      if (name == "LETTERVW.RP_") continue;
      EXPECT_FALSE(IsTemporaryName(name)) << name << " outlived the start";
      ASSERT_EQ(name.size(), 12u) << name;
      if (checked.insert(name).second) ExpectWhole(name);
    }
  }
  EXPECT_GE(checked.size(), static_cast<size_t>(kRounds / 5));
  RecordProperty("packages", static_cast<int>(checked.size()));
  RecordProperty("temporaries_removed", removed);
  std::printf("%zu whole packages; %d temporaries of killed builds removed at the next start\n",
              checked.size(), removed);
}

}  // namespace
}  // namespace vl
