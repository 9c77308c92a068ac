/*
 * Reads a saved request package back into a SupportRequest and yields the letter that belongs to
 * it. LoadLetterRequest has to run first, because LetterOfPackage composes from the request it
 * filled whenever the package has no usable appended part.
 */
#include "core/letters/package_letter.h"

#include <fcntl.h>

#include "core/diagnostics/appended_part.h"
#include "core/diagnostics/file_io.h"
#include "core/letters/request_letter.h"
#include "core/request/request_sections.h"
#include "core/settings/date_format.h"
#include "core/settings/key_table.h"
#include "core/settings/profile.h"

namespace vl {

RequestReadResult LoadLetterRequest(const std::string& package, const std::string& scratch_path,
                                    SupportRequest& request) {
  if (RequestReadResult read = LoadPackageRequest(request, package, scratch_path); !read)
    return read;
  if (!RequestTypeOf(request.user.request_type))
    return {package + ": the request file names no request type of 0 to 4"};
  request.req.repeat_request =
      GetProfileNumber(key::kReqInfo, key::kRepeatRequest, 0, scratch_path);
  // Only a Problem Report writes its summary texts; another type's file may hold those of an
  // earlier request.
  if (request.user.request_type == RequestType::kProblemReport)
    LoadSystemSummary(request, scratch_path);
  LoadCollectSettings(request, scratch_path);
  // LetterShowsSummary tests data_type against kNone, so a package without diagnostics gets a
  // letter without the summary.
  request.collect.data_type =
      request.req.is_collect_attached ? DataType::kPrevious : DataType::kNone;
  request.package_path = package;
  if (request.user.confirmation) request.user.sent_date = FileDateStamp(package);
  return {};
}

PackageLetter LetterOfPackage(const std::string& package, const std::string& saved_name,
                              SupportRequest& request) {
  PackageLetter letter;
  FileHandle file(package, O_RDONLY);
  const Result<PartTrailer> found = ReadPartTrailer(package);
  const PartTrailer trailer = found.value_or({});
  // The part lies between the sections and the trailer, or it is not one.
  if (file.ok() && found && trailer.length > 0 && trailer.length <= kPackageLetterLimit &&
      uint64_t{trailer.start} + trailer.length <= trailer.marker_offset) {
    letter.text.resize(trailer.length);
    // A failed read falls through to composing, which replaces the text, so a partly filled buffer
    // is not returned.
    if (file.ReadExactlyAt(trailer.start, AsWritableBytes(letter.text))) {
      letter.appended = true;
      return letter;
    }
  }
  LetterContext context;
  if (LetterShowsSummary(request)) context.diagnostics = ReadLetterDiagnostics(package);
  // The letter prints package_path under "Information From:", so the saved name stands in while it
  // is composed. The diagnostics are read before this, since only `package` names the file on
  // disk.
  if (!saved_name.empty()) request.package_path = saved_name;
  letter.text = ComposeLetter(request, context);
  // Put back, so that the caller's request names the real file again.
  request.package_path = package;
  return letter;
}

}  // namespace vl
