/*
 * Recognises packages before commands act on them and controls how output files reach the disk.
 * OpenPackage fills a Package whose path and size SectionDamage later uses to test single
 * sections. An Output passes MayWrite, stages its bytes in a temporary file and takes its final
 * name in Commit. The temporary's path is mirrored in one process-wide buffer for the signal
 * handler, so that buffer covers one staged output at a time.
 */
#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>

#include "command.h"
#include "core/diagnostics/file_io.h"
#include "core/diagnostics/lzss.h"
#include "core/platform/codepage.h"

namespace vl::vlpkg {
namespace {

constexpr std::string_view kPreambleStart = "Scrutex PRO Data File";
// The explicit length keeps the closing NUL as part of the tag; built from the literal alone, the
// view would stop after three characters.
constexpr std::string_view kTag{"XKV\0", 4};
constexpr size_t kTagOffset = 80;

// The temporary file of the output being written, for the signal handler: Ctrl+C in the middle
// of a long extraction leaves nothing behind.
char g_temporary[4096];

// Restoring the default action and raising the signal again ends the process by that signal, so a
// parent sees an interrupted run and not a normal exit.
void RemoveTemporaryAndDie(int signal) {
  if (g_temporary[0]) ::unlink(g_temporary);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// The path is copied before the handlers are installed, so a signal after the first call finds a
// complete name. A path that does not fit with its NUL is not recorded.
void Watch(const std::string& temporary) {
  if (temporary.size() >= sizeof g_temporary) return;
  std::memcpy(g_temporary, temporary.c_str(), temporary.size() + 1);
  for (int signal : {SIGINT, SIGTERM, SIGHUP})
    ::signal(signal, RemoveTemporaryAndDie);
}

// Clearing the first byte is enough, because the handler tests only that one. The handlers stay
// installed and then merely end the process.
void Unwatch() {
  g_temporary[0] = '\0';
}

// Prints the message; → false.
bool Refuse(std::string_view message) {
  Fail(message);
  return false;
}

// Compares device and inode, so another spelling, a hard link or a symbolic link to the same file
// also matches. A path that cannot be examined matches nothing.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace

std::string Problem(const std::string& path, const FileError& error) {
  return path + ": " + error.Text();
}

bool OpenPackage(const std::string& path, Package& out) {
  out = Package{};
  out.path = path;
  FileHandle file(path, O_RDONLY);
  if (!file.ok()) return Refuse(Problem(path, file.error()));
  out.size = file.Size();
  auto not_one = [&](const std::string& why) {
    return Refuse("not a diagnostic file: " + path + " (" + why + ")");
  };
  std::array<uint8_t, kHeadSize> bytes;
  // The size test comes first, so a short file is refused without a read; a failed read gives the
  // same message.
  if (out.size < static_cast<int64_t>(kHeadSize) || !file.ReadExactlyAt(0, bytes))
    return not_one(std::to_string(out.size) + " bytes, shorter than the 2754-byte head");
  if (!std::equal(kPreambleStart.begin(), kPreambleStart.end(), bytes.begin()) ||
      !std::equal(kTag.begin(), kTag.end(), bytes.begin() + kTagOffset))
    return not_one("it does not begin with the preamble \"Scrutex PRO Data File\"");
  out.head = *ParseHead(bytes);  // the size was checked above
  // An entry of type 0 is unused, so its method is not looked at.
  for (size_t i = 0; i < kEntryCount; ++i) {
    const SectionEntry& e = out.head.entries[i];
    if (e.type != 0 && e.method != kMethodLzss)
      return not_one("its section directory is damaged: entry " + std::to_string(i) +
                     " has method " + std::to_string(e.method) + ", not 49");
  }
  size_t used = 0;
  for (const SectionEntry& e : out.head.entries)
    used += e.type != 0 ? 1 : 0;
  Note(path + ": diagnostic file of " + std::to_string(out.size) + " bytes, " +
       std::to_string(used) + " sections");
  return true;
}

std::string SectionDamage(const Package& package, const SectionEntry& e) {
  if (e.offset < static_cast<int64_t>(kHeadSize))
    return "its stored bytes would start inside the head, at offset " + std::to_string(e.offset);
  // The sum is made in 64 bits: offset 2147483647 with stored length 1 gives 2147483648 and is
  // compared correctly, where an int would overflow.
  if (e.offset > package.size || e.stored_length < 0 ||
      static_cast<int64_t>(e.offset) + e.stored_length > package.size)
    return "it reaches past the end of the file";
  FileHandle file(package.path, O_RDONLY);
  // Counts decoded bytes and drops them, so a section is tested to its end without being held in
  // memory.
  class Counter : public LzssSink {
   public:
    bool Write(std::span<const uint8_t> b) override {
      count += b.size();
      return true;
    }
    uint64_t count = 0;
  } counter;
  if (DecodeEntry(file, e, counter) == ExtractResult::kExtracted) return {};
  return "its stream ends after " + std::to_string(counter.count) + " of its " +
         std::to_string(e.length) + " bytes";
}

bool MayWrite(const std::string& name, bool force, const std::vector<std::string>& inputs) {
  if (name == "-") return true;
  struct stat st {};
  // lstat does not follow links, so a dangling symbolic link counts as existing and needs --force
  // as well.
  if (::lstat(name.c_str(), &st) != 0) return true;
  // The inputs are compared before `force` is considered, so --force cannot override this refusal.
  for (const std::string& input : inputs)
    if (SameFile(name, input))
      return Refuse(name + ": is the input " + input + "; it is never replaced");
  struct stat target {};
  if (::stat(name.c_str(), &target) == 0 && S_ISDIR(target.st_mode))
    return Refuse(name + ": is a directory");
  if (!force) return Refuse(name + ": exists; use --force to replace it");
  return true;
}

bool Output::Open(const std::string& name, bool force, const std::vector<std::string>& inputs) {
  name_ = name;
  // For "-" file_ stays null, which is how fd() and is_stdout() recognise standard output.
  file_.reset();
  if (!MayWrite(name, force, inputs)) return false;
  if (name == "-") return true;
  file_ = std::make_unique<StagedFile>(name);
  if (!file_->ok()) return Refuse(name + ": cannot be written: " + ErrnoText(file_->error()));
  Watch(file_->temp_path());
  return true;
}

Output::~Output() {
  Unwatch();
}

bool Output::Write(std::span<const uint8_t> bytes) {
  return WriteAll(fd(), bytes).ok();
}

bool Output::Commit() {
  if (!file_) return true;
  // The handler gives up the temporary name before Commit renames the file, so it no longer holds
  // a name that is about to disappear.
  Unwatch();
  if (file_->Commit()) {
    Note("wrote " + name_);
    return true;
  }
  return Refuse(name_ + ": cannot be written: " + ErrnoText(file_->error()));
}

std::string Printable(std::string_view utf8, bool keep_line_feeds) {
  return PrintableUtf8(utf8, keep_line_feeds);
}

std::string Utf8ToCp437(std::string_view utf8) {
  // The reverse table is built once by converting each high byte to UTF-8: 0x82 becomes "é" (C3
  // A9), so C3 A9 is later found as 0x82.
  static const std::map<std::string, char, std::less<>> kHigh = [] {
    std::map<std::string, char, std::less<>> m;
    for (int b = 0x80; b <= 0xFF; ++b) {
      const std::string one(1, static_cast<char>(b));
      m.emplace(Cp437ToUtf8(one), one[0]);
    }
    return m;
  }();
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
      ++i;
      continue;
    }
    // The lead byte gives the length, so "€" (E2 82 AC) is taken as three bytes and yields a
    // single '?'. A stray continuation byte counts as one, and a sequence cut off at the end is
    // clamped by substr.
    const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    auto found = kHigh.find(utf8.substr(i, length));
    out += found == kHigh.end() ? '?' : found->second;
    i += length;
  }
  return out;
}

std::string JsonText(const Json& json, int indent) {
  return json.dump(indent, ' ', false, Json::error_handler_t::replace);
}

}  // namespace vl::vlpkg
