/*
 * Pins down how a letter is laid out, to the single blank and CR LF. Most tests write into a fresh
 * LetterWriter through Written and compare the whole text; the alignment test also reads the
 * column, which one write on a line hands on to the next. The last two tests check the free
 * functions FindBreak and WrapToFit. The two ways of wrapping differ at the edge: Wrap still
 * breaks a text exactly as long as its width, while WrapToFit leaves it whole if its measuring
 * function says it fits.
 */
#include "core/letters/letter_writer.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/letters/text_wrap.h"

namespace vl {
namespace {

// Gives write a LetterWriter of its own, so neither text nor column is left over from another
// case.
std::string Written(int width, const std::function<void(LetterWriter&)>& write) {
  LetterWriter w(width);
  write(w);
  return w.text();
}

TEST(LetterWriter, WriteAtAlignsByColumn) {
  struct Case {
    const char* what;
    int start;  // characters already on the line
    int column;
    Align align;
    const char* text;
    const char* expected;
    // Columns count from 0. A right-aligned text has its last character in the given column, so
    // "Name:" at column 8 fills 4 to 8 and leaves the writer at 9. That number holds even without
    // room: "Information From:" has 17 characters, yet the column afterwards is 9.
    int column_after;
  };
  const Case cases[] = {
      {"left, before the column", 2, 6, Align::kLeft, "ab", "xx    ab", 8},
      {"left, at the column", 6, 6, Align::kLeft, "ab", "xxxxxxab", 8},
      {"left, past the column", 8, 6, Align::kLeft, "ab", "xxxxxxxx  ab", 12},
      {"right, with room", 0, 8, Align::kRight, "Name:", "    Name:", 9},
      {"right, exactly fitting", 0, 4, Align::kRight, "Name:", "Name:", 5},
      {"right, without room", 0, 8, Align::kRight, "Information From:", "Information From:", 9},
      {"right, after text", 3, 8, Align::kRight, "ab", "xxx    ab", 9},
      {"centred", 0, 0, Align::kCentre, "abcd", "   abcd", 7},  // (10 - 4) / 2
      {"centred, past the middle", 5, 0, Align::kCentre, "abcd", "xxxxxabcd", 9},
      {"centred, wider than the line", 0, 0, Align::kCentre, "abcdefghijkl", "abcdefghijkl", 12},
      {"empty text", 2, 6, Align::kLeft, "", "xx", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LetterWriter w(10);
    // Puts the writer in the middle of a line first, because the blanks before the second write
    // depend on what is already there.
    w.WriteAt(0, std::string(static_cast<size_t>(c.start), 'x'), Align::kLeft, 10);
    w.WriteAt(c.column, c.text, c.align, 10);
    EXPECT_EQ(w.text(), c.expected);
    EXPECT_EQ(w.column(), c.column_after);
  }
}

TEST(LetterWriter, LinesEndInCrLf) {
  // WriteAt leaves its line open, so EndLine has to close it, and NewLines(2) then adds two empty
  // lines. Rule and Separator end their own lines; Separator fills the full width.
  EXPECT_EQ(Written(40,
                    [](LetterWriter& w) {
                      w.WriteAt(3, "a", Align::kLeft, 40);
                      w.EndLine();
                      w.NewLines(2);
                      w.Rule('=', 5);
                      w.Separator();
                    }),
            "   a\r\n\r\n\r\n=====\r\n" + std::string(40, '-') + "\r\n");
}

TEST(LetterWriter, LabelledLinesAtWidth40) {
  struct Case {
    const char* what;
    const char* label;
    const char* value;
    const char* expected;
  };
  // The colon of a label lands in column 8 and the value starts in column 10, which leaves 40 - 10
  // = 30 characters a line; further lines are indented by the same 10. In the value of 35
  // characters the last space among the first 30 is at index 25, so 26 characters with that space
  // stay on the first line. A label that is too long moves its value to the right, with one blank
  // between them.
  const Case cases[] = {
      {"a short value", "Name", "Grace Hopper", "    Name: Grace Hopper\r\n"},
      {"a label keeps its one colon", "Vendor:", "Acme", "  Vendor: Acme\r\n"},
      // 35 characters: cut at the last space among the first 30.
      {"a value of 35 characters", "Name:", "The quick brown fox jumps over dogs",
       "    Name: The quick brown fox jumps \r\n          over dogs\r\n"},
      {"no break character: cut every 30",
       "SN:", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123ABCDEFGHIJKLMNOPQRSTUVWXYZ0123ABCDEFGHIJ",
       "      SN: ABCDEFGHIJKLMNOPQRSTUVWXYZ0123\r\n"
       "          ABCDEFGHIJKLMNOPQRSTUVWXYZ0123\r\n"
       "          ABCDEFGHIJ\r\n"},
      {"CR LF inside the value", "Address:", "14 Quay Street\r\nUnit 3",
       " Address: 14 Quay Street\r\n          Unit 3\r\n"},
      {"LF alone inside the value", "Address:", "14 Quay Street\nUnit 3",
       " Address: 14 Quay Street\r\n          Unit 3\r\n"},
      {"an empty value", "Company:", "", " Company:\r\n"},
      {"no label", "", "Unit 3", "          Unit 3\r\n"},
      {"no label, no value", "", "", "\r\n"},
      {"a label too long for column 8", "Information From:", "VENDLINK.QX_",
       "Information From: VENDLINK.QX_\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Written(kLetterWidth, [&](LetterWriter& w) { w.Labelled(c.label, c.value); }),
              c.expected);
  }
}

TEST(LetterWriter, TwoLineLabels) {
  // The second argument says at which space the label breaks in two. The blank stays with the
  // first half and counts in its alignment, so "Type of " gets one blank in front and both halves
  // end in column 8, with the value behind the second.
  EXPECT_EQ(Written(40,
                    [](LetterWriter& w) {
                      w.TwoLineLabel("Type of Support:", LetterWriter::Split::kLastSpace,
                                     "90 Days");
                    }),
            " Type of \r\n Support: 90 Days\r\n");
  EXPECT_EQ(Written(40,
                    [](LetterWriter& w) {
                      w.TwoLineLabel("Previous Conf.:", LetterWriter::Split::kFirstSpace,
                                     "6AVP0042.02S");
                    }),
            "Previous \r\n   Conf.: 6AVP0042.02S\r\n");
  // The value is not wrapped.
  EXPECT_EQ(Written(31,
                    [](LetterWriter& w) {
                      w.TwoLineLabel("Service Level:", LetterWriter::Split::kLastSpace,
                                     "Gold Line with next-day on-site visits");
                    }),
            " Service \r\n   Level: Gold Line with next-day on-site visits\r\n");
  EXPECT_EQ(Written(40,
                    [](LetterWriter& w) {
                      w.TwoLineLabel("Service Level:", LetterWriter::Split::kLastSpace, "");
                    }),
            " Service \r\n   Level:\r\n");
}

TEST(LetterWriter, WrapRules) {
  struct Case {
    const char* what;
    const char* text;
    int width;
    const char* expected;
  };
  // A line is sought among the first 10 characters: the first kind of break character found there
  // wins, at its last occurrence, and stays at the end of the line. In "aa.bbb,ccccc" the comma at
  // index 6 would fill the line better, but the period at index 2 comes first in the list, so the
  // line is "aa.". A CR LF just behind the window is not seen in time: ten characters go out as a
  // line, and the break left over then ends an empty one.
  const Case cases[] = {
      {"an empty text", "", 10, "\r\n"},
      {"shorter than the width", "abc def", 10, "abc def\r\n"},
      // Only a text shorter than the width goes whole.
      {"exactly the width", "abcde fghi", 10, "abcde \r\nfghi\r\n"},
      {"space first, at its last occurrence", "ab cd.ef gh.ijkl", 10, "ab cd.ef \r\ngh.ijkl\r\n"},
      {"period before comma, wherever they stand", "aa.bbb,ccccc", 10, "aa.\r\nbbb,ccccc\r\n"},
      {"comma before colon", "aaaa:b,ccccccc", 10, "aaaa:b,\r\nccccccc\r\n"},
      {"slash last", "aaa/bbbbbbbbbbbb", 10, "aaa/\r\nbbbbbbbbbb\r\nbb\r\n"},
      {"hyphen before slash", "a/b-cccccccccc", 10, "a/b-\r\ncccccccccc\r\n"},
      {"a break line ends its line", "ab\r\n\r\ncd", 10, "ab\r\n\r\ncd\r\n"},
      {"a break at the end adds no line", "ab\r\n", 10, "ab\r\n"},
      {"a break beyond the window", "abcdefghij\r\nk", 10, "abcdefghij\r\n\r\nk\r\n"},
      {"a lone CR is kept", "ab\rcd", 10, "ab\rcd\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Written(40, [&](LetterWriter& w) { w.Wrap(c.text, 0, Align::kLeft, c.width); }),
              c.expected);
  }
}

TEST(LetterWriter, WrapFromAColumnAndCentred) {
  // The indent of 4 is repeated on the second line and does not count in the width of 8: "one two
  // " fills it exactly.
  EXPECT_EQ(Written(40, [](LetterWriter& w) { w.Wrap("one two three", 4, Align::kLeft, 8); }),
            "    one two \r\n    three\r\n");
  EXPECT_EQ(Written(40,
                    [](LetterWriter& w) {
                      w.Wrap("Letter Review - Problem Report", 0, Align::kCentre, 31);
                    }),
            "Letter Review - Problem Report\r\n");
  // Lines are centred one by one, with the blank at the break counted in. "Letter Review - Product
  // " has 24 characters and gets (31 - 24) / 2 = 3 blanks, "Registration" has 12 and gets 9. The
  // title above has 30, fits whole and gets none.
  EXPECT_EQ(Written(40,
                    [](LetterWriter& w) {
                      w.Wrap("Letter Review - Product Registration", 0, Align::kCentre, 31);
                    }),
            "   Letter Review - Product \r\n         Registration\r\n");
}

TEST(LetterWriter, ParagraphOnlyWithText) {
  // An empty text drops the heading and the blank lines too, so a caller need not test for it.
  EXPECT_EQ(Written(40, [](LetterWriter& w) { w.Paragraph("Comments:", ""); }), "");
  EXPECT_EQ(Written(40, [](LetterWriter& w) { w.Paragraph("Comments:", "Fine.\r\nThanks."); }),
            "\r\nComments:\r\nFine.\r\nThanks.\r\n\r\n");
}

TEST(TextWrap, FindBreakTakesTheFirstCharacterOfTheListAtItsLastOccurrence) {
  // The result is the index of the break character itself, not of the cut behind it.
  EXPECT_EQ(FindBreak("a b c"), 3u);
  EXPECT_EQ(FindBreak("a.b,c d"), 5u);
  EXPECT_EQ(FindBreak("a,b.c"), 3u);
  EXPECT_EQ(FindBreak("a\\b+c=d-e/f|g;h:i"), 15u);  // colon before semicolon and the rest
  EXPECT_EQ(FindBreak("abc"), std::string_view::npos);
}

TEST(TextWrap, WrapToFitSplitsEveryLineAndCutsWhatDoesNotFit) {
  // WrapToFit asks a function how many leading characters of the rest fit on a line. Here that is
  // a plain count, held to the length of the rest.
  auto by_count = [](size_t width) {
    return [width](std::string_view rest) { return std::min(rest.size(), width); };
  };
  using Lines = std::vector<std::string_view>;
  EXPECT_EQ(WrapToFit("", by_count(10)), Lines{""});
  EXPECT_EQ(WrapToFit("one\r\n\r\ntwo", by_count(10)), (Lines{"one", "", "two"}));
  // A break at the end gives one more empty line here, whereas LetterWriter::Wrap adds none.
  EXPECT_EQ(WrapToFit("one\r\n", by_count(10)), (Lines{"one", ""}));
  // A text that fits exactly goes whole: the width is measured, not counted.
  EXPECT_EQ(WrapToFit("abcde fghi", by_count(10)), Lines{"abcde fghi"});
  // One character too many: ten fit, and the last space among them, at index 5, ends the first
  // line.
  EXPECT_EQ(WrapToFit("abcde fghij", by_count(10)), (Lines{"abcde ", "fghij"}));
  EXPECT_EQ(WrapToFit("abcdefghijkl", by_count(5)), (Lines{"abcde", "fghij", "kl"}));
  // Nothing fits: one character at a time, never stuck.
  EXPECT_EQ(WrapToFit("abc", by_count(0)), (Lines{"a", "b", "c"}));
}

}  // namespace
}  // namespace vl
