/*
 * Runs the probes one after another and writes what they gathered to a diagnostic file.
 * RunCollection first calls Collect, which picks the steps from the test-area string, lets each
 * probe fill the shared Collected through a ProbeContext, and then adds the records about the run
 * itself. Only if that was not cancelled does WriteDiagnosticFile put the records and tables into
 * a container and commit it. A cancelled run therefore never reaches the writer.
 */
#include "collection.h"

#include <array>
#include <chrono>
#include <ctime>

#include "core/diagnostics/container_writer.h"
#include "core/platform/codepage.h"
#include "core/summary/diagnostic_records.h"
#include "core/summary/vocabulary.h"
#include "probes.h"
#include "system_files.h"

namespace vl::collector {
namespace {

using namespace records;

// The area text is what the progress line shows while the probe runs. The letter is looked up in
// the test-area string.
struct Step {
  char letter;  // 0: always examined
  std::string_view area;
  void (*probe)(ProbeContext&);
};

// In the order of the custom settings, the areas examined always first.
constexpr std::array<Step, 26> kSteps = {{
    {0, "System", ProbeSystem},
    {0, "Machine", ProbeMachine},
    {0, "Memory", ProbeMemory},
    {0, "Input devices", ProbeInput},
    {0, "CD-ROM drives", ProbeCdRom},
    {'M', "Processor", ProbeProcessor},
    {'G', "Floating-point unit", ProbeCoprocessor},
    {'C', "Buses", ProbeBuses},
    {'9', "Serial ports", ProbeSerialPorts},
    {'A', "Parallel ports", ProbeParallelPorts},
    {'5', "Disks", ProbeDisks},
    {'7', "Video", ProbeVideo},
    {'B', "Sound", ProbeSound},
    {'J', "File systems", ProbeMounts},
    {'8', "Interrupts", ProbeInterrupts},
    {'D', "I/O ports", ProbeIoPorts},
    {'N', "Network", ProbeNetwork},
    {'3', "Benchmark", ProbeBenchmark},
    {'I', "Modems", ProbeModems},
    {'H', "Clock", ProbeClock},
    {'6', "Floppy drives", ProbeFloppies},
    {'E', "Swap", ProbeSwap},
    {'K', "Memory details", ProbeMemoryDetail},
    {'2', "Kernel modules", ProbeModules},
    {'O', "Device capabilities", ProbeCapabilities},
    {'L', "Power", ProbePower},
}};

uint64_t Milliseconds(std::chrono::steady_clock::duration d) {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

}  // namespace

bool Collect(const CollectOptions& options, Progress& progress, Collected& out) {
  // The steady clock measures the duration, so a change of the system time during the run cannot
  // distort it. The wall clock is read separately for the start time.
  const auto started = std::chrono::steady_clock::now();
  const std::time_t start_time = std::time(nullptr);
  const TestAreas areas(options.tests);
  ProbeContext context{areas, options.level, out};
  // The chosen steps are listed first because the percentage needs their number.
  std::vector<const Step*> steps;
  for (const Step& s : kSteps)
    if (s.letter == 0 || areas.Included(s.letter)) steps.push_back(&s);
  for (size_t i = 0; i < steps.size(); ++i) {
    // Cancelling is noticed only between probes; one that is running finishes first.
    if (progress.Cancelled()) return false;
    // Dividing by one more than the number of steps keeps 100 for the writing stage. With all 26
    // steps the first shows 0 and the last 25 * 100 / 27 = 92.
    progress.Step(static_cast<int>(i * 100 / (steps.size() + 1)), steps[i]->area);
    steps[i]->probe(context);
  }
  // Catches a cancel that came during the last probe, which the loop no longer checks.
  if (progress.Cancelled()) return false;
  // Record 7 also holds the bus and the coprocessor; without the processor's own test its
  // processor is unknown rather than none.
  if (out.Has(kProcessor) && !areas.Included('M'))
    out.Word(kProcessor, processor::kIndex, vocab::kProcessorUnknown);

  // Taken before the file is written, so the duration covers the probes but not the writing.
  const uint64_t duration = Milliseconds(std::chrono::steady_clock::now() - started);
  const std::string tests = areas.Text();
  out.Word(kCollection, collection::kLevel, options.level);
  out.Word(kCollection, collection::kRunMode, options.run_mode);
  out.Text(kCollection, collection::kTests, collection::kTestsWidth, tests);
  out.Long(kCollection, collection::kDuration, duration);

  out.Text(kCollector, records::collector_record::kText, records::collector_record::kTextWidth,
           "Vendlink collector for Linux (WQXDATA)");
  out.Word(kCollector, records::collector_record::kCode,
           records::collector_record::kCollectorLinux);
  out.Word(kCollector, records::collector_record::kCode2, options.started_as);
  out.Word(kCollector, records::collector_record::kVersionMajor, kVersionMajor);
  out.Word(kCollector, records::collector_record::kVersionMinor, kVersionMinor);
  out.Word(kCollector, records::collector_record::kLevel, options.level);
  out.Word(kCollector, records::collector_record::kRunMode, options.run_mode);

  out.Quad(kCollectionDetail, collection_detail::kStart, static_cast<uint64_t>(start_time));
  out.Long(kCollectionDetail, collection_detail::kDuration, duration);
  // The description record: what the program asked to be written, and the collection source 0
  // (the program marks the file as its own after the run).
  out.Text(kDescription, description::kText, description::kTextWidth,
           Utf8ToCp437(Cp1252ToUtf8(options.description)));
  out.Word(kDescription, description::kSource, 0);
  // This count must come after every other record is made. The detail and description records
  // already exist here, so both are included, and the Word calls that follow add no section.
  out.Word(kCollectionDetail, collection_detail::kSections,
           static_cast<int>(out.records().size() + out.tables().size()));
  out.Word(kCollectionDetail, collection_detail::kTables, static_cast<int>(out.tables().size()));
  progress.Step(100, "Writing the diagnostic file");
  return true;
}

// The outcome becomes kComplete only after the commit. Each earlier return leaves it at its
// default, with the reason in error and the number of sections written so far.
CollectResult WriteDiagnosticFile(const Collected& collected, const std::string& path) {
  CollectResult r;
  ContainerWriter writer = ContainerWriter::New(path);
  auto write = [&](int type, std::span<const uint8_t> bytes) {
    if (!writer.WriteSection(type, bytes)) {
      r.error = "cannot write section " + std::to_string(type) + ": " + writer.error();
      return false;
    }
    ++r.sections;
    return true;
  };
  // The description is held back here and written after the tables, so that it is the last section
  // in the file.
  for (const auto& [type, bytes] : collected.records())
    if (type != kDescription && !write(type, bytes)) return r;
  for (const auto& [type, text] : collected.tables())
    if (!write(type, {reinterpret_cast<const uint8_t*>(text.data()), text.size()})) return r;
  if (auto it = collected.records().find(kDescription); it != collected.records().end())
    if (!write(kDescription, it->second)) return r;
  if (!writer.Commit()) {
    r.error = "cannot write " + path + ": " + writer.error();
    return r;
  }
  r.bytes = writer.bytes().size();
  r.outcome = Outcome::kComplete;
  return r;
}

CollectResult RunCollection(const CollectOptions& options, Progress& progress,
                            const std::string& path) {
  Collected collected;
  if (!Collect(options, progress, collected)) {
    // Cancelling is reported through the outcome alone; error is not set.
    CollectResult r;
    r.outcome = Outcome::kCancelled;
    return r;
  }
  return WriteDiagnosticFile(collected, path);
}

}  // namespace vl::collector
