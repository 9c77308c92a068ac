/*
 * Collects the rows of the Versions page: where each installed file lies, then its version text
 * and size text. CurrentComponentPlaces settles the paths first, and ListComponents turns them
 * into five rows in a fixed order, reading the files and the settings anew on each call. A version
 * comes from a file's version note, from the settings or from two bytes of the file. A failed
 * lookup ends in a fallback text, so a missing file still gets its row.
 */
#include "core/settings/component_versions.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "core/platform/paths.h"
#include "core/platform/regular_file.h"
#include "core/settings/key_table.h"
#include "core/settings/profile.h"

namespace vl {
namespace {

std::string ProgramPath() {
  char buffer[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "/proc/self/exe";
  // readlink writes no terminating zero, so the length it returns sets the end of the string.
  return std::string(buffer, static_cast<size_t>(n));
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FindTransferClient(const std::string& program) {
  std::string beside = DirectoryOf(program) + std::string(kTransferClientProgram);
  if (FileExists(beside)) return beside;
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "";
  while (!dirs.empty()) {
    const size_t colon = dirs.find(':');
    const std::string_view dir = dirs.substr(0, colon);
    // Moves on before the entry is judged, since the `continue` below would otherwise repeat the
    // same entry forever; after the last entry the rest is empty and ends the loop.
    dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    // Only absolute entries: a relative one would depend on the current directory.
    if (dir.empty() || dir.front() != '/') continue;
    std::string candidate = JoinPath(dir, kTransferClientProgram);
    if (FileExists(candidate)) return candidate;
  }
  return beside;
}

ComponentRow NoteRow(std::string label, std::string path) {
  // The path has moved into the row, so the code below reads row.path and no longer `path`.
  ComponentRow row{std::move(label), std::move(path), std::string(kFallbackVersion), {}, {}};
  const VersionNote note = ReadVersionNote(row.path);
  if (note.lookup == VersionLookup::kFound) {
    row.note = note.version;
    row.version = ShortVersionText(note.version);
  }
  row.size = SizeText(row.path);
  return row;
}

}  // namespace

ComponentPlaces CurrentComponentPlaces(std::string main, std::string settings_file) {
  ComponentPlaces places;
  places.program = ProgramPath();
  places.main = std::move(main);
  places.settings_file = std::move(settings_file);
  places.transfer_client = FindTransferClient(places.program);
  return places;
}

std::vector<ComponentRow> ListComponents(const ComponentPlaces& places) {
  std::vector<ComponentRow> rows;
  rows.push_back(NoteRow("Vendlink", places.program));

  ComponentRow db{"vendor.db", JoinPath(places.main, key::kVendorsDb), {}, {}, {}};
  db.version = DatabaseVersionText(
      GetProfileNumber(key::kVersions, key::kDbase, kShownDatabaseVersion, places.settings_file));
  db.size = SizeText(db.path);
  rows.push_back(std::move(db));

  const std::string qxdata = JoinPath(places.main, key::kQxdataExe);
  // Only kNotElf leads to the byte reading; for the other lookup results NoteRow decides, with the
  // fallback version unless a note is found.
  if (ReadVersionNote(qxdata).lookup == VersionLookup::kNotElf) {
    rows.push_back({"qxdata.exe", qxdata, VersionBytesText(qxdata), SizeText(qxdata), {}});
  } else {
    rows.push_back(NoteRow("qxdata.exe", qxdata));
  }
  rows.push_back(NoteRow("wqxdata.exe", JoinPath(places.main, key::kWqxdataExe)));
  rows.push_back(NoteRow(std::string(kTransferClientProgram), places.transfer_client));
  return rows;
}

std::string ShortVersionText(const FileVersion& v) {
  char text[16];
  std::snprintf(text, sizeof text, "%d.%02d", v.major, v.minor);
  return text;
}

std::string FullVersionText(const FileVersion& v) {
  char text[24];
  std::snprintf(text, sizeof text, "%d.%02d.%03d", v.major, v.minor, v.build);
  return text;
}

std::string DatabaseVersionText(int dbase) {
  // 201 gives "2.01" and 101 gives "1.01", while 100 stays "100".
  if (dbase <= 100) return std::to_string(dbase);
  char text[16];
  std::snprintf(text, sizeof text, "%d.%02d", dbase / 100, dbase % 100);
  return text;
}

std::string VersionBytesText(const std::string& path) {
  const RegularFile file(path);
  unsigned char bytes[2] = {};
  // Both bytes must be there: a file of 95 bytes yields one and gets the fallback. Bytes 3 and 11
  // show as "3.11".
  if (!file.ok() || ::pread(file.fd(), bytes, sizeof bytes, 94) != ssize_t{sizeof bytes})
    return std::string(kFallbackVersion);
  return ShortVersionText({bytes[0], bytes[1], 0, 0});
}

std::string SizeText(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0)
    return std::string(kUnknownSize);
  return std::to_string(st.st_size);
}

}  // namespace vl
