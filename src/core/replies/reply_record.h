// A vendor's reply as intake leaves it, and where replies live on disk. The directories come from
// the SettingsFile ([Directories] Reply and Data):
//
//   Reply/<confirmation>/                    the confirmation folder: every reply to one request
//   Reply/<confirmation>/REPLYn/             the ReplyFolder of one reply, n = 0 to 998, the
//                                            first number free when the reply came
//   Reply/<confirmation>/REPLYn/<base>.exe   the reply file as it came, less its trailer
//   Reply/<confirmation>/REPLYn/Reply.Txt    the vendor's answer, once the reply was opened,
//                                            beside the files the vendor attached
//   Data/<confirmation>                      the request's archived copy; its PartHeader carries
//                                            the RequestStatus the last reply gave it
//
// <base> is the confirmation number up to its last "." (all of it without one). The confirmation
// number comes from the vendor service; as a ConfirmationNumber it is an 8.3 name of letters,
// digits, '-' and '_', which names one file or folder and nothing else.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "core/diagnostics/appended_part.h"
#include "core/names/confirmation_number.h"
#include "core/names/plain_name.h"

namespace vl {

// One reply taken in during a run: the sent request it answers and where it was put.
struct ReplyRecord {
  explicit ReplyRecord(ConfirmationNumber number) : confirmation(std::move(number)) {}

  ConfirmationNumber confirmation;
  std::string vendor_name;    // the vendor's name in the vendor database; empty when unknown
  std::string reply_folder;   // full path of the ReplyFolder
  std::string reply_program;  // full path of the reply file in it
  int32_t vendor_number = 0;
  RequestStatus status = RequestStatus::kClosed;  // from the reply's trailer; Closed without one

  bool operator==(const ReplyRecord&) const = default;
};

inline constexpr int kLastReplyFolderNumber = 998;
inline constexpr std::string_view kReplyFolderPrefix = "REPLY";
inline constexpr std::string_view kReplyTextName = "Reply.Txt";
inline constexpr std::string_view kReplyProgramExtension = ".exe";

// The reply file's name in its ReplyFolder: the number's base and ".exe".
std::string ReplyProgramName(const ConfirmationNumber& confirmation);
// "REPLY" and the number.
std::string ReplyFolderName(int number);
// The number of a ReplyFolder's name: "REPLY" in any case followed by decimal digits only; −1
// for any other name.
int ReplyFolderNumber(std::string_view folder_name);
// The name a reply goes by in the reply list: the confirmation number and, in parentheses, the
// number of its ReplyFolder ("%s(%d)").
std::string ReplyEntryName(const ConfirmationNumber& confirmation, int folder_number);
// The reply list's name of a reply taken in; the confirmation number alone when its folder's name
// carries no number.
std::string ReplyEntryName(const ReplyRecord& reply);

}  // namespace vl
