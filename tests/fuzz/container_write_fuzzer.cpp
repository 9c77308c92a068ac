// The operations that change a container, on whatever file they are given. Input: one byte that
// picks the operation, a 16-bit section type, a 16-bit length and that many bytes of payload (the
// section data, the part's file or the new PartHeader), then the file itself.
//
// Whatever the file holds: the preamble is never overwritten, a failed operation leaves the file
// as it was, a successful one does what it says, and no temporary file stays behind.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/diagnostics/appended_part.h"
#include "core/diagnostics/container.h"
#include "core/diagnostics/lzss.h"
#include "core/platform/atomic_file.h"
#include "core/platform/staged_file.h"

namespace {

// A directory of its own per fuzzing process, so that leftovers can be seen.
class ScratchDir {
 public:
  ScratchDir() {
    path_ = std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
            "/vendlink-fuzz-write-XXXXXX";
    if (!::mkdtemp(path_.data())) std::abort();
    path_ += "/";
  }
  ~ScratchDir() {
    for (const char* name : {"PKG", "PART", "OUT"})
      ::unlink((path_ + name).c_str());
    ::rmdir(path_.c_str());
  }
  std::string operator/(const char* name) const { return path_ + name; }
  // Names other than the three the target writes itself.
  bool HasOthers() const {
    DIR* dir = ::opendir(path_.c_str());
    if (!dir) return false;
    bool others = false;
    while (const dirent* e = ::readdir(dir)) {
      std::string name = e->d_name;
      if (name != "." && name != ".." && name != "PKG" && name != "PART" && name != "OUT")
        others = true;
    }
    ::closedir(dir);
    return others;
  }

 private:
  std::string path_;
};

void Put(const std::string& path, const std::string& bytes) {
  if (!vl::WriteFileAtomically(path, bytes).ok()) std::abort();
}

std::string Get(const std::string& path) {
  return vl::ReadWholeFile(path).value_or({});
}

// Says which invariant broke, for the crash report.
#define REQUIRE(holds)                                                   \
  do {                                                                   \
    if (!(holds)) {                                                      \
      std::fprintf(stderr, "broken at line %d: %s\n", __LINE__, #holds); \
      std::abort();                                                      \
    }                                                                    \
  } while (0)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const ScratchDir dir;
  if (size < 5) return 0;
  const int op = data[0] % 6;
  const int type = static_cast<int16_t>(data[1] | (data[2] << 8));
  const size_t wanted = static_cast<size_t>(data[3] | (data[4] << 8));
  const size_t payload_size = std::min(wanted, size - 5);
  const std::string payload(reinterpret_cast<const char*>(data + 5), payload_size);
  const std::string before(reinterpret_cast<const char*>(data + 5 + payload_size),
                           size - 5 - payload_size);
  const std::string pkg = dir / "PKG", part = dir / "PART", out = dir / "OUT";
  Put(pkg, before);

  bool done = false;
  switch (op) {
    case 0: {
      const std::vector<uint8_t> bytes(payload.begin(), payload.end());
      done = vl::WriteSection(pkg, type, bytes).ok();
      // An empty section is written as an entry that is not present.
      if (done && !bytes.empty()) {
        std::vector<uint8_t> back(bytes.size() + 1, 0xA5);
        REQUIRE(vl::ReadSection(pkg, type, {back.data(), bytes.size()}).ok());
        REQUIRE(std::equal(bytes.begin(), bytes.end(), back.begin()) && back.back() == 0xA5);
      }
      break;
    }
    case 1:
      Put(part, payload);
      done = vl::StoreFileAsSection(pkg, type, part).ok();
      REQUIRE(!done || (!payload.empty() && payload.size() < vl::kMaxStoredFileSize));
      break;
    case 2: {
      Put(out, "untouched");
      const vl::ExtractResult r = vl::ExtractSection(pkg, type, out);
      const vl::ContainerHead head = vl::ReadHead(pkg).value_or({});
      const int index = vl::ReadHead(pkg).ok() ? vl::FindSectionIn(head, type) : -1;
      if (r == vl::ExtractResult::kExtracted) {
        REQUIRE(index >= 0 &&
                Get(out).size() ==
                    static_cast<size_t>(head.entries[static_cast<size_t>(index)].length));
      } else {
        REQUIRE(Get(out) == "untouched");
      }
      break;
    }
    case 3: {
      const auto read_trailer = vl::ReadPartTrailer(pkg);
      const bool had = read_trailer.ok();
      const vl::PartTrailer trailer = read_trailer.value_or({});
      done = vl::CutLastPart(pkg) == vl::CutResult::kCut;
      if (done) {
        const std::string after = Get(pkg);
        REQUIRE(had && after.size() >= vl::kHeadSize && after.size() <= trailer.marker_offset);
        REQUIRE(before.compare(0, after.size(), after) == 0);
      }
      break;
    }
    case 4: {
      Put(part, payload);
      done =
          vl::AppendPart(
              pkg, part,
              vl::PartRequest{"Product", vl::RequestType::kProblemReport, 2, "", "Vendor", "", ""},
              vl::ConfirmationNumber::Parse("701P0001.001")) == vl::AppendResult::kDone;
      if (done) {
        const std::string after = Get(pkg);
        const auto read_trailer = vl::ReadPartTrailer(pkg);
        REQUIRE(read_trailer.ok() && read_trailer->long_form);
        const vl::PartTrailer& trailer = *read_trailer;
        REQUIRE(trailer.length == payload.size() &&
                trailer.start + trailer.length == trailer.marker_offset);
        REQUIRE(after.compare(trailer.start, trailer.length, payload) == 0);
        REQUIRE(before.compare(0, trailer.start, after, 0, trailer.start) == 0);
      }
      break;
    }
    case 5: {
      vl::PartHeader header{};
      std::memcpy(header.data(), payload.data(), std::min(payload.size(), header.size()));
      done = vl::RewritePartHeader(pkg, header) == vl::RewriteResult::kDone;
      if (done) {
        const auto read_back = vl::ReadPartHeader(pkg);
        REQUIRE(read_back.ok());
        const vl::PartHeader& back = *read_back;
        header[vl::kHeaderLongFlagOffset] = 1;
        header[vl::kHeaderLongFlagOffset + 1] = 0;
        REQUIRE(back == header);
      }
      break;
    }
  }

  const std::string after = Get(pkg);
  // A failed write leaves the file as it was; none ever touches the preamble.
  if (!done) REQUIRE(after == before);
  const size_t preamble = std::min(before.size(), vl::kPreambleSize);
  REQUIRE(after.compare(0, preamble, before, 0, preamble) == 0);
  REQUIRE(!dir.HasOthers());
  return 0;
}
