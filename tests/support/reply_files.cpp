/*
 * Makes reply files in memory and lays out the folders and archived requests they belong to.
 * Archives are written by libarchive into a string; helpers then patch header fields in that
 * string, or put a stub before it and a trailer after it. The later functions write such bytes to
 * disk: a request is archived under its confirmation number, and a reply is placed in a numbered
 * folder below the same number. `StoreReply` joins both and opens the result.
 */
#include "support/reply_files.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "core/diagnostics/container.h"
#include "core/diagnostics/file_io.h"
#include "core/platform/bytes.h"
#include "core/platform/paths.h"
#include "core/replies/reply_opener.h"
#include "core/request/request_package.h"
#include "support/confirmation_numbers.h"
#include "support/saved_requests.h"

namespace vl::test {
namespace {

// libarchive hands over output in pieces, and `data` is the string given to `archive_write_open`.
// Returning the full length says that the piece was taken whole.
la_ssize_t Collect(archive*, void* data, const void* buffer, size_t length) {
  static_cast<std::string*>(data)->append(static_cast<const char*>(buffer), length);
  return static_cast<la_ssize_t>(length);
}

std::string Write(archive* a, const std::vector<ArchiveItem>& items) {
  std::string out;
  // A last block of 1 byte turns off padding, so the string ends where the archive ends. Both
  // calls must come before the first header.
  bool ok = archive_write_set_bytes_in_last_block(a, 1) == ARCHIVE_OK &&
            archive_write_open(a, &out, nullptr, Collect, nullptr) == ARCHIVE_OK;
  for (const ArchiveItem& item : items) {
    if (!ok) break;
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, item.name.c_str());
    archive_entry_set_perm(e, item.perm);
    archive_entry_set_mtime(e, 851990400, 0);  // 31 December 1996
    switch (item.kind) {
      case ArchiveItem::Kind::kFile:
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_size(e, static_cast<la_int64_t>(item.content.size()));
        break;
      case ArchiveItem::Kind::kFolder:
        archive_entry_set_filetype(e, AE_IFDIR);
        break;
      case ArchiveItem::Kind::kSymlink:
        archive_entry_set_filetype(e, AE_IFLNK);
        archive_entry_set_symlink(e, item.content.c_str());
        break;
      case ArchiveItem::Kind::kHardLink:
        // A hard link is a regular entry with a target and no data of its own, hence size 0;
        // `content` holds the target's name.
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_hardlink(e, item.content.c_str());
        archive_entry_set_size(e, 0);
        break;
    }
    ok = archive_write_header(a, e) == ARCHIVE_OK;
    if (ok && item.kind == ArchiveItem::Kind::kFile && !item.content.empty())
      ok = archive_write_data(a, item.content.data(), item.content.size()) ==
           static_cast<la_ssize_t>(item.content.size());
    archive_entry_free(e);
  }
  // Closing writes the end of the archive, for a ZIP its central directory, so `out` is complete
  // only afterwards. The call stands first in the condition so that it also runs after a failed
  // item.
  ok = archive_write_close(a) == ARCHIVE_OK && ok;
  archive_write_free(a);
  return ok ? out : std::string();
}

// The offsets of the central directory records, in order.
std::vector<size_t> CentralRecords(const std::string& zip) {
  std::vector<size_t> records;
  // The end record lies behind the entries, so the search runs backwards. It has 22 fixed bytes,
  // with the entry count at 10 and the start of the central directory at 16.
  const size_t eocd = zip.rfind(std::string("PK\x05\x06", 4));
  if (eocd == std::string::npos || eocd + 22 > zip.size()) return records;
  const auto bytes =
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(zip.data()), zip.size());
  const size_t count = GetU16(bytes, eocd + 10);
  // This offset counts from the start of the archive, so `zip` must begin with the archive itself:
  // patch it before a stub is put in front.
  size_t at = GetU32(bytes, eocd + 16);
  for (size_t i = 0; i < count && at + 46 <= zip.size(); ++i) {
    if (zip.compare(at, 4, std::string("PK\x01\x02", 4)) != 0) break;
    records.push_back(at);
    // A record is 46 fixed bytes plus name, extra field and comment. With the name "Reply.Txt" and
    // neither of the others, the next record starts 46 + 9 = 55 bytes on.
    at += 46 + GetU16(bytes, at + 28) + GetU16(bytes, at + 30) + GetU16(bytes, at + 32);
  }
  return records;
}

std::span<uint8_t> Bytes(std::string& s) {
  return {reinterpret_cast<uint8_t*>(s.data()), s.size()};
}

}  // namespace

// The format and its options must be set before `Write` opens the archive. `Write` also frees the
// handle, so it must not be used after that call.
std::string MakeZip(const std::vector<ArchiveItem>& items, const ZipOptions& options) {
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  if (options.stored)
    archive_write_zip_set_compression_store(a);
  else
    archive_write_zip_set_compression_deflate(a);
  if (!options.passphrase.empty()) {
    archive_write_set_options(a, "zip:encryption=zipcrypt");
    archive_write_set_passphrase(a, options.passphrase.c_str());
  }
  return Write(a, items);
}

std::string MakeTar(const std::vector<ArchiveItem>& items) {
  archive* a = archive_write_new();
  archive_write_set_format_pax_restricted(a);
  return Write(a, items);
}

bool SetUnixMode(std::string& zip, size_t index, uint32_t mode) {
  const std::vector<size_t> records = CentralRecords(zip);
  if (index >= records.size()) return false;
  const size_t at = records[index];
  // "Version made by": its high byte 3 says the attributes are Unix ones.
  PutU16(Bytes(zip), at + 4, static_cast<uint16_t>((3 << 8) | 20));
  // The Unix mode fills the upper 16 bits of the external attributes, and the lower 16 become 0. A
  // FIFO of mode 010644 (0x11A4) is stored as 0x11A40000.
  PutU32(Bytes(zip), at + 38, mode << 16);
  return true;
}

// Only the declared uncompressed size changes; the data and the compressed size stay, so the entry
// unpacks to another length than it declares. The central record has the field at 24 and the local
// header, found through the offset at 42, has it at 22.
bool SetDeclaredSize(std::string& zip, size_t index, uint32_t size) {
  const std::vector<size_t> records = CentralRecords(zip);
  if (index >= records.size()) return false;
  const size_t at = records[index];
  PutU32(Bytes(zip), at + 24, size);
  const size_t local = GetU32(Bytes(zip), at + 42);
  if (local + 30 <= zip.size()) PutU32(Bytes(zip), local + 22, size);
  return true;
}

// `header` is a copy, so setting the status does not reach the caller's. The trailer is the
// marker, the header and a tail: the name padded with zeros to `kPartNameSize`, then offset and
// length in 4 bytes each. For a file of 1000 bytes these are 0 and 1000, the trailer itself not
// counted.
std::string WithTrailer(const std::string& file, RequestStatus status, PartHeader header) {
  std::string out = file;
  PutU16(header, kHeaderStatusOffset, StoredNumber(status));
  out.append(kPartMarker);
  out.append(reinterpret_cast<const char*>(header.data()), header.size());
  std::string tail(kPartTailFieldsSize, '\0');
  const std::string_view name = "REPLY.ZIP";
  std::copy(name.begin(), name.end(), tail.begin());
  PutU32(Bytes(tail), kPartNameSize, 0);
  PutU32(Bytes(tail), kPartNameSize + 4, static_cast<uint32_t>(file.size()));
  out += tail;
  return out;
}

// The text is the archive's first entry and the attachments follow in their order. The stub is
// added before the trailer, so the length in the trailer includes it.
std::string ReplyFile(const std::string& text, const std::vector<ArchiveItem>& attachments,
                      std::optional<RequestStatus> status, const std::string& stub) {
  std::vector<ArchiveItem> items = {{std::string(kReplyTextName), text}};
  items.insert(items.end(), attachments.begin(), attachments.end());
  std::string file = stub + MakeZip(items);
  return status ? WithTrailer(file, *status) : file;
}

bool WriteBytes(const std::string& path, const std::string& contents) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // A short write counts as a failure and is not continued. The file is closed in either case, and
  // an error on closing also makes the result false.
  bool ok = ::write(fd, contents.data(), contents.size()) == static_cast<ssize_t>(contents.size());
  ok = ::close(fd) == 0 && ok;
  return ok;
}

namespace {

bool MakeWithDescription(const std::string& path, const std::string& description) {
  std::array<uint8_t, kDescriptionRecordSize> record{};
  PutTextField(record, 0, 82, 81, description);
  return CreateDataFile(path) && WriteSection(path, kDescriptionSection, record);
}

}  // namespace

PartRequest MakePartRequest(std::string product, std::string vendor, std::string description) {
  PartRequest r;
  r.product = std::move(product);
  r.vendor = std::move(vendor);
  r.description = std::move(description);
  return r;
}

// The letter is only a passing file: it is written to Data, appended to the package and removed
// whether or not that worked. `AppendPart` is given no status, so the header is made again from
// the same request and number, given the status, and written over the first.
bool ArchiveRequest(const std::string& data_directory, const std::string& confirmation,
                    const PartRequest& request, RequestStatus status) {
  const std::string path = JoinPath(data_directory, confirmation);
  const std::string letter = JoinPath(data_directory, kLetterFileName);
  if (!MakeWithDescription(path, request.description) || !WriteBytes(letter, "Letter\r\n"))
    return false;
  const bool appended =
      AppendPart(path, letter, request, Conf(confirmation)) == AppendResult::kDone;
  ::unlink(letter.c_str());
  if (!appended) return false;
  PartHeader header = MakePartHeader(request, Conf(confirmation));
  PutU16(header, kHeaderStatusOffset, StoredNumber(status));
  return RewritePartHeader(path, header) == RewriteResult::kDone;
}

bool ArchiveRequestWithoutPart(const std::string& data_directory, const std::string& confirmation,
                               const std::string& request_file, const std::string& description) {
  const std::string path = JoinPath(data_directory, confirmation);
  return MakeWithDescription(path, description) &&
         WriteSection(
             path, kRequestFileSection,
             std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(request_file.data()),
                                      request_file.size()));
}

// The path is reply directory, confirmation number, numbered folder, then a file named after the
// number. The folders are made before the file is written. Nothing is opened here, and the
// record's status is left alone.
ReplyRecord PlaceReply(const std::string& reply_directory, const std::string& confirmation,
                       int number, const std::string& contents, const std::string& vendor) {
  ReplyRecord record(Conf(confirmation));
  record.vendor_name = vendor;
  record.reply_folder = JoinPath(JoinPath(reply_directory, confirmation), ReplyFolderName(number));
  record.reply_program = JoinPath(record.reply_folder, ReplyProgramName(record.confirmation));
  (void)MakeDirectories(record.reply_folder);
  WriteBytes(record.reply_program, contents);
  return record;
}

// `ReplyFile` gets no status, so the stored file has no trailer; the status goes into the archived
// request's header and the record instead. The date is set last, after the reply has been written
// and opened, so that neither step can replace it.
ReplyRecord StoreReply(const std::string& reply_directory, const std::string& data_directory,
                       const StoredReply& reply) {
  ArchiveRequest(data_directory, reply.confirmation, reply.request, reply.status);
  ReplyRecord record = PlaceReply(reply_directory, reply.confirmation, reply.number,
                                  ReplyFile(reply.text, reply.attached), reply.request.vendor);
  record.status = reply.status;
  OpenReply(record);
  SetModified(record.reply_program, LocalFileTime(reply.received));
  return record;
}

}  // namespace vl::test
