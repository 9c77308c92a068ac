// The four printed reports: the Explain Failure Report of a failed send, the Replies Received
// Report of a run's replies, the Reply From Vendor Report of one reply in the reply list, and the
// request letter as it is printed from the Letter View page.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/letters/report_layout.h"
#include "core/letters/request_letter.h"
#include "core/request/support_request.h"

namespace vl {

// `explanation` is the Failed page's explanation text; its last line (the hint to press
// "Explain Failure") is left out.
ReportLayout ExplainFailureReport(const SupportRequest& request, std::string_view explanation);

// A reply received in the last run.
struct ReceivedReply {
  std::string confirmation;
  std::string vendor;
  std::string reply_program;  // the reply program's path
};
ReportLayout RepliesReceivedReport(std::span<const ReceivedReply> replies);

// One line of the reply list with what it shows of the reply.
struct ReplyListEntry {
  std::string name;  // confirmation number and folder number, "%s(%d)"
  std::string vendor;
  std::string date;
  std::string product;
  std::string reply_text;
  std::string attached_files;
  std::string description;  // as the request file keeps it: bytes 0xBB and 0xBC for CR and LF
};
ReportLayout ReplyFromVendorReport(const ReplyListEntry& entry);

// The request letter in label and value lines, with the summary block of the letter when the
// letter shows one (its facts in `context`).
ReportLayout LetterReport(const SupportRequest& request, const LetterContext& context);

}  // namespace vl
