// Reply files as a vendor service makes them, built with libarchive for the tests of reply
// intake, opening and the reply list: a ZIP archive, optionally behind a program stub, optionally
// followed by the long part trailer that carries the request's status. Also the few changes to an
// archive that an archiver on another system could make and libarchive's writer will not: Unix
// file types such as devices and FIFOs, and declared sizes that lie.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/diagnostics/appended_part.h"
#include "core/platform/clock.h"
#include "core/replies/reply_record.h"

namespace vl::test {

struct ArchiveItem {
  enum class Kind { kFile, kFolder, kSymlink, kHardLink };
  std::string name;
  std::string content;  // a file's data, a link's target
  Kind kind = Kind::kFile;
  unsigned perm = 0644;
};

struct ZipOptions {
  bool stored = false;     // no compression
  std::string passphrase;  // encrypts every file with it when not empty
};

// The archive's bytes; empty when libarchive refused an item.
std::string MakeZip(const std::vector<ArchiveItem>& items, const ZipOptions& options = {});
// A tar archive (for a reply that is no ZIP).
std::string MakeTar(const std::vector<ArchiveItem>& items);

// The central directory record of entry `index` says the entry is a Unix file of `mode` (type and
// permission bits). False when there is no such entry.
bool SetUnixMode(std::string& zip, size_t index, uint32_t mode);
// The local and central headers of entry `index` declare `size` uncompressed bytes.
bool SetDeclaredSize(std::string& zip, size_t index, uint32_t size);

// `file` followed by a long part trailer whose PartHeader is `header` with `status` at offset 50,
// naming REPLY.ZIP from offset 0 for the file's length, as the vendor service appends it.
std::string WithTrailer(const std::string& file, RequestStatus status, PartHeader header = {});

// A whole reply: Reply.Txt with `text` and the attachments, behind `stub` when not empty, with a
// trailer carrying `status` when one is given.
std::string ReplyFile(const std::string& text, const std::vector<ArchiveItem>& attachments = {},
                      std::optional<RequestStatus> status = {}, const std::string& stub = {});

// Writes `contents` to `path` (0600); false when it cannot.
bool WriteBytes(const std::string& path, const std::string& contents);

// What the part of a request's archived copy carries.
PartRequest MakePartRequest(std::string product, std::string vendor, std::string description);

// The request's archived copy in Data as a send leaves it: a package holding `description` as its
// header section and a letter as its part, whose long PartHeader carries the request and
// `status`. False when a step failed.
bool ArchiveRequest(const std::string& data_directory, const std::string& confirmation,
                    const PartRequest& request, RequestStatus status);
// An archived copy without a part, as older programs left it: the header section with
// `description` and `request_file` (the text of a RequestFile) as section 80.
bool ArchiveRequestWithoutPart(const std::string& data_directory, const std::string& confirmation,
                               const std::string& request_file, const std::string& description);

// A reply as intake leaves it, for the tests that start after intake: the reply file `contents`
// (without a trailer) in a new ReplyFolder `number` of `confirmation` below `reply_directory`.
ReplyRecord PlaceReply(const std::string& reply_directory, const std::string& confirmation,
                       int number, const std::string& contents, const std::string& vendor = {});

// A reply as a run leaves it: the request archived in `data_directory` with `request` and
// `status`, the reply with `text` and `attached` in its ReplyFolder `number`, opened, its reply
// file dated `received`.
struct StoredReply {
  std::string confirmation;
  int number = 0;
  PartRequest request;
  RequestStatus status = RequestStatus::kClosed;
  std::string text;
  std::vector<ArchiveItem> attached = {};
  LocalMoment received = {{1997, 1, 2}, 10, 0, 0};
};
ReplyRecord StoreReply(const std::string& reply_directory, const std::string& data_directory,
                       const StoredReply& reply);

}  // namespace vl::test
