// The one writer of DiagnosticFiles. It holds the whole file in memory while sections, stored
// files and the appended part are added or changed, and Commit writes it once: under a temporary
// name beside the final one, flushed once, renamed once (core/platform/staged_file.h). So a
// failure or a crash at any step leaves the file that was there before, or none, never a
// half-built one. The operations of core/diagnostics/container.h and appended_part.h that change
// a file are this writer opened on the file, one operation, and a commit.
//
// An operation that fails leaves the writer's bytes as they were and says why in error().
#pragma once

#include <cerrno>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/diagnostics/appended_part.h"
#include "core/diagnostics/container.h"
#include "core/platform/clock.h"
#include "core/platform/regular_file.h"
#include "core/platform/result.h"
#include "core/platform/staged_file.h"

namespace vl {

// Offsets in the directory are signed 32-bit, so no container is larger.
inline constexpr uint64_t kMaxContainerSize = INT32_MAX;

class ContainerWriter {
 public:
  // A new container that is to become `path`: the preamble and an empty directory.
  static ContainerWriter New(std::string path);
  // The container in `source` (a regular file of at least the 2754-byte head), to become `path`;
  // `source` may be `path` itself. ok() is false when it cannot be read.
  static ContainerWriter Open(std::string path, const std::string& source);
  static ContainerWriter Open(const std::string& path) { return Open(path, path); }
  // The container held in `image` (at least the 2754-byte head), to become `path`.
  static ContainerWriter FromBytes(std::string path, std::string image);

  bool ok() const { return loaded_; }
  // Why the source could not be read (none when it could, or when it is no container).
  const std::optional<Error>& open_error() const { return open_error_; }
  const std::string& path() const { return path_; }
  // What went wrong last, in words: "all 92 section entries are in use", "… no such file".
  const std::string& error() const { return error_; }
  std::span<const uint8_t> bytes() const {
    return {reinterpret_cast<const uint8_t*>(image_.data()), image_.size()};
  }

  // As FindSection and ReadSection of container.h, on the bytes held.
  int FindSection(int type, SectionEntry* entry_out = nullptr) const;
  [[nodiscard]] Status ReadSection(int type, std::span<uint8_t> record) const;

  // As WriteSection and StoreFileAsSection of container.h.
  [[nodiscard]] Status WriteSection(int type, std::span<const uint8_t> data,
                                    const Clock& clock = SystemClock());
  [[nodiscard]] Status StoreFileAsSection(int type, const std::string& file_path,
                                          const Clock& clock = SystemClock());
  // Several sections at once, as WriteSection one after the other, but compressed side by side
  // on up to as many threads as the machine has cores: compressing the attached files is most of
  // a package build's time, and each is a stream of its own. All are written or none; `failed`
  // (when given) gets the index of the one that could not be.
  struct NewSection {
    int type = 0;
    std::span<const uint8_t> data;
  };
  [[nodiscard]] Status WriteSections(std::span<const NewSection> sections,
                                     const Clock& clock = SystemClock(), size_t* failed = nullptr);

  // As CutLastPart, AppendPart and RewritePartHeader of appended_part.h. A cut is refused
  // (kCopyError) when the trailer's start does not lie between the end of the head and the
  // marker; a trailer without a part (start and length 0, as RewritePartHeader adds one) is cut
  // at its marker.
  [[nodiscard]] CutResult CutLastPart();
  [[nodiscard]] AppendResult AppendPart(const std::string& source, const PartRequest& request,
                                        const std::optional<ConfirmationNumber>& confirmation);
  // The same with the part's bytes, and the file name its trailer gives them.
  [[nodiscard]] AppendResult AppendPartBytes(std::string_view part, std::string_view name,
                                             const PartRequest& request,
                                             const std::optional<ConfirmationNumber>& confirmation);
  [[nodiscard]] RewriteResult RewritePartHeader(const PartHeader& header);

  // Writes the bytes held to path(), or to `path` (which then becomes path()). A failed commit
  // leaves whatever was under that name as it was; with kKeepExisting an existing file is never
  // replaced (the error's code is then EEXIST). The code is the errno of the cause, the message
  // "<path>: <cause>".
  [[nodiscard]] Status Commit(ReplaceMode mode = ReplaceMode::kReplace);
  [[nodiscard]] Status CommitAs(std::string path, ReplaceMode mode);

 private:
  ContainerWriter() = default;
  // Notes `why` as error(), and gives it as the failure with `code` (an errno) as its code.
  void Note(std::string why);
  Status Fail(std::string why, int code = EINVAL);
  Status CheckSection(int type, size_t size);
  // Places a compressed stream as the section `type` of `size` bytes.
  Status PlaceSection(int type, size_t size, std::span<const uint8_t> stream, const Clock& clock);
  // Where a cut would end the file (kCut), or why there is none; nothing changes.
  CutResult CutPoint(uint64_t& cut);

  std::string path_;
  std::string image_;
  bool loaded_ = false;
  std::optional<Error> open_error_;
  std::string error_;
};

}  // namespace vl
