// What a request package carries, decoded: every present section whole, and the appended part
// with its trailer's header. The privacy review reads it (package_review.h) and the redaction
// writes a package again from it (package_redaction.h).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/diagnostics/appended_part.h"
#include "core/diagnostics/container.h"

namespace vl {

struct ContentSection {
  int type = 0;
  SectionStamp stamp;
  std::string bytes;  // decoded
};

struct PackageContents {
  std::array<uint8_t, kPreambleSize> preamble{};
  std::vector<ContentSection> sections;  // the present ones, in directory order
  bool has_part = false;
  std::string part;       // the appended part's bytes (the request letter)
  std::string part_name;  // the file name its trailer gives
  PartHeader header{};

  const ContentSection* Find(int type) const;
};

// What a package's sections may decode to, in all: a package the program makes holds a few
// hundred kilobytes; one from outside that claims more is not decoded (its stored bytes could
// claim gigabytes).
inline constexpr uint64_t kMaxDecodedContents = 32u << 20;

// The contents of the package held in `image`. False, with `error` saying why, when the head
// cannot be read, a section does not decode whole (its stored bytes lie outside the package or
// its stream ends before its length) or the sections claim more than kMaxDecodedContents: a
// package that cannot be read whole cannot be reviewed.
[[nodiscard]] bool ReadPackageContents(std::span<const uint8_t> image, PackageContents& out,
                                       std::string& error);
// The same for the package file at `path` (at most kMaxPackageSize bytes).
[[nodiscard]] bool ReadPackageContents(const std::string& path, PackageContents& out,
                                       std::string& error);

inline constexpr uint64_t kMaxPackageSize = 256u << 20;

}  // namespace vl
