/*
 * Builds the reply list from disk, sorts it, and deletes a listed reply. ListReplies walks the
 * confirmation folders and their ReplyFolders and hands each open ReplyFolder to MakeEntry, which
 * sorts the files into kinds and then calls RequestFields to read the request's archived copy.
 * Missing pieces become placeholder texts, so a damaged reply still gets its entry. DeleteReply
 * removes just the files its entry names, so a file that came in after the listing keeps the
 * ReplyFolder from being removed.
 */
#include "core/replies/reply_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>

#include "core/diagnostics/appended_part.h"
#include "core/diagnostics/container.h"
#include "core/diagnostics/file_io.h"
#include "core/names/confirmation_number.h"
#include "core/platform/bytes.h"
#include "core/platform/clock.h"
#include "core/platform/codepage.h"
#include "core/platform/paths.h"
#include "core/platform/regular_file.h"
#include "core/platform/staged_file.h"
#include "core/replies/folder_fd.h"
#include "core/settings/key_table.h"
#include "core/settings/profile.h"

namespace vl {
namespace {

constexpr uint64_t kReplyTextLimit = uint64_t{64} << 20;
// CollectFiles starts at depth 0 in the ReplyFolder and enters subfolders down to 16 levels below
// it; RemoveEmptyFolders removes folders down to the same level.
constexpr int kFolderDepthLimit = 16;
// Checked before each name is taken, so collecting ends at 10000 files; files past that are in no
// list of the entry.
constexpr size_t kFileCountLimit = 10000;
constexpr size_t kDescriptionTextWidth = 82;  // of the 84-byte header record

// `folder` is true for a real directory only. A link to a directory counts as a file here, so it
// is listed and deleted as one and never entered.
struct Child {
  std::string name;
  bool folder = false;
};

// What a folder holds, "." and ".." left out, in the order of their names; nothing is followed.
std::vector<Child> Children(int folder) {
  std::vector<Child> children;
  // closedir also closes the descriptor that fdopendir took over. Working on a copy keeps `folder`
  // open for the caller.
  const int fd = ::dup(folder);
  if (fd < 0) return children;
  DIR* dir = ::fdopendir(fd);
  // After a failed fdopendir the copy still belongs to this function and has to be closed here.
  if (!dir) {
    ::close(fd);
    return children;
  }
  // The copy shares its position with `folder`, which an earlier listing left at the end.
  ::rewinddir(dir);
  while (dirent* d = ::readdir(dir)) {
    const std::string name = d->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    // A name that vanished between readdir and this call is passed over.
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    children.push_back({name, S_ISDIR(st.st_mode)});
  }
  ::closedir(dir);
  // readdir promises no order. Sorting by bytes makes repeated listings agree, and it decides
  // which of several case variants MakeEntry meets first.
  std::sort(children.begin(), children.end(),
            [](const Child& a, const Child& b) { return a.name < b.name; });
  return children;
}

// The files below `folder`, by their paths inside it, folders entered without following links.
void CollectFiles(int folder, const std::string& prefix, int depth,
                  std::vector<std::string>& files) {
  // Depth first, with paths built from the prefix: in folder "a", entered with the prefix "a/",
  // the file "b.txt" is collected as "a/b.txt".
  for (const Child& child : Children(folder)) {
    if (files.size() >= kFileCountLimit) return;
    if (!child.folder) {
      files.push_back(prefix + child.name);
    } else if (depth < kFolderDepthLimit) {
      UniqueFd sub = OpenSubfolder(folder, child.name, false);
      if (sub.ok()) CollectFiles(sub.get(), prefix + child.name + "/", depth + 1, files);
    }
  }
}

// Puts a CR before each LF that has none and leaves existing pairs and single CRs as they are:
// "a\nb\r\nc" becomes "a\r\nb\r\nc".
std::string WithCrLf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

// Takes the date from the reply file's modification time in local time. Without a reply file, or
// when its time cannot be converted, the placeholder date is given.
std::string DateText(int folder, const std::string& program) {
  struct stat st {};
  if (program.empty() || ::fstatat(folder, program.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return std::string(kNoDateText);
  const Result<LocalMoment> moment = LocalMomentOf(st.st_mtime);
  if (!moment) return std::string(kNoDateText);
  const LocalMoment& when = *moment;
  // A year outside 1970 to 2038 is written as 0000 while month and day stay, so such a reply sorts
  // before those with a real year.
  const int year = when.date.year >= 1970 && when.date.year <= 2038 ? when.date.year : 0;
  char text[32];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", when.date.month, when.date.day, year);
  return text;
}

// Each control byte becomes one blank, so the length stays the same and a CR LF turns into two
// blanks.
void ControlsToBlanks(std::string& text) {
  for (char& c : text) {
    // Where char is signed, bytes from 0x80 up would be negative and pass for controls; the cast
    // keeps accented letters.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) c = ' ';
  }
}

// "RLPY" and four characters, with ".TMP", created exclusively and private in `folder`.
bool CreateRequestFileTemporary(int folder, std::string& name) {
  // Seeded once and kept between calls without a lock, so calls must not overlap on several
  // threads.
  static std::mt19937 random{std::random_device{}()};
  static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // Four characters out of 36 give 1,679,616 names, so a second attempt is rare.
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = "RLPY";
    for (int i = 0; i < 4; ++i)
      name += kAlphabet[random() % kAlphabet.size()];
    name += ".TMP";
    const int fd =
        ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // Only the name is needed from here on, since ExtractSection and IniFile::Load both work by
    // path.
    if (fd >= 0) {
      ::close(fd);
      return true;
    }
    // Just a taken name is worth another try; a folder that cannot be written would fail the same
    // way each time.
    if (errno != EEXIST) return false;
  }
  return false;
}

// The request's fields from the request file held by its archived copy.
void FieldsFromRequestFile(ReplyEntry& e, int folder, const std::string& archived) {
  // The request file gives no status here, so such a request counts as Closed.
  e.status = RequestStatus::kClosed;
  // Stays empty when the temporary cannot be made or the section is not extracted; the fields then
  // come out empty and MakeEntry fills in its placeholders.
  IniFile request_file = IniFile::FromText({});
  std::string temp;
  if (CreateRequestFileTemporary(folder, temp)) {
    const std::string temp_path = JoinPath(e.reply_folder, temp);
    // The file has to be loaded before the unlink below, which runs whether or not the extraction
    // worked.
    if (ExtractSection(archived, kRequestFileSection, temp_path) == ExtractResult::kExtracted)
      request_file = IniFile::Load(temp_path);
    ::unlinkat(folder, temp.c_str(), 0);
  }
  e.vendor = request_file.Get(key::kReqInfo, key::kVendor).value_or("");
  e.product = request_file.Get(key::kReqInfo, key::kProduct).value_or("");
  switch (e.confirmation.type().value_or(FromStoredNumber<RequestType>(-1))) {
    case RequestType::kFeedback:
      e.description = request_file.Get(key::kCustomerFeedback, key::kComment).value_or("");
      break;
    case RequestType::kHowTo:
      e.description = request_file.Get(key::kHowToRequest, key::kComment).value_or("");
      break;
    case RequestType::kInformation:
      e.description = request_file.Get(key::kInformationRequest, key::kDescription).value_or("");
      break;
    case RequestType::kProblemReport:
    // These two types take the description from the package's own section, not from the request
    // file, so it can be found even when the temporary could not be made.
    case RequestType::kRegistration: {
      std::array<uint8_t, kDescriptionRecordSize> record{};
      e.description = ReadSection(archived, kDescriptionSection, record)
                          ? GetTextField(record, 0, kDescriptionTextWidth)
                          : std::string();
      break;
    }
    default:
      e.description.clear();
      break;
  }
  ControlsToBlanks(e.description);
}

// Tries the sources in order: no regular archived copy means no status at all, a long PartHeader
// gives all four fields, and anything else falls back to the request file. A text the request
// lacks is left empty for MakeEntry to replace.
void RequestFields(ReplyEntry& e, int folder, const std::string& archived) {
  e.vendor.clear();
  e.product.clear();
  e.description.clear();
  if (!RegularFile(archived).ok()) {
    e.status.reset();
    return;
  }
  const Result<PartHeader> header = ReadPartHeader(archived);
  // Only a flag of 1 marks the long header whose fields are read here. An unreadable header takes
  // the same way on as a short one.
  if (header && GetU16(*header, kHeaderLongFlagOffset) == 1) {
    const PartHeaderFields f = ParsePartHeader(*header);
    e.vendor = f.vendor;
    e.product = f.product;
    e.description = f.description;
    e.status = f.status;
    return;
  }
  FieldsFromRequestFile(e, folder, archived);
}

// `folder` must be the open descriptor of the ReplyFolder that `confirmation_folder` and
// `folder_name` spell out, because some steps go through the descriptor and others through the
// path.
ReplyEntry MakeEntry(const ConfirmationNumber& confirmation, const std::string& confirmation_folder,
                     int number, const std::string& folder_name, int folder,
                     const std::string& archived) {
  ReplyEntry e{confirmation};
  e.folder_number = number;
  e.name = ReplyEntryName(confirmation, number);
  e.confirmation_folder = confirmation_folder;
  e.reply_folder = JoinPath(confirmation_folder, folder_name);
  const std::string program_name = ReplyProgramName(confirmation);
  std::vector<std::string> files;
  // This first pass looks at the top level only, as the reply file and Reply.Txt count nowhere
  // else. Both names must be settled before the second pass can tell attached files from them.
  for (const Child& child : Children(folder)) {
    if (child.folder) continue;
    // The exact name wins over one that differs only in case.
    if (SameNameIgnoringCase(child.name, program_name)) {
      if (e.program_file.empty() || child.name == program_name) e.program_file = child.name;
    } else if (SameNameIgnoringCase(child.name, kReplyTextName)) {
      if (e.reply_text_file.empty() || child.name == kReplyTextName) e.reply_text_file = child.name;
    }
  }
  CollectFiles(folder, {}, 0, files);
  for (const std::string& file : files) {
    if (file == e.program_file || file == e.reply_text_file) continue;
    // Only the last component is tested. Without a slash rfind gives npos, and npos + 1 wraps to
    // 0, so the whole name is taken.
    if (IsTemporaryName(file.substr(file.rfind('/') + 1))) {
      e.leftovers.push_back(file);
      continue;
    }
    // Other spellings of the two names are neither the reply nor attached files.
    if (file.find('/') == std::string::npos &&
        (SameNameIgnoringCase(file, program_name) || SameNameIgnoringCase(file, kReplyTextName)))
      continue;
    e.attached.push_back(file);
  }
  e.date = DateText(folder, e.program_file);
  if (!e.reply_text_file.empty()) {
    const Result<std::string> text =
        ReadRegularFile(JoinPath(e.reply_folder, e.reply_text_file), kReplyTextLimit);
    // Text that cannot be read, or is empty, leaves the placeholder in place.
    if (text && !text->empty()) e.reply_text = WithCrLf(*text);
  }
  if (!e.attached.empty()) {
    // The field starts out holding its placeholder, which must go before the paths are appended.
    e.attached_files.clear();
    for (const std::string& file : e.attached)
      e.attached_files += JoinPath(e.reply_folder, file) + "\r\n";
  }
  // Has to follow the two passes over the folder: it may put its RLPY temporary into this same
  // ReplyFolder, and an earlier call could let that show up as an attached file.
  RequestFields(e, folder, archived);
  if (e.vendor.empty()) e.vendor = kNoneText;
  if (e.product.empty()) e.product = kNoneText;
  if (e.description.empty()) e.description = kNoRequestText;
  return e;
}

// Folds only A to Z and compares other bytes by their unsigned value. When one text begins the
// other, the shorter sorts first: "Acme" comes before "acme corp".
int CompareText(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    auto lower = [](char c) {
      return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    };
    if (lower(a[i]) != lower(b[i])) return lower(a[i]) < lower(b[i]) ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// A date "%d/%d/%d" (month, day, year) as "%04d%02d%02d" (year, month, day); false when it
// cannot be read.
bool SortableDate(const std::string& date, std::string& out) {
  int month = 0, day = 0, year = 0;
  if (std::sscanf(date.c_str(), "%d/%d/%d", &month, &day, &year) != 3) return false;
  char text[48];
  // Year first and padded with zeros, so comparing the texts compares the dates: "07/04/1999"
  // becomes "19990704". The placeholder date reads as "00000000" and sorts first. Three ints of at
  // most 11 characters each fit the buffer.
  std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
  out = text;
  return true;
}

// The components of a path inside the ReplyFolder, as the list made it; false for any other.
bool SplitInside(const std::string& path, std::vector<std::string>& parts) {
  parts.clear();
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    // Also turns away an empty path, a leading or trailing slash and a doubled one, since each of
    // them yields an empty component.
    if (part.empty() || part == "." || part == "..") return false;
    parts.push_back(part);
    start = end + 1;
  }
  return !parts.empty();
}

// Reports nothing: a file that could not be deleted shows itself when DeleteReply fails to remove
// the ReplyFolder.
void DeleteFileInside(int folder, const std::string& path) {
  std::vector<std::string> parts;
  if (!SplitInside(path, parts)) return;
  UniqueFd parent = OpenParent(folder, parts, false);
  if (!parent.ok()) return;
  const char* leaf = parts.back().c_str();
  struct stat st {};
  // Folders are left to RemoveEmptyFolders. A link is not a regular file, so it skips the write
  // check below and is itself removed, not its target.
  if (::fstatat(parent.get(), leaf, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) return;
  // A file that may not be written stays (read-only: not writable by the user).
  if (S_ISREG(st.st_mode) && ::faccessat(parent.get(), leaf, W_OK, 0) != 0) return;
  ::unlinkat(parent.get(), leaf, 0);
}

// Removes the folders below `folder` that are empty once their own empty folders are gone.
void RemoveEmptyFolders(int folder, int depth) {
  if (depth >= kFolderDepthLimit) return;
  for (const Child& child : Children(folder)) {
    if (!child.folder) continue;
    {
      // The inner block closes `sub` before the folder is removed. The removal fails on a folder
      // that still holds something, which is how kept files keep their folders.
      UniqueFd sub = OpenSubfolder(folder, child.name, false);
      if (!sub.ok()) continue;
      RemoveEmptyFolders(sub.get(), depth + 1);
    }
    ::unlinkat(folder, child.name.c_str(), AT_REMOVEDIR);
  }
}

}  // namespace

std::vector<ReplyEntry> ListReplies(const std::string& reply_directory,
                                    const std::string& data_directory) {
  std::vector<ReplyEntry> entries;
  // The Reply directory itself may be a link the user made.
  UniqueFd root(::open(reply_directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // A Reply directory that is missing or cannot be opened gives an empty list, not an error.
  if (!root.ok()) return entries;
  for (const Child& conf : Children(root.get())) {
    // Only a confirmation number names a confirmation folder; anything else was not made here.
    const std::optional<ConfirmationNumber> confirmation = ConfirmationNumber::Parse(conf.name);
    if (!conf.folder || !confirmation) continue;
    UniqueFd conf_dir = OpenSubfolder(root.get(), conf.name, false);
    if (!conf_dir.ok()) continue;
    const std::string confirmation_folder = JoinPath(reply_directory, conf.name);
    // The archived request bears the confirmation folder's name, so all ReplyFolders below that
    // folder share one request.
    const std::string archived = JoinPath(data_directory, conf.name);
    std::vector<std::pair<int, std::string>> folders;
    for (const Child& child : Children(conf_dir.get())) {
      const int number = ReplyFolderNumber(child.name);
      if (child.folder && number >= 0) folders.emplace_back(number, child.name);
    }
    // Orders by number, because by name "REPLY10" would come before "REPLY2". Folders with equal
    // numbers keep the order of their names.
    std::stable_sort(folders.begin(), folders.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [number, name] : folders) {
      UniqueFd folder = OpenSubfolder(conf_dir.get(), name, false);
      if (!folder.ok()) continue;
      entries.push_back(
          MakeEntry(*confirmation, confirmation_folder, number, name, folder.get(), archived));
    }
  }
  return entries;
}

int CompareReplies(const ReplyEntry& a, const ReplyEntry& b, ReplyColumn column) {
  switch (column) {
    case ReplyColumn::kName:
      return CompareText(a.name, b.name);
    case ReplyColumn::kVendor:
      return CompareText(a.vendor, b.vendor);
    case ReplyColumn::kDate: {
      std::string da, db;
      // A date that cannot be read equals every other, so the order of those two entries is left
      // alone.
      if (!SortableDate(a.date, da) || !SortableDate(b.date, db)) return 0;
      return da.compare(db) < 0 ? -1 : (da == db ? 0 : 1);
    }
    case ReplyColumn::kProduct:
      return CompareText(a.product, b.product);
    case ReplyColumn::kStatus:
      // An empty optional is less than one with a value, so requests without an archived copy come
      // first in ascending order.
      return a.status < b.status ? -1 : (a.status == b.status ? 0 : 1);
    case ReplyColumn::kDescription:
      return CompareText(a.description, b.description);
  }
  return 0;
}

void SortReplies(std::vector<ReplyEntry>& entries, ReplyColumn column, SortOrder order) {
  std::stable_sort(entries.begin(), entries.end(),
                   [column, order](const ReplyEntry& a, const ReplyEntry& b) {
                     const int c = CompareReplies(a, b, column);
                     // Descending turns the test around instead of reversing the sorted list, so
                     // equal entries keep their order both ways.
                     return order == SortOrder::kAscending ? c < 0 : c > 0;
                   });
}

// Deletes files first, then emptied subfolders, then the ReplyFolder and last the confirmation
// folder, because rmdir takes only empty folders.
Status DeleteReply(const ReplyEntry& entry) {
  auto failed = [&](int cause) {
    return MakeError(cause, entry.reply_folder + " could not be deleted: " + ErrnoText(cause));
  };
  if (entry.reply_folder.empty() || entry.confirmation_folder.empty()) return failed(ENOENT);
  {
    // The block closes this descriptor before the ReplyFolder is removed.
    UniqueFd folder = OpenFolder(entry.reply_folder);
    if (!folder.ok()) return failed(errno ? errno : ENOENT);
    if (!entry.program_file.empty()) DeleteFileInside(folder.get(), entry.program_file);
    if (!entry.reply_text_file.empty()) DeleteFileInside(folder.get(), entry.reply_text_file);
    for (const std::string& file : entry.attached)
      DeleteFileInside(folder.get(), file);
    for (const std::string& file : entry.leftovers)
      DeleteFileInside(folder.get(), file);
    RemoveEmptyFolders(folder.get(), 0);
  }
  // errno is saved at once because the next rmdir may overwrite it. That second call usually fails
  // when other replies remain, and this does not count against the deletion.
  const int removed = ::rmdir(entry.reply_folder.c_str()) == 0 ? 0 : errno;
  ::rmdir(entry.confirmation_folder.c_str());  // only when it holds no other reply
  return removed == 0 ? Ok() : failed(removed);
}

}  // namespace vl
