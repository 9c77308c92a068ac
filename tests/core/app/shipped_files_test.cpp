/*
 * Exercises the placing of shipped files against real temporary directories, then checks the text
 * shown when those files are missing. The fixture lays out a small share tree, and
 * PlaceShippedFiles spreads its main and pif folders over two target directories, counting each
 * file as placed, kept or failed. A name that already resolves to a file in the target is kept, so
 * a second call changes nothing. The notice tests need no target directories: they depend on what
 * the share directory holds and on a flag for an empty vendor database.
 */
#include "core/app/shipped_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "core/platform/atomic_file.h"
#include "core/platform/paths.h"
#include "support/temp_home.h"

namespace vl {
namespace {

namespace fs = std::filesystem;

class ShippedFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("share/main/WQXDATA.EXE", "#!/bin/sh\n");
    ::chmod((dir_ / "share/main/WQXDATA.EXE").c_str(), 0555);
    dir_.Write("share/main/tech.txt", "shipped");
    dir_.Write("share/main/help/1.html", "not placed: folders stay in the shared directory");
    dir_.Write("share/pif/QXDATA.PIF", "pif");
    ASSERT_TRUE(MakeDirectories(main_));
    ASSERT_TRUE(MakeDirectories(pif_));
  }
  test::TempDir dir_;
  // Both paths are built from dir_, so dir_ must stay declared above them. One ends in a slash and
  // the other does not, which makes the tests cover both spellings of a target directory.
  std::string main_ = dir_ / "Main/";
  std::string pif_ = dir_ / "Main/PIF";
};

TEST_F(ShippedFiles, PutInPlaceWithoutTouchingTheUsersFiles) {
  dir_.Write("Main/tech.txt", "the user's own");
  ShippedFilesResult r = PlaceShippedFiles(dir_ / "share", main_, pif_);
  // Three files can be placed: two from share/main and one from share/pif. The user's tech.txt
  // takes one of them out, leaving two placed and one kept.
  EXPECT_EQ(r.placed, 2);
  EXPECT_EQ(r.kept, 1);
  EXPECT_EQ(r.failed, 0);
  EXPECT_EQ(dir_.Read("Main/tech.txt"), "the user's own");
  EXPECT_EQ(dir_.Read("Main/WQXDATA.EXE"), "#!/bin/sh\n");
  EXPECT_EQ(::access((main_ + "WQXDATA.EXE").c_str(), X_OK), 0);
  EXPECT_EQ(dir_.Read("Main/PIF/QXDATA.PIF"), "pif");
  EXPECT_FALSE(fs::exists(main_ + "help"));

  // Again: everything is there already.
  r = PlaceShippedFiles(dir_ / "share", main_, pif_);
  EXPECT_EQ(r.placed, 0);
  EXPECT_EQ(r.kept, 3);
}

TEST_F(ShippedFiles, ALinkToAFileThatIsGoneIsPutRight) {
  // The link's target never exists, so the name is present in the directory but leads nowhere.
  // Counting it as kept would leave the user without the file; it has to be replaced, which brings
  // the count to three.
  fs::create_symlink(dir_ / "old-prefix/share/main/tech.txt", main_ + "tech.txt");
  ShippedFilesResult r = PlaceShippedFiles(dir_ / "share", main_, pif_);
  EXPECT_EQ(r.placed, 3);
  EXPECT_EQ(dir_.Read("Main/tech.txt"), "shipped");
}

TEST_F(ShippedFiles, AFileRewrittenInMainLeavesTheShippedOneAlone) {
  ASSERT_EQ(PlaceShippedFiles(dir_ / "share", main_, pif_).placed, 3);
  // Every rewrite is an atomic replacement, which replaces the link itself.
  ASSERT_TRUE(WriteFileAtomically(pif_ + "/QXDATA.PIF", "prepared"));
  EXPECT_EQ(dir_.Read("Main/PIF/QXDATA.PIF"), "prepared");
  EXPECT_EQ(dir_.Read("share/pif/QXDATA.PIF"), "pif");
}

TEST_F(ShippedFiles, NothingShippedOrNowhereToPutIt) {
  test::TempDir empty;
  EXPECT_EQ(PlaceShippedFiles(empty.path(), main_, pif_).placed, 0);
  // The two directories are handled independently: both files for the missing main directory fail,
  // while the one for pif_ is still placed.
  ShippedFilesResult r = PlaceShippedFiles(dir_ / "share", dir_ / "missing/", pif_);
  EXPECT_EQ(r.failed, 2);
  EXPECT_EQ(r.placed, 1);
}

TEST(ShippedFilesNotice, SaysOnceWhatIsMissing) {
  test::TempDir dir;
  dir.Write("share/main/tech.txt", "shipped");
  dir.Write("full/vendordb/vendors.txt", "1,\"Acme\",\"\",3\n");
  const std::string missing = dir / "gone/share/vendlink/";
  const std::string share = dir / "share/";
  EXPECT_EQ(ShippedFilesNotice(missing, true),
            "Vendlink cannot find the files it ships (help, program information files and sample "
            "vendor data) in\n" +
                missing +
                "\n\nReinstall Vendlink, or set VENDLINK_SHARE_DIR to the folder that holds "
                "them. Until then the vendor and product lists stay empty.");
  EXPECT_EQ(ShippedFilesNotice(missing, false),
            "Vendlink cannot find the files it ships (help, program information files and sample "
            "vendor data) in\n" +
                missing +
                "\n\nReinstall Vendlink, or set VENDLINK_SHARE_DIR to the folder that holds "
                "them.");
  // Here the share directory exists but has no vendordb folder, so the notice depends on the flag
  // alone.
  EXPECT_EQ(ShippedFilesNotice(share, true),
            "The vendor database is empty, and there is no sample vendor data to fill it in\n" +
                share +
                "vendordb/\n\nReinstall Vendlink to get it. Until then the vendor and product "
                "lists stay empty.");
  EXPECT_EQ(ShippedFilesNotice(share, false), "") << "a database with vendors needs no samples";
  EXPECT_EQ(ShippedFilesNotice(dir / "full/", true), "");
}

}  // namespace
}  // namespace vl
