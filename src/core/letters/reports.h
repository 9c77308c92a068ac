// The four printed reports: the Explain Failure Report of a failed send, the Replies Received
// Report of a run's replies, the Reply From Vendor Report of one reply in the reply list, and the
// request letter as it is printed from the Letter View page.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/letters/report_layout.h"
#include "core/letters/request_letter.h"
#include "core/replies/reply_list.h"
#include "core/replies/reply_record.h"
#include "core/request/support_request.h"

namespace vl {

// `explanation` is the Failed page's explanation text; its last line (the hint to press
// "Explain Failure") is left out.
ReportLayout ExplainFailureReport(const SupportRequest& request, std::string_view explanation);

// The replies received in the last run. Paths are in the file system's encoding (UTF-8); the
// reports print single-byte text.
ReportLayout RepliesReceivedReport(std::span<const ReplyRecord> replies);

// One reply of the reply list, named as the list names it ("%s(%d)").
ReportLayout ReplyFromVendorReport(const ReplyEntry& entry);

// The request letter in label and value lines, with the summary block of the letter when the
// letter shows one (its facts in `context`).
ReportLayout LetterReport(const SupportRequest& request, const LetterContext& context);

}  // namespace vl
