// The user's own files attached to a Problem Report (UserFile1 to UserFile5): the list the
// "Attach a File" dialog edits, with its limits, its order and its status text. The record changes
// only when the dialog's list is stored back (StoreAttachments).
//
// Paths are the file system's bytes, as the request file keeps them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/regular_file.h"
#include "core/request/support_request.h"

namespace vl {

inline constexpr size_t kAttachmentLimit = 5;
// The largest file that may be attached. Packages store files below 65535 bytes; this limit
// keeps some room below that.
inline constexpr int64_t kAttachmentSizeLimit = 65530;

// The size of the file at `path` as attaching sees it: 0 when it cannot be opened for reading or
// is not a regular file (a directory, a device, a pipe, or a link to one of them), and then
// `problem` (when given) says which.
int64_t AttachableFileSize(const std::string& path, FileError* problem = nullptr);

// Why an attached file cannot be read, as the user meets it ("it is no longer there"), and what
// to do about it, in one or two sentences.
std::string UnusableAttachmentCause(const FileError& problem);
std::string UnusableAttachmentAdvice(const FileError& problem);

// `number` in decimal with a comma between each group of three digits from the right.
std::string WithThousandsSeparators(uint64_t number);

struct Attachment {
  std::string path;
  int64_t size = 0;
  bool operator==(const Attachment&) const = default;
};

enum class AttachResult {
  kAdded,
  kIgnored,     // an empty path, or the list is full: no message
  kZeroSize,    // a file of no bytes: "%s has a 0 byte size."
  kTooLarge,    // "%s is larger than the size limit of 64k for attached files."
  kUnreadable,  // no file to read (gone, not a file, not to be read): the cause is named
};

class AttachmentList {
 public:
  // The adding rule: an empty path, or one more than kAttachmentLimit entries, is ignored; a file
  // that cannot be read (`problem`, when given, says why), one of 0 bytes or one above
  // kAttachmentSizeLimit is refused; otherwise an entry of the same path goes and the path takes
  // its place in the order. A relative path is made absolute first.
  AttachResult Add(const std::string& path, FileError* problem = nullptr);
  // Removes entry `index`; false when there is none.
  bool Remove(size_t index);
  void Clear() { entries_.clear(); }

  // Sorted by path ignoring case (byte order between paths that differ only in case).
  const std::vector<Attachment>& entries() const { return entries_; }
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  bool full() const { return entries_.size() >= kAttachmentLimit; }
  int64_t TotalSize() const;
  // "%d Files Selected, %s bytes." with the total written with thousands separators, or "No files
  // selected." without entries.
  std::string StatusText() const;

 private:
  std::vector<Attachment> entries_;
};

// The message for a refused file; `shown_path` is the path as the user reads it, `problem` what
// Add said of a kUnreadable file: "%s cannot be attached: it is no longer there. ...". Empty for
// kAdded and kIgnored.
std::string AttachRefusalMessage(AttachResult result, std::string_view shown_path,
                                 const FileError& problem = {});

// UserFile1 to UserFile5 emptied, then filled with the list's paths in list order.
void StoreAttachments(const AttachmentList& list, RequestInfo& request);

}  // namespace vl
