// A request package as it goes out after its privacy review: written anew from what it carries,
// without the items the user withheld and with every redacted identifier replaced by its mark
// (core/privacy/redactor.h). Writing it anew, rather than changing sections in place, leaves no
// stored bytes of a withheld or redacted section behind in the file.
//
//   section                    how it is redacted
//   1 description              its text field, inside its 82 bytes
//   80 request file            the names of withheld files emptied (UserFileN, VendorFileN), then
//                              every value replaced as text
//   82 to 91 files             a text file as text (unless it would grow past what a section may
//                              store, 65534 bytes: then in place); a binary one in place
//   records and tables         core/privacy/diagnostic_sections.h (RedactSection)
//   appended part (letter)     as text; its PartHeader's texts inside their widths
//
// The head's preamble, the sections' order and their dates are kept. Afterwards every decoded
// section, the part and its header are searched for the values once more; a package that still
// holds one is not made.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/privacy/package_contents.h"
#include "core/privacy/privacy_choices.h"

namespace vl {

// The package of `contents` under `choices`, into `image`. False, with `error` saying why, when
// it cannot be written (all 92 entries in use cannot happen here; memory can run out) or when a
// redacted value would still be in it.
[[nodiscard]] bool RedactPackage(const PackageContents& contents, const PrivacyChoices& choices,
                                 std::string& image, std::string& error);

// Where the package in `image` still holds a value that `choices` redacts ("section 104", "the
// letter", "the letter's header"), or empty when it holds none. A package that cannot be read
// counts as holding them.
std::string WhereRedactedValuesRemain(std::span<const uint8_t> image,
                                      const PrivacyChoices& choices);

}  // namespace vl
