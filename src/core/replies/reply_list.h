// The reply list: one entry for each ReplyFolder on disk (core/replies/reply_record.h), with what
// it shows of the reply and of the request it answers. It is built afresh each time it is asked
// for; nothing is cached.
//
// Where an entry's request fields come from, when the request's archived copy in Data is readable:
// its PartHeader when it has the long one (product, vendor, description, status); else the request
// file it holds (section 80) — [ReqInfo] Vendor and Product, and the description by the request
// type's letter, the confirmation number's fourth character: F [Customer Feedback] Comment,
// H [How To Request] Comment, I [Information Request] Description, P and R the package's header
// section (section 1) — with status Closed. The request file is read through a temporary file
// "RLPYxxxx.TMP" in the ReplyFolder, made exclusively, private and removed at once.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/platform/result.h"
#include "core/replies/reply_record.h"

namespace vl {

// Texts of what is missing.
inline constexpr std::string_view kNoneText = "None.";
inline constexpr std::string_view kNoDateText = "00/00/0000";
inline constexpr std::string_view kNoRequestText = "Unable to load previous reply.";
inline constexpr std::string_view kNoReplyText = "No reply.";
inline constexpr std::string_view kNoAttachedFilesText = "No attached files.";

enum class ReplyColumn : int { kName, kVendor, kDate, kProduct, kStatus, kDescription };
inline constexpr int kReplyColumnCount = 6;
enum class SortOrder : int { kAscending = 0, kDescending = 1 };

struct ReplyEntry {
  explicit ReplyEntry(ConfirmationNumber number) : confirmation(std::move(number)) {}

  ConfirmationNumber confirmation;  // the confirmation folder's name
  std::string name;                 // ReplyEntryName: "%s(%d)"
  int folder_number = 0;
  std::string vendor{kNoneText};
  std::string date{kNoDateText};  // of the reply file: "%02d/%02d/%04d", month, day, year
  std::string product{kNoneText};
  std::optional<RequestStatus> status;      // the request's; none without an archived copy
  std::string description{kNoRequestText};  // in the request file's encoding (0xBB 0xBC: CR LF)
  std::string reply_text{kNoReplyText};     // Reply.Txt, its line ends CR LF
  std::string attached_files{kNoAttachedFilesText};  // each full path followed by CR LF

  // The files of the ReplyFolder, by their paths inside it: the reply file and Reply.Txt (empty
  // when missing) and the attached files, in the order of attached_files.
  std::string program_file;
  std::string reply_text_file;
  std::vector<std::string> attached;
  // Temporaries that an unpacking cut short left behind (core/platform/staged_file.h): not shown,
  // deleted with the reply.
  std::vector<std::string> leftovers;
  std::string reply_folder;         // full paths
  std::string confirmation_folder;  //
};

// The entries of every ReplyFolder below `reply_directory`, in the order of the confirmation
// folders' names and then of the folder numbers. Links are never followed; a confirmation folder
// whose name is no confirmation number, and a ReplyFolder whose name is not "REPLY" and a number,
// are left out.
std::vector<ReplyEntry> ListReplies(const std::string& reply_directory,
                                    const std::string& data_directory);

// <0, 0, >0 as `a` sorts before, with or after `b` in ascending order of `column`: texts ignoring
// case; the date as year, month and day (equal when either cannot be read); the status as a
// number.
int CompareReplies(const ReplyEntry& a, const ReplyEntry& b, ReplyColumn column);
// Stable: entries that compare equal keep their order.
void SortReplies(std::vector<ReplyEntry>& entries, ReplyColumn column, SortOrder order);

// Deletes the reply: the reply file, Reply.Txt and the attached files that may be written (a file
// that is not writable by the user is kept), each reached inside the ReplyFolder without
// following a link; then the folders the attached files were in, the ReplyFolder and the
// confirmation folder, each only when it is empty. It worked when the ReplyFolder is gone; the
// error's code is the errno of the cause.
[[nodiscard]] Status DeleteReply(const ReplyEntry& entry);

}  // namespace vl
