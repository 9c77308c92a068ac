// The reply opener on any bytes as the reply file: whatever the archive holds, nothing is made
// beside the ReplyFolder, nothing in it is a link, a special file or executable, files are 0600
// and folders 0700. The same bytes as an entry name must be placed below the folder or refused.
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "core/replies/reply_opener.h"
#include "scratch_file.h"

namespace {

const std::string kProgram = "6AVP0042.exe";

int RemoveAny(const char* path, const struct stat*, int, struct FTW*) {
  ::remove(path);
  return 0;
}

// <scratch>/Reply/6AVP0042.02S/REPLY0, made once per process and removed when it ends.
struct Scratch {
  Scratch() {
    reply.reply_folder = base + "/Reply/6AVP0042.02S/REPLY0";
    reply.reply_program = reply.reply_folder + "/" + kProgram;
    for (const std::string& d :
         {base, base + "/Reply", base + "/Reply/6AVP0042.02S", reply.reply_folder})
      if (::mkdir(d.c_str(), 0700) != 0) std::abort();
  }
  ~Scratch() { ::nftw(base.c_str(), RemoveAny, 16, FTW_PHYS | FTW_DEPTH); }
  vl::fuzz::ScratchFile name{"reply"};
  std::string base = name.path() + ".d";
  vl::ReplyRecord reply{vl::ConfirmationNumber::Parse("6AVP0042.02S").value()};
};

const Scratch& TheScratch() {
  static const Scratch scratch;
  return scratch;
}

const vl::ReplyRecord& Reply() {
  return TheScratch().reply;
}

std::string Parent(const std::string& path) {
  return path.substr(0, path.rfind('/'));
}

// The only entry of `dir` is `name`.
void ExpectOnly(const std::string& dir, const std::string& name) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) std::abort();
  DIR* d = ::fdopendir(fd);
  int count = 0;
  while (dirent* e = ::readdir(d)) {
    const std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    if (n != name) std::abort();
    ++count;
  }
  ::closedir(d);
  if (count != 1) std::abort();
}

int Check(const char* path, const struct stat* st, int, struct FTW*) {
  if (S_ISDIR(st->st_mode)) {
    if ((st->st_mode & 07777) != 0700 && std::string(path) != Reply().reply_folder) std::abort();
  } else if (!S_ISREG(st->st_mode) || (st->st_mode & 07777) != 0600) {
    std::abort();
  }
  return 0;
}

int Remove(const char* path, const struct stat*, int, struct FTW*) {
  if (std::string(path) != Reply().reply_folder && std::string(path) != Reply().reply_program)
    ::remove(path);
  return 0;
}

void CheckPlace(const std::string& name) {
  const vl::EntryPath place = vl::PlaceEntry(name, kProgram);
  if (place.refused && !place.parts.empty()) std::abort();
  for (const std::string& part : place.parts) {
    if (part.empty() || part == "." || part == ".." || part.size() > 255) std::abort();
    for (char c : part)
      if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
  }
  if (!place.parts.empty() && vl::SameNameIgnoringCase(place.parts[0], kProgram)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckPlace(std::string(reinterpret_cast<const char*>(data), size));

  const vl::ReplyRecord& reply = Reply();
  const int fd = ::open(reply.reply_program.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || ::write(fd, data, size) != static_cast<ssize_t>(size) || ::close(fd) != 0)
    std::abort();
  // Small limits, so that an input cannot make a run slow.
  const vl::OpenLimits limits{1 << 20, 4 << 20, 64};
  const vl::OpenResult result = vl::OpenReply(reply, nullptr, limits);
  if (result.outcome == vl::OpenResult::Outcome::kNoFolder) std::abort();
  if (result.files < 0 || result.files > limits.entries) std::abort();

  const std::string conf_folder = Parent(reply.reply_folder);
  ExpectOnly(conf_folder, "REPLY0");
  ExpectOnly(Parent(conf_folder), "6AVP0042.02S");
  ExpectOnly(TheScratch().base, "Reply");
  ::nftw(reply.reply_folder.c_str(), Check, 16, FTW_PHYS);
  ::nftw(reply.reply_folder.c_str(), Remove, 16, FTW_PHYS | FTW_DEPTH);
  return 0;
}
