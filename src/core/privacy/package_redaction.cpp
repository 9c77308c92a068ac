/*
 * Writes a new package from decoded contents: sections the user withholds are skipped, the others
 * are redacted in the way their type calls for and go through a ContainerWriter, and the letter
 * with its header follows. The finished image is then decoded again and searched, so success rests
 * on what came out and not on the single steps. Which files are withheld is decided by the names
 * in the request file as it came in, before any of them is emptied or replaced.
 */
#include "core/privacy/package_redaction.h"

#include <algorithm>
#include <array>
#include <new>

#include "core/diagnostics/container_writer.h"
#include "core/platform/clock.h"
#include "core/settings/key_table.h"
#include "core/settings/profile.h"

namespace vl {
namespace {

// The texts of a PartHeader (core/diagnostics/appended_part.h): product, support status, vendor,
// description and the vendor's e-mail address; the confirmation number is the service's own.
struct HeaderField {
  size_t offset, width;
};
// Bytes 31 to 53 and 175 to 222 belong to none of these fields; only the pass over the whole
// header in RedactPackage reaches them.
constexpr std::array<HeaderField, 5> kHeaderTexts = {
    {{0, 31}, {54, 26}, {80, 31}, {111, 64}, {223, 76}}};

// What a stored file may be at most.
constexpr size_t kLargestStoredFile = kMaxStoredFileSize - 2;

// A view of the string's own storage: writing through it changes `s`, and resizing `s` makes it
// void.
std::span<uint8_t> Bytes(std::string& s) {
  return {reinterpret_cast<uint8_t*>(s.data()), s.size()};
}

// One range covers both groups because the five user sections follow directly on the five vendor
// ones.
bool IsFileSection(int type) {
  return type >= kFirstVendorFileSection && type < kFirstUserFileSection + 5;
}

// Only for types that pass IsFileSection; the offset from the group's first section is the index
// into its keys.
std::string_view FileKey(int type) {
  return type >= kFirstUserFileSection
             ? key::kUserFile[static_cast<size_t>(type - kFirstUserFileSection)]
             : key::kVendorFile[static_cast<size_t>(type - kFirstVendorFileSection)];
}

std::string FileName(const IniFile& ini, int type) {
  return ini.Get(key::kReqInfo, FileKey(type)).value_or("");
}

// Files are matched by section number and name, other sections by their diagnostic area; a section
// that has no area is always kept.
bool Withheld(const ContentSection& s, const IniFile& ini, const PrivacyChoices& choices) {
  if (IsFileSection(s.type)) return choices.Withholds(s.type, FileName(ini, s.type));
  const auto area = AreaOf(s.type);
  return area && choices.Withholds(*area);
}

std::string RedactedFile(const std::string& bytes, const Redactor& redactor) {
  // A mark can be longer than the value it replaces, so a text may outgrow the limit; it then
  // falls through to the replacement in place, which keeps the size.
  if (bytes.find('\0') == std::string::npos) {
    std::string text = redactor.InText(bytes);
    if (text.size() <= kLargestStoredFile) return text;
  }
  std::string out = bytes;
  redactor.InPlace(Bytes(out));
  return out;
}

// The request file without the names of the files it does not carry.
std::string RedactedRequestFile(const ContentSection& request, const PrivacyChoices& choices,
                                const Redactor& redactor) {
  // The names are compared before InText runs, since the choices hold them unredacted. Unless one
  // was emptied, the stored bytes are used and not the text IniFile would write.
  IniFile ini = IniFile::FromText(request.bytes);
  bool emptied = false;
  for (int first : {kFirstUserFileSection, kFirstVendorFileSection}) {
    for (int type = first; type < first + 5; ++type) {
      const std::string name = FileName(ini, type);
      if (name.empty() || !choices.Withholds(type, name)) continue;
      ini.Set(key::kReqInfo, FileKey(type), "");
      emptied = true;
    }
  }
  return redactor.InText(emptied ? ini.Text() : request.bytes);
}

LocalMoment MomentOf(const SectionStamp& s) {
  return {{s.year, s.month, s.day}, s.hour, s.minute, s.second};
}

}  // namespace

bool RedactPackage(const PackageContents& contents, const PrivacyChoices& choices,
                   std::string& image, std::string& error) {
  const Redactor redactor(choices.redactions);
  IniFile ini = IniFile::FromText("");
  if (const ContentSection* r = contents.Find(kRequestFileSection))
    ini = IniFile::FromText(r->bytes);
  try {
    // All zero but for the preamble, so the directory lists nothing except the sections written
    // below.
    std::string head(kHeadSize, '\0');
    std::copy(contents.preamble.begin(), contents.preamble.end(), head.begin());
    ContainerWriter out = ContainerWriter::FromBytes({}, std::move(head));
    for (const ContentSection& s : contents.sections) {
      if (Withheld(s, ini, choices)) continue;
      std::string bytes = s.type == kRequestFileSection ? RedactedRequestFile(s, choices, redactor)
                          : IsFileSection(s.type)       ? RedactedFile(s.bytes, redactor)
                                                        : RedactSection(s.type, s.bytes, redactor);
      if (!out.WriteSection(s.type, Bytes(bytes), FixedClock(MomentOf(s.stamp)))) {
        error = "section " + std::to_string(s.type) + " could not be written: " + out.error();
        return false;
      }
    }
    if (contents.has_part) {
      PartHeader header = contents.header;
      for (HeaderField f : kHeaderTexts)
        redactor.InField(std::span(header).subspan(f.offset, f.width));
      redactor.InPlace(header);
      const std::string letter = redactor.InText(contents.part);
      std::string name = redactor.InText(contents.part_name);
      // The letter is appended with a blank request and its header is then overwritten by the
      // redacted one; this order is needed because the rewrite works on a part already there.
      if (out.AppendPartBytes(letter, name, PartRequest{}, std::nullopt) != AppendResult::kDone ||
          out.RewritePartHeader(header) != RewriteResult::kDone) {
        error = "the letter could not be added: " + out.error();
        return false;
      }
    }
    const auto bytes = out.bytes();
    image.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  } catch (const std::bad_alloc&) {
    error = "not enough memory";
    return false;
  }
  if (std::string where = WhereRedactedValuesRemain(
          std::span(reinterpret_cast<const uint8_t*>(image.data()), image.size()), choices);
      !where.empty()) {
    error = where + " would still hold a value that was to be replaced by its mark";
    image.clear();
    return false;
  }
  return true;
}

std::string WhereRedactedValuesRemain(std::span<const uint8_t> image,
                                      const PrivacyChoices& choices) {
  const Redactor redactor(choices.redactions);
  PackageContents contents;
  std::string error;
  // Comes before the test for an empty redactor, so an unreadable package is reported even when
  // nothing is to be redacted.
  if (!ReadPackageContents(image, contents, error)) return "the package (" + error + ")";
  if (redactor.empty()) return {};
  for (const ContentSection& s : contents.sections)
    if (redactor.Leaks(s.bytes)) return "section " + std::to_string(s.type);
  if (redactor.Leaks(contents.part)) return "the letter";
  if (redactor.Leaks(contents.header)) return "the letter's header";
  if (redactor.Leaks(contents.part_name)) return "the letter's name";
  return {};
}

}  // namespace vl
