// Ratio and speed of the section codec against the classic tree encoder, on files that every
// Debian machine has: the licence texts (text) and the bash binary (binary), each whole and cut
// into 64 KB blocks, the largest a section can be.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "classic_lzss.h"
#include "core/diagnostics/lzss.h"
#include "core/platform/atomic_file.h"

namespace vl::bench {
namespace {

using Bytes = std::vector<uint8_t>;

// A file that cannot be read ends the whole process, so callers take the bytes without an error
// check.
Bytes Load(const std::string& path) {
  const Result<std::string> s = ReadWholeFile(path);
  if (!s) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    std::exit(1);
  }
  return Bytes(s->begin(), s->end());
}

const Bytes& TextCorpus() {
  // The static is filled on the first call and shared by reference afterwards, so the files are
  // read once, and only when a benchmark that uses them runs.
  static const Bytes corpus = [] {
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator("/usr/share/common-licenses"))
      if (e.is_regular_file() && !e.is_symlink()) names.push_back(e.path().string());
    // Directory iteration has no defined order; sorting fixes the concatenated bytes, and with
    // them the ratio, from run to run.
    std::sort(names.begin(), names.end());
    Bytes all;
    for (auto& n : names) {
      Bytes b = Load(n);
      all.insert(all.end(), b.begin(), b.end());
    }
    return all;
  }();
  return corpus;
}

const Bytes& BinaryCorpus() {
  static const Bytes corpus = Load("/usr/bin/bash");
  return corpus;
}

// Copies the corpus as one piece or as consecutive 64 KB blocks with a shorter last one: 150000
// bytes give 65536, 65536 and 18928.
std::vector<Bytes> Pieces(const Bytes& corpus, bool blocks) {
  if (!blocks) return {corpus};
  std::vector<Bytes> out;
  for (size_t at = 0; at < corpus.size(); at += 65536)
    out.emplace_back(corpus.begin() + static_cast<long>(at),
                     corpus.begin() + static_cast<long>(std::min(corpus.size(), at + 65536)));
  return out;
}

using Encoder = std::vector<uint8_t> (*)(std::span<const uint8_t>);

using Collect = LzssVectorSink;

// Every stream must decode back to its input, or the figures mean nothing.
void Verify(const Bytes& original, const Bytes& stream) {
  Collect c;
  auto r = LzssDecode(stream, UINT64_MAX, c);
  // Both tests are needed: equal output alone would accept a stream that does not finish with its
  // end token.
  if (r.end != LzssEnd::kEndToken || c.out != original) {
    std::fprintf(stderr, "round trip failed\n");
    std::exit(1);
  }
}

// An untimed first pass encodes and verifies each piece and adds up the sizes; the timed loop then
// repeats only the encoding. For s_per_64K, 655360 input bytes count as 10 units, so 100
// iterations in 2 s make 500 units a second, inverted to 2 ms.
void Compress(benchmark::State& state, const Bytes& corpus, bool blocks, Encoder encode) {
  auto pieces = Pieces(corpus, blocks);
  size_t in = 0, out = 0;
  for (auto& p : pieces) {
    Bytes s = encode(p);
    Verify(p, s);
    in += p.size();
    out += s.size();
  }
  for (auto _ : state) {
    for (auto& p : pieces)
      benchmark::DoNotOptimize(encode(p));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in));
  // Output over input, so lower is better: 100000 bytes packed into 40000 show 0.4.
  state.counters["ratio"] = static_cast<double>(out) / static_cast<double>(in);
  // Seconds per 64 KB of input (shown with an SI prefix: "2.1m" is 2.1 ms).
  state.counters["s_per_64K"] = benchmark::Counter(
      static_cast<double>(in) / 65536.0,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Decompress(benchmark::State& state, const Bytes& corpus, bool blocks) {
  auto pieces = Pieces(corpus, blocks);
  std::vector<Bytes> streams;
  size_t in = 0;
  for (auto& p : pieces) {
    streams.push_back(LzssCompress(p));
    in += p.size();
  }
  // Sized for the larger of one block and the whole corpus, so one buffer allocated outside the
  // timing holds any piece decoded.
  Bytes out(65536 > corpus.size() ? 65536 : corpus.size());
  for (auto _ : state) {
    for (auto& s : streams)
      benchmark::DoNotOptimize(LzssDecodeInto(s, out).produced);
  }
  // Counts decompressed bytes, not stream bytes, so the speed compares directly with that of
  // Compress.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in));
}

void Register() {
  struct Corpus {
    const char* name;
    const Bytes& (*get)();
  };
  const Corpus corpora[] = {{"text", TextCorpus}, {"binary", BinaryCorpus}};
  for (const auto& c : corpora) {
    for (bool blocks : {false, true}) {
      std::string suffix = std::string(c.name) + (blocks ? "/64K_blocks" : "/whole");
      // The lambdas run after Register has returned, when corpora is gone; they capture this copy
      // of the function pointer, not the reference c.
      auto get = c.get;
      benchmark::RegisterBenchmark(
          ("Compress/classic_tree/" + suffix).c_str(),
          [get, blocks](benchmark::State& s) { Compress(s, get(), blocks, ClassicLzssCompress); })
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("Compress/codec/" + suffix).c_str(), [get, blocks](
                                                                             benchmark::State& s) {
        Compress(s, get(), blocks, LzssCompress);
      })->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(
          ("Decompress/codec/" + suffix).c_str(),
          [get, blocks](benchmark::State& s) { Decompress(s, get(), blocks); })
          ->Unit(benchmark::kMillisecond);
    }
  }
}

}  // namespace
}  // namespace vl::bench

int main(int argc, char** argv) {
  // Registration must precede the run, which sees only registered benchmarks. Initialize takes out
  // the flags it knows, so whatever remains is reported and ends the program with 1.
  vl::bench::Register();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
