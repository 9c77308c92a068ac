/*
 * Completes typed text by taking a product number from GetClosestProduct, reading that product's
 * name and testing it against the text; TakesCompletedName later repeats the test on the result.
 */
#include "core/vendordb/product_completion.h"

#include "core/vendordb/lower_case.h"
#include "core/vendordb/queries.h"

namespace vl {
namespace {

bool BeginsWithIgnoringCase(std::string_view name, std::string_view start) {
  return name.size() >= start.size() && EqualIgnoringCase(name.substr(0, start.size()), start);
}

}  // namespace

ProductCompletion CompleteProductName(VendorDatabase& db, std::string_view typed, size_t caret) {
  ProductCompletion completion;
  if (typed.empty()) return completion;
  completion.product = GetClosestProduct(db, typed);
  if (completion.product == 0) return completion;
  int32_t status = 0;
  GetProductNameAndStatus(db, completion.product, completion.name, status);
  // The closest product may merely sort next to the text, or be the last one, so its name has to
  // be tested.
  if (BeginsWithIgnoringCase(completion.name, typed) && caret == typed.size() &&
      completion.name.size() > typed.size()) {
    completion.shown = true;
    // Keeps the typed capitals: "ado" against "Adobe" gives "adobe" with added_from 3.
    completion.text = std::string(typed) + completion.name.substr(typed.size());
    completion.added_from = typed.size();
  }
  return completion;
}

bool TakesCompletedName(const ProductCompletion& completion, std::string_view text) {
  return completion.product != 0 && !text.empty() && BeginsWithIgnoringCase(completion.name, text);
}

}  // namespace vl
