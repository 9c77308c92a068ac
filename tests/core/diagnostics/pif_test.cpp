/*
 * Checks the functions that rewrite DOS program information files, register a DOS window and
 * report failures. The fixture writes a 545-byte template and a program file into a temporary
 * directory; a test then calls a function, reads the file back and compares it with the template
 * outside the fields that may change. Offsets are spelled out as numbers, so the layout checked in
 * StandardTemplateLayout is the key to the other tests.
 */
#include "core/diagnostics/pif.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/settings/profile.h"
#include "support/gtest_prompter.h"
#include "support/temp_home.h"

namespace vl {
namespace {

// Gives the exact bytes of a fixed-width field: longer text is cut at the width, shorter text is
// filled up with NUL bytes.
std::string Field(const std::string& text, size_t width) {
  std::string f = text.substr(0, width);
  f.resize(width, '\0');
  return f;
}

// Everything but [from, from + width) of two files must be equal.
void ExpectOnlyChanged(std::string before, std::string after,
                       std::initializer_list<std::pair<size_t, size_t>> fields) {
  // The sizes are compared first because the ranges below must lie inside both strings. The ranges
  // are then blanked in both copies, so whatever still differs was changed outside them.
  ASSERT_EQ(before.size(), after.size());
  for (auto [from, width] : fields) {
    before.replace(from, width, width, '\0');
    after.replace(from, width, width, '\0');
  }
  EXPECT_EQ(before, after);
}

class Pif : public ::testing::Test {
 protected:
  void SetUp() override {
    template_ = MakeStandardPif("QXDATA", "QXDATA.EXE");
    template_[32] = '\x7B';  // maximum memory: must survive every rewrite
    dir_.Write("QXDATA.PIF", template_);
    dir_.Write("QXDATA.EXE", "");
  }
  std::string Current() { return dir_.Read("QXDATA.PIF"); }

  test::TempDir dir_;
  std::string pif_ = dir_ / "QXDATA.PIF";
  std::string program_ = dir_ / "QXDATA.EXE";
  std::string template_;
};

TEST_F(Pif, StandardTemplateLayout) {
  const std::string p = MakeStandardPif("REPLY", "REPLY.EXE");
  ASSERT_EQ(p.size(), 545u);
  EXPECT_EQ(p.substr(2, 30), Field("REPLY", 30));
  EXPECT_EQ(p.substr(36, 63), Field("REPLY.EXE", 63));
  // A section header is a 16-byte name and three little-endian words: offset of the next header,
  // offset of the data, length of the data. Here 0x0187 = 391 is where the 386 header starts, and
  // the data run from 0 for 0x0171 = 369 bytes. The explicit length 6 keeps the NUL bytes of the
  // literal.
  EXPECT_EQ(p.substr(369, 22),
            Field("MICROSOFT PIFEX", 16) + std::string("\x87\x01\x00\x00\x71\x01", 6));
  // Next header at 0x0205 = 517, data at 0x019D = 413 and 0x0068 = 104 bytes long, so they end
  // exactly at 517.
  EXPECT_EQ(p.substr(391, 22),
            Field("WINDOWS 386 3.0", 16) + std::string("\x05\x02\x9D\x01\x68\x00", 6));
  // 0xFFFF ends the list. The data start at 0x021B = 539 and take 6 bytes, which makes the 545 of
  // the whole file.
  EXPECT_EQ(p.substr(517, 22),
            Field("WINDOWS 286 3.0", 16) + std::string("\xFF\xFF\x1B\x02\x06\x00", 6));
  unsigned sum = 0;
  for (size_t i = 2; i < 369; ++i)
    sum += static_cast<uint8_t>(p[i]);
  // Byte 1 holds the low eight bits of the sum over bytes 2 to 368.
  EXPECT_EQ(static_cast<uint8_t>(p[1]), static_cast<uint8_t>(sum));
  EXPECT_EQ(p[413 + 16] & 8, 0) << "windowed";
}

TEST_F(Pif, SetupRewritesOnlyItsFields) {
  const std::string params = "/P:/home/u/.config/vendlink/WQXDATA.INI";
  ASSERT_EQ(SetupPif(pif_, params, program_, "A title that is longer than thirty characters"),
            PifResult::kDone);
  const std::string p = Current();
  // The title may fill all 30 bytes without a closing NUL, whereas the parameter and directory
  // fields keep their last byte for one.
  EXPECT_EQ(p.substr(2, 30), "A title that is longer than th");
  EXPECT_EQ(p.substr(36, 63), Field(program_, 63));
  EXPECT_EQ(p.substr(165, 64), Field(params, 64));
  EXPECT_EQ(p.substr(453, 64), Field(params, 64));
  EXPECT_EQ(p[32], '\x7B');
  // The parameters stand twice, the second time at 453, 40 bytes into the 386 data. Byte 1 is not
  // among the ranges, so the checksum must stay as the template had it.
  ExpectOnlyChanged(template_, p, {{2, 30}, {36, 63}, {165, 64}, {453, 64}});
}

TEST_F(Pif, OverlongTextsStayInsideTheirFields) {
  const std::string long_text(100, 'x');
  ASSERT_EQ(SetupPif(pif_, long_text, program_, "t"), PifResult::kDone);
  ASSERT_EQ(SetPifStartDirectory(pif_, long_text), PifResult::kDone);
  const std::string p = Current();
  EXPECT_EQ(p.substr(165, 64), std::string(63, 'x') + '\0');
  EXPECT_EQ(p.substr(453, 64), std::string(63, 'x') + '\0');
  EXPECT_EQ(p.substr(101, 64), std::string(63, 'x') + '\0');
  ExpectOnlyChanged(template_, p, {{2, 30}, {36, 63}, {101, 64}, {165, 64}, {453, 64}});
}

TEST_F(Pif, SetupAndStartDirectoryResults) {
  EXPECT_EQ(SetupPif(pif_, "", dir_ / "MISSING.EXE", "t"), PifResult::kNoProgram);
  EXPECT_EQ(SetupPif(dir_ / "NONE.PIF", "", program_, "t"), PifResult::kCannotOpen);
  EXPECT_EQ(SetPifStartDirectory(dir_ / "NONE.PIF", "/d"), PifResult::kCannotOpen);
  // One byte less than the standard size is already too short, and such a file must be left
  // untouched.
  dir_.Write("SHORT.PIF", template_.substr(0, 544));
  EXPECT_EQ(SetupPif(dir_ / "SHORT.PIF", "", program_, "t"), PifResult::kShortFile);
  EXPECT_EQ(SetPifStartDirectory(dir_ / "SHORT.PIF", "/d"), PifResult::kShortFile);
  EXPECT_EQ(dir_.Read("SHORT.PIF"), template_.substr(0, 544));
  EXPECT_EQ(Current(), template_);

  ASSERT_EQ(SetPifStartDirectory(pif_, "/home/u/Data"), PifResult::kDone);
  ExpectOnlyChanged(template_, Current(), {{101, 64}});
  EXPECT_EQ(Current().substr(101, 64), Field("/home/u/Data", 64));

  if (::geteuid() != 0) {  // root writes anywhere
    ::chmod(dir_.path().c_str(), 0500);
    // Only the directory loses its write permission, and that is enough to fail. It fits a rewrite
    // that puts a new file in place of the old one instead of writing into it.
    EXPECT_EQ(SetupPif(pif_, "", program_, "t"), PifResult::kCannotOpen);
    ::chmod(dir_.path().c_str(), 0700);
  }
}

TEST_F(Pif, ShippedTemplateBehindALinkIsReplacedNotChanged) {
  // At start the program links PIF Files/QXDATA.PIF to the read-only shipped template.
  dir_.Write("share/QXDATA.PIF", template_);
  const std::string shipped = dir_ / "share/QXDATA.PIF";
  ::chmod(shipped.c_str(), 0444);
  const std::string linked = dir_ / "pif/QXDATA.PIF";
  // symlink creates no directories, so this file is written just to bring pif into being.
  dir_.Write("pif/placeholder", "");
  ASSERT_EQ(::symlink(shipped.c_str(), linked.c_str()), 0);
  ASSERT_EQ(SetupPif(linked, "/P:x", program_, "QXDATA"), PifResult::kDone);
  ASSERT_TRUE(SetPifFullScreen(linked, true));
  EXPECT_EQ(dir_.Read("share/QXDATA.PIF"), template_);
  struct stat st {};
  ASSERT_EQ(::lstat(linked.c_str(), &st), 0);
  // lstat looks at the link itself, so a regular file here means the link was replaced and not
  // followed.
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(dir_.Read("pif/QXDATA.PIF").substr(165, 5), std::string("/P:x\0", 5));
}

TEST_F(Pif, FullScreenBitOnly) {
  std::string flags_set = template_;
  // Bit 0x08 is full screen: 0x02 | 0x08 = 0x0A. The 0x02 beside it has to survive switching on
  // and off.
  flags_set[413 + 16] = '\x0A';
  struct Case {
    const char* name;
    std::string before;
    bool on;
    bool ok;
    char flags_after;
  } cases[] = {
      {"on", template_, true, true, '\x0A'},
      {"off", flags_set, false, true, '\x02'},
      {"already on", flags_set, true, true, '\x0A'},
      {"already off", template_, false, true, '\x02'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.Write("QXDATA.PIF", c.before);
    EXPECT_EQ(SetPifFullScreen(pif_, c.on).ok(), c.ok);
    std::string after = Current();
    EXPECT_EQ(after[413 + 16], c.flags_after);
    ExpectOnlyChanged(c.before, after, {{413 + 16, 1}});
  }
}

TEST_F(Pif, FullScreenFailsWithoutItsSection) {
  std::string not_pifex = template_;
  not_pifex[370] = 'X';
  std::string no_386 = template_;
  // The next-header word of the first section is at 369 + 16 = 385. With 0xFFFF there the list
  // ends before the 386 section is reached.
  no_386[385] = '\xFF', no_386[386] = '\xFF';
  std::string looping = template_;
  looping[391 + 1] = 'X';                                  // the 386 header no longer matches ...
  looping[391 + 16] = '\x87', looping[391 + 17] = '\x01';  // ... and points at itself
  std::string outside = template_;
  outside[385] = '\xF0', outside[386] = '\x03';  // next header at 1008, past the file
  // A file that ends right behind the first header's name (found by fuzzing: the next-header
  // offset was read from past the end).
  const std::string cut_in_header = template_.substr(0, 385);
  for (const std::string& bytes :
       {not_pifex, no_386, looping, outside, template_.substr(0, 368), cut_in_header}) {
    dir_.Write("QXDATA.PIF", bytes);
    // Returning at all is part of the check, since the looping list would keep an unbounded walk
    // busy for ever.
    EXPECT_FALSE(SetPifFullScreen(pif_, true));
    EXPECT_EQ(Current(), bytes);
  }
  EXPECT_FALSE(SetPifFullScreen(dir_ / "NONE.PIF", true));
}

TEST_F(Pif, FullScreenFollowsTheListAndKeepsLongFiles) {
  // The 386 section second in the list, behind the 286 one, in a file of 2000 bytes.
  std::string p = template_ + std::string(1455, '\x5A');
  p[385] = '\x05', p[386] = '\x02';            // PIFEX → 286 header at 517
  p[517 + 16] = '\x87', p[517 + 17] = '\x01';  // 286 → 386 header at 391
  p[391 + 16] = '\xFF', p[391 + 17] = '\xFF';  // 386: the last
  dir_.Write("QXDATA.PIF", p);
  ASSERT_TRUE(SetPifFullScreen(pif_, true));
  std::string after = Current();
  ASSERT_EQ(after.size(), 2000u) << "bytes past the first 1023 are kept";
  EXPECT_EQ(after[413 + 16], '\x0A');
  ExpectOnlyChanged(p, after, {{413 + 16, 1}});
}

TEST(DosWindow, RegistersOnlyWhatChanged) {
  test::TempHome home;
  const std::string ini = home.windir() + "DOSAPP.INI";
  const std::string value = "1 8 12 648 328 22 0 1 65535 65535 65535 65535 10 20 300 400";
  ASSERT_TRUE(RegisterDosWindow("/pif/QXDATA.PIF", value));
  EXPECT_EQ(GetProfileText("DOS Applications", "/pif/QXDATA.PIF", "", ini), value);

  struct stat before {
  }, after{};
  ::stat(ini.c_str(), &before);
  ASSERT_TRUE(RegisterDosWindow("/pif/QXDATA.PIF", value));
  ::stat(ini.c_str(), &after);
  // A file put in place of the old one would have another inode number.
  EXPECT_EQ(before.st_ino, after.st_ino) << "the same value does not rewrite the file";

  ASSERT_TRUE(RegisterDosWindow("/pif/QXDATA.PIF", value + "0"));
  EXPECT_EQ(GetProfileText("DOS Applications", "/pif/QXDATA.PIF", "", ini), value + "0");
}

TEST(PifError, MessagesByResult) {
  // Two prompts are queued for four calls, as kShortFile and kDone are expected to show nothing.
  // The first message names the PIF with its path, the second the program.
  test::GtestPrompter prompter;
  prompter.Expect(
      "/p/QXDATA.PIF does not exist in the PIF directory. Please place a copy of it "
      "in the PIF directory.",
      PromptAnswer::kOk, "Vendlink");
  prompter.Expect(
      "QXDATA.EXE does not exist in the VENDLINK directory. Please place a copy of it "
      "in the VENDLINK directory.",
      PromptAnswer::kOk, "Vendlink");
  ShowPifError(PifResult::kCannotOpen, "/p/QXDATA.PIF", "QXDATA.EXE", prompter);
  ShowPifError(PifResult::kNoProgram, "/p/QXDATA.PIF", "QXDATA.EXE", prompter);
  ShowPifError(PifResult::kShortFile, "/p/QXDATA.PIF", "QXDATA.EXE", prompter);
  ShowPifError(PifResult::kDone, "/p/QXDATA.PIF", "QXDATA.EXE", prompter);
  EXPECT_TRUE(prompter.AllAnswered());
  for (const auto& shown : prompter.shown())
    EXPECT_EQ(shown.icon, PromptIcon::kInformation);
}

}  // namespace
}  // namespace vl
