/*
 * Checks reading and writing of INI settings, both through the profile functions, which take a
 * file name, and through IniFile held in memory. The fixture keeps the files in a temporary
 * Windows directory: Ini writes T.INI and returns its name for the calls, and Read returns the
 * file's raw text so that layout and line breaks can be compared exactly.
 */
#include "core/settings/profile.h"

#include <gtest/gtest.h>

#include "support/temp_home.h"

namespace vl {
namespace {

class ProfileTest : public ::testing::Test {
 protected:
  test::TempHome home_;
  // Returns the bare name, not a path, so each call also resolves it against the temporary Windows
  // directory. A second call replaces the file.
  std::string Ini(const std::string& text) {
    home_.root().Write("windir/T.INI", text);
    return "T.INI";
  }
  std::string Read() { return home_.root().Read("windir/T.INI"); }
};

// Blanks around a value are trimmed first, then one pair of matching quotes is removed, so blanks
// inside the quotes survive and ""x"" keeps its inner pair. A lone or mismatched quote stays. A
// line starting with a semicolon is no key, even when asked for by that name.
TEST_F(ProfileTest, ReadingTrimsUnquotesAndMatchesAnyCase) {
  std::string f =
      Ini("[Sec]\n"
          "plain=  two words  \n"
          "dq=\"  kept inside  \"\n"
          "sq='single'\n"
          "half=\"open\n"
          "mixed=\"a'\n"
          "twice=\"\"x\"\"\n"
          " Spaced Key = v \n"
          ";comment=no\n"
          "[Other]\n"
          "plain=other\n");
  struct Case {
    const char* section;
    const char* key;
    const char* want;
  } cases[] = {
      {"Sec", "plain", "two words"},    {"sec", "PLAIN", "two words"},
      {"SEC", "dq", "  kept inside  "}, {"Sec", "sq", "single"},
      {"Sec", "half", "\"open"},        {"Sec", "mixed", "\"a'"},
      {"Sec", "twice", "\"x\""},        {"Sec", "spaced key", "v"},
      {"Sec", ";comment", "dflt"},      {"Sec", "missing", "dflt"},
      {"Nope", "plain", "dflt"},        {"Other", "plain", "other"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetProfileText(c.section, c.key, "dflt", f), c.want) << c.section << "/" << c.key;
  }
  EXPECT_EQ(GetProfileText("Sec", "plain", "dflt", "NOFILE.INI"), "dflt");
}

TEST_F(ProfileTest, LongValuesAreCut) {
  // The length must stay above kProfileValueLimit, or there would be nothing to cut.
  std::string f = Ini("[S]\nk=" + std::string(32005, 'x') + "\n");
  EXPECT_EQ(GetProfileText("S", "k", "", f).size(), kProfileValueLimit);
}

// A minus sign is not a digit, so -5 reads as 0. Larger values wrap at 16 bits: 65302 - 65536 =
// -234 and 70000 - 65536 = 4464. The default applies only to a missing key; an empty value is 0.
TEST_F(ProfileTest, NumbersAreSigned16BitFromLeadingDigits) {
  std::string f = Ini("[S]\na=12abc\nb=abc\nc=\nd=65302\ne=-5\nf=\"7\"\ng= 42 \nh=70000\n");
  struct Case {
    const char* key;
    int16_t want;
  } cases[] = {{"a", 12}, {"b", 0},  {"c", 0},    {"d", -234},    {"e", 0},
               {"f", 7},  {"g", 42}, {"h", 4464}, {"missing", 99}};
  for (const auto& c : cases)
    EXPECT_EQ(GetProfileNumber("S", c.key, 99, f), c.want) << c.key;
  // The long form does not wrap, and it takes no default: a missing key gives 0.
  EXPECT_EQ(GetProfileLong("S", "d", f), 65302);
  EXPECT_EQ(GetProfileLong("S", "missing", f), 0);
}

TEST_F(ProfileTest, WritesReplaceInPlaceAndAppendWhereTheyBelong) {
  std::string f = Ini("; top comment\n[A]\nx=1\ny=2\n\n[B]\nz=3\n");
  ASSERT_TRUE(
      PutProfileText("a", "X", "one", f));  // replaced where it stands, spelling of the key kept
  ASSERT_TRUE(PutProfileText("A", "new", "n", f));  // end of its section, before the blank line
  ASSERT_TRUE(PutProfileNumber("B", "w", -7, f));
  ASSERT_TRUE(PutProfileText("C", "k", "v", f));  // new section at the end of the file
  // The new section is set off by a blank line, and the comment and the existing blank line stay
  // where they were.
  EXPECT_EQ(Read(), "; top comment\n[A]\nx=one\ny=2\nnew=n\n\n[B]\nz=3\nw=-7\n\n[C]\nk=v\n");
}

TEST_F(ProfileTest, MissingFileIsCreatedAndCrLfFilesStayCrLf) {
  ASSERT_TRUE(PutProfileText("S", "k", "v", "NEW.INI"));
  EXPECT_EQ(home_.root().Read("windir/NEW.INI"), "[S]\nk=v\n");
  // The added line must take the CR LF ending already used in the file, whereas a new file gets
  // plain LF.
  std::string f = Ini("[S]\r\nk=v\r\n");
  ASSERT_TRUE(PutProfileText("S", "j", "w", f));
  EXPECT_EQ(Read(), "[S]\r\nk=v\r\nj=w\r\n");
}

TEST_F(ProfileTest, StrayCarriageReturnsBelongToTheLineBreak) {
  // "[B]\r\r\n" is section B on every read, also after the file has been written again.
  std::string f = Ini("[A]\nk=1\n[B]\r\r\nk=2\r\r\n");
  EXPECT_EQ(GetProfileText("B", "k", "", f), "2");
  ASSERT_TRUE(PutProfileText("A", "j", "x", f));
  EXPECT_EQ(GetProfileText("B", "k", "", f), "2");
  // The rewrite also drops the stray returns from section B, which the call did not touch.
  EXPECT_EQ(Read(), "[A]\nk=1\nj=x\n[B]\nk=2\n");
}

TEST_F(ProfileTest, LineBreaksInValuesCannotMakeNewKeysOrSections) {
  std::string f = Ini("[S]\n");
  // Each line break is stored as a space, so the whole text stays on the line of its key.
  ASSERT_TRUE(PutProfileText("S", "k", "a\n[Evil]\nx=1", f));
  EXPECT_EQ(GetProfileText("Evil", "x", "none", f), "none");
  EXPECT_EQ(GetProfileText("S", "k", "", f), "a [Evil] x=1");
}

TEST_F(ProfileTest, TextBlocksKeepLinesAndTurnQuotesIntoApostrophes) {
  std::string f = Ini("");
  std::string text = "First line\r\nsays \"hello\"\tthere";
  // A CR LF pair is stored as the two bytes BB BC and a tab as a space, which keeps the block on
  // one line. Double quotes enclose the value, so those inside become apostrophes; decoding brings
  // back the line break but not the quotes or the tab.
  ASSERT_TRUE(PutProfileBlock("S", "Description", text, f));
  EXPECT_EQ(Read(), "[S]\nDescription=\"First line\xBB\xBCsays 'hello' there\"\n");
  EXPECT_EQ(DecodeProfileBlock(GetProfileText("S", "Description", "", f)),
            "First line\r\nsays 'hello' there");
}

TEST_F(ProfileTest, NumberListsAndNumberedKeys) {
  // Given out of order, because the list is written in ascending order.
  const int chosen[] = {5, 0, 3};
  EXPECT_EQ(FormatNumberList(chosen), "0, 3, 5");
  EXPECT_EQ(FormatNumberList({}), "");
  // Each piece is read as a profile number: empty or not a number is 0, and 16 bits wrap.
  struct Case {
    const char* text;
    // A trailing comma adds one more empty piece, so "  12,x, ,7," gives five numbers. Text that
    // is empty or all blanks gives none, not a single 0.
    std::vector<int16_t> numbers;
  } cases[] = {
      {"0, 3, 5", {0, 3, 5}},
      {"1,,2", {1, 0, 2}},
      {"  12,x, ,7,", {12, 0, 0, 7, 0}},
      {"65538, 32768", {2, -32768}},
      {"-4,9z", {0, 9}},
      {"", {}},
      {"   ", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ParseNumberList(c.text), c.numbers) << c.text;
  std::string f = Ini("");
  ASSERT_TRUE(PutProfileNumbered("Filepaths", 0, "a.txt", f));
  ASSERT_TRUE(PutProfileNumbered("Filepaths", 1, "b.txt", f));
  EXPECT_EQ(GetProfileNumbered("Filepaths", 1, f), "b.txt");
  EXPECT_EQ(GetProfileNumbered("Filepaths", 2, f), "");
  EXPECT_EQ(IniFile::Load(ProfilePath(f)).Keys("filepaths"), (std::vector<std::string>{"0", "1"}));
}

TEST(IniFileSections, AreListedOnceInFileOrder) {
  const IniFile ini =
      IniFile::FromText("junk\n[Versions]\nBegin=1\n[5]\n[ versions ]\n[]\n[3]\nx=1\n");
  // Names are trimmed and compared without regard to case, and the first spelling is kept, so "[
  // versions ]" adds nothing. "[]" counts as a section with an empty name, and text before the
  // first header belongs to none.
  EXPECT_EQ(ini.Sections(), (std::vector<std::string>{"Versions", "5", "", "3"}));
  EXPECT_EQ(IniFile::FromText("").Sections(), std::vector<std::string>{});
}

TEST_F(ProfileTest, FileNamesResolveToTheWindowsDirectory) {
  // An empty name stands for the program's own settings file. A bare name goes below the Windows
  // directory, and a full path is used unchanged.
  EXPECT_EQ(ProfilePath(""), home_.windir() + "VENDLINK.INI");
  EXPECT_EQ(SettingsFilePath(), home_.windir() + "VENDLINK.INI");
  EXPECT_EQ(ProfilePath("WIN.INI"), home_.windir() + "WIN.INI");
  EXPECT_EQ(ProfilePath("/x/CLIENT.INI"), "/x/CLIENT.INI");
  ASSERT_TRUE(PutProfileText("UserInfo", "FirstName", "Ada"));
  EXPECT_EQ(home_.root().Read("windir/VENDLINK.INI"), "[UserInfo]\nFirstName=Ada\n");
}

TEST_F(ProfileTest, IniFileRemovesKeysAndSections) {
  IniFile ini = IniFile::FromText("[A]\nx=1\ny=2\n[B]\nz=3\n");
  // Removal works on the text in memory and ignores case. The result says whether something was
  // there, so the second call returns false.
  EXPECT_TRUE(ini.Remove("a", "x"));
  EXPECT_FALSE(ini.Remove("a", "x"));
  EXPECT_TRUE(ini.RemoveSection("B"));
  EXPECT_FALSE(ini.HasSection("B"));
  EXPECT_EQ(ini.Text(), "[A]\ny=2\n");
}

}  // namespace
}  // namespace vl
