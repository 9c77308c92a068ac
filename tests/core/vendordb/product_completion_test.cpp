/*
 * Checks how a half-typed product name is completed from the nearest stored one, and when the
 * stored spelling may replace what was typed. CompleteProductName makes the proposal, and
 * TakesCompletedName judges a text against it.
 */
#include "core/vendordb/product_completion.h"

#include "support/vendordb_fixture.h"

namespace vl::test {
namespace {

class ProductCompletionTest : public VendorDbTest {
 protected:
  void SetUp() override {
    OpenWith({{"vendors", VendorLine(1, "Acme Corp", "a@acme.example", 3)},
              {"products", ProductLine(1, 1, "Gigabit Ethernet Controller") +
                               ProductLine(2, 1, "GIGABYTE Disk") + ProductLine(3, 1, "Alpha")}});
  }
};

TEST_F(ProductCompletionTest, AddsTheRestOfTheNearestNameWhenItBeginsWithTheText) {
  struct Case {
    const char* typed;
    size_t caret;
    int32_t product;
    const char* text;  // empty: no completion shown
  } cases[] = {
      {"gig", 3, 1, "gigabit Ethernet Controller"},
      {"GIGABY", 6, 2, "GIGABYTE Disk"},
      {"A", 1, 3, "Alpha"},
      {"gig", 2, 1, ""},                           // the caret is not at the end
      {"gigabit ethernet controller", 27, 1, ""},  // nothing left to add
      {"gigx", 4, 2, ""},                          // the last product does not begin so
      {"b", 1, 1, ""},
      {"", 0, 0, ""},
  };
  // Typed letters stay as they are and the rest is added: "gig" plus "abit Ethernet Controller",
  // with added_from at 3. A nearest product is reported even when nothing is shown: "gigx" is past
  // all the names and gets the last, product 2.
  for (const Case& c : cases) {
    const ProductCompletion completion = CompleteProductName(db_, c.typed, c.caret);
    EXPECT_EQ(completion.product, c.product) << c.typed;
    EXPECT_EQ(completion.shown, *c.text != '\0') << c.typed;
    EXPECT_EQ(completion.text, c.text) << c.typed;
    EXPECT_EQ(completion.added_from, completion.shown ? std::string_view(c.typed).size() : 0)
        << c.typed;
  }
  EXPECT_EQ(CompleteProductName(db_, "gig", 3).name, "Gigabit Ethernet Controller");
  db_.Close();
  EXPECT_EQ(CompleteProductName(db_, "gig", 3).product, 0);
}

TEST_F(ProductCompletionTest, TheStoredNameReplacesOnlyABeginningOfIt) {
  // The stored name is taken for a text that begins it in either case, up to the whole name, but
  // not for an empty text or from a proposal without a product.
  const ProductCompletion completion = CompleteProductName(db_, "gig", 3);
  EXPECT_TRUE(TakesCompletedName(completion, "gig"));
  EXPECT_TRUE(TakesCompletedName(completion, "gigabit ETHERNET controller"));
  EXPECT_FALSE(TakesCompletedName(completion, "gigx"));
  EXPECT_FALSE(TakesCompletedName(completion, ""));
  EXPECT_FALSE(TakesCompletedName(ProductCompletion{}, "gig"));
}

}  // namespace
}  // namespace vl::test
