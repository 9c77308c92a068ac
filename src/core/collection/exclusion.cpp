#include "core/collection/exclusion.h"

#include "core/request/request_sections.h"
#include "core/vendordb/queries.h"
#include "core/vendordb/schema.h"
#include "core/vendordb/vendor_database.h"

namespace vl {
namespace {

bool IsMark(char c) {
  return c == '=' || c == '+';
}

bool StartsWithPrefix(std::string_view s) {
  return s.size() >= kExclusionPrefix.size() && s[0] == '/' && (s[1] == 'E' || s[1] == 'e') &&
         s[2] == ':';
}

}  // namespace

std::string MergeVendorTests(std::string_view level_tests, std::string_view vendor_tests) {
  std::string out(level_tests);
  if (StartsWithPrefix(vendor_tests)) vendor_tests.remove_prefix(kExclusionPrefix.size());
  // With level text A=B+C and vendor text /E:B=D+, B+ becomes B= in place and D+ is added at the
  // end, giving A=B=CD+. A vendor letter without a mark strips the old mark, and of a repeated
  // letter the last one counts.
  for (size_t i = 0; i < vendor_tests.size(); ++i) {
    const char letter = vendor_tests[i];
    if (IsMark(letter) || letter == ' ' || letter == '\t') continue;
    std::string marked(1, letter);
    if (i + 1 < vendor_tests.size() && IsMark(vendor_tests[i + 1])) marked += vendor_tests[++i];
    const size_t at = out.find(letter);  // a letter is never a mark
    if (at == std::string::npos) {
      out += marked;
      continue;
    }
    const size_t old_length = at + 1 < out.size() && IsMark(out[at + 1]) ? 2 : 1;
    out.replace(at, old_length, marked);
  }
  return out;
}

std::string CollectionExclusion(CollectionLevel level, std::string_view vendor_tests) {
  const bool fixed = level == CollectionLevel::kMinimum || level == CollectionLevel::kDefault ||
                     level == CollectionLevel::kAdvanced;
  const auto index = static_cast<size_t>(StoredNumber(fixed ? level : CollectionLevel::kDefault));
  return std::string(kExclusionPrefix) + MergeVendorTests(kLevelTestAreas[index], vendor_tests);
}

std::string VendorTests(VendorDatabase* db, const RequestInfo& req) {
  if (!db || !db->IsOpen() || req.product.empty()) return {};
  int32_t product = req.product_number;
  // A product number of 0 means the request has none, so the name is looked up; a second 0 ends in
  // an empty text.
  if (product == 0) product = GetProductNumber(*db, req.product);
  if (product == 0) return {};
  return GetRecordText(*db, kProducts, product, field::kVendorCollect);
}

std::string CollectorLevel(CollectionLevel level) {
  if (level == CollectionLevel::kMinimum || level == CollectionLevel::kAdvanced)
    return std::to_string(StoredNumber(level));
  return "1";
}

Status BuildExclusion(SupportRequest& request, VendorDatabase* db) {
  CollectSettings& c = request.collect;
  if (c.method != CollectionLevel::kCustom)
    c.exclusion = CollectionExclusion(c.method, VendorTests(db, request.req));
  return SaveExclusion(request, {});
}

}  // namespace vl
