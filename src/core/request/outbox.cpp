/*
 * Keeps the list of packages waiting to be sent in an ini file in the data directory, one section
 * per package, named after its file. LoadOutbox reads the whole list and SaveOutbox rewrites it
 * whole; adding, removing and SendLater each load, change and save. Entries whose package file has
 * gone are dropped on loading, so the next save removes them from the file as well. OutboxLock is
 * separate, and none of the other functions takes it.
 */
#include "core/request/outbox.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "core/platform/paths.h"
#include "core/platform/regular_file.h"
#include "core/settings/date_format.h"
#include "core/settings/profile.h"

namespace vl {
namespace {

constexpr std::string_view kType = "Type", kVendor = "Vendor", kVendorName = "VendorName",
                           kQueued = "Queued", kAttempts = "Attempts", kLastError = "LastError";
// A package name is an 8.3 name; a section holding anything else never becomes a path.
constexpr size_t kLongestName = 12;

// Without "/" and without a leading dot, a name can be neither a path nor "." or "..". Only length
// and characters are tested, not the 8.3 form: "ABCDEFGHI.TX" passes.
bool IsPackageFileName(std::string_view name) {
  if (name.empty() || name.size() > kLongestName || name.front() == '.') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.';
  });
}

std::string OutboxPath(const std::string& data_directory) {
  return JoinPath(data_directory, kOutboxFileName);
}

// One line: an explanation with line breaks would end the key early.
std::string OneLine(std::string_view text) {
  // Each break character becomes one space, so a CR LF pair leaves two.
  std::string line(text);
  std::replace_if(
      line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return line;
}

}  // namespace

std::vector<WaitingRequest> LoadOutbox(const std::string& data_directory) {
  const IniFile ini = IniFile::Load(OutboxPath(data_directory));
  std::vector<WaitingRequest> waiting;
  for (const std::string& name : ini.Sections()) {
    // The name is tested before it is joined to the directory, so an odd section name never
    // reaches the file system.
    if (!IsPackageFileName(name) || !FileExists(JoinPath(data_directory, name))) continue;
    // If a name turns up twice, the first one stands.
    if (std::any_of(waiting.begin(), waiting.end(),
                    [&](const WaitingRequest& w) { return w.name == name; }))
      continue;
    // A missing key reads as empty text, so older or shorter sections need no special case.
    auto get = [&](std::string_view key) { return ini.Get(name, key).value_or(""); };
    WaitingRequest w;
    w.name = name;
    w.request_type = FromStoredNumber<RequestType>(ProfileNumberOf(get(kType)));
    w.vendor_number = ProfileLongOf(get(kVendor));
    w.vendor = get(kVendorName);
    w.queued = get(kQueued);
    w.attempts = ProfileNumberOf(get(kAttempts));
    w.last_error = get(kLastError);
    waiting.push_back(std::move(w));
  }
  return waiting;
}

size_t CountWaiting(const std::string& data_directory) {
  return LoadOutbox(data_directory).size();
}

bool IsWaiting(const std::string& data_directory, std::string_view name) {
  const std::vector<WaitingRequest> waiting = LoadOutbox(data_directory);
  return std::any_of(waiting.begin(), waiting.end(),
                     [&](const WaitingRequest& w) { return w.name == name; });
}

Status SaveOutbox(const std::string& data_directory, const std::vector<WaitingRequest>& waiting) {
  const std::string path = OutboxPath(data_directory);
  if (waiting.empty()) {
    // An empty list is stored as no file at all; a file already gone counts as success, so
    // emptying the list twice is no error.
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return Ok();
    // Copied at once, because building the message could change errno.
    const int cause = errno;
    return MakeError(cause, path + ": " + ErrnoText(cause));
  }
  // Starts from empty text rather than the file on disk, so sections of requests no longer in the
  // list disappear.
  IniFile ini = IniFile::FromText({}, path);
  for (const WaitingRequest& w : waiting) {
    if (!IsPackageFileName(w.name)) continue;
    ini.Set(w.name, kType, std::to_string(StoredNumber(w.request_type)));
    ini.Set(w.name, kVendor, std::to_string(w.vendor_number));
    ini.Set(w.name, kVendorName, OneLine(w.vendor));
    ini.Set(w.name, kQueued, OneLine(w.queued));
    ini.Set(w.name, kAttempts, std::to_string(w.attempts));
    // Leaving the key out loses nothing, since loading reads a missing one as empty.
    if (!w.last_error.empty()) ini.Set(w.name, kLastError, OneLine(w.last_error));
  }
  return ini.Save();
}

Status AddToOutbox(const std::string& data_directory, const WaitingRequest& request) {
  // Refused here with an error, because SaveOutbox would skip such a name and still report
  // success.
  if (!IsPackageFileName(request.name))
    return MakeError(EINVAL, request.name + " is not the name of a request package");
  std::vector<WaitingRequest> waiting = LoadOutbox(data_directory);
  auto it = std::find_if(waiting.begin(), waiting.end(),
                         [&](const WaitingRequest& w) { return w.name == request.name; });
  // A request already waiting is replaced where it stands and keeps its place in the order; a new
  // one goes to the end.
  if (it != waiting.end())
    *it = request;
  else
    waiting.push_back(request);
  return SaveOutbox(data_directory, waiting);
}

Status RemoveFromOutbox(const std::string& data_directory, std::string_view name) {
  std::vector<WaitingRequest> waiting = LoadOutbox(data_directory);
  // A name that is not in the list is no error; the list is still written back.
  std::erase_if(waiting, [&](const WaitingRequest& w) { return w.name == name; });
  return SaveOutbox(data_directory, waiting);
}

std::string WaitingPackageOf(const SupportRequest& request) {
  const std::string& path = request.package_path;
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || !IsWaiting(request.dirs.data, name)) return {};
  std::error_code ec;
  // A file of the same name in another folder is not the waiting package, so the files themselves
  // are compared, not their paths. If the comparison fails, the answer is empty, as for a package
  // that is not waiting.
  return std::filesystem::equivalent(path, JoinPath(request.dirs.data, name), ec) ? name
                                                                                  : std::string();
}

Status SendLater(SupportRequest& request, std::string_view excerpt, PackageHooks& hooks,
                 const Clock& clock) {
  // Must be read before the build, after which `package_path` names the new package.
  const std::string reopened = WaitingPackageOf(request);
  Status built = BuildRequestPackage(request, request.dirs.data, excerpt, hooks, clock);
  // A failed build returns before the outbox is touched, so the package it was reopened from keeps
  // waiting.
  if (!built) return built;
  WaitingRequest waiting;
  waiting.name = request.package_name;
  waiting.request_type = request.user.request_type;
  waiting.vendor_number = request.req.vendor_code;
  waiting.vendor = request.req.vendor;
  waiting.queued = FileDateStamp(request.package_path);
  // When the request was not reopened, `reopened` is empty and the erase below removes nothing,
  // since LoadOutbox never returns an entry with an empty name.
  std::vector<WaitingRequest> outbox = LoadOutbox(request.dirs.data);
  // The request waits once: the package it was reopened from gives up its place.
  std::erase_if(outbox, [&](const WaitingRequest& w) { return w.name == reopened; });
  outbox.push_back(waiting);
  // The package stays as a saved request when it cannot join: it is the request's DiagnosticFile
  // now.
  if (!SaveOutbox(request.dirs.data, outbox))
    return MakeError(PackageStep::kWrite, std::string(kOutboxNotWritten));
  return Ok();
}

// Takes the lock without waiting. `fd_` stays at −1 both when the file cannot be opened and when
// another holder has the lock.
OutboxLock::OutboxLock(const std::string& data_directory) {
  const std::string path = JoinPath(data_directory, kOutboxLockName);
  // O_NOFOLLOW makes the open fail on a symbolic link, and O_CLOEXEC keeps programs started later
  // from inheriting the descriptor and with it the lock.
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

// Closing the descriptor releases the lock. The lock file stays, because deleting it would let one
// process lock the old file while another locks a new one of the same name.
OutboxLock::~OutboxLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace vl
