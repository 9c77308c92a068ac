// The files a vendor asks for by name, looked for on this machine after a collection and stored
// in the request's DiagnosticFile as sections 82 to 86, with the outcome of each in the request's
// VendorFile1 to VendorFile5 (the letter lists them, so the user sees every file before it goes).
//
// The search runs in stages and stops as soon as every name is found:
//
//   1  the Windows directory
//   2  the system directory (/etc/)
//   3  the directories of PATH, in order (":"-separated; empty pieces are skipped)
//   4  every local fixed disk (fixed_disks.h), root first, each walked from its mount point
//      depth first in the order its directories list, without following links and without
//      crossing into other mounts
//
// Names match exactly. A name is looked for only when it is a plain file name. A file is taken
// only when it is a regular file this user can read. The whole-disk walk never enters a directory
// whose name starts with "." and never takes a file whose name does: that is where private keys,
// tokens and the like live, and a vendor database update can name any file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/collection/fixed_disks.h"
#include "core/request/support_request.h"

namespace vl {

class VendorDatabase;

inline constexpr size_t kMaxRequestedFiles = 5;
// Files of 1 to this many bytes are stored.
inline constexpr int64_t kMaxVendorFileSize = 65530;
inline constexpr std::string_view kNotFound = "Not Found.";
inline constexpr std::string_view kTooBig = "Too big.";

struct RequestedFile {
  std::string name;  // as requested
  std::string path;  // where it was found, once found
  bool found = false;
};
using RequestedFiles = std::vector<RequestedFile>;

// PrepareRequestedFiles: the names in the request's vendor-file places (a LaunchFile fills them)
// when any holds one, else the product's Collect File 1 to 5 from the vendor database. At most
// five.
RequestedFiles PrepareRequestedFiles(const SupportRequest& request, VendorDatabase* db);

// A name that can be looked for in a directory: not empty, not "." or "..", no "/" and no NUL.
bool IsPlainFileName(std::string_view name);

// What the user sees of a search. Searching() comes for every directory; an implementation
// decides how often it repaints and lets the window system dispatch.
class SearchProgress {
 public:
  virtual ~SearchProgress() = default;
  virtual void Begin(size_t count) { (void)count; }
  virtual void Searching(std::string_view directory) { (void)directory; }
  virtual void End() {}
};

// Where the stages look.
struct SearchPlaces {
  std::string windows_directory;
  std::string system_directory;
  std::string path;  // the value of PATH
  FixedDisks disks;
};
// This machine's: the program's Windows and system directories, $PATH and the local fixed disks.
SearchPlaces LocalSearchPlaces();

// Stage by stage; the found entries get their paths.
void SearchRequestedFiles(RequestedFiles& files, const SearchPlaces& places,
                          SearchProgress& progress);

// One directory (stages 1 to 3): each name not found yet is looked for in it. → true when every
// entry is found now.
bool SearchDirectory(RequestedFiles& files, const std::string& directory, SearchProgress& progress);

// One tree (stage 4), from `root` (ending in '/'); `mount_points` are the directories (ending in
// '/') not to enter. → true when every entry is found now.
bool SearchTree(RequestedFiles& files, const std::string& root,
                const std::unordered_set<std::string>& mount_points, SearchProgress& progress);

// StoreRequestedFiles: each found file of 1 to 65530 bytes goes into the request's DiagnosticFile
// as section 82 + its index; VendorFile<i + 1> becomes its full path, or "<name> - Not Found."
// (not found, empty, unreadable, or not stored), or "<path> - Too big.". Places after the last
// entry are emptied.
void StoreRequestedFiles(const RequestedFiles& files, SupportRequest& request);

}  // namespace vl
