/*
 * Keeps the sorted list of files the user attaches and words the messages for files it refuses.
 * Add makes the path absolute, has AttachableFileSize open and measure the file, applies the
 * limits and inserts the entry in its sorted place. The list remembers the size seen at that
 * moment, and TotalSize and StatusText work from it without reading the disk again. The request
 * changes only in StoreAttachments.
 */
#include "core/request/attachments.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "core/vendordb/lower_case.h"

namespace vl {
namespace {

// Sorted ignoring case; paths that differ only in case keep a fixed order between them.
bool ComesBefore(const std::string& a, const std::string& b) {
  const std::string la = AsciiLower(a), lb = AsciiLower(b);
  return la != lb ? la < lb : a < b;
}

}  // namespace

int64_t AttachableFileSize(const std::string& path, FileError* problem) {
  FileError ignored;
  // Points at the caller's object or at a local one, so the code below can write the cause without
  // testing for null.
  FileError& said = problem ? *problem : ignored;
  said = {};
  if (path.empty()) {
    said = {FileProblem::kNoSuchFile, ENOENT};
    return 0;
  }
  // Opened without waiting, so that a pipe cannot hold the dialog; the descriptor, not the name,
  // is examined, so that what was checked is what was opened.
  const RegularFile file(path, O_RDONLY);
  said = file.error();
  // 0 also stands for an empty regular file; only the error tells the two apart.
  return file.ok() ? file.size() : 0;
}

std::string UnusableAttachmentCause(const FileError& problem) {
  switch (problem.problem) {
    case FileProblem::kNoSuchFile:
      return "it is no longer there";
    case FileProblem::kIsDirectory:
      return "it is a folder";
    case FileProblem::kNotRegular:
      return "it is a device or a pipe, not a file";
    case FileProblem::kPermissionDenied:
      return "you may not read it (permission denied)";
    // Causes without wording of their own here are told in the text the FileError itself gives.
    default:
      return problem.Text();
  }
}

std::string UnusableAttachmentAdvice(const FileError& problem) {
  switch (problem.problem) {
    case FileProblem::kNoSuchFile:
      return "It was moved or deleted after it was chosen. Attach it again from where it is "
             "now.";
    case FileProblem::kPermissionDenied:
      return "Ask its owner to let you read it, or attach a copy you may read.";
    case FileProblem::kIsDirectory:
    case FileProblem::kNotRegular:
      return "Only files can be attached. Choose a file.";
    default:
      return "Check the disk it is on, or attach a copy of it from another place.";
  }
}

std::string WithThousandsSeparators(uint64_t number) {
  std::string digits = std::to_string(number);
  // Commas go in from the right, so the positions still to come do not shift: "1234567" becomes
  // "1234,567" at i = 7 and "1,234,567" at i = 4, and the loop ends at i = 1.
  for (size_t i = digits.size(); i > 3; i -= 3)
    digits.insert(i - 3, 1, ',');
  return digits;
}

AttachResult AttachmentList::Add(const std::string& given, FileError* problem) {
  // The full list is tested before duplicates are looked for, so a path already listed is ignored
  // too once there are five. `problem` is left as it was on this return.
  if (given.empty() || full()) return AttachResult::kIgnored;
  std::string path = given;
  if (path.front() != '/') {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    // If the path cannot be made absolute, it is used as given.
    if (!ec) path = absolute.string();
  }
  FileError unreadable;
  const int64_t size = AttachableFileSize(path, &unreadable);
  if (problem) *problem = unreadable;
  // Must come before the size test: an unreadable file has size 0 as well and would be reported as
  // empty.
  if (unreadable) return AttachResult::kUnreadable;
  if (size == 0) return AttachResult::kZeroSize;
  if (size > kAttachmentSizeLimit) return AttachResult::kTooLarge;
  // Here names that differ in case are different files.
  std::erase_if(entries_, [&](const Attachment& a) { return a.path == path; });
  // Finds the first entry that sorts after the new path, or the end. Inserting there keeps the
  // order without another sort, and since the old entry is already gone, adding a path again
  // refreshes its size.
  auto at = std::find_if(entries_.begin(), entries_.end(),
                         [&](const Attachment& a) { return ComesBefore(path, a.path); });
  entries_.insert(at, Attachment{path, size});
  return AttachResult::kAdded;
}

bool AttachmentList::Remove(size_t index) {
  if (index >= entries_.size()) return false;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

int64_t AttachmentList::TotalSize() const {
  int64_t total = 0;
  for (const Attachment& a : entries_)
    total += a.size;
  return total;
}

std::string AttachmentList::StatusText() const {
  if (entries_.empty()) return "No files selected.";
  return std::to_string(entries_.size()) + " Files Selected, " +
         WithThousandsSeparators(static_cast<uint64_t>(TotalSize())) + " bytes.";
}

std::string AttachRefusalMessage(AttachResult result, std::string_view shown_path,
                                 const FileError& problem) {
  switch (result) {
    case AttachResult::kUnreadable:
      return std::string(shown_path) + " cannot be attached: " + UnusableAttachmentCause(problem) +
             ".\n\n" + UnusableAttachmentAdvice(problem);
    case AttachResult::kZeroSize:
      return std::string(shown_path) + " has a 0 byte size.";
    case AttachResult::kTooLarge:
      return std::string(shown_path) + " is larger than the size limit of 64k for attached files.";
    default:
      return {};
  }
}

// All fields are cleared first, so a list shorter than the last one leaves no old paths behind.
void StoreAttachments(const AttachmentList& list, RequestInfo& request) {
  for (std::string& file : request.user_files)
    file.clear();
  for (size_t i = 0; i < list.size() && i < request.user_files.size(); ++i)
    request.user_files[i] = list.entries()[i].path;
}

}  // namespace vl
