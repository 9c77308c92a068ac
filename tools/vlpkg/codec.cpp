// vlpkg compress and decompress: raw section streams.
#include <fcntl.h>

#include <string>
#include <vector>

#include "command.h"
#include "core/diagnostics/container_writer.h"
#include "core/diagnostics/file_io.h"
#include "core/diagnostics/lzss.h"
#include "files.h"

namespace vl::vlpkg {
namespace {

// Reads the whole input and builds the whole stream in memory before the first write. The input is
// read before the output is opened, so an unreadable IN leaves OUT alone.
int Compress(const Args& args) {
  const std::string& in = args.positional[0];
  // A section's length is a signed 32-bit number.
  const Result<std::string> read = ReadRegularFile(in, kMaxContainerSize);
  if (!read) return Fail(in + ": " + read.message());
  const std::string& data = *read;
  Output out;
  if (!out.Open(args.positional[1], args.Flag("--force"), {in})) return kFailed;
  std::vector<uint8_t> stream = LzssCompress(AsBytes(data));
  if (!out.Write(stream)) return Fail(args.positional[1] + ": cannot be written");
  return out.Commit() ? kOk : kFailed;
}

// Decodes from file to output as a stream, then checks how the decoding ended. Commit comes last,
// so a damaged stream does not produce an output file.
int Decompress(const Args& args) {
  const std::string& in = args.positional[0];
  FileHandle file(in, O_RDONLY);
  if (!file.ok()) return Fail(Problem(in, file.error()));
  Output out;
  if (!out.Open(args.positional[1], args.Flag("--force"), {in})) return kFailed;
  FileSource source(file, 0);
  OutputSink sink(out);
  // The limit of UINT64_MAX sets no practical bound on the output; the stream's own end token is
  // what should stop the decoder.
  LzssDecodeResult r = LzssDecode(source, UINT64_MAX, sink);
  if (r.end == LzssEnd::kSinkFailed) return Fail(args.positional[1] + ": cannot be written");
  // Bytes sent to standard output cannot be taken back, so the error messages below state how many
  // went out; for a file, the uncommitted output is dropped.
  const std::string outcome = out.is_stdout() ? "; the " + std::to_string(r.produced) +
                                                    " bytes decoded went to standard output"
                                              : "; nothing was written";
  if (r.end != LzssEnd::kEndToken)
    return Fail(in + ": the stream ends before its end token" + outcome);
  const int64_t size = file.Size();
  // Data after the end token is an error: for a 100-byte file whose stream used 90, the message
  // reports 10 bytes left over. A negative size skips this check.
  if (size >= 0 && r.input_used < static_cast<uint64_t>(size))
    return Fail(in + ": " + std::to_string(static_cast<uint64_t>(size) - r.input_used) +
                " bytes are left over after the stream's end token" + outcome);
  return out.Commit() ? kOk : kFailed;
}

// Compress and Decompress index both operands without checking, so they depend on being called
// with IN and OUT present.
const CommandRegistration kCompress{{"compress",
                                     "IN OUT [--force]",
                                     "compress IN into a raw section stream (OUT - for standard "
                                     "output)",
                                     2,
                                     2,
                                     {"--force"},
                                     {},
                                     Compress}};
const CommandRegistration kDecompress{{"decompress",
                                       "IN OUT [--force]",
                                       "decompress a raw section stream (OUT - for standard "
                                       "output)",
                                       2,
                                       2,
                                       {"--force"},
                                       {},
                                       Decompress}};

}  // namespace
}  // namespace vl::vlpkg
