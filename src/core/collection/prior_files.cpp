/*
 * Scans a directory for earlier collections and reports the usable ones as PriorFile records,
 * newest first. ListPriorFiles does the work: it tests the name first, then size and file type,
 * and opens a file for its sections only after those pass. HasChoosablePriorFile repeats that scan
 * on each call and keeps nothing between calls. An unreadable directory gives an empty list, not
 * an error.
 */
#include "core/collection/prior_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>

#include "core/diagnostics/container.h"
#include "core/diagnostics/file_io.h"
#include "core/platform/paths.h"
#include "core/settings/date_format.h"
#include "core/vendordb/lower_case.h"

namespace vl {
namespace {

constexpr int kCollectionDetailSection = 61;
constexpr size_t kTypeLetterAt = 3;
constexpr size_t kUnsentMarkAt = 4;
constexpr size_t kDescriptionTextWidth = 82;

// Names of three characters or fewer have no letter to test and are refused; "abcp1" passes,
// because case is ignored.
bool CarriesCollection(std::string_view name) {
  if (name.size() <= kTypeLetterAt) return false;
  const char letter =
      static_cast<char>(std::toupper(static_cast<unsigned char>(name[kTypeLetterAt])));
  return letter == 'P' || letter == 'R';
}

bool Newer(const std::timespec& a, const std::timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

}  // namespace

std::vector<PriorFile> ListPriorFiles(const std::string& data_directory,
                                      std::string_view working_file) {
  namespace fs = std::filesystem;
  std::vector<PriorFile> found;
  std::error_code ec;
  for (fs::directory_iterator it(data_directory, ec), end; !ec && it != end; it.increment(ec)) {
    PriorFile f;
    f.name = it->path().filename().string();
    if (EqualIgnoringCase(f.name, working_file) || !CarriesCollection(f.name)) continue;
    f.path = JoinPath(data_directory, f.name);
    struct stat st {};
    if (::stat(f.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= kMinPriorFileSize)
      continue;
    if (FindSection(f.path, kCollectionDetailSection) < 0) continue;
    f.modified = st.st_mtim;
    FileInfo info;
    f.has_header = ReadFileInfo(f.path, info);
    // A file without a header stays in the list, with date and description empty.
    if (f.has_header) {
      f.date = FormatDate(info.collected.day, info.collected.month, info.collected.year);
      std::array<uint8_t, kDescriptionRecordSize> record{};
      if (ReadSection(f.path, kDescriptionSection, record))
        f.description = GetTextField(record, 0, kDescriptionTextWidth);
    }
    // "ABCP-001" is unsent and gets no confirmation, while "ABCP1001" is its own. A name of just
    // four characters has no mark and counts as sent.
    if (f.name.size() <= kUnsentMarkAt || f.name[kUnsentMarkAt] != '-') f.confirmation = f.name;
    found.push_back(std::move(f));
  }
  // Newer is false both ways for equal times, which the stable sort needs to keep their order.
  std::stable_sort(found.begin(), found.end(), [](const PriorFile& a, const PriorFile& b) {
    return Newer(a.modified, b.modified);
  });
  return found;
}

bool HasChoosablePriorFile(const std::string& data_directory, std::string_view working_file) {
  const std::vector<PriorFile> files = ListPriorFiles(data_directory, working_file);
  return std::any_of(files.begin(), files.end(), [](const PriorFile& f) { return f.has_header; });
}

std::string PriorFileDescription(const PriorFile& file) {
  return file.confirmation + "\t" + file.description;
}

}  // namespace vl
