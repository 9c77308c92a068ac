// What the reply tests share: the program's directories in a temporary Main with a vendor
// database, reply files fetched into Temp, and a look at what a folder tree holds.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/platform/paths.h"
#include "core/replies/reply_intake.h"
#include "core/vendordb/registrations.h"
#include "support/confirmation_numbers.h"
#include "support/reply_files.h"
#include "support/vendordb_fixture.h"

namespace vl::test {

inline constexpr int32_t kSouthwind = 7;

class RepliesTest : public VendorDbTest {
 protected:
  void SetUp() override {
    OpenWith({{"vendors", VendorLine(kSouthwind, "Southwind Software", "", 3) +
                              VendorLine(8, "Harbor Devices", "", 3)}});
    dirs_.main = main_dir();
    dirs_.data = main_dir() + "Data/";
    dirs_.reply = main_dir() + "Reply/";
    dirs_.temp = main_dir() + "Data/TEMP/";
    for (const std::string* d : {&dirs_.data, &dirs_.reply, &dirs_.temp})
      ASSERT_TRUE(MakeDirectories(*d));
  }

  // The reply file as the transfer client leaves it in Temp; its size.
  int64_t Fetch(const std::string& confirmation, const std::string& contents) const {
    EXPECT_TRUE(WriteBytes(dirs_.temp + confirmation, contents));
    return static_cast<int64_t>(contents.size());
  }
  ReplyIntake Intake() { return {dirs_, &db_, prompter_}; }
  // What the connection run does: the reply taken in joins those of the run.
  Result<ReplyRecord> TakeIn(const std::string& confirmation, int64_t size,
                             int32_t vendor = kSouthwind) {
    Result<ReplyRecord> taken = ReceiveReply(Intake(), {test::Conf(confirmation), vendor}, size);
    if (taken) received_.push_back(*taken);
    return taken;
  }

  ProgramDirectories dirs_;
  std::vector<ReplyRecord> received_;
};

// Every path below `root` (relative, folders ending in "/") with its type and permission bits,
// never following a link.
inline std::map<std::string, mode_t> Tree(const std::string& root) {
  std::map<std::string, mode_t> tree;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    std::string rel = it->path().string().substr(root.size());
    if (S_ISDIR(st.st_mode)) rel += "/";
    tree[rel] = st.st_mode;
  }
  return tree;
}

inline mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

}  // namespace vl::test
