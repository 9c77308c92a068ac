/*
 * Gathers what ComposeLetter needs: the request read from a package, and the width, vendor status
 * and diagnostics that go with it. LoadLetterRequest has to run first, because
 * LetterContextFromArgs takes the vendor code and package path from the request. Both print their
 * own message and return an exit status, with zero for success.
 */
#include "package_request.h"

#include <sqlite3.h>

#include "core/diagnostics/container.h"
#include "core/letters/package_letter.h"
#include "core/platform/paths.h"
#include "files.h"
#include "scratch_file.h"

namespace vl::vlpkg {
namespace {

// The vendor's `Vendor Status` in the database file at `path`, opened read-only so that an
// inspection never changes it; 0 when the vendor is not listed.
int VendorStatus(const std::string& path, int32_t vendor, int32_t& status) {
  if (!FileExists(path)) return Fail(path + ": no such database");
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* stmt = nullptr;
  if (rc == SQLITE_OK)
    rc =
        sqlite3_prepare_v2(db, "SELECT \"Vendor Status\" FROM vendors WHERE \"Vendor Number\" = ?1",
                           -1, &stmt, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_bind_int(stmt, 1, vendor);
  status = 0;
  if (rc == SQLITE_OK) {
    rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) status = sqlite3_column_int(stmt, 0);
    // No matching row is a success too, and leaves the status at 0.
    if (rc == SQLITE_ROW || rc == SQLITE_DONE) rc = SQLITE_OK;
  }
  // The message belongs to the connection, so it is copied before the statement is finalised and
  // the database closed.
  std::string error = rc == SQLITE_OK ? std::string() : sqlite3_errmsg(db);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  if (rc != SQLITE_OK) return Fail(path + ": cannot read the vendor's status: " + error);
  return kOk;
}

}  // namespace

int LoadLetterRequest(const std::string& package, SupportRequest& request) {
  Package opened;
  if (!OpenPackage(package, opened)) return kFailed;
  ScratchFile scratch("letter");
  if (scratch.path().empty()) return Fail("cannot make a temporary file");
  // The vl:: prefix is needed: without it the lookup would stop at this function, which has the
  // same name.
  if (RequestReadResult read = vl::LoadLetterRequest(package, scratch.path(), request); !read)
    return Fail(read.error);
  return kOk;
}

int LetterContextFromArgs(const Args& args, const SupportRequest& request, LetterContext& context) {
  context.width = kLetterWidth;
  if (args.Flag("--width")) {
    const std::string width = args.Option("--width");
    if (width == "31")
      context.width = kLargeFontLetterWidth;
    else if (width != "40") {
      Fail("--width must be 40 or 31, not \"" + width + "\"");
      return kUsage;
    }
  }
  // Without --database the vendor is taken as active; with it, the value read replaces this, even
  // by 0.
  context.vendor_status = kActiveVendorStatus;
  if (args.Flag("--database")) {
    if (int failed =
            VendorStatus(args.Option("--database"), request.req.vendor_code, context.vendor_status))
      return failed;
  }
  // Diagnostics are read from the package only when the letter will show a summary of them.
  if (LetterShowsSummary(request))
    context.diagnostics = ReadLetterDiagnostics(request.package_path);
  return kOk;
}

}  // namespace vl::vlpkg
