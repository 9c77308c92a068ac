// Reply intake: a reply file fetched by the transfer client into Temp under the request's
// confirmation number moves into a ReplyFolder of its own (core/replies/reply_record.h), less the
// trailer that may follow it. The trailer is the long trailer of a DiagnosticFile's appended part
// (core/diagnostics/appended_part.h), found by its marker 463 bytes before the end; its
// PartHeader's word at offset 50 is the request's new RequestStatus, which intake copies into the
// PartHeader of the request's archived copy in Data. A reply without a trailer counts as Closed.
//
// The connection runs call ReceiveReply for each reply they fetched, and open the replies of the
// run at its end (core/replies/reply_opener.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/platform/prompter.h"
#include "core/platform/result.h"
#include "core/replies/reply_record.h"
#include "core/settings/program_directories.h"
#include "core/vendordb/registrations.h"
#include "core/vendordb/vendor_database.h"

namespace vl {

// The messages of intake, each shown with the information icon.
inline constexpr std::string_view kReplyNotWritten = "Error: Reply file not written.";
inline constexpr std::string_view kReplyFolderNotMade =
    "Error: Couldn't create a directory for the reply.";
inline constexpr std::string_view kReplyEmpty = "Error: The reply file is 0 bytes.";
inline constexpr std::string_view kReplyNotOpened = "Error: Couldn't open the reply file.";
inline constexpr std::string_view kReplyProgramNotMade =
    "Error: Couldn't open the reply response file.";
inline constexpr std::string_view kReplyNotCopied =
    "Error: Couldn't copy the reply file to the vendor directory.";

// What intake works with: the run's directories (Temp, Reply and Data), the vendor database for
// the vendor's name (nullptr or closed: the name stays empty) and the prompter for its messages.
struct ReplyIntake {
  const ProgramDirectories& dirs;
  VendorDatabase* database;
  Prompter& prompter;
};

// Why a reply was not taken in: the code of intake's error.
enum class IntakeFailure : int {
  kNotWritten = 1,  // no fetched file in Temp (or no Temp)
  kFolderNotMade,   // the confirmation folder or a ReplyFolder cannot be made
  kFoldersInUse,    // all 999 ReplyFolders are in use (silent)
  kEmpty,           // the fetched file is 0 bytes
  kSizeDiffers,     // its size is not the announced one (silent)
  kNotOpened,       // it cannot be opened
  kProgramNotMade,  // the reply file cannot be made in the ReplyFolder
  kNotCopied,       // the copy into it did not complete
};

// Takes in the reply fetched for `record` (its confirmation and vendor number set) whose size the
// service announced as `expected_size`, and gives back the record filled in; the fetched file is
// then gone from Temp. On failure the fetched file stays in Temp and nothing is left of the
// folders made for it; every failure but two is told with its message, which the error carries
// too: a size other than the announced one, and all 999 ReplyFolders in use, are silent and
// their error's message is empty.
//
// The status is written into the archived request where it has a part; a request without a
// readable archived copy, or one that cannot be rewritten, keeps its old status, and the reply is
// taken in all the same.
[[nodiscard]] Result<ReplyRecord> TakeInReply(const ReplyIntake& intake, ReplyRecord record,
                                              int64_t expected_size);

// What a connection run does with each reply it fetched: takes it in, and when the reply closes
// the request, removes the request from the sent log, so that it is checked no more. A request
// left open or pending stays in the log.
[[nodiscard]] Result<ReplyRecord> ReceiveReply(const ReplyIntake& intake, const SentItem& item,
                                               int64_t expected_size);

}  // namespace vl
