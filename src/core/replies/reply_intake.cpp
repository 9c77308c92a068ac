#include "core/replies/reply_intake.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/diagnostics/appended_part.h"
#include "core/platform/bytes.h"
#include "core/platform/paths.h"
#include "core/platform/regular_file.h"
#include "core/platform/staged_file.h"
#include "core/vendordb/queries.h"

namespace vl {
namespace {

constexpr size_t kCopyBlock = 65536;

// The folders one intake made, removed again (while empty) unless the intake succeeds, so that a
// reply that was not taken in leaves no empty ReplyFolder for the reply list to show.
class MadeFolders {
 public:
  MadeFolders() = default;
  MadeFolders(const MadeFolders&) = delete;
  MadeFolders& operator=(const MadeFolders&) = delete;
  ~MadeFolders() {
    if (keep_) return;
    for (size_t i = made_.size(); i-- > 0;)  // the deepest first
      ::rmdir(made_[i].c_str());
  }
  void Add(std::string path) { made_.push_back(std::move(path)); }
  void Keep() { keep_ = true; }

 private:
  std::vector<std::string> made_;
  bool keep_ = false;
};

// A directory of its own, not a link to one.
bool IsRealDirectory(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ReadAt(int fd, uint64_t offset, std::span<uint8_t> buffer) {
  size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t n =
        ::pread(fd, buffer.data() + done, buffer.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The trailer's status when the file of `size` bytes ends in a long trailer, and the length of
// what comes before it; else the whole file and Closed.
void FindTrailer(int fd, uint64_t size, uint64_t& data_length, RequestStatus& status) {
  data_length = size;
  status = RequestStatus::kClosed;
  if (size < kLongTrailerSize) return;
  const uint64_t marker_at = size - kLongTrailerSize;
  std::array<uint8_t, kPartMarker.size()> marker{};
  if (!ReadAt(fd, marker_at, marker) ||
      std::memcmp(marker.data(), kPartMarker.data(), marker.size()) != 0)
    return;
  PartHeader header{};
  if (!ReadAt(fd, marker_at + kPartMarker.size(), header)) return;
  data_length = marker_at;
  // RequestStatus: the PartHeader's word at offset 50.
  status = FromStoredNumber<RequestStatus>(GetU16(header, kHeaderStatusOffset));
}

// The first `length` bytes of `fd` into `out`; false when fewer could be copied.
bool CopyStart(int fd, uint64_t length, StagedFile& out) {
  std::vector<uint8_t> block(kCopyBlock);
  uint64_t done = 0;
  while (done < length) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(block.size(), length - done));
    const ssize_t n = ::pread(fd, block.data(), want, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    if (!out.Write(std::span<const uint8_t>(block.data(), static_cast<size_t>(n)))) return false;
    done += static_cast<uint64_t>(n);
  }
  return true;
}

// The request's archived copy takes the reply's status. The long-form flag that ReadPartHeader
// leaves at offset 52 is no part of the file, which keeps 0 there.
void RecordStatus(const std::string& archived, RequestStatus status) {
  Result<PartHeader> read = ReadPartHeader(archived);
  if (!read) return;
  PartHeader& header = *read;
  PutU16(header, kHeaderStatusOffset, StoredNumber(status));
  PutU16(header, kHeaderLongFlagOffset, 0);
  // A copy that cannot be rewritten keeps its old status; the reply is in all the same, and the
  // reply list shows what the copy says.
  if (RewritePartHeader(archived, header) != RewriteResult::kDone) return;
}

}  // namespace

Result<ReplyRecord> TakeInReply(const ReplyIntake& intake, ReplyRecord record,
                                int64_t expected_size) {
  auto fail = [&](IntakeFailure why, std::string_view message) {
    intake.prompter.Info(message);
    return MakeError(why, std::string(message));
  };
  auto silent = [](IntakeFailure why) { return MakeError(why); };
  const ProgramDirectories& dirs = intake.dirs;
  const ConfirmationNumber& confirmation = record.confirmation;
  if (dirs.temp.empty()) return fail(IntakeFailure::kNotWritten, kReplyNotWritten);
  const std::string source = JoinPath(dirs.temp, confirmation.text());
  struct stat fetched {};
  if (::stat(source.c_str(), &fetched) != 0 || !S_ISREG(fetched.st_mode))
    return fail(IntakeFailure::kNotWritten, kReplyNotWritten);

  MadeFolders made;
  const std::string confirmation_folder = JoinPath(dirs.reply, confirmation.text());
  if (::mkdir(confirmation_folder.c_str(), 0700) == 0) {
    made.Add(confirmation_folder);
  } else if (errno != EEXIST || !IsRealDirectory(confirmation_folder)) {
    return fail(IntakeFailure::kFolderNotMade, kReplyFolderNotMade);
  }
  std::string folder;
  for (int n = 0; n <= kLastReplyFolderNumber && folder.empty(); ++n) {
    const std::string path = JoinPath(confirmation_folder, ReplyFolderName(n));
    if (::mkdir(path.c_str(), 0700) == 0) {
      made.Add(path);
      folder = path;
    } else if (errno != EEXIST) {
      return fail(IntakeFailure::kFolderNotMade, kReplyFolderNotMade);
    }
  }
  if (folder.empty()) return silent(IntakeFailure::kFoldersInUse);
  const std::string program = JoinPath(folder, ReplyProgramName(confirmation));

  if (fetched.st_size == 0) return fail(IntakeFailure::kEmpty, kReplyEmpty);
  if (fetched.st_size != expected_size) return silent(IntakeFailure::kSizeDiffers);

  RegularFile in(source, O_RDONLY);
  if (!in.ok()) return fail(IntakeFailure::kNotOpened, kReplyNotOpened);
  StagedFile out(program);
  if (!out.ok()) return fail(IntakeFailure::kProgramNotMade, kReplyProgramNotMade);
  uint64_t data_length = 0;
  RequestStatus status = RequestStatus::kClosed;
  FindTrailer(in.fd(), static_cast<uint64_t>(in.size()), data_length, status);
  if (!CopyStart(in.fd(), data_length, out) || !out.Commit(ReplaceMode::kKeepExisting))
    return fail(IntakeFailure::kNotCopied, kReplyNotCopied);

  ::unlink(source.c_str());
  record.vendor_name.clear();
  if (intake.database && intake.database->IsOpen()) {
    int32_t vendor_status = 0;
    GetVendorNameAndStatus(*intake.database, record.vendor_number, record.vendor_name,
                           vendor_status);
  }
  record.reply_folder = folder;
  record.reply_program = program;
  record.status = status;
  RecordStatus(JoinPath(dirs.data, confirmation.text()), status);
  made.Keep();
  return record;
}

Result<ReplyRecord> ReceiveReply(const ReplyIntake& intake, const SentItem& item,
                                 int64_t expected_size) {
  ReplyRecord record{item.confirmation};
  record.vendor_number = item.vendor_number;
  Result<ReplyRecord> taken = TakeInReply(intake, std::move(record), expected_size);
  if (!taken) return taken;
  // A request that stays in the log for want of a write is only asked about again at the next
  // check; the reply is in either way.
  if (taken->status == RequestStatus::kClosed && intake.database)
    static_cast<void>(DeleteSent(*intake.database, item.confirmation));
  return taken;
}

}  // namespace vl
