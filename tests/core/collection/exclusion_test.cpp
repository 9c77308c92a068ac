#include "core/collection/exclusion.h"

#include <gtest/gtest.h>

#include "core/settings/key_table.h"
#include "core/settings/profile.h"
#include "support/temp_home.h"
#include "support/vendordb_fixture.h"

namespace vl {
namespace {

// Some letters and digits here, such as 9, N and I, have no mark after them. The merge must
// therefore not assume that entries come in pairs.
constexpr std::string_view kMinimum = "M=G=C=9A+5=7=B=J=8D=N3IH=6=K=E=2=OL";

// The merge finds each vendor letter in the level's text and replaces its mark, or appends the
// letter if it is absent. With N+I= the part N3IH= becomes N+3I=H=: both letters gain a mark and
// the neighbours 3 and H stay as they were. In the row with /E: the E belongs to the prefix, so
// the level's own E= must not change.
TEST(MergeVendorTests, ReplacesAppendsAndRemovesMarks) {
  struct Case {
    const char* what;
    std::string_view level;
    std::string_view vendor;
    std::string_view want;
  } cases[] = {
      {"no vendor wishes", kMinimum, "", kMinimum},
      {"marks replaced where the letters stand", kMinimum,
       "N+I=", "M=G=C=9A+5=7=B=J=8D=N+3I=H=6=K=E=2=OL"},
      {"a letter the level lacks is appended with its mark", "M=G=", "L+", "M=G=L+"},
      {"a letter without a mark excludes its area", kMinimum, "M",
       "MG=C=9A+5=7=B=J=8D=N3IH=6=K=E=2=OL"},
      {"a letter without a mark that the level lacks", "M=", "L", "M=L"},
      {"the last letter keeps no mark at the end of the text", "M=G+", "G", "M=G"},
      {"a single-character old mark is replaced by a mark", "M9A+", "9+", "M9+A+"},
      {"later wishes win", "M=", "M+M", "M"},
      {"the vendor's /E: and blanks are passed over", kMinimum,
       "/E:N+ I=", "M=G=C=9A+5=7=B=J=8D=N+3I=H=6=K=E=2=OL"},
      {"a stray mark is no letter", "M=", "+=G+", "M=G+"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MergeVendorTests(c.level, c.vendor), c.want) << c.what;
}

TEST(LevelExclusion, EachLevelHasItsString) {
  EXPECT_EQ(CollectionExclusion(CollectionLevel::kMinimum, ""),
            "/E:M=G=C=9A+5=7=B=J=8D=N3IH=6=K=E=2=OL");
  EXPECT_EQ(CollectionExclusion(CollectionLevel::kDefault, ""),
            "/E:M+G+C+9+A+5+7+B+J=8D=N=3I=H=6=EK2=OL");
  EXPECT_EQ(CollectionExclusion(CollectionLevel::kAdvanced, ""),
            "/E:M+G+C+9+A+5+7+B+J+8+D+N=3=I=H=6=K=E=2=O=L=");
  EXPECT_EQ(CollectionExclusion(FromStoredNumber<CollectionLevel>(7), ""),
            CollectionExclusion(CollectionLevel::kDefault, ""))
      << "no level: Default";
  EXPECT_EQ(CollectorLevel(CollectionLevel::kMinimum), "0");
  EXPECT_EQ(CollectorLevel(CollectionLevel::kDefault), "1");
  EXPECT_EQ(CollectorLevel(CollectionLevel::kAdvanced), "2");
  EXPECT_EQ(CollectorLevel(CollectionLevel::kCustom), "1");
}

class BuildExclusionTest : public test::VendorDbTest {
 protected:
  void SetUp() override {
    // Of the two products only NetWidget 2000 carries wishes, N+I=, so the tests choose between
    // merged and plain results by the product name alone.
    OpenWith({{"vendors", test::VendorLine(1, "Northwind Systems", "help@northwind.example", 4)},
              {"products", test::ProductLine(10, 1, "NetWidget 2000", {}, 1, 1, 1, "N+I=") +
                               test::ProductLine(11, 1, "Plain Widget")}});
    ASSERT_TRUE(db_.IsOpen());
  }
  std::string SavedExclusion() const {
    // The default "(none)" makes a key that was never saved differ from one saved as empty.
    return GetProfileText(key::kSettings, key::kExclusion, "(none)", key::kSettingsFileName);
  }
  test::TempHome home_;
  SupportRequest request_;
};

TEST_F(BuildExclusionTest, TheLevelWithTheVendorsWishesIsSetAndSaved) {
  request_.req.product = "NetWidget 2000";
  request_.collect.method = CollectionLevel::kMinimum;
  ASSERT_TRUE(BuildExclusion(request_, &db_));
  EXPECT_EQ(request_.collect.exclusion, "/E:M=G=C=9A+5=7=B=J=8D=N+3I=H=6=K=E=2=OL");
  EXPECT_EQ(SavedExclusion(), request_.collect.exclusion);
}

TEST_F(BuildExclusionTest, DefaultWithoutAVendorOverride) {
  request_.req.product = "Plain Widget";
  request_.collect.exclusion = "/E:M";
  request_.collect.method = CollectionLevel::kDefault;
  ASSERT_TRUE(BuildExclusion(request_, &db_));
  EXPECT_EQ(request_.collect.exclusion, "/E:M+G+C+9+A+5+7+B+J=8D=N=3I=H=6=EK2=OL");
  EXPECT_EQ(SavedExclusion(), "/E:M+G+C+9+A+5+7+B+J=8D=N=3I=H=6=EK2=OL");
}

TEST_F(BuildExclusionTest, CustomKeepsTheUsersStringAndSavesIt) {
  request_.req.product = "NetWidget 2000";
  request_.collect.method = CollectionLevel::kCustom;
  request_.collect.exclusion = "/E:M+G9";
  ASSERT_TRUE(BuildExclusion(request_, &db_));
  EXPECT_EQ(request_.collect.exclusion, "/E:M+G9");
  EXPECT_EQ(SavedExclusion(), "/E:M+G9");
}

TEST_F(BuildExclusionTest, WithoutADatabaseTheLevelAlone) {
  request_.req.product = "NetWidget 2000";
  request_.collect.method = CollectionLevel::kAdvanced;
  ASSERT_TRUE(BuildExclusion(request_, nullptr));
  EXPECT_EQ(request_.collect.exclusion, "/E:M+G+C+9+A+5+7+B+J+8+D+N=3=I=H=6=K=E=2=O=L=");
}

}  // namespace
}  // namespace vl
