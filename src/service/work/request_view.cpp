/*
 * Turns a stored request package into something people can read, and unpacks it into a directory.
 * ReadRequestView loads the request, letter and summary into a RequestView; the other functions
 * format that view or use its file names. ListPackageFiles pairs those names with the sections
 * present in the package, and ReadPackageFile fetches one by its section number. ExtractRequest
 * runs the whole path and writes through Writer, which collects successes and failures in an
 * ExtractReport. Names from the package go through ExtractName before they become file names on
 * disk.
 */
#include "service/work/request_view.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/diagnostics/container.h"
#include "core/diagnostics/file_io.h"
#include "core/names/plain_name.h"
#include "core/platform/atomic_file.h"
#include "core/platform/codepage.h"
#include "core/request/request_text.h"
#include "core/settings/key_table.h"
#include "core/settings/profile.h"
#include "core/summary/record_set.h"
#include "core/summary/summary.h"

namespace vl::service {
namespace {

// No part of a package the program makes comes near this; a stream that decodes past it is not
// one of them.
constexpr size_t kPartLimit = 1 << 20;
constexpr size_t kDescriptionTextWidth = 82;
constexpr size_t kNameRoom = 240;  // leaves room for a "-N" within a file name's 255 bytes

class BoundedSink : public LzssSink {
 public:
  bool Write(std::span<const uint8_t> bytes) override {
    // The check comes before the append, so out never grows past kPartLimit. Returning false
    // refuses the data, and exactly kPartLimit bytes still fit.
    if (out.size() + bytes.size() > kPartLimit) return false;
    out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return true;
  }
  std::string out;
};

enum class Section { kRead, kAbsent, kDamaged };

// Decodes one section into memory. bytes is cleared first and filled only on kRead, so a partly
// decoded section never reaches the caller; a package that cannot be opened counts as kDamaged.
Section ReadWholeSection(const std::string& package, const ContainerHead& head, int type,
                         std::string& bytes) {
  bytes.clear();
  const int index = FindSectionIn(head, type);
  if (index < 0) return Section::kAbsent;
  FileHandle file(package, O_RDONLY);
  BoundedSink sink;
  if (!file.ok() || DecodeEntry(file, head.entries[static_cast<size_t>(index)], sink) !=
                        ExtractResult::kExtracted)
    return Section::kDamaged;
  bytes = std::move(sink.out);
  return Section::kRead;
}

// C1 control characters (U+0080 to U+009F) in UTF-8: what Windows-1252's unused bytes become.
bool HasC1Control(std::string_view utf8) {
  // Looks for the byte pair C2 80 to C2 9F. The unused byte 0x81 becomes C2 81 and matches, while
  // é is C3 A9 and does not. The bound i + 1 < size also covers an empty string without wrapping
  // below zero.
  for (size_t i = 0; i + 1 < utf8.size(); ++i)
    if (static_cast<unsigned char>(utf8[i]) == 0xC2 &&
        static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(utf8[i + 1]) <= 0x9F)
      return true;
  return false;
}

std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Writes the files of an extraction below a directory opened once; never through a link, never
// over anything that is there.
class Writer {
 public:
  Writer(int dir_fd, ExtractReport& report) : dir_fd_(dir_fd), report_(report) {}

  // Writes one file into sub, or into the top directory when sub is empty. The outcome goes into
  // the report, as an entry in either written or problems, so one failure does not stop the files
  // after it.
  void Put(const std::string& sub, const std::string& name, std::string_view bytes) {
    const std::string shown = sub.empty() ? name : sub + "/" + name;
    const int at = Folder(sub);
    if (at < 0) return Problem(shown, errno);
    const int fd =
        ::openat(at, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return Problem(shown, errno);
    // The mode given to openat is reduced by the umask; fchmod sets exactly 0600.
    const bool ok = ::fchmod(fd, 0600) == 0 &&
                    WriteAll(fd, {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
    // close can overwrite errno, so the cause of a failed fchmod or write is kept first. A failing
    // close counts as a failure too, since some write errors show up only there.
    const int e = errno;
    if (::close(fd) != 0 || !ok) return Problem(shown, ok ? errno : e);
    report_.written.push_back(shown);
  }
  void Problem(const std::string& what, const std::string& why) {
    report_.problems.push_back(what + ": " + why);
  }
  ~Writer() {
    for (auto& [name, fd] : folders_)
      ::close(fd);
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

 private:
  void Problem(const std::string& what, int e) { Problem(what, std::strerror(e)); }
  // Returns the descriptor of a subfolder, making it on first use and keeping it open for later
  // files. mkdirat has to succeed, so a folder that this Writer did not make is refused. On -1,
  // errno holds the reason that Put reports.
  int Folder(const std::string& sub) {
    if (sub.empty()) return dir_fd_;
    for (auto& [name, fd] : folders_)
      if (name == sub) return fd;
    if (::mkdirat(dir_fd_, sub.c_str(), 0700) != 0) return -1;
    const int fd = ::openat(dir_fd_, sub.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) folders_.emplace_back(sub, fd);
    return fd;
  }

  // Borrowed: the caller opens and closes it, and it must stay open as long as the Writer lives.
  // The descriptors in folders_ belong to the Writer, whose destructor closes them.
  int dir_fd_;
  ExtractReport& report_;
  std::vector<std::pair<std::string, int>> folders_;
};

}  // namespace

bool ReadRequestView(const std::string& package, const std::string& file_name,
                     const std::string& scratch_path, RequestView& view, std::string& error) {
  view = RequestView{};
  RequestReadResult read = LoadLetterRequest(package, scratch_path, view.request);
  // Without diagnostics the summary the request file carries is all there is.
  std::vector<std::string> keyed;
  // These values are read from the scratch file, so the loop has to run before the unlink below.
  // That unlink comes ahead of the error check, so the scratch file goes away on failure as well.
  if (read && !view.request.req.is_collect_attached) {
    for (auto key : key::kSummaryKeys) {
      std::string value = GetProfileText(key::kSystemSummary, key, "", scratch_path);
      if (!value.empty())
        keyed.push_back(std::string(key) + "=" + PrintableUtf8(Cp1252ToUtf8(value)));
    }
  }
  ::unlink(scratch_path.c_str());
  if (!read) {
    error = read.error;
    return false;
  }
  // Before the letter: composing one sets the request's department.
  view.request_text = PrintableUtf8(Cp1252ToUtf8(RequestText(view.request)), true);
  // The name came with the package: only a plain one is told.
  view.letter = LetterOfPackage(package, IsPlainName(file_name) ? file_name : "", view.request);
  if (view.request.req.is_collect_attached) {
    // The outcome of loading is ignored on purpose: the summary is built from whatever the record
    // set holds afterwards.
    DiagnosticRecordSet records;
    (void)records.LoadRecordSet(package);
    SummaryStrings summary;
    BuildSummary(records, summary);
    view.summary_heading = "System summary (from the diagnostic records):";
    for (size_t i = 0; i < summary.size(); ++i) {
      // The number is padded to two places, so entries 0 to 99 line up.
      char index[24];  // wide enough for any size_t, as -Wformat-truncation asks
      std::snprintf(index, sizeof index, "%2zu ", i);
      view.summary_lines.push_back(index + PrintableUtf8(Cp1252ToUtf8(summary[i])));
    }
  } else if (!keyed.empty()) {
    view.summary_heading = "System summary (the request file's [SystemSummary]):";
    view.summary_lines = std::move(keyed);
  } else {
    view.summary_heading = "System summary: none; the request carries no system diagnostics.";
  }
  return true;
}

std::string PrintableLetter(const PackageLetter& letter) {
  std::string text = Cp1252ToUtf8(letter.text);
  std::string lf;
  // Drops a CR only when an LF follows, so CR LF becomes LF; a lone CR stays and is left to
  // PrintableUtf8.
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lf += text[i];
  return PrintableUtf8(lf, true);
}

std::string SummaryText(const RequestView& view) {
  std::string out = view.summary_heading + "\n";
  for (const std::string& line : view.summary_lines)
    out += "  " + line + "\n";
  return out;
}

// Picks a file name for an extracted file that is not yet in taken, and adds it there. Callers
// pass the same vector for all files that go into one folder.
std::string ExtractName(std::string_view name_in_request, const std::string& fallback,
                        std::vector<std::string>& taken) {
  // Both separators count, so C:\logs\a.txt and /logs/a.txt each give a.txt.
  if (const size_t sep = name_in_request.find_last_of("/\\"); sep != std::string_view::npos)
    name_in_request.remove_prefix(sep + 1);
  std::string name = Cp1252ToUtf8(name_in_request);
  // The size is checked after the conversion, because UTF-8 can be longer than the Windows-1252
  // name. Refusing a leading dot keeps out hidden files. The fallback still goes through the
  // duplicate check below.
  if (!IsPlainName(name) || HasC1Control(name) || name.front() == '.' || name.size() > kNameRoom)
    name = fallback;
  auto is_taken = [&](const std::string& candidate) {
    for (const std::string& t : taken)
      if (LowerAscii(t) == LowerAscii(candidate)) return true;
    return false;
  };
  std::string candidate = name;
  const size_t dot = name.rfind('.');
  // Splits at the last dot so that the number lands before the extension: a second a.txt becomes
  // a-2.txt, and a second a.tar.gz becomes a.tar-2.gz. Without a dot the extension is empty and
  // the number goes at the end.
  const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  const std::string extension = stem.size() == name.size() ? "" : name.substr(dot);
  // The comparison ignores ASCII case, so A.TXT after a.txt becomes A-2.TXT. The loop ends because
  // taken is finite and each round tries a new number.
  for (int n = 2; is_taken(candidate); ++n)
    candidate = stem + "-" + std::to_string(n) + extension;
  taken.push_back(candidate);
  return candidate;
}

const char* PackageFileFolder(PackageFile::Kind kind) {
  return kind == PackageFile::Kind::kAttachment ? "attachments" : "requested";
}

std::vector<PackageFile> ListPackageFiles(const std::string& package, const RequestView& view) {
  std::vector<PackageFile> out;
  const Result<ContainerHead> read = ReadHead(package);
  if (!read) return out;
  const ContainerHead& head = *read;
  struct Kinds {
    PackageFile::Kind kind;
    const char* fallback;
    int first_section;
    const std::array<std::string, 5>& names;
  } kinds[] = {{PackageFile::Kind::kAttachment, "attachment-", kFirstUserFileSection,
                view.request.req.user_files},
               {PackageFile::Kind::kRequested, "requested-", kFirstVendorFileSection,
                view.request.req.vendor_files}};
  for (const Kinds& kind : kinds) {
    // Starts afresh for each kind: attachments and requested files go into separate folders, so
    // the same name may occur once in each.
    std::vector<std::string> taken;
    for (size_t i = 0; i < kind.names.size(); ++i) {
      // Position in the name array and section number run in step: index 2 is section
      // first_section + 2, shown as number 3, with a fallback such as attachment-3. Absent
      // sections are skipped without renumbering the rest.
      const int section = kind.first_section + static_cast<int>(i);
      SectionEntry entry;
      if (FindSectionIn(head, section, &entry) < 0) continue;
      PackageFile f;
      f.kind = kind.kind;
      f.number = static_cast<int>(i) + 1;
      f.section = section;
      f.name = ExtractName(kind.names[i], kind.fallback + std::to_string(i + 1), taken);
      f.size = entry.length;
      out.push_back(std::move(f));
    }
  }
  return out;
}

// Reads the head afresh, so file should come from ListPackageFiles for this same package; only its
// section number is used. bytes is empty whenever this returns false.
bool ReadPackageFile(const std::string& package, const PackageFile& file, std::string& bytes) {
  bytes.clear();
  const Result<ContainerHead> head = ReadHead(package);
  return head && ReadWholeSection(package, *head, file.section, bytes) == Section::kRead;
}

bool ExtractRequest(const std::string& package, const std::string& file_name,
                    const ConfirmationNumber& confirmation, const std::string& directory,
                    const std::string& scratch_path, ExtractReport& report, std::string& error) {
  report = ExtractReport{};
  RequestView view;
  // The package is read before the directory is made, so one that cannot be read leaves no
  // directory behind.
  if (!ReadRequestView(package, file_name, scratch_path, view, error)) return false;
  const Result<ContainerHead> read = ReadHead(package);
  if (!read) {
    error = package + ": not a diagnostic file";
    return false;
  }
  const ContainerHead& head = *read;
  // mkdir makes it new and private, and fails on anything there already, a link included.
  if (::mkdir(directory.c_str(), 0700) != 0) {
    error = directory + ": " +
            (errno == EEXIST ? std::string("exists; extract writes into a new directory")
                             : std::string(std::strerror(errno)));
    return false;
  }
  const int dir_fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir_fd < 0 || ::fchmod(dir_fd, 0700) != 0) {
    error = directory + ": " + std::strerror(errno);
    if (dir_fd >= 0) ::close(dir_fd);
    return false;
  }
  {
    // The inner scope ends the Writer, and closes its subfolders, before dir_fd is closed.
    Writer out(dir_fd, report);
    std::string bytes;
    if (ReadWholeSection(package, head, kRequestFileSection, bytes) == Section::kRead)
      out.Put("", "VENDLINK.REQ", bytes);
    if (ReadWholeSection(package, head, kDescriptionSection, bytes) == Section::kRead) {
      // Two cuts: first to the text's fixed width, then at the first NUL. Without a NUL, find
      // returns npos, the largest size_t, and min keeps the current size.
      bytes.resize(std::min(bytes.size(), kDescriptionTextWidth));
      bytes.resize(std::min(bytes.size(), bytes.find('\0')));
      out.Put("", "description.txt", Cp437ToUtf8(bytes) + "\n");
    }
    out.Put("", "letter.txt", view.letter.text);
    out.Put("", "summary.txt", SummaryText(view));
    for (const PackageFile& f : ListPackageFiles(package, view)) {
      // A damaged attachment is listed as a problem and the loop goes on to the next one.
      if (ReadWholeSection(package, head, f.section, bytes) == Section::kRead)
        out.Put(PackageFileFolder(f.kind), f.name, bytes);
      else
        out.Problem(std::string(PackageFileFolder(f.kind)) + "/" + f.name,
                    "its section is damaged and was not written");
    }
    // The package itself is stored unchanged beside its parts, under its confirmation number.
    if (const Result<std::string> whole = ReadWholeFile(package))
      out.Put("", confirmation.text(), *whole);
    else
      out.Problem(confirmation.text(), "the package cannot be read");
  }
  ::close(dir_fd);
  // True means that the directory was made and every step tried; single files may still have
  // failed, so callers need to look at report.problems.
  return true;
}

}  // namespace vl::service
