// Completion of a product name as it is typed: the product nearest in name order supplies the
// rest of the name, which the box shows selected so that typing on replaces it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/vendordb/vendor_database.h"

namespace vl {

struct ProductCompletion {
  int32_t product = 0;    // GetClosestProduct of the typed text; 0 for none
  std::string name;       // that product's name as stored
  bool shown = false;     // the box shows `text` with the added characters selected
  std::string text;       // the typed text followed by the rest of `name`
  size_t added_from = 0;  // where the added characters begin (the typed text's length)
};

// After a character was typed into a box holding `typed` with the caret at `caret`: the product
// nearest to the typed text and, when its name begins with the typed text regardless of case,
// the caret stands at the end and the name is longer, the completed text.
ProductCompletion CompleteProductName(VendorDatabase& db, std::string_view typed, size_t caret);

// When the box is left after a completion was shown: whether its text takes the completed name as
// stored, which is so while the (non-empty) text is still the beginning of that name regardless
// of case; a text typed on past the name is never turned into another product's name.
bool TakesCompletedName(const ProductCompletion& completion, std::string_view text);

}  // namespace vl
