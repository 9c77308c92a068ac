// The rules over what the real collector writes on this machine: nothing is marked in a
// collection below the advanced level, which carries no identifiers; at the advanced level the
// login name, volume label and hardware address planted around the collector are found, and the
// package written from "Redact All Marked" holds none of them.
#include <gtest/gtest.h>

#include <string>

#include "core/diagnostics/container.h"
#include "core/platform/atomic_file.h"
#include "core/platform/paths.h"
#include "core/privacy/package_redaction.h"
#include "core/privacy/package_review.h"
#include "core/settings/collect_options.h"
#include "support/planted_collection.h"
#include "support/temp_home.h"

namespace vl {
namespace {

using K = IdentifierKind;

class CollectedOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(MakeDirectories(windir_));
    ASSERT_TRUE(MakeDirectories(data_));
  }
  // The level also picks the entry of kLevelTestAreas, so it must be a valid index there. Data and
  // FileName together name the path in file_, where Collected looks for the result.
  void WriteSettings(int level) {
    home_.root().Write("windir/WQXDATA.INI",
                       "[Collect]\nDescription=Review\nLevel=" + std::to_string(level) +
                           "\nExclusion=" + std::string(kExclusionPrefix) +
                           std::string(kLevelTestAreas[static_cast<size_t>(level)]) + "\nData=" +
                           data_ + "\nFileName=VENDLINK.QX_\nParent=VENDLINK\nMethod=2\n");
  }
  // ASSERT cannot be used in a function that returns a value, so after a failed read the contents
  // still go back to the caller.
  PackageContents Collected() {
    PackageContents contents;
    std::string error;
    EXPECT_TRUE(ReadPackageContents(file_, contents, error)) << error;
    return contents;
  }

  // The order of these members matters: each path is built from home_ or from a member above it,
  // and members are initialised in the order of declaration.
  test::TempHome home_;
  std::string windir_ = home_.windir();
  std::string data_ = home_.root() / "Data";
  std::string file_ = data_ + "/VENDLINK.QX_";
};

TEST_F(CollectedOutput, ADefaultCollectionOfThisMachineHasNothingToMark) {
  WriteSettings(1);
  ASSERT_EQ(test::RunWithoutDisplay(WQXDATA_PATH, {"/P:" + windir_ + "VENDLINK", "--no-window"}),
            0);
  const PackageContents contents = Collected();
  // Without this an almost empty collection would pass, since there would be nothing in it to
  // mark.
  ASSERT_GT(contents.sections.size(), 10u);
  const PackageReview review = ReviewPackage(contents, {});
  // Its areas are all there to be looked at.
  EXPECT_GE(review.items.size(), 5u);
  for (const ReviewIdentifier& id : review.identifiers)
    ADD_FAILURE() << KindName(id.kind) << " \"" << id.value << "\" in a Default collection";
}

TEST_F(CollectedOutput, PlantedNamesAtTheAdvancedLevelAreFoundAndGoWhenRedacted) {
  if (!test::CanPlantNames())
    GTEST_SKIP() << "unshare(1) and /media or /mnt are needed to plant the names";
  using namespace test::planted_run;
  WriteSettings(2);
  // Starts at -1 so that a status that was never set cannot pass for success. A false return skips
  // the test, but a collector that ran and failed makes it fail.
  int status = -1;
  bool address_planted = false;
  if (!test::RunWithPlantedNames(WQXDATA_PATH, windir_, home_.root() / "marks-", status,
                                 address_planted))
    GTEST_SKIP() << "this system lets no user, mount and host namespaces be made";
  ASSERT_EQ(status, 0);

  const PackageContents contents = Collected();
  PackageReview review = ReviewPackage(contents, {});
  // Gives the kind of the first identifier with exactly this value; nullopt for a value not found
  // makes the comparisons below fail.
  auto kind_of = [&](std::string_view value) -> std::optional<K> {
    for (const ReviewIdentifier& id : review.identifiers)
      if (id.value == value) return id.kind;
    return std::nullopt;
  };
  EXPECT_EQ(kind_of(kLogin), K::kLoginName);
  EXPECT_EQ(kind_of(kLabel), K::kVolumeLabel);
  // The address is the one planted item that may be missing without the test being skipped.
  if (address_planted) {
    EXPECT_EQ(kind_of(kAddress), K::kHardwareAddress);
    EXPECT_EQ(kind_of("02a1b2c3d4e5"), K::kHardwareAddress);
  }
  // What a machine's own data holds of numbers and names is no e-mail address or phone number.
  for (const ReviewIdentifier& id : review.identifiers)
    EXPECT_TRUE(id.kind != K::kEmail && id.kind != K::kPhoneNumber) << id.value;

  // Changes the review in place, so it has to come before ChoicesOf reads the choices from it.
  // RedactPackage then makes the new image from the contents as collected.
  RedactAllMarked(review);
  std::string image, error;
  ASSERT_TRUE(RedactPackage(contents, ChoicesOf(review), image, error)) << error;
  const std::string sent = home_.root() / "sent";
  // ReadHead and ExtractSection work on a path, so the image is written out and read back as a
  // package would be.
  ASSERT_TRUE(WriteFileAtomically(sent, image));
  ContainerHead head;
  {
    auto read = ReadHead(sent);
    ASSERT_TRUE(read) << read.message();
    if (read) head = *read;
  }
  for (const SectionEntry& e : head.entries) {
    if (e.type == 0 || e.length <= 0) continue;
    const std::string out = home_.root() / "section";
    // Each section goes to the same file, so a failed extraction must stop the test, or the bytes
    // of the section before could be searched again.
    ASSERT_EQ(ExtractSection(sent, e.type, out), ExtractResult::kExtracted);
    std::string bytes;
    {
      auto read = ReadWholeFile(out);
      ASSERT_TRUE(read) << read.message();
      if (read) bytes = *read;
    }
    for (const ReviewIdentifier& id : review.identifiers) {
      // The plain search below would also hit such a value inside a longer word, where it says
      // nothing about the redaction.
      if (IsWholeWordOnly(id.kind, id.value)) continue;
      EXPECT_EQ(bytes.find(id.value), std::string::npos) << id.value << " in section " << e.type;
    }
    // Searched for apart from the review, so a planted name that the review missed, or that was
    // passed over above, is still caught. An address that was not planted is simply not found.
    for (const char* planted : {kLogin, kLabel, kAddress})
      EXPECT_EQ(bytes.find(planted), std::string::npos) << planted << " in section " << e.type;
  }
}

}  // namespace
}  // namespace vl
