// The LAN spool against what another local user can do in its directories: plant a directory, a
// FIFO or a link under a message's name, prepare a temporary, or leave the directory open to all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>

#include "core/platform/paths.h"
#include "core/settings/profile.h"
#include "core/transmission/spool_channel.h"
#include "core/transmission/spool_watch.h"
#include "core/transmission/transfer_client.h"
#include "support/result_assert.h"
#include "support/transfer_fixture.h"

namespace vl {
namespace {

using test::TempDir;

const ByteVector kMessage = {'H', 'e', 'l', 'l', 'o'};

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

ino_t InodeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }

 private:
  mode_t old_;
};

TEST(SpoolWrite, APreparedTemporaryIsNeverWrittenThrough) {
  TempDir root;
  const std::string dir = root.path() + "send/";
  ASSERT_TRUE(MakeDirectories(dir));
  const std::string name = SpoolFileName(std::string(32, 'a'), 0);
  const std::string temp = dir + "." + name + ".tmp";
  const std::string outside = root.path() + "outside";
  struct Case {
    const char* what;
    std::function<void()> prepare;
  } cases[] = {
      // Another user's file, open for them to read what is written and to change it before the
      // rename.
      {"a file of someone else's",
       [&] {
         ASSERT_EQ(::close(::open(temp.c_str(), O_WRONLY | O_CREAT, 0666)), 0);
         ASSERT_EQ(::chmod(temp.c_str(), 0666), 0);
       }},
      {"a link to a file elsewhere",
       [&] {
         root.Write("outside", "keep");
         ASSERT_EQ(::symlink(outside.c_str(), temp.c_str()), 0);
       }},
      {"the temporary of an earlier crash", [&] { root.Write("send/." + name + ".tmp", "half"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.prepare();
    const int held = ::open(temp.c_str(), O_RDONLY | O_NOFOLLOW);
    const ino_t prepared = InodeOf(temp);
    ASSERT_TRUE(test::Worked(WriteSpoolFile(dir, name, kMessage, {})));
    EXPECT_NE(InodeOf(dir + name), prepared) << "the message went into the prepared file";
    EXPECT_EQ(ModeOf(dir + name) & 07777, 0600u);
    std::vector<uint8_t> got;
    ASSERT_EQ(TakeSpoolFile(dir + name, got), SpoolRead::kRead);
    EXPECT_EQ(got, kMessage);
    // The prepared thing saw nothing of the message.
    if (held >= 0) {
      struct stat st {};
      ASSERT_EQ(::fstat(held, &st), 0);
      EXPECT_LE(st.st_size, 4);
      ::close(held);
    }
    if (FileExists(outside)) {
      EXPECT_EQ(test::ReadText(outside), "keep");
    }
    // Only the prepared name is left: the write's own temporary went with the rename.
    EXPECT_EQ(test::ListDirectory(dir), std::vector<std::string>{"." + name + ".tmp"});
    ::unlink(temp.c_str());
    ::unlink(outside.c_str());
  }
}

TEST(SpoolWrite, TemporaryNamesAreRandomAndRecognised) {
  const std::string name = SpoolFileName(std::string(32, 'c'), 4);
  EXPECT_TRUE(IsSpoolTemporaryName("." + name + ".0123456789abcdef.tmp"));
  for (const std::string& bad : std::vector<std::string>{
           "." + name + ".tmp", name + ".0123456789abcdef.tmp",
           "." + name + ".0123456789ABCDEF.tmp", "." + name + ".0123456789abcdef",
           ".x.0123456789abcdef.tmp", std::string(".tmp")})
    EXPECT_FALSE(IsSpoolTemporaryName(bad)) << bad;
}

TEST(SpoolWrite, AGroupSharedDirectoryGivesItsGroupAndMode0660) {
  TempDir root;
  // Root may hand the directory to any group; anyone else to their own.
  const gid_t group = ::geteuid() == 0 ? 4242 : ::getegid();
  struct Case {
    const char* what;
    mode_t dir_mode;
    mode_t file_mode;
  } cases[] = {{"private", 0700, 0600},
               {"set-group-ID and group-writable", 02770, 0660},
               {"group-writable without set-group-ID", 0770, 0600},
               {"set-group-ID, not group-writable", 02750, 0600}};
  ScopedUmask mask(077);  // as the service's unit sets it
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = root.path() + std::to_string(c.dir_mode) + "/";
    ASSERT_TRUE(MakeDirectories(dir));
    ASSERT_EQ(::chown(dir.c_str(), static_cast<uid_t>(-1), group), 0);
    ASSERT_EQ(::chmod(dir.c_str(), c.dir_mode), 0);
    EXPECT_EQ(IsGroupSharedDirectory(dir), c.file_mode == 0660);
    const std::string name = SpoolFileName(NewSpoolSession(), 0);
    ASSERT_TRUE(test::Worked(WriteSpoolFile(dir, name, kMessage, {})));
    struct stat st {};
    ASSERT_EQ(::stat((dir + name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.file_mode);
    if (c.file_mode == 0660) {
      EXPECT_EQ(st.st_gid, group);
    }
  }
}

TEST(SpoolRead, WhatIsNoRegularFileIsPassedOverAndLeftAsItIs) {
  TempDir root;
  const std::string dir = root.path() + "reply/";
  ASSERT_TRUE(MakeDirectories(dir));
  const std::string path = dir + SpoolFileName(std::string(32, 'd'), 0);
  // A valid message elsewhere, for a link to point at.
  const std::string outside = root.path() + "outside.vlm";
  ASSERT_TRUE(WriteSpoolFile(root.path(), "outside.vlm", kMessage, {}));
  struct Case {
    const char* what;
    std::function<void()> plant;
    const char* why;
  } cases[] = {
      {"a directory", [&] { ASSERT_EQ(::mkdir(path.c_str(), 0700), 0); }, "it is a directory"},
      {"a directory with a file in it",
       [&] {
         ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
         ASSERT_EQ(::close(::open((path + "/x").c_str(), O_WRONLY | O_CREAT, 0600)), 0);
       },
       "it is a directory"},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, "it is a FIFO"},
      {"a link to a message elsewhere",
       [&] { ASSERT_EQ(::symlink(outside.c_str(), path.c_str()), 0); }, "it is a symbolic link"},
      {"a link to nowhere",
       [&] { ASSERT_EQ(::symlink((root.path() + "nowhere").c_str(), path.c_str()), 0); },
       "it is a symbolic link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.plant();
    const mode_t planted = ModeOf(path);
    std::vector<uint8_t> got{1};
    std::string why;
    EXPECT_EQ(TakeSpoolFile(path, got, &why), SpoolRead::kSkipped);
    EXPECT_EQ(why, c.why);
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(ModeOf(path), planted) << "left where it was";
    EXPECT_TRUE(FileExists(outside)) << "a link's target is never deleted";
    std::filesystem::remove_all(path);
  }
  // A file that vanishes is simply absent.
  std::vector<uint8_t> got;
  EXPECT_EQ(TakeSpoolFile(path, got), SpoolRead::kAbsent);
}

TEST(SpoolRead, AClientWaitsPastWhatIsPlantedUnderItsAnswer) {
  TempDir root;
  const std::string send = root.path() + "send/", reply = root.path() + "reply/";
  ASSERT_TRUE(MakeDirectories(send));
  ASSERT_TRUE(MakeDirectories(reply));
  const std::string session = NewSpoolSession();
  const std::string planted = reply + SpoolFileName(session, 0);
  ASSERT_EQ(::mkdir(planted.c_str(), 0700), 0);
  SpoolChannel client(send, reply, session, {50, {}});
  ByteVector got;
  EXPECT_EQ(client.Receive(got, 300, {}), ChannelStatus::kTimedOut);
  EXPECT_NE(client.LastProblem().find(planted + " was passed over: it is a directory"),
            std::string::npos)
      << client.LastProblem();
  EXPECT_TRUE(DirectoryExists(planted));
}

TEST(SpoolWatch, ChannelsOfOneProcessShareOneWatchAndEachWakesForItsOwnAnswer) {
  TempDir root;
  const std::string send = root.path() + "send/", reply = root.path() + "reply/";
  ASSERT_TRUE(MakeDirectories(send));
  ASSERT_TRUE(MakeDirectories(reply));
  EXPECT_EQ(SpoolWatch::Of(root.path() + "missing/"), nullptr);
  const std::shared_ptr<SpoolWatch> watch = SpoolWatch::Of(reply);
  ASSERT_NE(watch, nullptr);
  EXPECT_EQ(SpoolWatch::Of(reply), watch);

  // The directory is looked at again only after a minute: only the watch can tell of an answer
  // within the receive's 20 s.
  const std::string a = NewSpoolSession(), b = NewSpoolSession();
  SpoolChannel first(send, reply, a, {60000, {}});
  SpoolChannel second(send, reply, b, {60000, {}});
  ChannelStatus first_status = ChannelStatus::kLost, second_status = ChannelStatus::kLost;
  ByteVector first_got, second_got;
  std::thread first_waits([&] { first_status = first.Receive(first_got, 20000, {}); });
  std::thread second_waits([&] { second_status = second.Receive(second_got, 20000, {}); });
  // Another session's file wakes nobody but its own waiter; a later answer is still seen.
  ASSERT_TRUE(WriteSpoolFile(reply, SpoolFileName(b, 0), ByteVector{'B'}, {}));
  second_waits.join();
  ASSERT_TRUE(WriteSpoolFile(reply, SpoolFileName(a, 0), ByteVector{'A'}, {}));
  first_waits.join();
  EXPECT_EQ(first_status, ChannelStatus::kOk) << first.LastProblem();
  EXPECT_EQ(second_status, ChannelStatus::kOk) << second.LastProblem();
  EXPECT_EQ(first_got, ByteVector{'A'});
  EXPECT_EQ(second_got, ByteVector{'B'});
  watch->Expect("nothing-comes.vlm");
  EXPECT_FALSE(watch->Wait("nothing-comes.vlm", 1));
  watch->Forget("nothing-comes.vlm");
}

TEST(SpoolDirectory, OneOthersCanWriteToNeedsTheStickyBit) {
  TempDir root;
  struct Case {
    mode_t mode;
    const char* problem;
  } cases[] = {{0700, ""},
               {02770, ""},
               {01777, ""},
               {0777, "other users can write to it, and it has no sticky bit"},
               {0703, "other users can write to it, and it has no sticky bit"},
               {02777, "other users can write to it, and it has no sticky bit"}};
  for (const Case& c : cases) {
    const std::string dir = root.path() + std::to_string(c.mode);
    ASSERT_TRUE(MakeDirectories(dir));
    ASSERT_EQ(::chmod(dir.c_str(), c.mode), 0);
    EXPECT_EQ(SpoolDirectoryProblem(dir), c.problem) << std::oct << c.mode;
  }
  root.Write("file", "x");
  EXPECT_EQ(SpoolDirectoryProblem(root.path() + "file"), "it is not a directory");
  EXPECT_EQ(SpoolDirectoryProblem(root.path() + "absent"), "No such file or directory");
}

TEST(SpoolDirectory, TheClientAndTheServiceRefuseOneOthersCanWriteTo) {
  TempDir root;
  const std::string send = root.path() + "send", reply = root.path() + "reply";
  ASSERT_TRUE(MakeDirectories(send));
  ASSERT_TRUE(MakeDirectories(reply));
  ASSERT_EQ(::chmod(send.c_str(), 0777), 0);
  root.Write("home/VENDLINK.INI", "[SendMethod]\nSendDir=" + send + "\nReplyDir=" + reply + "\n");
  root.Write("home/CLIENT.INI", "[Client]\n");
  TransferOptions options = test::TestOptions(root);
  options.response_timeout_ms = 300;
  TransferClient client(options);
  client.HcSetProgramIni(root.path() + "home/CLIENT.INI");
  client.HcSetCallerIni(root.path() + "home/VENDLINK.INI");
  uint32_t handle = 0;
  EXPECT_EQ(client.HcInitiateLogin(nullptr, "", 0, {}, &handle), 0);
  EXPECT_EQ(GetProfileText("Client", "Text", "", root.path() + "home/CLIENT.INI"),
            "The directory " + send +
                " cannot be used: other users can write to it, and it has no sticky bit.");

  // The service says so and does not start; `timeout` ends one that would serve regardless.
  std::string out, err;
  EXPECT_EQ(test::RunProgram({"/usr/bin/timeout", "20", VENDLINK_SERVICE_PATH, "serve", "--state",
                              root.path() + "state", "--lan", send, reply},
                             &out, &err),
            1);
  EXPECT_NE(err.find("cannot serve the spool: " + send +
                     ": other users can write to it, and it has "
                     "no sticky bit"),
            std::string::npos)
      << err;
}

// User and system time of a process, in seconds.
double CpuSeconds(pid_t pid) {
  const std::string text = test::ReadText("/proc/" + std::to_string(pid) + "/stat");
  // Fields after the command's name, which is in parentheses and may hold spaces.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoll(field);
    if (i == 15) stime = std::stoll(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

TEST(SpoolService, WhatIsPlantedInTheSendDirectoryIsToldOnceAndNeverSpinsTheService) {
  TempDir root;
  test::Service service(root);
  const std::string& send = service.send_dir();
  const std::string dir_name = SpoolFileName(std::string(32, 'a'), 0);
  const std::string fifo_name = SpoolFileName(std::string(32, 'b'), 0);
  const std::string link_name = SpoolFileName(std::string(32, 'c'), 0);
  ASSERT_EQ(::mkdir((send + dir_name).c_str(), 0700), 0);
  root.Write("spool/send/" + dir_name + "/inside", "x");  // no unlink or rmdir removes it
  ASSERT_EQ(::mkfifo((send + fifo_name).c_str(), 0600), 0);
  ASSERT_EQ(::symlink((root.path() + "nowhere").c_str(), (send + link_name).c_str()), 0);
  const auto planted_at = std::chrono::steady_clock::now();
  const double cpu_at = CpuSeconds(service.pid());

  // An honest installation is served beside them.
  test::ClientHome home(root, "a", service, root.path() + "COM1");
  const std::string package = test::MakePackage(home.temp, "6AVP-001.007", 3000);
  std::string failure;
  ASSERT_FALSE(test::SendByLan(root, home, package, &failure).empty()) << failure;

  // A second with all three still there: each is looked at again at every turn.
  const auto quiet_from = std::chrono::steady_clock::now();
  const double cpu_quiet = CpuSeconds(service.pid());
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const double quiet_wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - quiet_from).count();
  EXPECT_LT(CpuSeconds(service.pid()) - cpu_quiet, quiet_wall / 4) << "the service spins";
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - planted_at).count();
  EXPECT_LT(CpuSeconds(service.pid()) - cpu_at, wall / 2);

  const std::string log = service.Log();
  auto count = [&](const std::string& text) {
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
      ++n;
    return n;
  };
  EXPECT_EQ(count(dir_name), 1u) << log.substr(0, 2000);
  EXPECT_EQ(count("passed over " + send + dir_name + ": it is a directory"), 1u);
  EXPECT_EQ(count("passed over " + send + fifo_name + ": it is a FIFO"), 1u);
  EXPECT_EQ(count("passed over " + send + link_name + ": it is a symbolic link"), 1u);
  EXPECT_LT(log.size(), 4000u);
  EXPECT_EQ(ModeOf(send + fifo_name) & S_IFMT, static_cast<mode_t>(S_IFIFO));
}

}  // namespace
}  // namespace vl
