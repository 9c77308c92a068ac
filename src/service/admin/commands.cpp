/*
 * Carries out the administrator's commands, one function per command: a function opens what it
 * needs, calls the storage or a helper from service/work, prints the outcome and returns whether
 * it worked. Commands on a state directory go through Open, which has already reported the reason
 * when it gives null, so the caller just returns false. Show and Extract share OpenRequest, which
 * turns a confirmation number into a package on disk; the OpenedRequest it fills must outlive the
 * reading, because its destructor deletes the temporary files.
 */
#include "service/admin/commands.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <nlohmann/json.hpp>

#include "core/names/confirmation_number.h"
#include "core/platform/codepage.h"
#include "core/platform/paths.h"
#include "core/request/request_text.h"
#include "core/transmission/session_crypto.h"
#include "core/transmission/update_signature.h"
#include "service/admin/administration.h"
#include "service/storage/postgres_storage.h"
#include "service/storage/storage.h"
#include "service/work/request_view.h"

namespace vl::service::admin {
namespace {

// Returns false so that a command can report and fail in one statement, return Fail(...). Open,
// NumberOf and the loop in Extract ignore the result and use it for the printing alone.
bool Fail(const std::string& message) {
  std::fprintf(stderr, "vendlink-service: %s\n", message.c_str());
  return false;
}

std::unique_ptr<Storage> Open(const std::string& state_dir) {
  std::string error;
  std::unique_ptr<Storage> state = OpenStorage(state_dir, error);
  if (!state) Fail(error);
  return state;
}

// Local time of the machine, to the minute. With a four-digit year the text takes 16 characters,
// so 32 bytes leave room.
std::string TimeText(int64_t t) {
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
  return buf;
}

// A private scratch file in the state directory, for the request file on its way out of a
// package; empty when none can be made.
std::string ScratchPath(const Storage& state) {
  // The name is joined without a separator, so directory() has to end with a slash. mkstemp fills
  // in the X's in place and creates the file; after the close it stays on disk, empty, and the
  // caller must unlink it.
  std::string scratch = state.directory() + ".show-XXXXXX";
  int fd = ::mkstemp(scratch.data());
  if (fd < 0) return {};
  ::close(fd);
  return scratch;
}

// The request that `confirmation` names, its package as a file, and a scratch file to read its
// package with.
struct OpenedRequest {
  std::unique_ptr<Storage> state;
  std::optional<RequestRow> row;
  std::string package;
  std::string scratch;
  std::string copy;  // the package copied out of a database
  // Removes scratch and copy but not package: with blobs kept as files, package is the path of the
  // storage's own file. An empty name means the file was not made.
  ~OpenedRequest() {
    if (!scratch.empty()) ::unlink(scratch.c_str());
    if (!copy.empty()) ::unlink(copy.c_str());
  }
};

// The number the administrator gave; nothing (and the words said) when the text is none.
std::optional<ConfirmationNumber> NumberOf(const std::string& text) {
  std::optional<ConfirmationNumber> number = ConfirmationNumber::Parse(text);
  if (!number) Fail("\"" + text + "\" is not a confirmation number");
  return number;
}

// Fills `opened` step by step; a false return has printed its reason and may leave it half filled,
// which the destructor copes with. The number is parsed before the storage is opened, so a
// mistyped one costs nothing.
bool OpenRequest(const std::string& state_dir, const std::string& confirmation,
                 OpenedRequest& opened) {
  const std::optional<ConfirmationNumber> number = NumberOf(confirmation);
  if (!number) return false;
  opened.state = Open(state_dir);
  if (!opened.state) return false;
  opened.row = opened.state->FindRequest(*number);
  if (!opened.row) return Fail("no request " + confirmation);
  opened.scratch = ScratchPath(*opened.state);
  if (opened.scratch.empty()) return Fail("cannot make a file in " + opened.state->directory());
  // The package readers take a path. A storage that keeps blobs as files is read in place;
  // otherwise the blob is copied to a second temporary file. opened.copy is set before the copying
  // starts, so a copy that fails halfway is deleted too.
  if (opened.state->BlobsAreFiles()) {
    opened.package = opened.state->PackagePath(opened.row->confirmation);
    return true;
  }
  opened.copy = ScratchPath(*opened.state);
  if (opened.copy.empty()) return Fail("cannot make a file in " + opened.state->directory());
  std::string error;
  if (!opened.state->CopyBlobToFile(BlobKind::kPackage, opened.row->confirmation.text(),
                                    opened.copy, error))
    return Fail(error);
  opened.package = opened.copy;
  return true;
}

}  // namespace

std::optional<uint16_t> ReplyStatusOf(std::string_view name) {
  // The position in kReplyStatusNames is the status number, so reordering that table would change
  // what a name stands for: "closed" gives 1. The match is exact, and "Closed" gives nothing.
  for (size_t i = 0; i < std::size(kReplyStatusNames); ++i)
    if (name == kReplyStatusNames[i]) return static_cast<uint16_t>(i);
  return std::nullopt;
}

bool Inbox(const std::string& state_dir, bool json) {
  const std::unique_ptr<Storage> state = Open(state_dir);
  if (!state) return false;
  const auto rows = state->ListRequests();
  // Tested before the empty case below, so that a script gets an empty JSON array and not a
  // sentence.
  if (json) {
    // Keys in the order of the table the inbox prints.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    // The file name is converted from Windows-1252 because JSON needs UTF-8. The type is wrapped
    // in a string because a bare char would come out as a number.
    for (const RequestRow& r : rows)
      list.push_back({{"confirmation", r.confirmation.text()},
                      {"received", TimeText(r.received)},
                      {"type", std::string(1, r.letter)},
                      {"vendor", r.vendor},
                      {"installation", r.installation},
                      {"file", Cp1252ToUtf8(r.file_name)},
                      {"size", r.size},
                      {"replies", r.replies},
                      {"waiting", r.waiting}});
    // With its default handler dump throws on a string that is not valid UTF-8; replace writes
    // U+FFFD in its place and the listing goes on.
    std::printf("%s\n",
                list.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
    return true;
  }
  if (rows.empty()) {
    std::printf("No requests.\n");
    return true;
  }
  std::printf("%-13s %-16s %-4s %-6s %-8s %8s  %s\n", "CONFIRMATION", "RECEIVED", "TYPE", "VENDOR",
              "FROM", "BYTES", "REPLIES");
  for (const RequestRow& r : rows)
    std::printf("%-13s %-16s %-4c %-6d %-8s %8lld  %d (%d waiting)\n",
                r.confirmation.text().c_str(), TimeText(r.received).c_str(), r.letter, r.vendor,
                r.installation.substr(0, 8).c_str(), static_cast<long long>(r.size), r.replies,
                r.waiting);
  return true;
}

bool Show(const std::string& state_dir, const std::string& confirmation) {
  OpenedRequest opened;
  if (!OpenRequest(state_dir, confirmation, opened)) return false;
  const RequestRow& row = *opened.row;
  const std::string& conf = row.confirmation.text();
  const std::string& package = opened.package;
  RequestView view;
  std::string error;
  if (!ReadRequestView(package, row.file_name, opened.scratch, view, error))
    return Fail(conf + ": " + error);
  // A package copied out of a database lies at a path that is gone when the command ends, so its
  // place is named in words instead.
  std::printf(
      "Confirmation: %s\nReceived: %s\nFrom installation: %s\nPackage: %s (%lld bytes)\n"
      "Replies: %d (%d waiting)\n\n",
      conf.c_str(), TimeText(row.received).c_str(), row.installation.c_str(),
      opened.copy.empty() ? package.c_str() : "in the database", static_cast<long long>(row.size),
      row.replies, row.waiting);
  const std::string letter = PrintableLetter(view.letter);
  std::printf("%s\n%s\n%s\n%s", view.request_text.c_str(),
              view.letter.appended ? "Letter (as the package carries it):"
                                   : "Letter (made from the request file):",
              letter.c_str(), letter.ends_with('\n') ? "" : "\n");
  std::printf("\n%s", SummaryText(view).c_str());
  return true;
}

bool Extract(const std::string& state_dir, const std::string& confirmation,
             const std::string& directory) {
  OpenedRequest opened;
  if (!OpenRequest(state_dir, confirmation, opened)) return false;
  const ConfirmationNumber& conf = opened.row->confirmation;
  ExtractReport report;
  std::string error;
  if (!ExtractRequest(opened.package, opened.row->file_name, conf, directory, opened.scratch,
                      report, error))
    return Fail(error);
  // What was written is listed even when there were problems. One problem is enough to make the
  // command fail, after all of them have been printed.
  for (const std::string& name : report.written)
    std::printf("%s\n", JoinPath(directory, PrintableUtf8(name)).c_str());
  for (const std::string& problem : report.problems)
    Fail(PrintableUtf8(problem));
  return report.problems.empty();
}

bool Reply(const std::string& state_dir, const std::string& confirmation,
           const ReplyContents& contents) {
  const std::optional<ConfirmationNumber> number = NumberOf(confirmation);
  if (!number) return false;
  const std::unique_ptr<Storage> state = Open(state_dir);
  if (!state) return false;
  int64_t id = 0;
  size_t size = 0;
  std::string error;
  if (!PostReply(*state, *number, contents, id, size, error)) return Fail(error);
  std::printf("Reply %lld for %s: %zu bytes, waiting for its installation.\n",
              static_cast<long long>(id), confirmation.c_str(), size);
  return true;
}

bool Publish(const std::string& state_dir, int version, const std::vector<PublishItem>& items) {
  const std::unique_ptr<Storage> state = Open(state_dir);
  if (!state) return false;
  SigningKey key;
  std::string error;
  // Loaded before publishing because PublishUpdate signs with it. PublicKey makes the same call on
  // the same directory, so the first use of either command may create the key.
  if (const Status loaded = LoadOrCreateSigningKey(state->directory(), key); !loaded)
    return Fail(loaded.message());
  if (!PublishUpdate(*state, key, version, items, error)) return Fail(error);
  std::printf("Version %d published: %zu file(s); UPDATES.VER signed.\n", version, items.size());
  return true;
}

bool PublicKey(const std::string& state_dir) {
  const std::unique_ptr<Storage> state = Open(state_dir);
  if (!state) return false;
  SigningKey key;
  if (const Status loaded = LoadOrCreateSigningKey(state->directory(), key); !loaded)
    return Fail(loaded.message());
  std::fputs(PublicKeyText(key.public_key).c_str(), stdout);
  return true;
}

bool Migrate(const std::string& database) {
  std::vector<int> applied;
  std::string error;
  if (!MigrateDatabase(database, applied, error)) return Fail(error);
  // An empty `applied` means there was no step to run; otherwise one line is printed per step.
  if (applied.empty()) std::printf("The schema is at version %d already.\n", kPostgresSchema);
  for (int step : applied)
    std::printf("Schema version %d applied.\n", step);
  return true;
}

bool CopyState(const std::string& from, const std::string& database) {
  CopyReport report;
  std::string error;
  if (!CopySqliteState(from, database, report, error)) return Fail(error);
  std::printf(
      "Copied %zu installation(s), %zu request(s), %zu reply(ies), %zu update file record(s) "
      "and %zu update file(s) into the database.\n",
      report.installations, report.requests, report.replies, report.update_rows,
      report.update_blobs);
  return true;
}

bool PrepareSpool(const std::string& group_name, const std::vector<std::string>& directories) {
  gid_t group = 0;
  if (!FindGroup(group_name, group)) return Fail("there is no group " + group_name);
  // Stops at the first directory that fails; those before it stay prepared, and the closing advice
  // is printed only when all succeeded.
  for (const std::string& dir : directories) {
    if (const Status prepared = PrepareSpoolDirectory(dir, group); !prepared)
      return Fail(prepared.message());
    std::printf("%s: group %s, mode 2770; its message files are 0660 and belong to %s.\n",
                dir.c_str(), group_name.c_str(), group_name.c_str());
  }
  std::printf(
      "Add the service's user and each user of Vendlink to %s (usermod -a -G %s USER; it counts "
      "from their next login) and nobody else.\n",
      group_name.c_str(), group_name.c_str());
  return true;
}

}  // namespace vl::service::admin
