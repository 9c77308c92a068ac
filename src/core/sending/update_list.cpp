#include "core/sending/update_list.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>

#include "core/names/plain_name.h"
#include "core/platform/atomic_file.h"
#include "core/platform/paths.h"
#include "core/platform/regular_file.h"
#include "core/settings/key_table.h"

namespace vl {
namespace {

constexpr std::string_view kFilepaths = "Filepaths";
constexpr std::string_view kFileKey = "File";
constexpr std::string_view kBegin = "Begin";
constexpr std::string_view kEnd = "End";
// A list is small; a larger file is no list of ours.
constexpr uint64_t kListLimit = uint64_t{1} << 20;

int16_t NumberIn(const IniFile& list, std::string_view section, std::string_view key) {
  std::optional<std::string> value = list.Get(section, key);
  return value ? ProfileNumberOf(*value) : int16_t{0};
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
           return lower(x) == lower(y);
         });
}

// A number in decimal without leading zeros, as the list writes its indexes and versions; −1 for
// any other text.
int DecimalOf(std::string_view digits) {
  if (digits.empty() || digits.size() > 5 || digits.front() == '0') return -1;
  int k = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    k = k * 10 + (c - '0');
  }
  return k;
}

// The index k of a key "File<k>" (any case); −1 otherwise.
int FileIndexOf(std::string_view key) {
  if (key.size() <= kFileKey.size() || !SameIgnoringCase(key.substr(0, kFileKey.size()), kFileKey))
    return -1;
  return DecimalOf(key.substr(kFileKey.size()));
}

// The file names of version section `section` with indexes from `first` to `last`, in index
// order. The section's keys are visited rather than every index of the range, which a list could
// make as large as it likes.
std::vector<std::string> FilesOfVersion(const IniFile& list, const std::string& section, int first,
                                        int last) {
  std::map<int, std::string> by_index;
  for (const std::string& key : list.Keys(section)) {
    const int k = FileIndexOf(key);
    if (k < first || k > last || by_index.contains(k)) continue;
    if (std::optional<std::string> name = list.Get(section, key)) by_index[k] = *name;
  }
  std::vector<std::string> names;
  for (auto& [k, name] : by_index)
    if (!name.empty()) names.push_back(std::move(name));
  return names;
}

std::string_view WithoutLeadingDotSlash(std::string_view destination) {
  if (destination.starts_with(".\\") || destination.starts_with("./")) destination.remove_prefix(2);
  return destination;
}

// A name from the list that may name a file in Update and below Main.
bool UsableName(std::string_view name) {
  return name.size() <= kUpdateNameLimit && IsPlainName(name) &&
         !SameIgnoringCase(name, kUpdateListName);
}

bool IsLink(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Every directory from `main` down to `dir` exists as a directory of its own, not a link.
bool RealDirectoriesBelow(const std::string& main, const std::string& dir) {
  std::string path = WithTrailingSlash(main);
  std::string_view rest = std::string_view(dir).substr(path.size());
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    path += std::string(rest.substr(0, slash));
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    path += '/';
    rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
  }
  return true;
}

bool SameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

std::string WithTxtExtension(const std::string& name) {
  const size_t dot = name.rfind('.');
  return (dot == std::string::npos ? name : name.substr(0, dot)) + ".txt";
}

// Reads the source, which must be a regular file of exactly `expected` bytes.
bool ReadSource(const std::string& path, uint32_t expected, uint64_t limit, std::string& out) {
  Result<std::string> read = ReadRegularFile(path, limit);
  if (!read || read->size() != expected) return false;
  out = std::move(read).value();
  return true;
}

// The destination's new content replaces it whole; a link is never written through.
bool ReplaceDestination(const std::string& path, std::string_view content) {
  if (IsLink(path)) return false;
  return WriteFileAtomically(path, content).ok();
}

bool InstallOne(const NeededFile& file, const std::string& main, const std::string& update_dir,
                bool& same_path) {
  same_path = false;
  const std::string dir = ConfinedDestination(main, file.destination);
  if (dir.empty() || !UsableName(file.name) || !RealDirectoriesBelow(main, dir)) return false;
  const std::string source = JoinPath(update_dir, file.name);
  if (file.append) {
    const std::string target = dir + WithTxtExtension(file.name);
    std::string added, old;
    if (!ReadSource(source, file.expected_size, kAppendLimit, added)) return false;
    if (IsLink(target)) return false;
    const FileError present = CheckRegularFile(target);
    if (present && present.problem != FileProblem::kNoSuchFile) return false;
    if (!present) {
      Result<std::string> before = ReadWholeFile(target);
      if (!before) return false;
      old = std::move(before).value();
    }
    return ReplaceDestination(target, old + added);
  }
  const std::string target = dir + file.name;
  if (SameFile(source, target)) {
    same_path = true;
    return true;
  }
  std::string content;
  if (!ReadSource(source, file.expected_size, UINT32_MAX, content)) return false;
  return ReplaceDestination(target, content);
}

}  // namespace

std::string ConfinedDestination(std::string_view main, std::string_view destination) {
  std::string_view rest = WithoutLeadingDotSlash(destination);
  if (rest.ends_with('/')) rest.remove_suffix(1);
  std::string dir = WithTrailingSlash(main);
  if (dir.empty()) return {};
  if (rest.empty()) return dir;
  while (true) {
    const size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    if (!IsPlainName(part)) return {};
    dir += std::string(part) + "/";
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return dir;
}

std::vector<NeededFile> NeededFilesOf(const IniFile& list, int installed_version) {
  std::vector<NeededFile> files;
  const int begin = NumberIn(list, key::kVersions, kBegin);
  const int end = NumberIn(list, key::kVersions, kEnd);
  if (begin == 0 || end == 0) return files;
  const int start = installed_version < begin ? begin - 1 : installed_version;
  // Only versions with a section of their own can name files; the list's sections are visited
  // rather than every number up to End, which a list could make as large as it likes.
  std::set<int> versions;
  for (const std::string& section : list.Sections()) {
    const int e = DecimalOf(section);
    if (e > start && e <= end) versions.insert(e);
  }
  for (int e : versions) {
    const std::string section = std::to_string(e);
    const int f = NumberIn(list, section, kBegin);
    const int g = NumberIn(list, section, kEnd);
    if (f == 0 || g == 0 || g < f) continue;
    for (std::string name : FilesOfVersion(list, section, f, g)) {
      const bool append = name.front() == '+';
      if (append) name.erase(0, 1);
      if (!append) {
        auto same = std::find_if(files.begin(), files.end(), [&](const NeededFile& n) {
          return SameIgnoringCase(n.name, name);
        });
        if (same != files.end()) {
          same->version = static_cast<int16_t>(e);
          continue;
        }
      }
      const std::string destination = list.Get(kFilepaths, name).value_or("");
      if (destination.empty() || !UsableName(name) || ConfinedDestination("/", destination).empty())
        continue;
      files.push_back({name, std::string(WithoutLeadingDotSlash(destination)), append,
                       static_cast<int16_t>(e), 0});
    }
  }
  return files;
}

std::vector<NeededFile> ReadNeededFiles(const std::string& update_dir, uint32_t expected_size,
                                        int installed_version) {
  const Result<std::string> text =
      ReadRegularFile(JoinPath(update_dir, kUpdateListName), kListLimit);
  if (!text || text->size() != expected_size) return {};
  return NeededFilesOf(IniFile::FromText(*text), installed_version);
}

InstallResult InstallUpdates(const std::vector<NeededFile>& files, const std::string& main,
                             const std::string& update_dir, const std::string& settings_file) {
  InstallResult result;
  for (const NeededFile& file : files) {
    bool same_path = false;
    if (!InstallOne(file, main, update_dir, same_path)) {
      ++result.failed;
      continue;
    }
    ++result.installed;
    // The file is in place either way; a version that cannot be written only brings the same
    // files again at the next call.
    if (!PutProfileNumber(key::kVersions, key::kDbase, file.version, settings_file))
      result.version_not_written = true;
    if (!same_path) ::unlink(JoinPath(update_dir, file.name).c_str());
  }
  return result;
}

void DeleteFetchedUpdates(const std::vector<NeededFile>& files, const std::string& update_dir) {
  for (const NeededFile& file : files)
    if (UsableName(file.name)) ::unlink(JoinPath(update_dir, file.name).c_str());
  ::unlink(JoinPath(update_dir, kUpdateListName).c_str());
}

}  // namespace vl
