// Requests saved or sent earlier: their packages in the Data directory, listed for the user to
// reopen or delete, and read back into the SupportRequest when one is reopened.
//
// A package's name says what it is (core/diagnostics/package_name.h): its fourth character is the
// request type's letter, and a fifth character "-" marks one not sent yet; a package sent
// successfully carries its confirmation number as its name.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/result.h"
#include "core/request/support_request.h"
#include "core/vendordb/vendor_database.h"

namespace vl {

// One package as the list shows it.
struct PreviousRequest {
  std::string name;  // in the Data directory
  std::string path;
  std::timespec modified{};
  // The five columns.
  std::string date;     // of the package's header section
  std::string request;  // the type's label, from the name's letter; empty for another letter
  std::optional<ConfirmationNumber> confirmation;  // the name, unless the package was not sent
  std::string status;        // "Open", "Closed", "Pending", "Unread"; "None." without a part or for
                             // another status; "Waiting" while it waits in the outbox
  bool waiting = false;      // in the outbox (core/request/outbox.h)
  std::string waiting_note;  // since when it waits, and why the last attempt failed
  std::string description;   // of the header section

  // The columns separated by spaces, as the delete question names the package.
  std::string LineText() const;
};

// The label of a package by its name's request-type letter ("P" "Problem Report", ...); empty for
// a name without one of the five letters.
std::string_view RequestLabelOfName(std::string_view name);

// Every package in `data_directory`: each regular file, except the working DiagnosticFile named
// `working_file` (compared ignoring case), that holds the header section. Newest first by
// modification time; packages with the same time keep the order in which the directory gave
// them. Reading the packages changes nothing else.
std::vector<PreviousRequest> ListPreviousRequests(const std::string& data_directory,
                                                  std::string_view working_file);

// Removes the package's file (and a waiting one from the outbox); the error's code is the errno
// of the cause.
[[nodiscard]] Status DeletePreviousRequest(const PreviousRequest& request);
// Takes a waiting package out of the outbox: it stays as a request saved and not sent, and shows
// the status of its part again. Fails (ENOENT) when it was not waiting, or as RemoveFromOutbox.
[[nodiscard]] Status RemoveWaiting(PreviousRequest& request, const std::string& data_directory);

inline constexpr std::string_view kUnableToCreateRecord = "Unable to create record";

enum class ReopenResult {
  kOpened,
  kNoRequestFile,  // the package's request file could not be extracted: nothing was changed
};

// Reads the request held by the package at `package` into `request`, as the type of request page
// does when a previous request is chosen:
//
//   - its request file (section 80) is extracted into the RequestFile; when that fails nothing
//     changes (the caller shows kUnableToCreateRecord);
//   - the package becomes the request's DiagnosticFile, its modification time the sent date;
//   - [ReqInfo] is read; the confirmation number of the package's part (empty without one) makes
//     the request a repeat request when it is not empty;
//   - the product's number is found by its exact name, with its dial-up number;
//   - by the name's letter: a Registration (DataType 1, its answers) or a Problem Report (DataType
//     1, its answers, the description rebuilt under the product's questions, ReopenedDescription)
//     reuses the package's diagnostics as the previous DiagnosticFile described by its header
//     section; a How To, Feedback or Information Request reads its comment or topics; another
//     letter reads nothing more;
//   - the RequestFile is removed again.
ReopenResult ReadPreviousRequest(SupportRequest& request, VendorDatabase& db,
                                 const std::string& package, bool large_fonts);

}  // namespace vl
