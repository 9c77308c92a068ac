#include "core/collection/exclusion.h"

#include <array>

#include "core/request/request_sections.h"
#include "core/vendordb/queries.h"
#include "core/vendordb/schema.h"
#include "core/vendordb/vendor_database.h"

namespace vl {
namespace {

constexpr std::string_view kPrefix = "/E:";

// The fixed test-area strings of Minimum, Default and Advanced.
constexpr std::array<std::string_view, 3> kLevelTests = {
    "M=G=C=9A+5=7=B=J=8D=N3IH=6=K=E=2=OL",
    "M+G+C+9+A+5+7+B+J=8D=N=3I=H=6=EK2=OL",
    "M+G+C+9+A+5+7+B+J+8+D+N=3=I=H=6=K=E=2=O=L=",
};

bool IsMark(char c) {
  return c == '=' || c == '+';
}

bool StartsWithPrefix(std::string_view s) {
  return s.size() >= kPrefix.size() && s[0] == '/' && (s[1] == 'E' || s[1] == 'e') && s[2] == ':';
}

}  // namespace

std::string MergeVendorTests(std::string_view level_tests, std::string_view vendor_tests) {
  std::string out(level_tests);
  if (StartsWithPrefix(vendor_tests)) vendor_tests.remove_prefix(kPrefix.size());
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

std::string LevelExclusion(int16_t level, std::string_view vendor_tests) {
  const size_t index = level >= kCollectMinimum && level <= kCollectAdvanced
                           ? static_cast<size_t>(level)
                           : static_cast<size_t>(kCollectDefault);
  return std::string(kPrefix) + MergeVendorTests(kLevelTests[index], vendor_tests);
}

std::string VendorTests(VendorDatabase* db, const RequestInfo& req) {
  if (!db || !db->IsOpen() || req.product.empty()) return {};
  int32_t product = req.product_number;
  if (product == 0) product = GetProductNumber(*db, req.product);
  if (product == 0) return {};
  return GetRecordText(*db, kProducts, product, field::kVendorCollect);
}

std::string CollectorLevel(int16_t level) {
  if (level == kCollectMinimum || level == kCollectAdvanced) return std::to_string(level);
  return "1";
}

bool BuildExclusion(SupportRequest& request, VendorDatabase* db) {
  CollectSettings& c = request.collect;
  if (c.method != kCollectCustom)
    c.exclusion = LevelExclusion(c.method, VendorTests(db, request.req));
  return SaveExclusion(request, {});
}

}  // namespace vl
