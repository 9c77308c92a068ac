// Building a request's package: the RequestFile is written next to the program, then stored,
// with the request's description, the user's attached files and the letter, in a DiagnosticFile
// under a numbered name (core/diagnostics). The package stays in the directory it was built in:
// the Data directory when the user saves, the Temp directory before a send.
#pragma once

#include <string>
#include <string_view>

#include "core/diagnostics/appended_part.h"
#include "core/platform/clock.h"
#include "core/platform/result.h"
#include "core/privacy/package_contents.h"
#include "core/request/support_request.h"
#include "core/settings/program_directories.h"

namespace vl {

// Room for the product part and the excerpt of a package description.
inline constexpr size_t kDescriptionRoom = 45;
// Longest description that goes into section 1.
inline constexpr size_t kDescriptionLimit = 81;
inline constexpr std::string_view kLetterFileName = "LETTERVW.RP_";

// What the build needs from parts that are not its own: the diagnostic record set, which must
// forget the previous file when a package carries none, and the request letter. Their owners
// override these; the defaults do without a record set and take the letter file from the Data
// directory.
class PackageHooks {
 public:
  virtual ~PackageHooks() = default;
  // Before an empty package is made, the record set goes back to its defaults.
  virtual void ResetRecordSet() {}
  // The letter to append as the package's part; it is left out when no such file exists.
  virtual std::string LetterFile(const SupportRequest& request) const;
};

// The package description (section 1): "product: serial; " and, in the 45 characters left to it,
// the start of the excerpt (Problem Report), the comment or description (How To, Information,
// Feedback) followed by "...", or the user's name (Registration). A Problem Report whose
// diagnostics were collected with the custom method (3) takes the collection's description.
// Cut to 81 characters.
std::string PackageDescription(const SupportRequest& request, std::string_view excerpt);

// What the PartHeader of the request's package carries: the request's product, type, priority,
// support status, vendor and e-mail address, and `description`.
PartRequest PackagePartOf(const SupportRequest& request, const std::string& description);

// Which step of a build failed.
enum class PackageStep {
  kDone = 0,
  kRequestType,  // RequestType is not one of the five: nothing was written
  kRequestFile,  // a section of the RequestFile could not be written
  kPackageName,  // no numbered name is left for today's packages of this type and vendor
  kDiagnostics,  // the DiagnosticFile to copy could not be read, or is no diagnostic file
  kSection,      // a section could not be added (all 92 entries in use)
  kUserFile,     // an attached file could not be read
  kLetter,       // the letter could not be appended
  kWrite,        // the package could not be written to the directory
  kPrivacy,      // it could not be made without what the user chose to keep back
};

// Writes the RequestFile (request.request_file; it is not emptied first, so sections of earlier
// requests stay) and builds the request's package in `directory`:
//
//   - a numbered name for the type and vendor (request.package_name);
//   - a Problem Report or Registration with diagnostics (DataType not 2) copies the request's
//     DiagnosticFile (request.package_path) byte for byte, without the letter of a previous
//     package; every other request, and one whose DiagnosticFile is missing or empty, gets an
//     empty DiagnosticFile, and IsCollectAttached says which;
//   - [UserInfo], [ReqInfo] and the type's sections go to the RequestFile: a Problem Report adds
//     [SystemSummary] and [Settings], a Registration [Settings], each [Settings] with the
//     Exclusion of the collection;
//   - section 1 holds the description (PackageDescription) with the collection source of the
//     copied file, section 80 the RequestFile, sections 87 to 91 the user files of 1 to 65534
//     bytes of a Problem Report (others are left out), and the letter becomes the appended part;
//   - with the request's privacy choices (request.privacy) the package is written anew without
//     what they withhold and with their marks for what they redact (core/privacy/
//     package_redaction.h); the letter is the one composed under the same choices;
//   - afterwards package_path names the package, DataType is 1 and PrevCollectDescr the
//     description (as sent), so the package can serve as the request's previous DiagnosticFile.
//
// The package is put together in memory and written once under its numbered name, never over an
// existing file: a failed or interrupted build leaves no package (and the record as it was,
// but for the RequestFile already written). The caller shows the busy cursor meanwhile, and the
// failure's message when the build fails: its code is the PackageStep that failed, its message
// for the user one text that says what failed and where, and for a file that could not be
// written or read why and what to do: "The request could not be saved.\n\nThe package
// /home/ann/Data/6AVP-001.02S could not be written: no space left on device.\n\nThe disk is
// full. ..., then try again. Nothing you entered is lost: ...".
[[nodiscard]] Status BuildRequestPackage(SupportRequest& request, const std::string& directory,
                                         std::string_view excerpt, PackageHooks& hooks,
                                         const Clock& clock = SystemClock());

// What BuildRequestPackage would put into a package for `request`, decoded, without writing it (the
// RequestFile is written, as a build writes it): the privacy review shows it before anything is
// saved or sent. `letter` takes the place of the letter file; the request's privacy choices are
// not applied (the review shows them on what the package would carry without them).
[[nodiscard]] Status PreviewRequestPackage(const SupportRequest& request, std::string_view excerpt,
                                           const std::string& letter, PackageContents& contents,
                                           const Clock& clock = SystemClock());

// Removes what builds interrupted by a crash left behind: the temporary files of
// core/platform/staged_file.h in the directories where packages are built (Data and Temp) and in
// the RequestFile's. Run once at start, before anything is built. → how many were removed.
int RemoveInterruptedBuilds(const ProgramDirectories& dirs,
                            const std::string& request_file = RequestFilePath());

}  // namespace vl
