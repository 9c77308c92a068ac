#include "core/diagnostics/package_name.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "core/platform/paths.h"

namespace vl {
namespace {

constexpr size_t kNameLength = 12;
// Numbers go on past 999 with more digits; nine keep them within an int.
constexpr size_t kMaxSequenceDigits = 9;
constexpr int kMaxSequence = 999999999;

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// "????-???.???" with the number's three places free, as a DOS pattern; letters match in either
// case, as they would there. Hidden files take part too.
bool MatchesPattern(std::string_view name, std::string_view pattern) {
  if (name.size() != pattern.size()) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (pattern[i] != '?' && Upper(name[i]) != pattern[i]) return false;
  return true;
}

// The leading decimal digits of the three characters after the hyphen.
int SequenceOf(std::string_view name) {
  int value = 0;
  for (size_t i = 5; i < 8 && name[i] >= '0' && name[i] <= '9'; ++i)
    value = value * 10 + (name[i] - '0');
  return value;
}

// The number of a name made past 999 ("6AVP-1000.02S": four or more digits, no leading zero, as
// "%03d" writes them) when it has the pattern's other characters; 0 otherwise.
int LongSequenceOf(std::string_view name, std::string_view pattern) {
  const size_t digits = name.size() >= kNameLength ? name.size() - kNameLength + 3 : 0;
  if (digits < 4 || digits > kMaxSequenceDigits || name[5] == '0') return 0;
  if (!MatchesPattern(name.substr(0, 5), pattern.substr(0, 5)) ||
      !MatchesPattern(name.substr(5 + digits), pattern.substr(8)))
    return 0;
  int value = 0;
  for (char c : name.substr(5, digits)) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  return value;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::string MakeNumberedName(const std::string& directory, RequestType request_type,
                             int32_t vendor_code, const Clock& clock) {
  if (!IsKnown(request_type)) return {};
  const LocalMoment now = clock.Now();
  const char y = static_cast<char>('0' + now.date.year % 10);
  const char m = kNameDigits[static_cast<size_t>(now.date.month) % kNameDigits.size()];
  const char d = kNameDigits[static_cast<size_t>(now.date.day) % kNameDigits.size()];
  const char k = RequestTypeLetter(request_type);
  unsigned code = static_cast<uint16_t>(vendor_code) % (36u * 36u * 36u);
  const char e[3] = {kNameDigits[code / 1296], kNameDigits[code / 36 % 36], kNameDigits[code % 36]};

  char pattern[13];
  std::snprintf(pattern, sizeof pattern, "%c%c%c%c-???.%c%c%c", y, m, d, k, e[0], e[1], e[2]);
  int largest = 0;
  if (DIR* dir = ::opendir(directory.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      std::string_view name = entry->d_name;
      if (MatchesPattern(name, pattern))
        largest = std::max(largest, SequenceOf(name));
      else
        largest = std::max(largest, LongSequenceOf(name, pattern));
    }
    ::closedir(dir);
  }
  // Every name in the listing is below the new number; a directory that cannot be listed may
  // still hold files, and no existing name is ever given out.
  for (int number = largest + 1; number <= kMaxSequence; ++number) {
    char name[32];
    std::snprintf(name, sizeof name, "%c%c%c%c-%03d.%c%c%c", y, m, d, k, number, e[0], e[1], e[2]);
    if (!Exists(JoinPath(directory, name))) return name;
  }
  return {};
}

}  // namespace vl
