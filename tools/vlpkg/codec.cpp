// vlpkg compress and decompress: raw section streams.
#include <fcntl.h>

#include <string>
#include <vector>

#include "command.h"
#include "core/diagnostics/file_io.h"
#include "core/diagnostics/lzss.h"
#include "core/platform/atomic_file.h"

namespace vl::vlpkg {
namespace {

int Compress(const Args& args) {
  std::string data;
  if (!ReadWholeFile(args.positional[0], data)) return Fail(args.positional[0] + ": cannot read");
  std::vector<uint8_t> stream = LzssCompress(AsBytes(data));
  std::string out(stream.begin(), stream.end());
  return WriteFileAtomically(args.positional[1], out) ? kOk
                                                      : Fail(args.positional[1] + ": cannot write");
}

int Decompress(const Args& args) {
  const std::string& in = args.positional[0];
  FileHandle file(in, O_RDONLY);
  if (!file.ok()) return Fail(in + ": cannot open (missing or not a file)");
  AtomicReplacement out(args.positional[1]);
  if (!out.ok()) return Fail(args.positional[1] + ": cannot write");
  FileSource source(file, 0);
  FdSink sink(out.fd());
  LzssDecodeResult r = LzssDecode(source, UINT64_MAX, sink);
  if (r.end == LzssEnd::kSinkFailed || !out.Commit())
    return Fail(args.positional[1] + ": cannot write");
  if (r.end != LzssEnd::kEndToken)
    return Fail(in + ": the stream ends before its end token; the " + std::to_string(r.produced) +
                " bytes decoded were written");
  return kOk;
}

const CommandRegistration kCompress{
    {"compress", "IN OUT", "compress IN into a raw section stream", 2, 2, {}, {}, Compress}};
const CommandRegistration kDecompress{
    {"decompress", "IN OUT", "decompress a raw section stream", 2, 2, {}, {}, Decompress}};

}  // namespace
}  // namespace vl::vlpkg
