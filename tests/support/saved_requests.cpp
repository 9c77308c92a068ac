/*
 * Leaves request packages on disk in the two states a test needs: freshly built, and answered by
 * the vendor service. SaveRequestPackage settles the letter, builds the package under a fixed
 * clock and then dates the file; MarkPackageSent takes such a path, rewrites the header of the
 * part inside and renames the file. Both report failure by an empty path, and both set the
 * modification time last, because the writes before it would move it.
 */
#include "support/saved_requests.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "core/diagnostics/appended_part.h"
#include "core/platform/atomic_file.h"
#include "core/platform/paths.h"
#include "core/request/request_package.h"
#include "support/confirmation_numbers.h"

namespace vl::test {

std::timespec LocalFileTime(const LocalMoment& when) {
  std::tm tm{};
  // struct tm counts years from 1900 and months from 0: March 1996 becomes year 96, month 2.
  tm.tm_year = when.date.year - 1900;
  tm.tm_mon = when.date.month - 1;
  tm.tm_mday = when.date.day;
  tm.tm_hour = when.hour;
  tm.tm_min = when.minute;
  tm.tm_sec = when.second;
  // −1 leaves it to mktime to find whether daylight saving time applied at that moment.
  tm.tm_isdst = -1;
  return std::timespec{std::mktime(&tm), 0};
}

bool SetModified(const std::string& path, std::timespec when) {
  const std::timespec times[2] = {when, when};
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

std::string SaveRequestPackage(SupportRequest request, const std::string& data_directory,
                               const LocalMoment& built, bool with_letter,
                               std::string_view excerpt) {
  const std::string letter = JoinPath(data_directory, kLetterFileName);
  if (with_letter) {
    if (!WriteFileAtomically(letter, "Letter\r\n")) return {};
  } else {
    // A letter left by an earlier call in this directory must not be there for a package meant to
    // have none.
    std::remove(letter.c_str());
  }
  request.dirs.data = data_directory;
  PackageHooks hooks;
  FixedClock clock(built);
  if (!BuildRequestPackage(request, data_directory, excerpt, hooks, clock)) return {};
  SetModified(request.package_path, LocalFileTime(built));
  return request.package_path;
}

std::string MarkPackageSent(const std::string& package, const std::string& confirmation,
                            int status) {
  // Taken before the header is rewritten, since the rewrite changes the time that is restored at
  // the end.
  struct stat before {};
  if (::stat(package.c_str(), &before) != 0) return {};
  const Result<PartHeader> read = ReadPartHeader(package);
  if (!read) return {};
  PartHeader header = *read;
  const PartHeaderFields f = ParsePartHeader(header);
  const PartRequest part{f.product, f.request_type, f.priority,    f.support_status,
                         f.vendor,  f.description,  f.vendor_email};
  header = MakePartHeader(part, Conf(confirmation));
  // The status takes two bytes, low byte first: 2 is stored as 02 00.
  header[kHeaderStatusOffset] = static_cast<uint8_t>(status);
  header[kHeaderStatusOffset + 1] = 0;
  if (RewritePartHeader(package, header) != RewriteResult::kDone) return {};
  std::string sent = (std::filesystem::path(package).parent_path() / confirmation).string();
  std::error_code ec;
  std::filesystem::rename(package, sent, ec);
  if (ec) return {};
  SetModified(sent, before.st_mtim);
  return sent;
}

}  // namespace vl::test
