// vlpkg info FILE [--json]: the head, every section entry and the part trailer of a package.
#include <fcntl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "core/diagnostics/appended_part.h"
#include "core/diagnostics/container.h"
#include "core/diagnostics/file_io.h"
#include "core/platform/codepage.h"
#include "files.h"

namespace vl::vlpkg {
namespace {

// Zero-padded fields give a fixed layout such as "2024-03-05 07:08:09.04"; a stamp of zeros prints
// as zeros and is not treated as missing.
std::string StampText(const SectionStamp& s) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u.%02u", s.year, s.month, s.day,
                s.hour, s.minute, s.second, s.hundredths);
  return buf;
}

// Run fills this once and both printers only read it, so the text and the JSON show the same
// findings. `damage` is indexed like head.entries.
struct Report {
  std::string path;
  int64_t size = 0;
  ContainerHead head;
  int version_major = 0, version_minor = 0;
  bool has_description = false;
  SectionStamp collected;
  std::string description;  // UTF-8
  int source_code = 0;
  bool has_trailer = false;
  PartTrailer trailer;
  std::array<std::string, kEntryCount> damage;  // of each present entry, "" when it reads whole
  std::string trailer_damage;
  // Damaged sections only; Run adds one for a damaged trailer when it works out the exit status.
  int damaged = 0;
};

// Strings taken from the package or the command line pass through Printable here, because this
// form is meant for a terminal.
void PrintText(const Report& r) {
  const uint8_t letter = r.head.preamble[kFormatLetterOffset];
  std::printf("File: %s (%lld bytes)\n", Printable(r.path).c_str(), static_cast<long long>(r.size));
  std::printf("Format: %d.%d (letter %c)\n", r.version_major, r.version_minor,
              letter >= 0x20 && letter < 0x7F ? letter : '?');
  if (r.has_description) {
    std::printf("Collected: %s\n", StampText(r.collected).c_str());
    std::printf("Description: %s\n", Printable(r.description).c_str());
    std::printf("Collection source: %d\n", r.source_code);
  } else {
    std::printf("Collected: none (no section 1: not a complete diagnostic file)\n");
  }
  std::printf("Sections:\n  %5s %6s %6s %10s %10s %10s  %s\n", "entry", "type", "method", "offset",
              "stored", "length", "written");
  // Unused entries are skipped but keep their index, so the entry column shows the real place in
  // the directory and may have gaps.
  for (size_t i = 0; i < kEntryCount; ++i) {
    const SectionEntry& e = r.head.entries[i];
    if (e.type == 0) continue;
    std::string note;
    // Run does not test entries without a length, so a row carries at most one of these two notes.
    if (e.length <= 0) note = "  (empty: not present)";
    if (!r.damage[i].empty()) note += "  (damaged: " + r.damage[i] + ")";
    std::printf("  %5zu %6d %6u %10d %10d %10d  %s%s\n", i, e.type, e.method, e.offset,
                e.stored_length, e.length, StampText(e.stamp).c_str(), note.c_str());
  }
  if (!r.has_trailer) {
    std::printf("Part trailer: none\n");
    return;
  }
  const PartTrailer& t = r.trailer;
  PartHeaderFields f = ParsePartHeader(t.header);
  // The string built for the damage note is a temporary that lives until the end of this whole
  // call, so its c_str() is still valid while printf reads it.
  std::printf("Part trailer: %s, at %llu%s\n", t.long_form ? "long" : "short",
              static_cast<unsigned long long>(t.marker_offset),
              r.trailer_damage.empty() ? "" : ("  (damaged: " + r.trailer_damage + ")").c_str());
  // Conversion to UTF-8 has to come first, since Printable expects UTF-8 and could not read raw
  // Windows-1252 bytes above 0x7F correctly.
  auto text = [](const std::string& cp1252) { return Printable(Cp1252ToUtf8(cp1252)); };
  std::printf("  file name: %s\n  start: %u\n  length: %u\n", text(t.file_name).c_str(), t.start,
              t.length);
  std::printf("  product: %s\n  request type: %d\n  priority: %d\n  confirmation: %s\n",
              text(f.product).c_str(), StoredNumber(f.request_type), f.priority,
              text(f.confirmation_field).c_str());
  std::printf("  status: %d (%s)\n", StoredNumber(f.status),
              std::string(RequestStatusText(f.status)).c_str());
  // The text report shows these fields for the long form only, whereas the JSON report lists them
  // for both forms.
  if (t.long_form) {
    std::printf("  support status: %s\n  vendor: %s\n  description: %s\n  vendor e-mail: %s\n",
                text(f.support_status).c_str(), text(f.vendor).c_str(), text(f.description).c_str(),
                text(f.vendor_email).c_str());
  }
}

// The top-level keys are set in every case, with null for a missing description record or trailer,
// so a reader need not test whether a key exists. Strings go in without Printable, as the JSON
// writer escapes them itself.
void PrintJson(const Report& r) {
  const uint8_t letter = r.head.preamble[kFormatLetterOffset];
  Json out;
  out["file"] = r.path;
  out["size"] = r.size;
  // A single byte above 0x7F would not be valid UTF-8, so the letter is converted from CP437
  // first.
  out["format_letter"] = Cp437ToUtf8(std::string(1, static_cast<char>(letter)));
  out["version"] = {{"major", r.version_major}, {"minor", r.version_minor}};
  if (r.has_description) {
    out["collected"] = StampText(r.collected);
    out["description"] = r.description;
    out["collection_source"] = r.source_code;
  } else {
    out["collected"] = nullptr;
    out["description"] = nullptr;
    out["collection_source"] = nullptr;
  }
  // An undamaged item gets null and not an empty string.
  auto damage = [](const std::string& text) { return text.empty() ? Json() : Json(text); };
  // ordered_json keeps its members in a vector, so adding another key to `out` may move them and
  // leave this reference dangling. The loop is finished before "trailer" is set.
  Json& sections = out["sections"] = Json::array();
  for (size_t i = 0; i < kEntryCount; ++i) {
    const SectionEntry& e = r.head.entries[i];
    if (e.type == 0) continue;
    // Each inner list is a pair that starts with a string, which makes nlohmann build an object
    // here and not an array of arrays.
    sections.push_back({{"entry", i},
                        {"type", e.type},
                        {"method", e.method},
                        {"offset", e.offset},
                        {"stored_length", e.stored_length},
                        {"length", e.length},
                        {"present", e.length > 0},
                        {"damage", damage(r.damage[i])},
                        {"written", StampText(e.stamp)}});
  }
  if (r.has_trailer) {
    const PartTrailer& t = r.trailer;
    PartHeaderFields f = ParsePartHeader(t.header);
    out["trailer"] = {{"form", t.long_form ? "long" : "short"},
                      {"offset", t.marker_offset},
                      {"file_name", Cp1252ToUtf8(t.file_name)},
                      {"start", t.start},
                      {"length", t.length},
                      {"product", Cp1252ToUtf8(f.product)},
                      {"request_type", StoredNumber(f.request_type)},
                      {"priority", f.priority},
                      {"confirmation", Cp1252ToUtf8(f.confirmation_field)},
                      {"status", StoredNumber(f.status)},
                      {"support_status", Cp1252ToUtf8(f.support_status)},
                      {"vendor", Cp1252ToUtf8(f.vendor)},
                      {"description", Cp1252ToUtf8(f.description)},
                      {"vendor_email", Cp1252ToUtf8(f.vendor_email)},
                      {"damage", damage(r.trailer_damage)}};
  } else {
    out["trailer"] = nullptr;
  }
  std::printf("%s\n", JsonText(out).c_str());
}

// Only a file that OpenPackage refuses stops the command early. Damage is collected and printed
// with the rest of the report, and turns into kFailed at the end.
int Run(const Args& args) {
  Report r;
  r.path = args.positional[0];
  Package package;
  if (!OpenPackage(r.path, package)) return kFailed;
  r.size = package.size;
  r.head = package.head;
  FormatVersion(r.head.preamble[kFormatLetterOffset], r.version_major, r.version_minor);
  for (size_t i = 0; i < kEntryCount; ++i) {
    const SectionEntry& e = r.head.entries[i];
    // An entry without a length has no bytes to decode, so it is reported as empty and not as
    // damaged.
    if (e.type == 0 || e.length <= 0) continue;
    r.damage[i] = SectionDamage(package, e);
    if (!r.damage[i].empty()) ++r.damaged;
  }
  std::vector<uint8_t> record(kDescriptionRecordSize, 0);
  int index = FindSectionIn(r.head, kDescriptionSection);
  // The index is tested before it is used as a subscript, since a negative value means that there
  // is no section 1. A damaged section 1 is treated as having no description.
  if (index >= 0 && r.damage[static_cast<size_t>(index)].empty() &&
      ReadSection(r.path, kDescriptionSection, record).ok()) {
    r.has_description = true;
    r.collected = r.head.entries[static_cast<size_t>(index)].stamp;
    r.description = Cp437ToUtf8(GetTextField(record, 0, 82));
    // The two bytes after the 82-byte text are a little-endian number: 0x02 followed by 0x01 gives
    // 2 + 256 = 258.
    r.source_code = record[82] | (record[83] << 8);
  }
  const Result<PartTrailer> trailer = ReadPartTrailer(r.path);
  r.has_trailer = trailer.ok();
  // A package without a trailer is not damaged; the default value just keeps the field valid.
  r.trailer = trailer.value_or({});
  if (r.has_trailer) {
    const PartTrailer& t = r.trailer;
    // A trailer with zero start, zero length and no file name describes no part, so the range
    // tests below do not apply to it.
    const bool empty_part = t.start == 0 && t.length == 0 && t.file_name.empty();
    // The part must begin after the head and end exactly at the trailer's marker: start 2754 with
    // length 1000 needs the marker at 3754. The sum is made in 64 bits so that large values cannot
    // wrap round to a matching offset.
    if (!empty_part && (t.start < kHeadSize || t.start > t.marker_offset))
      r.trailer_damage = "its start does not lie between the end of the head and the trailer";
    else if (!empty_part && static_cast<uint64_t>(t.start) + t.length != t.marker_offset)
      r.trailer_damage = "its start and length do not end at the trailer";
  }
  if (args.Flag("--json"))
    PrintJson(r);
  else
    PrintText(r);
  // Standard error is not buffered, so the report is flushed first; otherwise "marked above" could
  // appear before the report it refers to.
  std::fflush(stdout);
  const int damaged = r.damaged + (r.trailer_damage.empty() ? 0 : 1);
  if (damaged > 0)
    return Fail(Printable(r.path) + ": damaged (" + std::to_string(damaged) +
                (damaged == 1 ? " place" : " places") + ", marked above)");
  return kOk;
}

// Exactly one positional argument is declared, which is why Run reads positional[0] without
// checking.
const CommandRegistration kRegistration{
    {"info",
     "FILE [--json]",
     "format, collection date, description, every section and the part trailer",
     1,
     1,
     {"--json"},
     {},
     Run}};

}  // namespace
}  // namespace vl::vlpkg
