/*
 * Builds the reply file for a request and posts it to the records. BuildReplyFile reads all inputs
 * into memory first, then appends stub, ZIP archive and optional trailer to one buffer in that
 * order. PostReply fills in the part header, has the buffer built, writes it to a staged file and
 * passes that file to Storage::AddReply. An error before AddReply leaves the records untouched,
 * and a failed AddReply makes PostReply delete the staged file.
 */
#include "service/work/reply_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <set>

#include "core/names/plain_name.h"
#include "core/platform/atomic_file.h"
#include "core/platform/bytes.h"
#include "core/platform/codepage.h"
#include "core/platform/paths.h"
#include "core/transmission/protocol.h"
#include "core/transmission/session_crypto.h"
#include "service/storage/state_files.h"

namespace vl::service {
namespace {

// libarchive's write callback; data is the vector given to archive_write_open. It takes the whole
// block and returns its full length, because libarchive reads the return value as the number of
// bytes consumed.
la_ssize_t Collect(struct archive*, void* data, const void* buffer, size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(data);
  const auto* b = static_cast<const uint8_t*>(buffer);
  out->insert(out->end(), b, b + length);
  return static_cast<la_ssize_t>(length);
}

}  // namespace

bool BuildReplyFile(const ReplyContents& contents, std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  struct Item {
    std::string name;
    std::string content;
  };
  std::vector<Item> items;
  std::set<std::string> names;
  // Checks and loads one archive member. Names are checked before the file is read, and a failure
  // sets error and ends the build before any archive exists.
  auto add = [&](const std::string& name, const std::string& path) {
    if (!IsPlainName(name)) {
      error = "\"" + name + "\" cannot be a file name in the reply";
      return false;
    }
    // Names are compared in upper case, so Readme.txt and README.TXT collide. Reply.Txt is added
    // first, so an attachment called reply.txt is refused too.
    if (!names.insert(UpperAscii(name)).second) {
      error = "two files would be called " + name + " in the reply";
      return false;
    }
    Result<std::string> content = ReadWholeFile(path);
    if (!content) {
      error = "cannot read " + path;
      return false;
    }
    Item item{name, std::move(content).value()};
    items.push_back(std::move(item));
    return true;
  };
  if (!add(std::string(kReplyTextName), contents.text_file)) return false;
  for (const std::string& a : contents.attachments)
    if (!add(BaseName(a), a)) return false;

  if (!contents.stub_file.empty()) {
    const Result<std::string> stub = ReadWholeFile(contents.stub_file);
    if (!stub) {
      error = "cannot read " + contents.stub_file;
      return false;
    }
    out.assign(stub->begin(), stub->end());
  }
  std::vector<uint8_t> zip;
  struct archive* a = archive_write_new();
  // The && chain stops at the first failing call. A last block of 1 byte turns off libarchive's
  // padding, so the archive ends at its own last byte and the trailer follows directly.
  bool ok = archive_write_set_format_zip(a) == ARCHIVE_OK &&
            archive_write_zip_set_compression_deflate(a) == ARCHIVE_OK &&
            archive_write_set_bytes_in_last_block(a, 1) == ARCHIVE_OK &&
            archive_write_open(a, &zip, nullptr, Collect, nullptr) == ARCHIVE_OK;
  const std::time_t now = std::time(nullptr);
  for (const Item& item : items) {
    if (!ok) break;
    struct archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, item.name.c_str());
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_size(e, static_cast<la_int64_t>(item.content.size()));
    archive_entry_set_mtime(e, now, 0);
    ok = archive_write_header(a, e) == ARCHIVE_OK &&
         (item.content.empty() || archive_write_data(a, item.content.data(), item.content.size()) ==
                                      static_cast<la_ssize_t>(item.content.size()));
    archive_entry_free(e);
  }
  // Closing writes the ZIP's central directory, so zip is complete only after this. The error text
  // belongs to the archive object and has to be copied before archive_write_free.
  if (ok) ok = archive_write_close(a) == ARCHIVE_OK;
  if (!ok) error = std::string("cannot build the archive: ") + archive_error_string(a);
  archive_write_free(a);
  if (!ok) return false;
  out.insert(out.end(), zip.begin(), zip.end());

  if (contents.status) {
    // Taken before the trailer is appended, so it covers stub and archive only: a 1000-byte stub
    // and a 5000-byte archive give 6000. The 32-bit cast is exact for every reply PostReply
    // accepts, as that one refuses anything above 4 GiB - 1.
    const uint32_t length = static_cast<uint32_t>(out.size());
    std::vector<uint8_t> trailer(kLongTrailerSize, 0);
    std::copy(kPartMarker.begin(), kPartMarker.end(), trailer.begin());
    // Works on a copy because contents is const; both fields must be set before the header is
    // copied into the trailer.
    PartHeader header = contents.header;
    PutU16(header, kHeaderStatusOffset, *contents.status);
    PutU16(header, kHeaderLongFlagOffset, 0);
    std::copy(header.begin(), header.end(), trailer.begin() + kPartMarker.size());
    const size_t name_at = kPartMarker.size() + kPartHeaderSize;
    std::copy(kReplyTrailerName.begin(), kReplyTrailerName.end(), trailer.begin() + name_at);
    PutU32(trailer, name_at + kPartNameSize, 0);
    PutU32(trailer, name_at + kPartNameSize + 4, length);
    out.insert(out.end(), trailer.begin(), trailer.end());
  }
  return true;
}

bool PostReply(Storage& state, const ConfirmationNumber& confirmation, ReplyContents contents,
               int64_t& id, size_t& size, std::string& error) {
  if (!state.FindRequest(confirmation)) {
    error = "no request " + confirmation.text();
    return false;
  }
  if (const Result<PartHeader> header = ReadPartHeader(state.PackagePath(confirmation))) {
    contents.header = *header;
  } else {
    PartRequest none;
    contents.header = MakePartHeader(none, confirmation);
  }
  std::vector<uint8_t> reply;
  if (!BuildReplyFile(contents, reply, error)) return false;
  // A reply goes out in pieces, but the protocol's size fields stop at 4 GiB.
  if (reply.size() > kMaxFileSize) {
    error = "the reply is " + std::to_string(reply.size()) +
            " bytes; the vendor service delivers replies of at most " +
            std::to_string(kMaxFileSize) + " bytes (4 GiB - 1)";
    return false;
  }
  std::vector<uint8_t> random(8);
  RandomBytes(random);
  // The random name keeps two replies being posted at once apart. The number that names the final
  // file is known only once AddReply has recorded the reply.
  const std::string staged = state.directory() + "replies/.new-" + ToHex(random);
  if (const Status written = WritePrivateFile(staged, reply); !written) {
    error = "cannot write the reply: " + written.message();
    return false;
  }
  // This second read serves only the text shown on the desk; if it fails, the reply is still
  // posted, with an empty text there.
  std::string text = ReadWholeFile(contents.text_file).value_or(std::string());
  // Cut while the text is still Windows-1252, where one byte is one character; cutting the UTF-8
  // form could split a character.
  if (text.size() > kShownReplyText) text.resize(kShownReplyText);
  if (!state.AddReply(confirmation, staged, contents.status ? *contents.status : 1, contents.author,
                      Cp1252ToUtf8(text), id, error)) {
    ::unlink(staged.c_str());
    return false;
  }
  // Set only on success, and it counts the trailer as well.
  size = reply.size();
  return true;
}

}  // namespace vl::service
