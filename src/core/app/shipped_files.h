// Files the program ships are installed read-only under the shared data directory. The rest of
// the program looks for some of them in Main or in PIF Files, so at start they are put there:
//
//   <shared>/main/<name>   →  Main/<name>
//   <shared>/pif/<name>    →  PIF Files/<name>
//
// Each goes in as a symbolic link to the shipped file, or as a copy where the file system takes
// no links (private to the user; a program among them stays runnable). A name that is already there
// is never touched: the user may have placed a file of their own. Only a link that names no file
// any more (left by an older installation) is put right. Code that rewrites such a file replaces it
// atomically, which replaces the link, never the shipped file.
#pragma once

#include <string>

namespace vl {

struct ShippedFilesResult {
  int placed = 0;  // links or copies made
  int kept = 0;    // names that were already there
  int failed = 0;  // could be neither linked nor copied
};

// What the user is told, once, at start when shipped files are missing: the shared directory is
// not there, or the vendor database is empty and the shared directory has no vendordb/ folder of
// sample vendor data to fill it. Empty when nothing is missing.
std::string ShippedFilesNotice(const std::string& shared_directory, bool vendor_database_empty);

[[nodiscard]] ShippedFilesResult PlaceShippedFiles(const std::string& shared_directory,
                                                   const std::string& main,
                                                   const std::string& pif_files);

}  // namespace vl
