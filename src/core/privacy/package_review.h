// The privacy review of a request package: everything the package carries, item by item, with
// every identifier in it marked by its kind, for the user to leave items out or have identifiers
// replaced before the package leaves ("What Is Sent..."), and for a vendor to see what a package
// holds (vlpkg review).
//
// Items, in this order:
//   Contact record and request  the request file's [UserInfo] ("Contact record"), its other
//                               sections with the package's description ("Request")
//   Letter                      the appended part
//   Attached files              sections 87 to 91, each with the name and size the request gives
//   Vendor-requested files      sections 82 to 86, the same
//   Diagnostic file             the request file's [SystemSummary] on top, then each area of
//                               core/privacy/diagnostic_sections.h that the package holds
// Files, and the areas of the diagnostic file, may be withheld; the rest always travels.
//
// Identifiers come from the rules of core/privacy/identifiers.h over each item's text, from the
// fields a record or a table marks as private, from the values the request names (the sender's
// e-mail address, phone and fax numbers, the serial numbers of the product and the system) and
// from the values the caller knows (ThisMachine). Each distinct value is one identifier with one
// mark ("[serial-2]": the second serial number met, in the order of the items); it is marked
// wherever it occurs, in every item. A review holds at most kMaxReviewedIdentifiers of them, each
// at most kMaxIdentifierLength bytes long (no identifier is longer; a package from outside may
// hold any number of things shaped like one).
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/privacy/diagnostic_sections.h"
#include "core/privacy/identifiers.h"
#include "core/privacy/package_contents.h"
#include "core/privacy/privacy_choices.h"

namespace vl {

inline constexpr size_t kMaxReviewedIdentifiers = 1000;
inline constexpr size_t kMaxIdentifierLength = 256;

enum class ReviewGroup : uint8_t { kRequest, kLetter, kAttachment, kVendorFile, kDiagnostics };

// "Contact record and request", "Letter", "Attached files", "Vendor-requested files",
// "Diagnostic file".
std::string_view GroupName(ReviewGroup group);

struct ReviewMark {
  size_t offset = 0;  // in the item's text
  size_t length = 0;
  size_t identifier = 0;
};

struct ReviewItem {
  ReviewGroup group = ReviewGroup::kRequest;
  std::string title;   // UTF-8: "Contact record", "notes.txt", "Drives"
  std::string detail;  // UTF-8: "/home/ann/notes.txt, 1,204 bytes"; "4 records, 2 tables"
  std::string text;    // UTF-8, lines ended by LF
  std::vector<ReviewMark> marks;  // every identifier's every place in `text`, in text order
  bool can_withhold = false;
  bool withheld = false;
  // What withholding it means: a file's section and its name in the request file (as the request
  // file holds it), or a diagnostic area.
  int section = 0;
  std::string file;
  std::optional<DiagnosticArea> area;
};

struct ReviewIdentifier {
  IdentifierKind kind = IdentifierKind::kSerialNumber;
  std::string value;  // UTF-8
  std::string mark;   // "[serial-1]"
  size_t places = 0;  // how often it is marked in all the items
  bool redacted = false;
};

struct PackageReview {
  std::vector<ReviewItem> items;
  std::vector<ReviewIdentifier> identifiers;  // in the order they are first met

  size_t RedactedCount() const;
  size_t WithheldCount() const;
};

// The review of `contents`, with `known` values marked wherever they occur, and `choices` (the
// ones made before, by value and by item) applied.
PackageReview ReviewPackage(const PackageContents& contents, std::span<const Identifier> known,
                            const PrivacyChoices& choices = {});

// The user's changes. Items that cannot be withheld stay; an index out of range changes nothing.
void SetWithheld(PackageReview& review, size_t item, bool withheld);
void SetRedacted(PackageReview& review, size_t identifier, bool redacted);
// Every identifier redacted, in one step.
void RedactAllMarked(PackageReview& review);
// The review's state as the request keeps it.
PrivacyChoices ChoicesOf(const PackageReview& review);

// A piece of an item's text as it would be sent: plain text, an identifier that stays (marked by
// its kind), or a redacted one, whose text is then its mark.
struct ReviewSegment {
  std::string text;
  std::optional<size_t> identifier;
  bool redacted = false;
};
std::vector<ReviewSegment> SentSegments(const PackageReview& review, size_t item);

// The marks ("[serial-1]") that stand in the items for values the sender had replaced, in the
// order they are first met, each with the number of places it stands in.
std::vector<std::pair<std::string, size_t>> SenderMarks(const PackageReview& review);

}  // namespace vl
