// A package from outside as vlpkg review and the privacy review read it: decoded, reviewed, every
// identifier redacted and the package written anew. Whatever it holds, every mark lies inside its
// item's text and names the value it marks, and the package written anew holds no redacted value.
#include <cstdlib>
#include <span>
#include <string>

#include "core/privacy/package_redaction.h"
#include "core/privacy/package_review.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> image(data, size);
  // The rules over the raw bytes, as over any text.
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  for (vl::TextSource source : {vl::TextSource::kWritten, vl::TextSource::kCollected})
    for (const vl::FoundIdentifier& f : vl::FindIdentifiers(raw, source))
      if (f.length == 0 || f.offset + f.length > size) std::abort();

  vl::PackageContents contents;
  std::string error;
  if (!vl::ReadPackageContents(image, contents, error)) return 0;
  vl::PackageReview review = vl::ReviewPackage(contents, {});
  if (review.identifiers.size() > vl::kMaxReviewedIdentifiers) std::abort();
  for (const vl::ReviewItem& item : review.items) {
    size_t end = 0;
    for (const vl::ReviewMark& m : item.marks) {
      if (m.offset < end || m.offset + m.length > item.text.size() ||
          m.identifier >= review.identifiers.size() ||
          item.text.compare(m.offset, m.length, review.identifiers[m.identifier].value) != 0)
        std::abort();
      end = m.offset + m.length;
    }
  }
  vl::RedactAllMarked(review);
  std::string sent;
  if (vl::RedactPackage(contents, vl::ChoicesOf(review), sent, error) &&
      !vl::WhereRedactedValuesRemain({reinterpret_cast<const uint8_t*>(sent.data()), sent.size()},
                                     vl::ChoicesOf(review))
           .empty())
    std::abort();
  return 0;
}
