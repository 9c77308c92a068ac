/*
 * Checks how a product's problem row becomes box labels and questions, how those questions and an
 * old description are laid out as text, and when a report holds enough to go on. The fixture tests
 * read a small database that SetUp builds and pass the questions from ProductProblemTexts on to
 * QuestionsText. The plain tests need no database and fill their reports and arrays by hand.
 */
#include "core/request/type_answers.h"

#include <gtest/gtest.h>

#include "core/vendordb/queries.h"
#include "support/vendordb_fixture.h"

namespace vl::test {
namespace {

using Questions = std::array<std::string, kQuestionCount>;

// Problems row 1 (the general list) has three labelled symptoms and no questions; row 2 fourteen
// symptoms and three questions; row 3 an empty first question and a second one; row 4 names a
// missing symptom at its third place.
class TypeAnswersTest : public VendorDbTest {
 protected:
  void SetUp() override {
    std::string probcode;
    for (int i = 101; i <= 114; ++i)
      probcode += std::to_string(i) + ",\"Symptom " + std::to_string(i) + "\"\n";
    // Codes 100 and 300 exist but have empty texts. Rows use them for places that hold no symptom
    // or question, which is not the same as naming a missing code.
    probcode += "100,\"\"\n";
    std::vector<int> general = {101, 102, 103}, alpha, beta;
    // A row holds fourteen symptom codes and then three question codes, so the list is padded to
    // fourteen first. Without the padding the 300s would land in symptom places.
    general.resize(14, 100);
    for (int q : {300, 300, 300})
      general.push_back(q);
    for (int i = 101; i <= 114; ++i)
      alpha.push_back(i);
    beta = alpha;
    for (int q : {201, 202, 203})
      alpha.push_back(q);
    for (int q : {300, 202, 300})
      beta.push_back(q);
    // The last number of a product line picks its problems row: product 10 uses row 2, product 11
    // row 3 and product 12 row 4.
    OpenWith({
        {"products", ProductLine(10, 1, "Alpha Widget", {}, 1, 2) +
                         ProductLine(11, 1, "Beta Board", {}, 1, 3) +
                         ProductLine(12, 1, "Gamma Drive", {}, 1, 4)},
        {"problems", ProblemsLine(1, general) + ProblemsLine(2, alpha) + ProblemsLine(3, beta) +
                         ProblemsLine(4, {101, 102, 999})},
        {"probcode", probcode},
        {"question",
         "201,\"Which version of the driver is installed?\"\n"
         "202,\"Does the problem happen after a restart?\"\n"
         "203,\"Which operating system do you use?\"\n"
         "300,\"\"\n"},
    });
  }
};

TEST_F(TypeAnswersTest, ProductsProblemListLabelsTheBoxesAndGivesTheQuestions) {
  ProblemTexts alpha = ProductProblemTexts(db_, 10);
  EXPECT_EQ(alpha.labels[0], "Symptom 101");
  EXPECT_EQ(alpha.labels[13], "Symptom 114");
  EXPECT_EQ(alpha.questions, (Questions{"Which version of the driver is installed?",
                                        "Does the problem happen after a restart?",
                                        "Which operating system do you use?"}));

  ProblemTexts gamma = ProductProblemTexts(db_, 12);  // stops at the missing third symptom
  EXPECT_EQ(gamma.labels[1], "Symptom 102");
  EXPECT_EQ(gamma.labels[2], "");
  EXPECT_EQ(gamma.questions, Questions{});

  // A product the database does not know has the general list.
  ProblemTexts unknown = ProductProblemTexts(db_, 0);
  EXPECT_EQ(unknown.labels[2], "Symptom 103");
  EXPECT_EQ(unknown.labels[3], "");
  EXPECT_EQ(unknown.questions, Questions{});

  // A closed database gives empty texts, even for product 10, whose texts were full above.
  db_.Close();
  ProblemTexts closed = ProductProblemTexts(db_, 10);
  EXPECT_EQ(closed.labels, (std::array<std::string, kSymptomCount>{}));
  EXPECT_EQ(closed.questions, Questions{});
}

TEST_F(TypeAnswersTest, QuestionsAreNumberedFromOneOverTheDescription) {
  EXPECT_EQ(QuestionsText(ProductProblemTexts(db_, 10).questions),
            "1) Which version of the driver is installed?\r\n\r\n"
            "2) Does the problem happen after a restart?\r\n\r\n"
            "3) Which operating system do you use?\r\n\r\n"
            "Please describe your problem in detail:\r\n");
  // Only the second question: it is the first one shown.
  EXPECT_EQ(QuestionsText(ProductProblemTexts(db_, 11).questions),
            "1) Does the problem happen after a restart?\r\n\r\n"
            "Please describe your problem in detail:\r\n");
  // With no questions the closing prompt is left out too, so the result is empty.
  EXPECT_EQ(QuestionsText(Questions{}), "");
}

TEST(TypeAnswers, AReopenedDescriptionGoesUnderTheQuestionsAndARule) {
  const Questions one{"", "Is the cable plugged in?", ""};
  // The last argument sets the length of the rule: 40 signs for false, 31 for true. The old text
  // follows unchanged, its line break included.
  EXPECT_EQ(ReopenedDescription(one, "It fails\r\nat once.", false),
            "1) Is the cable plugged in?\r\n\r\n"
            "Please describe your problem in detail:\r\n"
            "\r\n\r\nPrevious request description:\r\n" +
                std::string(40, '=') + "\r\nIt fails\r\nat once.");
  EXPECT_EQ(ReopenedDescription(Questions{}, "Old", true),
            "\r\n\r\nPrevious request description:\r\n" + std::string(31, '=') + "\r\nOld");
}

TEST(TypeAnswers, SymptomLinesAreTheTickedLabelsInBoxOrder) {
  std::array<std::string, kSymptomCount> labels;
  for (size_t i = 0; i < labels.size(); ++i)
    labels[i] = "Label " + std::to_string(i);
  labels[13] = "A label longer than twenty-five characters";
  ProblemReport p;
  // The stale line shows that the list is built anew and not added to.
  p.symptom_lines = {"stale"};
  p.symptoms[13] = p.symptoms[3] = p.symptoms[0] = true;
  RebuildSymptomLines(p, labels);
  // Labels are cut to 25 characters, which is the exact length of the third one here.
  EXPECT_EQ(p.symptom_lines,
            (std::vector<std::string>{"Label 0", "Label 3", "A label longer than twent"}));
  p.symptoms = {};
  RebuildSymptomLines(p, labels);
  EXPECT_TRUE(p.symptom_lines.empty());
}

TEST(TypeAnswers, WhenThePagesLetTheUserGoOn) {
  ProblemReport p;
  EXPECT_FALSE(ProblemReportComplete(p));
  p.description = "1) A question\r\n\r\n";  // put in by the page, not changed by the user
  EXPECT_FALSE(ProblemReportComplete(p));
  p.description_changed = true;
  EXPECT_TRUE(ProblemReportComplete(p));
  // The changed flag is still set, so it is the empty text that makes the report incomplete again.
  p.description.clear();
  EXPECT_FALSE(ProblemReportComplete(p));
  p.symptoms[5] = true;
  EXPECT_TRUE(ProblemReportComplete(p));

  InformationRequest info;
  EXPECT_FALSE(InformationRequestComplete(info));
  info.topics[9] = true;
  EXPECT_TRUE(InformationRequestComplete(info));
  info.topics[9] = false;
  // A single space is enough, so the text is not trimmed before it is judged.
  info.description = " ";
  EXPECT_TRUE(InformationRequestComplete(info));
}

TEST(TypeAnswers, LimitMessages) {
  // The limit is lower than the number of boxes: eight of fourteen symptoms may be ticked.
  EXPECT_EQ(SymptomLimitMessage(), "The maximum number of problem symptoms you can check is 8.");
  EXPECT_EQ(InformationLimitMessage(),
            "The maximum number of information request boxes you can check is 6.");
}

}  // namespace
}  // namespace vl::test
