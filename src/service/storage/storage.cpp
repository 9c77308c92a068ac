#include "service/storage/storage.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/diagnostics/file_io.h"
#include "core/platform/paths.h"
#include "core/platform/staged_file.h"
#include "core/transmission/package_check.h"
#include "core/transmission/session_crypto.h"
#include "service/storage/postgres_storage.h"
#include "service/storage/sqlite_storage.h"
#include "service/storage/state_files.h"

namespace vl::service {
namespace {

std::string g_database;

// A reply's number as its blob's name: digits only, so that it never leaves replies/.
bool IsReplyName(std::string_view name) {
  if (name.empty() || name.size() > 18) return false;
  for (char c : name)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

void SetDatabase(std::string url) {
  g_database = std::move(url);
}

const std::string& Database() {
  return g_database;
}

std::optional<DeskStatus> DeskStatusOf(int64_t number) {
  if (number < 0 || number >= kDeskStatusCount) return std::nullopt;
  return static_cast<DeskStatus>(number);
}

Storage::Storage(const std::string& directory) : directory_(WithTrailingSlash(directory)) {}

std::string Storage::PackagePath(const ConfirmationNumber& confirmation) const {
  return directory_ + "packages/" + confirmation.text();
}

std::string Storage::UpdatePath(std::string_view name) const {
  return directory_ + "updates/" + std::string(name);
}

std::string Storage::ReplyPath(int64_t id) const {
  return directory_ + "replies/" + std::to_string(id) + ".rpl";
}

std::string Storage::IncomingPath() const {
  ByteVector random(8);
  RandomBytes(random);
  return directory_ + "packages/.incoming-" + ToHex(random);
}

void Storage::RemoveIncoming() const {
  const std::string dir = directory_ + "packages";
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name.starts_with(".incoming-")) ::unlinkat(::dirfd(d), e->d_name, 0);
  }
  ::closedir(d);
}

// The file of a blob where the blobs are files; empty for a name that is not one.
static std::string BlobFile(const Storage& storage, BlobKind kind, std::string_view name) {
  switch (kind) {
    case BlobKind::kPackage: {
      const std::optional<ConfirmationNumber> number = ConfirmationNumber::Parse(name);
      return number ? storage.PackagePath(*number) : std::string();
    }
    case BlobKind::kReply:
      return IsReplyName(name) ? storage.directory() + "replies/" + std::string(name) + ".rpl"
                               : std::string();
    case BlobKind::kUpdate:
      return IsUpdateFileName(name) ? storage.UpdatePath(name) : std::string();
  }
  return {};
}

int64_t Storage::BlobSize(BlobKind kind, std::string_view name) {
  const std::string path = BlobFile(*this, kind, name);
  if (path.empty()) return -1;
  const FileHandle file(path, O_RDONLY | O_NOFOLLOW);
  return file.ok() ? file.Size() : -1;
}

bool Storage::ReadBlob(BlobKind kind, std::string_view name, uint64_t offset,
                       std::span<uint8_t> out) {
  const std::string path = BlobFile(*this, kind, name);
  if (path.empty()) return false;
  const FileHandle file(path, O_RDONLY | O_NOFOLLOW);
  return file.ok() && file.ReadExactlyAt(offset, out);
}

bool Storage::PutUpdateBlob(std::string_view name, std::span<const uint8_t> bytes,
                            std::string& error) {
  const std::string path = BlobFile(*this, BlobKind::kUpdate, name);
  if (path.empty()) {
    error = "\"" + std::string(name) + "\" is not a file name";
    return false;
  }
  const Status written = WritePrivateFile(path, bytes);
  if (!written) error = written.message();
  return written.ok();
}

bool Storage::CopyBlobToFile(BlobKind kind, std::string_view name, const std::string& path,
                             std::string& error) {
  const int64_t size = BlobSize(kind, name);
  if (size < 0) {
    error = "no such file in the records: " + std::string(name);
    return false;
  }
  StagedFile out(path);
  std::vector<uint8_t> piece;
  for (int64_t at = 0; out.ok() && at < size;) {
    piece.resize(static_cast<size_t>(std::min<int64_t>(kPieceSize, size - at)));
    if (!ReadBlob(kind, name, static_cast<uint64_t>(at), piece)) {
      error = "cannot read " + std::string(name) + " from the records";
      return false;
    }
    if (!out.Write(piece)) break;
    at += static_cast<int64_t>(piece.size());
  }
  if (out.ok() && out.Commit()) return true;
  error = "cannot write " + path + ": " + std::strerror(out.error() ? out.error() : EIO);
  return false;
}

std::unique_ptr<Storage> OpenStorage(const std::string& directory, std::string& error) {
  return OpenStorage(directory, g_database, error);
}

std::unique_ptr<Storage> OpenStorage(const std::string& directory, const std::string& database,
                                     std::string& error) {
  if (!database.empty()) return PostgresStorage::Open(directory, database, error);
  return SqliteStorage::Open(directory, error);
}

}  // namespace vl::service
