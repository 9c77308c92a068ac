/*
 * Changes a diagnostic file as one byte string in memory and puts it on disk when Commit or
 * CommitAs replaces the file. New, Open and FromBytes fill the image and set loaded_ once it holds
 * at least a full head; the other public methods refuse to work without that flag. Nothing parsed
 * is kept between calls: the directory and the part trailer are read again from the image, so a
 * call sees what earlier ones changed. Section writes end in PlaceSection, part operations work on
 * the end of the image, and error_ carries the reason of a failure.
 */
#include "core/diagnostics/container_writer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "core/diagnostics/file_io.h"
#include "core/diagnostics/lzss.h"
#include "core/platform/bytes.h"
#include "core/platform/paths.h"

namespace vl {
namespace {

// Entry 0 starts at byte 86 and entry 91 at 86 + 29 * 91 = 2725, so the last one ends exactly at
// 2754, the head size.
size_t EntryOffset(size_t index) {
  return kDirectoryOffset + kEntrySize * index;
}

// An entry stores its type in two signed bytes. A wider number would be cut to another type: 65617
// would be stored as 81. Type 0 is refused because it marks a free entry.
bool ValidType(int type) {
  return type != 0 && type >= INT16_MIN && type <= INT16_MAX;
}

// Where a section of `needed` stored bytes fits between the others, or −1. The entries of the
// type being written and the free ones count as empty ranges at offset 0. The first gap that is
// wide enough is taken; when that is the one before the first section (over the head), or there
// is none, the section goes to the end of the file.
int64_t FindGap(const ContainerHead& head, int type, int64_t needed) {
  // The fields are 64-bit so that offset plus length cannot overflow for any pair of 32-bit entry
  // values.
  struct Range {
    int64_t offset;
    int64_t length;
    size_t index;
  };
  std::array<Range, kEntryCount> ranges;
  for (size_t i = 0; i < kEntryCount; ++i) {
    const SectionEntry& e = head.entries[i];
    // Since the old entry of this type counts as empty, the bytes it occupied become part of the
    // gap around them.
    bool empty = e.type == 0 || e.type == type;
    ranges[i] = {empty ? 0 : e.offset, empty ? 0 : e.stored_length, i};
  }
  // The empty ranges share offset 0, so the index breaks ties and gives the sort one definite
  // order.
  std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) {
    return a.offset != b.offset ? a.offset < b.offset : a.index < b.index;
  });
  // Each range's start is compared with the end of the one before it. Take stored sections at 2754
  // (500 bytes) and 7000, the other entries empty, and 3000 bytes needed: the gap from 0 to 2754
  // is too small, the one from 3254 to 7000 has 3746 bytes, so the result is 3254. With 400 bytes
  // needed the gap over the head already fits, and the result is −1.
  for (size_t i = 1; i < kEntryCount; ++i) {
    int64_t end = ranges[i - 1].offset + ranges[i - 1].length;
    if (ranges[i].offset - end >= needed) return end == 0 ? -1 : end;
  }
  return -1;
}

void AppendTailFields(std::string& out, std::string_view name, uint32_t start, uint32_t length) {
  std::array<uint8_t, kPartTailFieldsSize> tail{};
  PutTextField(tail, 0, kPartNameSize, kPartNameSize, name);
  PutU32(tail, kPartNameSize, start);
  PutU32(tail, kPartNameSize + 4, length);
  out.append(reinterpret_cast<const char*>(tail.data()), tail.size());
}

void AppendHeader(std::string& out, const PartHeader& h) {
  out.append(reinterpret_cast<const char*>(h.data()), h.size());
}

}  // namespace

ContainerWriter ContainerWriter::New(std::string path) {
  ContainerWriter w;
  w.path_ = std::move(path);
  // Zeros in the directory give each entry type 0, so all 92 slots start out free.
  w.image_.assign(kHeadSize, '\0');
  auto preamble = MakePreamble();
  std::copy(preamble.begin(), preamble.end(), w.image_.begin());
  w.loaded_ = true;
  return w;
}

// The bytes come from `source`, while `path` is where Commit will write. A failure still returns a
// writer, with loaded_ unset and the reason in error_, which later calls then report. open_error_
// is set only when the read itself fails, not when the content is too short.
ContainerWriter ContainerWriter::Open(std::string path, const std::string& source) {
  ContainerWriter w;
  w.path_ = std::move(path);
  Result<std::string> image = ReadRegularFile(source, kMaxContainerSize);
  if (!image) {
    w.open_error_ = image.error();
    w.error_ = source + ": " + image.message();
    return w;
  }
  w.image_ = std::move(image).value();
  if (w.image_.size() < kHeadSize) {
    w.image_.clear();
    w.error_ = source + ": not a diagnostic file (shorter than the 2754-byte head)";
    return w;
  }
  w.loaded_ = true;
  return w;
}

ContainerWriter ContainerWriter::FromBytes(std::string path, std::string image) {
  ContainerWriter w;
  w.path_ = std::move(path);
  if (image.size() < kHeadSize) {
    w.error_ = w.path_ + ": not a diagnostic file (shorter than the 2754-byte head)";
    return w;
  }
  w.image_ = std::move(image);
  w.loaded_ = true;
  return w;
}

void ContainerWriter::Note(std::string why) {
  error_ = std::move(why);
}

// `why` is taken by value, so Fail(error_) passes a copy and the earlier reason survives being
// stored again.
Status ContainerWriter::Fail(std::string why, int code) {
  Note(std::move(why));
  return MakeError(code, error_);
}

int ContainerWriter::FindSection(int type, SectionEntry* entry_out) const {
  const Result<ContainerHead> head = ParseHead(bytes());
  if (!loaded_ || !head) {
    if (entry_out) *entry_out = SectionEntry{};
    return -1;
  }
  return FindSectionIn(*head, type, entry_out);
}

Status ContainerWriter::ReadSection(int type, std::span<uint8_t> record) const {
  const Error none = MakeError(ENOENT, path_ + " holds no section " + std::to_string(type));
  const Result<ContainerHead> head = ParseHead(bytes());
  if (!loaded_ || !head) return none;
  int index = FindSectionIn(*head, type, nullptr);
  if (index < 0) return none;
  const SectionEntry& e = head->entries[static_cast<size_t>(index)];
  if (e.offset < 0) return none;
  // A span may not be cut beyond its end, so an offset past the image is pulled back to it and the
  // decoder gets an empty stream.
  const auto from = std::min(image_.size(), static_cast<size_t>(e.offset));
  // FindSectionIn returns only entries with a length above 0, so this cast cannot turn a negative
  // length into a huge limit.
  const size_t limit = std::min(record.size(), static_cast<size_t>(e.length));
  LzssSpanSink sink(record);
  LzssDecode(bytes().subspan(from), limit, sink);
  return Ok();
}

Status ContainerWriter::CheckSection(int type, size_t size) {
  if (!loaded_) return Fail(error_);
  if (!ValidType(type))
    return Fail("section type " + std::to_string(type) + " is not a 16-bit number other than 0");
  // The entry keeps the uncompressed length as a signed 32-bit number.
  if (size > INT32_MAX) return Fail("a section holds less than 2 GB");
  return Ok();
}

Status ContainerWriter::WriteSection(int type, std::span<const uint8_t> data, const Clock& clock) {
  if (Status checked = CheckSection(type, data.size()); !checked) return checked;
  try {
    // Compression finishes before PlaceSection touches the image, so running out of memory while
    // compressing changes nothing.
    return PlaceSection(type, data.size(), LzssCompress(data), clock);
  } catch (const std::bad_alloc&) {
    return Fail("not enough memory", ENOMEM);
  }
}

// Works in three passes: check all sections, compress them in parallel, then place them one after
// another. Placement stays sequential because each one depends on the directory and image length
// the previous one left. `failed` receives the index of the section being checked or placed when
// an error is returned.
Status ContainerWriter::WriteSections(std::span<const NewSection> sections, const Clock& clock,
                                      size_t* failed) {
  for (size_t i = 0; i < sections.size(); ++i) {
    if (failed) *failed = i;
    if (Status checked = CheckSection(sections[i].type, sections[i].data.size()); !checked)
      return checked;
  }
  // The checks left the last index here. Running out of memory while compressing is not tied to
  // one section, so the index goes back to 0.
  if (failed) *failed = 0;
  std::vector<std::vector<uint8_t>> streams(sections.size());
  std::atomic<bool> out_of_memory{false};
  std::atomic<size_t> next{0};
  auto compress = [&] {
    // The atomic counter hands each index to one thread, so no two threads write the same stream
    // and no lock is needed. `streams` has its full size beforehand and does not move.
    for (size_t i; (i = next++) < sections.size();) {
      try {
        streams[i] = LzssCompress(sections[i].data);
      } catch (const std::bad_alloc&) {
        // An exception leaving a thread's function would end the program, so it is turned into a
        // flag that is checked after the threads are done.
        out_of_memory = true;
      }
    }
  };
  {
    // This thread compresses too; a helper that cannot be started leaves its share to the others.
    const size_t helpers =
        std::min<size_t>(sections.size(), std::max(1u, std::thread::hardware_concurrency())) - 1;
    // The jthreads join when this block ends, so the streams and the flag are complete before they
    // are read below.
    std::vector<std::jthread> threads;
    try {
      for (size_t i = 0; i < helpers; ++i)
        threads.emplace_back(compress);
    } catch (const std::system_error&) {
    }
    compress();
  }
  if (out_of_memory) return Fail("not enough memory", ENOMEM);
  try {
    const std::string before = image_;
    for (size_t i = 0; i < sections.size(); ++i) {
      if (failed) *failed = i;
      if (Status placed =
              PlaceSection(sections[i].type, sections[i].data.size(), streams[i], clock);
          !placed) {
        // Undoes the sections already placed when a later one is refused, for instance because the
        // directory is full.
        image_ = before;
        return placed;
      }
    }
    return Ok();
  } catch (const std::bad_alloc&) {
    return Fail("not enough memory", ENOMEM);
  }
}

Status ContainerWriter::PlaceSection(int type, size_t size, std::span<const uint8_t> stream,
                                     const Clock& clock) {
  // Callers have checked loaded_, so the image holds a full head and the empty fallback is not
  // used.
  const ContainerHead head = ParseHead(bytes()).value_or({});
  const auto needed = static_cast<int64_t>(stream.size());
  const int present = FindSectionIn(head, type, nullptr);

  // Where the stored bytes go: over the old ones when they fit there, else into a gap, else at
  // the end. A damaged entry never makes us write over the head or far past the end.
  const auto file_length = static_cast<int64_t>(image_.size());
  int64_t offset = file_length;
  if (present >= 0) {
    const SectionEntry& old = head.entries[static_cast<size_t>(present)];
    // With 500 old stored bytes, a stream of 400 goes over them and leaves 100 unused, while one
    // of 600 looks for a gap. A result of −1 is below the head size, so the next test turns it
    // into the end of the file.
    offset = old.stored_length >= needed ? old.offset : FindGap(head, type, needed);
    if (offset < static_cast<int64_t>(kHeadSize) || offset > file_length) offset = file_length;
  }
  if (offset + needed > INT32_MAX) return Fail("the diagnostic file would grow past 2 GB", EFBIG);

  int slot = present;
  // A type that is present keeps its slot and skips this loop, so it can be rewritten even when
  // all entries are in use.
  for (size_t i = 0; slot < 0 && i < kEntryCount; ++i)
    if (head.entries[i].type == 0) slot = static_cast<int>(i);
  if (slot < 0) return Fail("all 92 section entries are in use", ENOSPC);

  const auto at = static_cast<size_t>(offset);
  // The failure returns all lie above this first change. The image grows only when the stream
  // reaches past its end, and it never shrinks here.
  if (image_.size() < at + stream.size()) image_.resize(at + stream.size(), '\0');
  std::copy(stream.begin(), stream.end(), image_.begin() + static_cast<long>(at));

  SectionEntry entry;
  entry.type = static_cast<int16_t>(type);
  entry.method = kMethodLzss;
  entry.offset = static_cast<int32_t>(offset);
  entry.length = static_cast<int32_t>(size);
  entry.stamp = StampOf(clock.Now());
  entry.stored_length = static_cast<int32_t>(needed);
  SerializeSectionEntry(
      entry,
      AsWritableBytes(image_).subspan(EntryOffset(static_cast<size_t>(slot))).first<kEntrySize>());
  return Ok();
}

Status ContainerWriter::StoreFileAsSection(int type, const std::string& file_path,
                                           const Clock& clock) {
  if (!loaded_) return Fail(error_);
  RegularFile file(file_path);
  if (!file.ok()) return Fail(file_path + ": " + file.error().Text());
  if (file.size() <= 0) return Fail(file_path + ": is empty");
  if (file.size() >= static_cast<int64_t>(kMaxStoredFileSize))
    return Fail(file_path + ": is " + std::to_string(file.size()) +
                " bytes; a section holds at most 65535");
  // The file may have changed since its size was taken, so the read has its own limit and the
  // content is tested for emptiness again.
  const Result<std::string> content = ReadRegularFile(file_path, kMaxStoredFileSize - 1);
  if (!content) return Fail(file_path + ": " + content.message());
  if (content->empty()) return Fail(file_path + ": is empty");
  return WriteSection(type, AsBytes(*content), clock);
}

// Finds where the appended part begins without changing the image. `cut` may hold an unusable
// value after kCopyError, so callers use it only on kCut.
CutResult ContainerWriter::CutPoint(uint64_t& cut) {
  if (!loaded_) {
    Note(error_);
    return CutResult::kCannotOpen;
  }
  const auto all = bytes();
  const Result<PartTrailer> found =
      ParsePartTrailer(all.last(std::min(all.size(), kLongTrailerSize)), all.size());
  if (!found) {
    Note("there is no appended part");
    return CutResult::kNoTrailer;
  }
  const PartTrailer& trailer = *found;
  cut = trailer.start;
  // A trailer that RewritePartHeader added to a file without a part carries no part to cut.
  if (trailer.start == 0 && trailer.length == 0 && trailer.file_name.empty())
    cut = trailer.marker_offset;
  // A start below 2754 would cut into the head, and one behind the marker would lie inside the
  // trailer. A start equal to the marker offset is accepted: the part is then empty.
  if (cut < kHeadSize || cut > trailer.marker_offset) {
    Note("the part trailer is damaged: its start " + std::to_string(trailer.start) +
         " does not lie between the end of the head (2754) and the trailer (" +
         std::to_string(trailer.marker_offset) + ")");
    return CutResult::kCopyError;
  }
  return CutResult::kCut;
}

CutResult ContainerWriter::CutLastPart() {
  uint64_t cut = 0;
  CutResult r = CutPoint(cut);
  if (r == CutResult::kCut) image_.resize(static_cast<size_t>(cut));
  return r;
}

AppendResult ContainerWriter::AppendPart(const std::string& source, const PartRequest& request,
                                         const std::optional<ConfirmationNumber>& confirmation) {
  if (!loaded_) {
    Note(error_);
    return AppendResult::kFailed;
  }
  const Result<std::string> read = ReadRegularFile(source, kMaxContainerSize);
  if (!read) {
    Note(source + ": " + read.message());
    return AppendResult::kFailed;
  }
  return AppendPartBytes(*read, BaseName(source), request, confirmation);
}

// Lays out the part, the marker, the header and then the name, start and length. With a base of
// 5000 and a part of 300 bytes, the marker stands at 5300 and the fields record 5000 and 300.
// `part` must not point into the image, whose bytes may move or be dropped here.
AppendResult ContainerWriter::AppendPartBytes(
    std::string_view part, std::string_view name, const PartRequest& request,
    const std::optional<ConfirmationNumber>& confirmation) {
  if (!loaded_) {
    Note(error_);
    return AppendResult::kFailed;
  }
  // At most one part: the old one goes. A damaged trailer stays where it is (the new part then
  // follows it), since nothing tells where its part begins.
  uint64_t base = image_.size();
  if (uint64_t cut = 0; CutPoint(cut) == CutResult::kCut) base = cut;
  if (base + part.size() + kLongTrailerSize > kMaxContainerSize) {
    Note("the diagnostic file would grow past 2 GB");
    return AppendResult::kFailed;
  }
  try {
    // Everything that may fail comes before the first change.
    image_.reserve(static_cast<size_t>(base) + part.size() + kLongTrailerSize);
  } catch (const std::bad_alloc&) {
    Note("not enough memory");
    return AppendResult::kFailed;
  }
  image_.resize(static_cast<size_t>(base));
  const auto start = static_cast<uint32_t>(base);
  image_ += part;
  image_ += kPartMarker;
  AppendHeader(image_, MakePartHeader(request, confirmation));
  AppendTailFields(image_, name, start, static_cast<uint32_t>(part.size()));
  // CutPoint leaves a note even in the ordinary case of a file without a part, so it is removed on
  // success.
  error_.clear();
  return AppendResult::kDone;
}

RewriteResult ContainerWriter::RewritePartHeader(const PartHeader& header) {
  if (!loaded_) {
    Note(error_);
    return RewriteResult::kCannotOpen;
  }
  try {
    image_.reserve(image_.size() + kLongTrailerSize);
  } catch (const std::bad_alloc&) {
    Note("not enough memory");
    return RewriteResult::kWriteError;
  }
  // The view is taken after the reserve, which may move the image's bytes.
  const auto all = bytes();
  const Result<PartTrailer> found =
      ParsePartTrailer(all.last(std::min(all.size(), kLongTrailerSize)), all.size());
  const PartTrailer trailer = found.value_or({});
  if (found && trailer.long_form) {
    // The name, start and length behind the header keep their values.
    std::copy(header.begin(), header.end(),
              image_.begin() + static_cast<long>(trailer.marker_offset + kPartMarker.size()));
  } else if (found) {
    std::array<char, kPartTailFieldsSize> tail_fields;
    // The name, start and length are saved first, because the resize below cuts them off; they go
    // back behind the inserted header.
    std::copy(image_.end() - static_cast<long>(kPartTailFieldsSize), image_.end(),
              tail_fields.begin());
    image_.resize(trailer.marker_offset + kPartMarker.size());
    AppendHeader(image_, header);
    image_.append(tail_fields.data(), tail_fields.size());
  } else {
    image_ += kPartMarker;
    AppendHeader(image_, header);
    // The empty name and zero numbers are what CutPoint recognises as a trailer without a part.
    AppendTailFields(image_, {}, 0, 0);
  }
  return RewriteResult::kDone;
}

Status ContainerWriter::Commit(ReplaceMode mode) {
  return CommitAs(path_, mode);
}

// The new path is kept even when the write fails, so a later Commit goes there too. The image
// stays loaded and can be changed and committed again.
Status ContainerWriter::CommitAs(std::string path, ReplaceMode mode) {
  if (!loaded_) return Fail(error_);
  path_ = std::move(path);
  StagedFile out(path_);
  // Commit is skipped when the write fails, so an incomplete copy does not replace the file.
  if (out.Write(image_) && out.Commit(mode)) return Ok();
  return Fail(path_ + ": " + ErrnoText(out.error()), out.error());
}

}  // namespace vl
