#include "core/collection/prior_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>

#include "core/diagnostics/container.h"
#include "core/diagnostics/file_io.h"
#include "core/platform/paths.h"
#include "core/settings/date_format.h"
#include "core/vendordb/lower_case.h"

namespace vl {
namespace {

constexpr int kCollectionDetailSection = 61;
constexpr size_t kDescriptionTextWidth = 82;

bool CarriesCollection(std::string_view name) {
  const std::optional<RequestType> type = RequestTypeOfName(name);
  return type == RequestType::kProblemReport || type == RequestType::kRegistration;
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
    const Result<FileInfo> info = ReadFileInfo(f.path);
    f.has_header = info.ok();
    if (f.has_header) {
      f.date = FormatDate(info->collected.day, info->collected.month, info->collected.year);
      std::array<uint8_t, kDescriptionRecordSize> record{};
      if (ReadSection(f.path, kDescriptionSection, record).ok())
        f.description = GetTextField(record, 0, kDescriptionTextWidth);
    }
    f.confirmation = ConfirmationNumber::Parse(f.name);
    found.push_back(std::move(f));
  }
  std::stable_sort(found.begin(), found.end(), [](const PriorFile& a, const PriorFile& b) {
    return Newer(a.modified, b.modified);
  });
  return found;
}

bool HasChoosablePriorFile(const std::string& data_directory, std::string_view working_file) {
  const std::vector<PriorFile> files = ListPriorFiles(data_directory, working_file);
  return std::any_of(files.begin(), files.end(), [](const PriorFile& f) { return f.has_header; });
}

DiagnosticChoice SettleDiagnosticChoice(const SupportRequest& request) {
  const CollectSettings& c = request.collect;
  DiagnosticChoice choice;
  choice.prior_choosable =
      HasChoosablePriorFile(request.dirs.data, request.dirs.working_diagnostic_file);
  const std::string& prior = c.prev_collect_filename;
  const bool prior_readable =
      !prior.empty() && FileExists(prior) && ::access(prior.c_str(), R_OK) == 0;
  if (c.data_type == DataType::kNone ||
      (c.data_type == DataType::kPrevious && prior_readable && choice.prior_choosable))
    choice.data_type = c.data_type;
  return choice;
}

std::string PriorFileDescription(const PriorFile& file) {
  return std::string(TextOf(file.confirmation)) + "\t" + file.description;
}

}  // namespace vl
