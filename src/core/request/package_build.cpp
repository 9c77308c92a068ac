#include <array>
#include <filesystem>

#include "core/diagnostics/appended_part.h"
#include "core/diagnostics/container.h"
#include "core/diagnostics/file_io.h"
#include "core/diagnostics/package_name.h"
#include "core/platform/paths.h"
#include "core/request/request_package.h"
#include "core/request/request_sections.h"

namespace vl {
namespace {

constexpr int16_t kNoDiagnostics = 2;        // DataType
constexpr int16_t kPreviousDiagnostics = 1;  // DataType
constexpr size_t kDescriptionTextWidth = 82;

// The size of a regular file, or −1 when there is none.
int64_t RegularFileSize(const std::string& path) {
  std::error_code ec;
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return -1;
  auto size = std::filesystem::file_size(path, ec);
  return ec ? -1 : static_cast<int64_t>(size);
}

// Section 1: the description over the copied file's own record, whose last two bytes (the
// collection-source code) stay as they are; an empty package's record starts all zero.
std::array<uint8_t, kDescriptionRecordSize> DescriptionRecord(const std::string& package,
                                                              const std::string& text) {
  std::array<uint8_t, kDescriptionRecordSize> record{};
  ReadSection(package, kDescriptionSection, record);
  PutTextField(record, 0, kDescriptionTextWidth, kDescriptionLimit, text);
  return record;
}

PartRequest PartOf(const SupportRequest& request, const std::string& description) {
  PartRequest part;
  part.product = request.req.product;
  part.request_type = request.user.request_type;
  part.priority = request.req.priority;
  part.support_status = request.req.support_status;
  part.vendor = request.req.vendor;
  part.description = description;
  part.vendor_email = request.req.email;
  return part;
}

// The user files of a Problem Report, each whole as its own section when it is 1 to 65534 bytes.
void StoreUserFiles(const SupportRequest& request, const std::string& package, const Clock& clock) {
  for (size_t i = 0; i < request.req.user_files.size(); ++i) {
    const std::string& file = request.req.user_files[i];
    int64_t size = RegularFileSize(file);
    if (size < 1 || size > static_cast<int64_t>(kMaxStoredFileSize) - 2) continue;
    StoreFileAsSection(package, kFirstUserFileSection + static_cast<int>(i), file, clock);
  }
}

}  // namespace

bool BuildRequestPackage(SupportRequest& request, const std::string& directory,
                         std::string_view excerpt, PackageHooks& hooks, const Clock& clock) {
  const int16_t type = request.user.request_type;
  if (!RequestTypeOf(type)) return false;
  const std::string& request_file = request.request_file;
  SaveUserInfo(request, request_file);

  std::string dir = WithTrailingSlash(directory);
  request.package_name = MakeNumberedName(dir, type, request.req.vendor_code, clock);
  const std::string package = dir + request.package_name;

  bool may_carry_diagnostics = type == kRequestProblemReport || type == kRequestRegistration;
  int64_t diagnostics_size = RegularFileSize(request.package_path);
  if (may_carry_diagnostics && request.collect.data_type != kNoDiagnostics &&
      diagnostics_size > 0 &&
      CopyFileBytes(request.package_path, package, diagnostics_size) == diagnostics_size) {
    request.req.is_collect_attached = 1;
    // A previous package comes with its letter behind a trailer; new sections would go after it
    // and hide it, so it goes now rather than when the new letter replaces it.
    CutLastPart(package);
  } else {
    // Also when the diagnostics to copy are missing: the package must still carry the request,
    // and it must not claim diagnostics it does not hold.
    request.req.is_collect_attached = 0;
    hooks.ResetRecordSet();
    CreateDataFile(package);
  }
  request.package_path = package;

  switch (type) {
    case kRequestProblemReport:
      SaveProblemReport(request, request_file);
      SaveSystemSummary(request, request_file);
      SaveCollectSettings(request, request_file);
      // The areas the collection left out travel too, so that the letter can be made again from
      // the package alone.
      SaveExclusion(request, request_file);
      break;
    case kRequestHowTo:
    case kRequestFeedback:
      SaveComment(request, request_file);
      break;
    case kRequestInformation:
      SaveInformationRequest(request, request_file);
      break;
    case kRequestRegistration:
      SaveRegistrationRequest(request, request_file);
      SaveCollectSettings(request, request_file);
      SaveExclusion(request, request_file);
      break;
  }
  const std::string description = PackageDescription(request, excerpt);
  if (type == kRequestProblemReport) StoreUserFiles(request, package, clock);

  auto record = DescriptionRecord(package, description);
  WriteSection(package, kDescriptionSection, record, clock);
  bool stored = StoreFileAsSection(package, kRequestFileSection, request_file, clock);

  std::string letter = hooks.LetterFile(request);
  if (!letter.empty() && FileExists(letter))
    AppendPart(package, letter, PartOf(request, description), "");

  request.collect.data_type = kPreviousDiagnostics;
  request.collect.prev_collect_descr = description;
  return stored;
}

}  // namespace vl
