// What is installed: the program and its companion files with the version and the size the
// Versions page shows for each.
//
//   row            file                                    version
//   "Vendlink"     the running program                     its version note
//   "vendor.db"    VENDORS.DB in Main                      [Versions] `Dbase` (default 201)
//   "qxdata.exe"   QXDATA.EXE in Main                      its version note, or for a file that
//                                                          is not ELF its bytes 94 and 95
//   "wqxdata.exe"  WQXDATA.EXE in Main                     its version note
//   "vltransfer"   the transfer client, beside the program its version note
//                  or on the PATH
//
// A version that cannot be found shows as "2.11"; the size of a missing or empty file as
// "(Unknown)".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/version_note.h"

namespace vl {

inline constexpr std::string_view kFallbackVersion = "2.11";
inline constexpr std::string_view kUnknownSize = "(Unknown)";
inline constexpr int16_t kShownDatabaseVersion = 201;
inline constexpr std::string_view kTransferClientProgram = "vltransfer";

struct ComponentRow {
  std::string label;
  std::string path;
  std::string version;              // as the list shows it
  std::string size;                 // decimal bytes, or "(Unknown)"
  std::optional<FileVersion> note;  // the version note, when the version came from one
};

struct ComponentPlaces {
  std::string program;          // the running program file
  std::string main;             // the Main directory
  std::string settings_file;    // where `Dbase` is read
  std::string transfer_client;  // the transfer client program
};

// The places for this run: the program from /proc/self/exe; the transfer client beside it, else
// in the first directory of the PATH that holds it, else (missing) beside it.
ComponentPlaces CurrentComponentPlaces(std::string main, std::string settings_file);

std::vector<ComponentRow> ListComponents(const ComponentPlaces& places);

std::string ShortVersionText(const FileVersion& version);  // "%d.%02d"
std::string FullVersionText(const FileVersion& version);   // "%d.%02d.%03d" with the build number
// 100 or less as a plain number, above as "%d.%02d" of its hundreds and the rest.
std::string DatabaseVersionText(int dbase);
// Bytes 94 (major) and 95 (minor) as "%d.%02d"; the fallback when they cannot be read.
std::string VersionBytesText(const std::string& path);
std::string SizeText(const std::string& path);

}  // namespace vl
