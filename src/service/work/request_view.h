// What a vendor reads of a request package: the request, the letter exactly as the program wrote
// it, the system summary, and every file the package carries written out under safe names.
//
// extract writes into a new directory (0700; files 0600):
//
//   VENDLINK.REQ         the request file (section 80), as it came
//   description.txt      the description (section 1), in UTF-8
//   letter.txt           the letter (Windows-1252, CR LF), as show prints it
//   summary.txt          the system summary, as show prints it
//   attachments/NAME     the user's attached files (sections 87 to 91)
//   requested/NAME       the files the vendor asked for (sections 82 to 86)
//   CONF                 the package whole: the diagnostic file, for vlpkg records and the like
//
// NAME is the last part of the file's name in the request file when that is a plain name (no
// separator, not "." or "..", no control characters, not hidden), else "attachment-N" or
// "requested-N"; a name met twice gets "-2", "-3" ... before its extension.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/letters/package_letter.h"

namespace vl::service {

struct RequestView {
  std::string request_text;  // as vlpkg request prints it (UTF-8)
  PackageLetter letter;
  std::string summary_heading;             // where the summary comes from
  std::vector<std::string> summary_lines;  // UTF-8; none when the request carries none
  SupportRequest request;
};

// Reads the package, received as `file_name` (the name its letter tells); `scratch_path` is a
// private file it may use and remove. False with `error`.
[[nodiscard]] bool ReadRequestView(const std::string& package, const std::string& file_name,
                                   const std::string& scratch_path, RequestView& view,
                                   std::string& error);

// The letter in UTF-8 with LF line ends and control characters escaped, for a terminal.
std::string PrintableLetter(const PackageLetter& letter);
// The summary heading and lines, as show prints them.
std::string SummaryText(const RequestView& view);

// The name for a file of the package: the last part of `name_in_request` (Windows-1252, a path of
// the user's machine) when it is a plain name, else `fallback`; unique in `taken`, compared
// without regard to case, and added to it.
std::string ExtractName(std::string_view name_in_request, const std::string& fallback,
                        std::vector<std::string>& taken);

// A file the package carries for the vendor: one the user attached (sections 87 to 91), or one
// the vendor asked for (sections 82 to 86), under the name extract gives it.
struct PackageFile {
  enum class Kind { kAttachment, kRequested };
  Kind kind = Kind::kAttachment;
  int number = 1;  // 1 to 5, its place among the request's files of its kind
  int section = 0;
  std::string name;  // UTF-8, a plain name (ExtractName)
  int64_t size = 0;  // as the section tells it
};
// "attachments" or "requested": the folder extract writes the kind into.
const char* PackageFileFolder(PackageFile::Kind kind);

// The files `package` carries, attachments first, in their order; `view` is its request read.
std::vector<PackageFile> ListPackageFiles(const std::string& package, const RequestView& view);
// The bytes of one of them. False when its section is missing or damaged.
[[nodiscard]] bool ReadPackageFile(const std::string& package, const PackageFile& file,
                                   std::string& bytes);

struct ExtractReport {
  std::vector<std::string> written;   // paths below the directory, in the order written
  std::vector<std::string> problems;  // what could not be written, and why
};

// Writes the package's parts into `directory`, which must not exist yet; `confirmation` names
// the copy of the package. False with `error` when nothing could be begun; a part that cannot be
// written is a problem in `report` and the rest are written.
[[nodiscard]] bool ExtractRequest(const std::string& package, const std::string& file_name,
                                  const ConfirmationNumber& confirmation,
                                  const std::string& directory, const std::string& scratch_path,
                                  ExtractReport& report, std::string& error);

}  // namespace vl::service
