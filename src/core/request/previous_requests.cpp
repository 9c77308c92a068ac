/*
 * Turns the packages lying in the Data directory into rows for a list, and one chosen package back
 * into a SupportRequest. The listing joins two sources: what each file holds (header section, part
 * header, file times) and the outbox, whose word on a waiting package takes precedence over the
 * package's own status. Removing or deleting a row changes the disk first and reports failure
 * before the row or the outbox is touched. Reopening goes through the request file on disk: it is
 * extracted there, read section by section, and removed again at the end.
 */
#include "core/request/previous_requests.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <filesystem>

#include "core/diagnostics/appended_part.h"
#include "core/diagnostics/container.h"
#include "core/diagnostics/file_io.h"
#include "core/platform/paths.h"
#include "core/platform/regular_file.h"
#include "core/request/outbox.h"
#include "core/request/request_sections.h"
#include "core/request/request_text.h"
#include "core/request/type_answers.h"
#include "core/settings/date_format.h"
#include "core/vendordb/lower_case.h"
#include "core/vendordb/queries.h"

namespace vl {
namespace {

// BuildRequestPackage writes the description at this same width; the two bytes after it hold the
// collection-source code, so reading all 84 would take them in as text.
constexpr size_t kDescriptionTextWidth = 82;  // of the 84-byte header record

// The text of the header section (section 1); empty when there is none.
std::string HeaderDescription(const std::string& path) {
  std::array<uint8_t, kDescriptionRecordSize> record{};
  if (!ReadSection(path, kDescriptionSection, record)) return {};
  return GetTextField(record, 0, kDescriptionTextWidth);
}

// "None." without a part, as for a status that is none of the four.
std::string StatusText(const std::string& path) {
  const Result<PartHeader> header = ReadPartHeader(path);
  if (!header) return "None.";
  return std::string(RequestStatusText(ParsePartHeader(*header).status));
}

// With queued "01/04/2027 @ 9:30" and attempts 2 this gives "Waiting in the outbox since
// 01/04/2027 @ 9:30. Tried 2 times; the last attempt failed: " and the error. With no attempts the
// note ends after the first sentence.
std::string WaitingNote(const WaitingRequest& w) {
  std::string note = "Waiting in the outbox";
  if (!w.queued.empty()) note += " since " + w.queued;
  note += ".";
  if (w.attempts > 0)
    note += " Tried " + std::to_string(w.attempts) + (w.attempts == 1 ? " time" : " times") +
            "; the last attempt failed: " + w.last_error;
  return note;
}

// A strict order, as the sort requires: equal times give false both ways. Nanoseconds count only
// within the same second, so 100 s 5 ns is newer than 100 s 3 ns, but older than 101 s 0 ns.
bool Newer(const std::timespec& a, const std::timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

}  // namespace

std::string PreviousRequest::LineText() const {
  return date + " " + request + " " + std::string(TextOf(confirmation)) + " " + status + " " +
         description;
}

std::string_view RequestLabelOfName(std::string_view name) {
  const std::optional<RequestType> type = RequestTypeOfName(name);
  return type ? RequestTypeOf(*type)->label : std::string_view();
}

std::vector<PreviousRequest> ListPreviousRequests(const std::string& data_directory,
                                                  std::string_view working_file) {
  namespace fs = std::filesystem;
  std::vector<PreviousRequest> found;
  // Read once before the loop, so that all rows are judged against the same state of the outbox.
  const std::vector<WaitingRequest> waiting = LoadOutbox(data_directory);
  std::error_code ec;
  // The error_code forms do not throw: a directory that cannot be opened gives an empty list, and
  // an error midway ends the loop with the rows found so far.
  for (fs::directory_iterator it(data_directory, ec), end; !ec && it != end; it.increment(ec)) {
    PreviousRequest r;
    r.name = it->path().filename().string();
    if (EqualIgnoringCase(r.name, working_file)) continue;
    r.path = JoinPath(data_directory, r.name);
    struct stat st {};
    // stat follows links, so a link to a regular file is listed; a file that vanished since the
    // directory was read is passed over.
    if (::stat(r.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const Result<FileInfo> read = ReadFileInfo(r.path);
    if (!read) continue;
    const FileInfo& info = *read;
    r.modified = st.st_mtim;
    r.date = FormatDate(info.collected.day, info.collected.month, info.collected.year);
    r.request = std::string(RequestLabelOfName(r.name));
    r.confirmation = ConfirmationNumber::Parse(r.name);
    // The names must match exactly here, unlike the working file's, which is compared ignoring
    // case.
    const auto in_outbox = std::find_if(waiting.begin(), waiting.end(),
                                        [&](const WaitingRequest& w) { return w.name == r.name; });
    r.waiting = in_outbox != waiting.end();
    r.status = r.waiting ? std::string(kWaitingStatus) : StatusText(r.path);
    // Only a waiting row may dereference the iterator; otherwise it is the end of the list.
    if (r.waiting) r.waiting_note = WaitingNote(*in_outbox);
    r.description = HeaderDescription(r.path);
    found.push_back(std::move(r));
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const PreviousRequest& a, const PreviousRequest& b) {
                     return Newer(a.modified, b.modified);
                   });
  return found;
}

Status RemoveWaiting(PreviousRequest& request, const std::string& data_directory) {
  if (!request.waiting) return MakeError(ENOENT, request.name + " is not waiting");
  // The outbox is written first: when that fails, the row still says it is waiting, which is still
  // true.
  if (Status removed = RemoveFromOutbox(data_directory, request.name); !removed) return removed;
  request.waiting = false;
  request.waiting_note.clear();
  // Until now the status was kWaitingStatus, and the listing never read the part's own, so it is
  // read here.
  request.status = StatusText(request.path);
  return Ok();
}

Status DeletePreviousRequest(const PreviousRequest& request) {
  if (::unlink(request.path.c_str()) != 0) {
    // Saved at once, because building the message may change errno.
    const int cause = errno;
    return MakeError(cause, request.path + " could not be deleted: " + ErrnoText(cause));
  }
  // Its entry would name nothing; the outbox forgets it now rather than at its next write.
  if (request.waiting)
    static_cast<void>(RemoveFromOutbox(ParentDirectory(request.path), request.name));
  // Success even when the outbox could not be rewritten: the file is gone, and LoadOutbox returns
  // only entries whose package is in place.
  return Ok();
}

ReopenResult ReadPreviousRequest(SupportRequest& request, VendorDatabase& db,
                                 const std::string& package, bool large_fonts) {
  const std::string& request_file = request.request_file;
  // A request file is a few kilobytes: one past the limit is not one the program wrote.
  SectionEntry entry;
  // The order matters: the length is checked before extraction, so an oversized section never
  // reaches the request file. Cast to unsigned, a negative length would become a huge number and
  // be refused too.
  if (FindSection(package, kRequestFileSection, &entry) < 0 ||
      static_cast<uint64_t>(entry.length) > kRequestFileLimit ||
      ExtractSection(package, kRequestFileSection, request_file) != ExtractResult::kExtracted)
    return ReopenResult::kNoRequestFile;

  request.package_path = package;
  // What was kept back from another request has nothing to do with this one.
  request.privacy = {};
  request.user.sent_date = FileDateStamp(package);
  LoadReqInfo(request, request_file, LoadFlag::kRequest);

  // Zeros without a part: no confirmation number.
  const PartHeader header = ReadPartHeader(package).value_or({});
  request.user.confirmation = ParsePartHeader(header).confirmation;
  request.req.repeat_request = request.user.confirmation ? 1 : 0;

  RequestInfo& q = request.req;
  // Needs the product name that LoadReqInfo has just read. The number found here also selects the
  // problem questions further down.
  q.product_number = GetProductNumber(db, q.product);
  if (!q.product.empty()) GetProductPhone(db, q.product_number, request.client.dial);

  // Used for the two types whose packages may carry diagnostics. With package_path already set to
  // this package, a later BuildRequestPackage copies its diagnostics from there.
  const auto reuse_diagnostics = [&] {
    request.collect.data_type = DataType::kPrevious;
    request.collect.prev_collect_filename = package;
    request.collect.prev_collect_descr = HeaderDescription(package);
  };
  const std::optional<RequestType> type =
      RequestTypeOfName(std::filesystem::path(package).filename().string());
  // Without a known letter in the name, the name does not change the type.
  if (type) request.user.request_type = *type;
  // The −1 stands for a name without a type and leads to the default branch.
  switch (type.value_or(FromStoredNumber<RequestType>(-1))) {
    case RequestType::kRegistration:
      reuse_diagnostics();
      LoadRegistrationRequest(request, request_file, LoadFlag::kRequest);
      break;
    case RequestType::kFeedback:
    case RequestType::kHowTo:  // the type says which comment is read
      LoadComment(request, request_file, LoadFlag::kRequest);
      break;
    case RequestType::kInformation:
      LoadInformationRequest(request, request_file, LoadFlag::kRequest);
      break;
    case RequestType::kProblemReport: {
      reuse_diagnostics();
      LoadProblemReport(request, request_file, LoadFlag::kRequest);
      const ProblemTexts texts = ProductProblemTexts(db, q.product_number);
      // The description just loaded goes in as the argument and is replaced by the rebuilt one, so
      // this must follow LoadProblemReport.
      request.problem.description =
          ReopenedDescription(texts.questions, request.problem.description, large_fonts);
      break;
    }
    default:
      break;
  }
  ::unlink(request_file.c_str());
  // Also the result for a name with another letter, which has been read only as far as the steps
  // common to all types.
  return ReopenResult::kOpened;
}

}  // namespace vl
