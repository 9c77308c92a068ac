#include "core/app/shipped_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "core/platform/atomic_file.h"
#include "core/platform/paths.h"

namespace vl {
namespace {

namespace fs = std::filesystem;

bool CopyFile(const std::string& from, const std::string& to) {
  struct stat st {};
  if (::stat(from.c_str(), &st) != 0) return false;
  const Result<std::string> bytes = ReadWholeFile(from);
  if (!bytes || !WriteFileAtomically(to, *bytes)) return false;
  // A program among them (the collector) must stay runnable; the copy is the user's own.
  return (st.st_mode & S_IXUSR) == 0 || ::chmod(to.c_str(), 0700) == 0;
}

// An absent source folder or an empty target name leaves the counts as they were, so it does not
// show up as a failure.
void PlaceFolder(const std::string& from_dir, const std::string& to_dir, ShippedFilesResult& r) {
  std::error_code ec;
  if (to_dir.empty() || !DirectoryExists(from_dir)) return;
  for (const auto& entry : fs::directory_iterator(from_dir, ec)) {
    if (!entry.is_regular_file(ec)) continue;
    std::string source = entry.path().string();
    std::string target = JoinPath(to_dir, entry.path().filename().string());
    // symlink_status looks at the name itself, so a link whose file is gone still counts as
    // present here; status follows the link and tells the two cases apart.
    fs::file_status here = fs::symlink_status(target, ec);
    if (fs::exists(here)) {
      bool dangling_link = fs::is_symlink(here) && !fs::exists(fs::status(target, ec));
      if (!dangling_link) {
        ++r.kept;
        continue;
      }
      // The dead link has to go first: symlink fails while the name is taken.
      fs::remove(target, ec);
    }
    if (::symlink(source.c_str(), target.c_str()) == 0 || CopyFile(source, target))
      ++r.placed;
    else
      ++r.failed;
  }
}

}  // namespace

std::string ShippedFilesNotice(const std::string& shared_directory, bool vendor_database_empty) {
  const std::string empty_lists =
      vendor_database_empty ? " Until then the vendor and product lists stay empty." : "";
  // Tested first because the sample folder lies inside this directory.
  if (!DirectoryExists(shared_directory))
    return "Vendlink cannot find the files it ships (help, program information files and sample "
           "vendor data) in\n" +
           shared_directory +
           "\n\nReinstall Vendlink, or set VENDLINK_SHARE_DIR to the folder that holds them." +
           empty_lists;
  if (!vendor_database_empty) return {};
  const std::string sample = JoinPath(shared_directory, "vendordb/");
  if (DirectoryExists(sample)) return {};
  return "The vendor database is empty, and there is no sample vendor data to fill it in\n" +
         sample + "\n\nReinstall Vendlink to get it." + empty_lists;
}

ShippedFilesResult PlaceShippedFiles(const std::string& shared_directory, const std::string& main,
                                     const std::string& pif_files) {
  ShippedFilesResult r;
  PlaceFolder(JoinPath(shared_directory, "main"), main, r);
  PlaceFolder(JoinPath(shared_directory, "pif"), pif_files, r);
  return r;
}

}  // namespace vl
