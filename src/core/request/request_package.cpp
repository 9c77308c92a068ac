#include "core/request/request_package.h"

#include <array>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <tuple>
#include <vector>

#include "core/diagnostics/container_writer.h"
#include "core/diagnostics/file_io.h"
#include "core/diagnostics/package_name.h"
#include "core/platform/paths.h"
#include "core/platform/regular_file.h"
#include "core/platform/staged_file.h"
#include "core/privacy/package_redaction.h"
#include "core/request/attachments.h"
#include "core/request/request_privacy.h"
#include "core/request/request_sections.h"

namespace vl {
namespace {

constexpr size_t kDescriptionTextWidth = 82;
// A numbered name can be taken by another build between the look at the directory and the
// commit; the build then takes the next one, a few times at most.
constexpr int kNameAttempts = 5;

constexpr std::string_view kNotSaved = "The request could not be saved.\n\n";
constexpr std::string_view kNotShown = "What the request would send cannot be shown.\n\n";
constexpr std::string_view kNothingLost =
    " Nothing you entered is lost: the request stays as it is in the wizard.";

Status Failed(PackageStep step, const std::string& detail) {
  return MakeError(step, std::string(kNotSaved) + detail + ".");
}

// A file that could not be written: the cause in words, and what to do about it.
Status WriteFailed(PackageStep step, const std::string& what, int errno_value) {
  return MakeError(step, std::string(kNotSaved) + what +
                             " could not be written: " + ErrnoText(errno_value) + ".\n\n" +
                             WriteFailureAdvice(errno_value) + std::string(kNothingLost));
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
  // An empty package has no record yet: it starts all zero.
  static_cast<void>(package.ReadSection(kDescriptionSection, record));
  PutTextField(record, 0, kDescriptionTextWidth, kDescriptionLimit, text);
  return record;
}

// The RequestFile's sections of the request's type, after [UserInfo].
Status PutTypeSections(SupportRequest& request, IniFile& ini) {
  switch (request.user.request_type) {
    case RequestType::kProblemReport:
      // The areas the collection left out travel too, so that the letter can be made again from
      // the package alone.
      PutProblemReport(request, ini);
      PutSystemSummary(request, ini);
      PutCollectSettings(request, ini);
      PutExclusion(request, ini);
      return Ok();
    case RequestType::kHowTo:
    case RequestType::kFeedback:
      PutComment(request, ini);
      return Ok();
    case RequestType::kInformation:
      PutInformationRequest(request, ini);
      return Ok();
    case RequestType::kRegistration:
      PutRegistrationRequest(request, ini);
      PutCollectSettings(request, ini);
      PutExclusion(request, ini);
      return Ok();
  }
  return MakeError(PackageStep::kRequestType, "no request of this type");
}

// [UserInfo] and the type's sections in one write: each flush of the file costs a trip to the
// disk, and a crash between two writes would leave a request file of two requests.
Status SaveRequestFile(SupportRequest& request) {
  IniFile ini = IniFile::Load(ProfilePath(request.request_file));
  PutUserInfo(request, ini);
  if (Status put = PutTypeSections(request, ini); !put) return put;
  return ini.Save();
}

// The user files of a Problem Report, each whole as its own section when it is 1 to 65534 bytes;
// the others are left out, as a missing file is.
Status StoreUserFiles(const SupportRequest& request, ContainerWriter& package, const Clock& clock) {
  constexpr uint64_t kLargest = kMaxStoredFileSize - 2;
  std::array<std::string, std::tuple_size_v<decltype(request.req.user_files)>> contents;
  std::vector<ContainerWriter::NewSection> sections;
  std::vector<size_t> index_of;  // the user file of each section
  for (size_t i = 0; i < request.req.user_files.size(); ++i) {
    const std::string& file = request.req.user_files[i];
    // A file the user keeps back is not even read.
    if (request.privacy.Withholds(kFirstUserFileSection + static_cast<int>(i), file)) continue;
    int64_t size = RegularFileSize(file);
    if (size < 1 || size > static_cast<int64_t>(kLargest)) continue;
    Result<std::string> read = ReadRegularFile(file, kLargest);
    if (!read) {
      // One that has grown past the limit meanwhile is left out like any other too large.
      const FileProblem problem = read.code_as<FileProblem>();
      if (problem == FileProblem::kTooLarge) continue;
      return MakeError(PackageStep::kUserFile,
                       std::string(kNotSaved) + "The attached file " + file +
                           " could not be read: " + read.message() + ".\n\n" +
                           UnusableAttachmentAdvice({problem, 0}) + std::string(kNothingLost));
    }
    if (read->empty()) continue;
    contents[i] = std::move(*read);
    sections.push_back({kFirstUserFileSection + static_cast<int>(i), AsBytes(contents[i])});
    index_of.push_back(i);
  }
  size_t failed = 0;
  if (!package.WriteSections(sections, clock, &failed))
    return Failed(PackageStep::kSection,
                  "The attached file " + request.req.user_files[index_of.at(failed)] +
                      " could not be added to the package: " + package.error());
  return {};
}

std::string NoNameLeft(const std::string& dir) {
  return "No package name is left in " + dir + " for today's requests of this type to this vendor";
}

Status RequestFileFailed(const SupportRequest& request, const Status& saved) {
  return WriteFailed(PackageStep::kRequestFile, "The request file " + request.request_file,
                     saved.code() ? saved.code() : EIO);
}

}  // namespace

std::string PackageHooks::LetterFile(const SupportRequest& request) const {
  return JoinPath(request.dirs.data, kLetterFileName);
}

std::string PackageDescription(const SupportRequest& request, std::string_view excerpt) {
  const RequestInfo& q = request.req;
  std::string text;
  size_t room = 0;
  if (!q.product.empty() || !q.serial_number.empty()) {
    text = q.product + ": " + q.serial_number + "; ";
    room = text.size() < kDescriptionRoom ? kDescriptionRoom - text.size() : 0;
  }
  auto append = [&](std::string_view from, std::string_view tail) {
    text.append(from.substr(0, room));
    text.append(tail);
  };
  switch (request.user.request_type) {
    case RequestType::kProblemReport:
      if (q.is_collect_attached == 1 && request.collect.method == CollectionLevel::kCustom)
        text = request.collect.description;
      else if (room > 0 && !excerpt.empty())
        append(excerpt, "...");
      break;
    case RequestType::kHowTo:
      if (room > 0) append(request.how_to_comment, "...");
      break;
    case RequestType::kInformation:
      if (room > 0) append(request.information.description, "...");
      break;
    case RequestType::kFeedback:
      if (room > 0) append(request.feedback_comment, "...");
      break;
    case RequestType::kRegistration:
      if (room > 0) append(request.user.first_name + " " + request.user.last_name, "");
      break;
  }
  return text.substr(0, kDescriptionLimit);
}

PartRequest PackagePartOf(const SupportRequest& request, const std::string& description) {
  // The header shows what the package carries: the request's texts as they are sent.
  PartRequest part;
  part.product = AsSent(request, request.req.product);
  part.request_type = request.user.request_type;
  part.priority = request.req.priority;
  part.support_status = AsSent(request, request.req.support_status);
  part.vendor = AsSent(request, request.req.vendor);
  part.description = AsSent(request, description);
  part.vendor_email = AsSent(request, request.req.email);
  return part;
}

namespace {

// A package put together in memory, not yet written.
struct Assembled {
  std::optional<ContainerWriter> package;
  std::string name;
  std::string description;
  bool copied = false;  // it holds the request's DiagnosticFile
};

// Everything a build does before the package is written: the RequestFile, the numbered name and
// the package's sections and part. The record changes only in IsCollectAttached, which a failure
// puts back.
Status Assemble(SupportRequest& request, const std::string& directory, std::string_view excerpt,
                PackageHooks& hooks, const Clock& clock, Assembled& out) {
  const RequestType type = request.user.request_type;
  if (!RequestTypeOf(type))
    return Failed(
        PackageStep::kRequestType,
        "Its request type " + std::to_string(StoredNumber(type)) + " is not one of the five");
  const std::string& request_file = request.request_file;

  const std::string dir = WithTrailingSlash(directory);
  out.name = MakeNumberedName(dir, type, request.req.vendor_code, clock);
  if (out.name.empty()) return Failed(PackageStep::kPackageName, NoNameLeft(dir));

  const int16_t was_attached = request.req.is_collect_attached;
  auto restore = [&](Status failure) {
    request.req.is_collect_attached = was_attached;
    return failure;
  };

  const bool may_carry_diagnostics =
      type == RequestType::kProblemReport || type == RequestType::kRegistration;
  const bool copy = may_carry_diagnostics && request.collect.data_type != DataType::kNone &&
                    RegularFileSize(request.package_path) > 0;
  out.copied = copy;
  out.package.emplace(copy ? ContainerWriter::Open(dir + out.name, request.package_path)
                           : ContainerWriter::New(dir + out.name));
  ContainerWriter& package = *out.package;
  if (!package.ok()) {
    const std::string& from = request.package_path;
    return Failed(
        PackageStep::kDiagnostics,
        package.open_error()
            ? "The diagnostic file " + from + " could not be read: " + package.open_error()->message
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

  if (Status saved = SaveRequestFile(request); !saved)
    return restore(RequestFileFailed(request, saved));
  out.description = PackageDescription(request, excerpt);
  const std::string& description = out.description;
  if (type == RequestType::kProblemReport) {
    if (Status stored = StoreUserFiles(request, package, clock); !stored) return restore(stored);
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
  if (!letter_state && package.AppendPart(letter, PackagePartOf(request, description),
                                          std::nullopt) != AppendResult::kDone)
    return restore(Failed(PackageStep::kLetter,
                          "The letter could not be added to the package: " + package.error()));
  return Ok();
}

// A package leaves out what the user withheld and carries marks for what was redacted
// (core/privacy/package_redaction.h): it is written anew from what it holds.
Status FollowPrivacyChoices(const PrivacyChoices& choices, Assembled& assembled) {
  ContainerWriter& package = *assembled.package;
  PackageContents contents;
  std::string image, error;
  if (!ReadPackageContents(package.bytes(), contents, error) ||
      !RedactPackage(contents, choices, image, error))
    return Failed(PackageStep::kPrivacy,
                  "It could not be made without what you chose to keep back: " + error);
  assembled.package.emplace(ContainerWriter::FromBytes(package.path(), std::move(image)));
  return Ok();
}

}  // namespace

Status BuildRequestPackage(SupportRequest& request, const std::string& directory,
                           std::string_view excerpt, PackageHooks& hooks, const Clock& clock) {
  const int16_t was_attached = request.req.is_collect_attached;
  auto restore = [&](Status failure) {
    request.req.is_collect_attached = was_attached;
    return failure;
  };
  Assembled assembled;
  if (Status built = Assemble(request, directory, excerpt, hooks, clock, assembled); !built)
    return built;
  if (!request.privacy.empty()) {
    if (Status kept_back = FollowPrivacyChoices(request.privacy, assembled); !kept_back)
      return restore(kept_back);
  }

  const std::string dir = WithTrailingSlash(directory);
  const RequestType type = request.user.request_type;
  ContainerWriter& package = *assembled.package;
  std::string& name = assembled.name;
  Status written = MakeError(EEXIST);
  for (int attempt = 0; attempt < kNameAttempts && !written; ++attempt) {
    if (attempt > 0) {
      name = MakeNumberedName(dir, type, request.req.vendor_code, clock);
      if (name.empty()) break;
    }
    written = package.CommitAs(dir + name, ReplaceMode::kKeepExisting);
    if (!written && written.code() != EEXIST) break;
  }
  if (!written)
    return restore(name.empty() ? Failed(PackageStep::kWrite, NoNameLeft(dir))
                                : WriteFailed(PackageStep::kWrite, "The package " + package.path(),
                                              written.code()));

  if (!assembled.copied) hooks.ResetRecordSet();
  request.package_name = name;
  request.package_path = package.path();
  request.collect.data_type = DataType::kPrevious;
  request.collect.prev_collect_descr = AsSent(request, assembled.description);
  return Ok();
}

Status PreviewRequestPackage(const SupportRequest& request, std::string_view excerpt,
                             const std::string& letter, PackageContents& contents,
                             const Clock& clock) {
  SupportRequest copy = request;
  Assembled assembled;
  // The letter the caller gives takes the place of the one a build would append.
  class NoLetter : public PackageHooks {
   public:
    std::string LetterFile(const SupportRequest&) const override { return {}; }
  } no_letter;
  if (Status built = Assemble(copy, copy.dirs.temp, excerpt, no_letter, clock, assembled); !built) {
    // Nothing was to be saved: the message says what could not be shown.
    const std::string& said = built.message();
    if (said.starts_with(kNotSaved))
      return MakeError(built.code(), std::string(kNotShown) + said.substr(kNotSaved.size()));
    return built;
  }
  std::string error;
  if (!ReadPackageContents(assembled.package->bytes(), contents, error))
    return MakeError(PackageStep::kDiagnostics,
                     std::string(kNotShown) + "The package cannot be read back: " + error + ".");
  contents.has_part = true;
  contents.part = letter;
  contents.part_name = std::string(kLetterFileName);
  contents.header = MakePartHeader(PackagePartOf(copy, assembled.description), std::nullopt);
  return Ok();
}

int RemoveInterruptedBuilds(const ProgramDirectories& dirs, const std::string& request_file) {
  int removed = 0;
  for (const std::string& dir : {dirs.data, dirs.temp, ParentDirectory(request_file)})
    if (!dir.empty()) removed += RemoveStaleTemporaries(dir);
  return removed;
}

}  // namespace vl
