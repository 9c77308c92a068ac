/*
 * Builds and parses the names a reply goes by on disk and in the reply list, as text work only
 * that opens no file. ReplyFolderNumber undoes ReplyFolderName, and the record form of
 * ReplyEntryName uses it to get the number back out of the stored folder path.
 */
#include "core/replies/reply_record.h"

#include <array>
#include <climits>

namespace vl {
namespace {

// Trailing slashes go first, so "/r/A1/REPLY3/" gives "REPLY3".
std::string_view LastComponent(std::string_view path) {
  while (path.size() > 1 && path.back() == '/')
    path.remove_suffix(1);
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string ReplyProgramName(const ConfirmationNumber& confirmation) {
  return std::string(confirmation.base()) + std::string(kReplyProgramExtension);
}

std::string ReplyFolderName(int number) {
  return std::string(kReplyFolderPrefix) + std::to_string(number);
}

int ReplyFolderNumber(std::string_view folder_name) {
  const size_t prefix = kReplyFolderPrefix.size();
  if (folder_name.size() <= prefix ||
      !SameNameIgnoringCase(folder_name.substr(0, prefix), kReplyFolderPrefix))
    return -1;
  long long number = 0;
  for (char c : folder_name.substr(prefix)) {
    if (c < '0' || c > '9') return -1;
    number = number * 10 + (c - '0');
    // Tested after each digit, so `number` stays far below the range of long long however many
    // digits follow.
    if (number > INT_MAX) return -1;
  }
  return static_cast<int>(number);
}

std::string ReplyEntryName(const ConfirmationNumber& confirmation, int folder_number) {
  return confirmation.text() + "(" + std::to_string(folder_number) + ")";
}

std::string ReplyEntryName(const ReplyRecord& reply) {
  const int number = ReplyFolderNumber(LastComponent(reply.reply_folder));
  return number < 0 ? reply.confirmation.text() : ReplyEntryName(reply.confirmation, number);
}

}  // namespace vl
