/*
 * Keeps the dialog's list of files sorted and within its limits, and copies it into the request at
 * the end. Add makes the path absolute, measures the file and inserts it at its sorted place. The
 * size is stored at that moment, and the total and status text are computed from the stored sizes
 * without looking at the disk again. The request receives the paths alone.
 */
#include "core/request/attachments.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "core/vendordb/lower_case.h"

namespace vl {
namespace {

// Sorted ignoring case; paths that differ only in case keep a fixed order between them.
bool ComesBefore(const std::string& a, const std::string& b) {
  // The second comparison makes this a strict order over distinct paths: "A.txt" comes before
  // "a.txt", and both before "B.txt".
  const std::string la = AsciiLower(a), lb = AsciiLower(b);
  return la != lb ? la < lb : a < b;
}

}  // namespace

int64_t AttachableFileSize(const std::string& path) {
  if (path.empty()) return 0;
  // Opened without waiting, so that a pipe cannot hold the dialog; the descriptor, not the name,
  // is examined, so that what was checked is what was opened.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return 0;
  struct stat st {};
  // A directory can be opened for reading, so the open alone does not turn it away; this test
  // does.
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  return regular ? static_cast<int64_t>(st.st_size) : 0;
}

std::string WithThousandsSeparators(uint64_t number) {
  std::string digits = std::to_string(number);
  // Working from the right keeps the positions still to come valid: 1234567 becomes 1234,567 at i
  // = 7, then 1,234,567 at i = 4, and i = 1 ends the loop.
  for (size_t i = digits.size(); i > 3; i -= 3)
    digits.insert(i - 3, 1, ',');
  return digits;
}

AttachResult AttachmentList::Add(const std::string& given) {
  // Fullness is tested before the list is searched, so a full list also ignores a path it already
  // holds.
  if (given.empty() || full()) return AttachResult::kIgnored;
  std::string path = given;
  if (path.front() != '/') {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (!ec) path = absolute.string();
  }
  const int64_t size = AttachableFileSize(path);
  // Zero also stands for a file that is missing, unreadable or not regular, so these share the
  // zero-size answer.
  if (size == 0) return AttachResult::kZeroSize;
  if (size > kAttachmentSizeLimit) return AttachResult::kTooLarge;
  // Here names that differ in case are different files.
  std::erase_if(entries_, [&](const Attachment& a) { return a.path == path; });
  // Searched only after the erase, which would invalidate the iterator. When no entry sorts after
  // the path, it goes at the end.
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

std::string AttachRefusalMessage(AttachResult result, std::string_view shown_path) {
  switch (result) {
    case AttachResult::kZeroSize:
      return std::string(shown_path) + " has a 0 byte size.";
    case AttachResult::kTooLarge:
      return std::string(shown_path) + " is larger than the size limit of 64k for attached files.";
    default:
      return {};
  }
}

void StoreAttachments(const AttachmentList& list, RequestInfo& request) {
  // Emptied first so that a shorter list leaves no old paths behind in the later slots.
  for (std::string& file : request.user_files)
    file.clear();
  for (size_t i = 0; i < list.size() && i < request.user_files.size(); ++i)
    request.user_files[i] = list.entries()[i].path;
}

}  // namespace vl
