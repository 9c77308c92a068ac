#include <array>
#include <cerrno>
#include <filesystem>

#include "core/diagnostics/container_writer.h"
#include "core/diagnostics/file_io.h"
#include "core/diagnostics/package_name.h"
#include "core/platform/paths.h"
#include "core/platform/regular_file.h"
#include "core/platform/staged_file.h"
#include "core/request/attachments.h"
#include "core/request/request_package.h"
#include "core/request/request_sections.h"

namespace vl {
namespace {

constexpr int16_t kNoDiagnostics = 2;        // DataType
constexpr int16_t kPreviousDiagnostics = 1;  // DataType
constexpr size_t kDescriptionTextWidth = 82;
// A numbered name can be taken by another build between the look at the directory and the
// commit; the build then takes the next one, a few times at most.
constexpr int kNameAttempts = 5;

constexpr std::string_view kNotSaved = "The request could not be saved.\n\n";
constexpr std::string_view kNothingLost =
    " Nothing you entered is lost: the request stays as it is in the wizard.";

PackageResult Failed(PackageStep step, const std::string& detail) {
  return {step, std::string(kNotSaved) + detail + "."};
}

// A file that could not be written: the cause in words, and what to do about it.
PackageResult WriteFailed(PackageStep step, const std::string& what, int errno_value) {
  return {step, std::string(kNotSaved) + what + " could not be written: " + ErrnoText(errno_value) +
                    ".\n\n" + WriteFailureAdvice(errno_value) + std::string(kNothingLost)};
}

// The size of a regular file, or −1 when there is none.
int64_t RegularFileSize(const std::string& path) {
  std::error_code ec;
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return -1;
  auto size = std::filesystem::file_size(path, ec);
  return ec ? -1 : static_cast<int64_t>(size);
}

// Section 1: the description over the copied file's own record, whose last two bytes (the
// collection-source code) stay as they are; an empty package's record starts all zero.
std::array<uint8_t, kDescriptionRecordSize> DescriptionRecord(const ContainerWriter& package,
                                                              const std::string& text) {
  std::array<uint8_t, kDescriptionRecordSize> record{};
  package.ReadSection(kDescriptionSection, record);
  PutTextField(record, 0, kDescriptionTextWidth, kDescriptionLimit, text);
  return record;
}

// The RequestFile's sections of the request's type, after [UserInfo].
bool SaveTypeSections(SupportRequest& request) {
  const std::string& file = request.request_file;
  switch (request.user.request_type) {
    case kRequestProblemReport:
      // The areas the collection left out travel too, so that the letter can be made again from
      // the package alone.
      return SaveProblemReport(request, file) && SaveSystemSummary(request, file) &&
             SaveCollectSettings(request, file) && SaveExclusion(request, file);
    case kRequestHowTo:
    case kRequestFeedback:
      return SaveComment(request, file);
    case kRequestInformation:
      return SaveInformationRequest(request, file);
    case kRequestRegistration:
      return SaveRegistrationRequest(request, file) && SaveCollectSettings(request, file) &&
             SaveExclusion(request, file);
  }
  return false;
}

// The user files of a Problem Report, each whole as its own section when it is 1 to 65534 bytes;
// the others are left out, as a missing file is.
PackageResult StoreUserFiles(const SupportRequest& request, ContainerWriter& package,
                             const Clock& clock) {
  constexpr uint64_t kLargest = kMaxStoredFileSize - 2;
  for (size_t i = 0; i < request.req.user_files.size(); ++i) {
    const std::string& file = request.req.user_files[i];
    int64_t size = RegularFileSize(file);
    if (size < 1 || size > static_cast<int64_t>(kLargest)) continue;
    std::string content;
    FileError error;
    if (!ReadRegularFile(file, content, kLargest, &error)) {
      // One that has grown past the limit meanwhile is left out like any other too large.
      if (error.problem == FileProblem::kTooLarge) continue;
      return {PackageStep::kUserFile, std::string(kNotSaved) + "The attached file " + file +
                                          " could not be read: " + error.Text() + ".\n\n" +
                                          UnusableAttachmentAdvice(error) +
                                          std::string(kNothingLost)};
    }
    if (content.empty()) continue;
    const int type = kFirstUserFileSection + static_cast<int>(i);
    if (!package.WriteSection(type, AsBytes(content), clock))
      return Failed(
          PackageStep::kSection,
          "The attached file " + file + " could not be added to the package: " + package.error());
  }
  return {};
}

std::string NoNameLeft(const std::string& dir) {
  return "No package name is left in " + dir + " for today's requests of this type to this vendor";
}

// The request file's sections are written by calls that say only whether they worked; errno
// right after tells why.
PackageResult RequestFileFailed(const SupportRequest& request) {
  const int cause = errno ? errno : EIO;
  return WriteFailed(PackageStep::kRequestFile, "The request file " + request.request_file, cause);
}

}  // namespace

PartRequest PackagePartOf(const SupportRequest& request, const std::string& description) {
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

PackageResult BuildRequestPackage(SupportRequest& request, const std::string& directory,
                                  std::string_view excerpt, PackageHooks& hooks,
                                  const Clock& clock) {
  const int16_t type = request.user.request_type;
  if (!RequestTypeOf(type))
    return Failed(PackageStep::kRequestType,
                  "Its request type " + std::to_string(type) + " is not one of the five");
  const std::string& request_file = request.request_file;
  errno = 0;
  if (!SaveUserInfo(request, request_file)) return RequestFileFailed(request);

  const std::string dir = WithTrailingSlash(directory);
  std::string name = MakeNumberedName(dir, type, request.req.vendor_code, clock);
  if (name.empty()) return Failed(PackageStep::kPackageName, NoNameLeft(dir));

  // The build changes the record only once the package exists.
  const int16_t was_attached = request.req.is_collect_attached;
  auto restore = [&](PackageResult failure) {
    request.req.is_collect_attached = was_attached;
    return failure;
  };

  const bool may_carry_diagnostics = type == kRequestProblemReport || type == kRequestRegistration;
  const bool copy = may_carry_diagnostics && request.collect.data_type != kNoDiagnostics &&
                    RegularFileSize(request.package_path) > 0;
  ContainerWriter package = copy ? ContainerWriter::Open(dir + name, request.package_path)
                                 : ContainerWriter::New(dir + name);
  if (!package.ok()) {
    const std::string& from = request.package_path;
    return Failed(
        PackageStep::kDiagnostics,
        package.open_error()
            ? "The diagnostic file " + from + " could not be read: " + package.open_error().Text()
            : "The diagnostic file " + from +
                  " is damaged: it is shorter than the head of such a file");
  }
  // A previous package comes with its letter behind a trailer; new sections would go after it
  // and hide it, so it goes now rather than when the new letter replaces it. A damaged trailer
  // stays: nothing tells where its part begins.
  if (copy) (void)package.CutLastPart();
  // Also when the diagnostics to copy are missing: the package must still carry the request,
  // and it must not claim diagnostics it does not hold.
  request.req.is_collect_attached = copy ? 1 : 0;

  errno = 0;
  if (!SaveTypeSections(request)) return restore(RequestFileFailed(request));
  const std::string description = PackageDescription(request, excerpt);
  if (type == kRequestProblemReport) {
    if (PackageResult stored = StoreUserFiles(request, package, clock); !stored)
      return restore(stored);
  }

  auto record = DescriptionRecord(package, description);
  if (!package.WriteSection(kDescriptionSection, record, clock))
    return restore(Failed(PackageStep::kSection,
                          "Its description could not be added to the package: " + package.error()));
  if (!package.StoreFileAsSection(kRequestFileSection, request_file, clock))
    return restore(
        Failed(PackageStep::kSection,
               "The request file could not be added to the package: " + package.error()));

  // No letter file, no letter: the Save of the letter page writes one first.
  const std::string letter = hooks.LetterFile(request);
  const FileError letter_state =
      letter.empty() ? FileError{FileProblem::kNoSuchFile, ENOENT} : CheckRegularFile(letter);
  if (letter_state && letter_state.problem != FileProblem::kNoSuchFile)
    return restore(Failed(PackageStep::kLetter,
                          "The letter " + letter + " could not be read: " + letter_state.Text()));
  if (!letter_state &&
      package.AppendPart(letter, PackagePartOf(request, description), "") != AppendResult::kDone)
    return restore(Failed(PackageStep::kLetter,
                          "The letter could not be added to the package: " + package.error()));

  bool written = false;
  for (int attempt = 0; attempt < kNameAttempts && !written; ++attempt) {
    if (attempt > 0) {
      name = MakeNumberedName(dir, type, request.req.vendor_code, clock);
      if (name.empty()) break;
    }
    written = package.CommitAs(dir + name, ReplaceMode::kKeepExisting);
    if (!written && package.commit_errno() != EEXIST) break;
  }
  if (!written)
    return restore(name.empty() ? Failed(PackageStep::kWrite, NoNameLeft(dir))
                                : WriteFailed(PackageStep::kWrite, "The package " + package.path(),
                                              package.commit_errno()));

  if (!copy) hooks.ResetRecordSet();
  request.package_name = name;
  request.package_path = package.path();
  request.collect.data_type = kPreviousDiagnostics;
  request.collect.prev_collect_descr = description;
  return {};
}

int RemoveInterruptedBuilds(const ProgramDirectories& dirs, const std::string& request_file) {
  int removed = 0;
  for (const std::string& dir : {dirs.data, dirs.temp, ParentDirectory(request_file)})
    if (!dir.empty()) removed += RemoveStaleTemporaries(dir);
  return removed;
}

}  // namespace vl
