/*
 * Turns a product's problem list into the texts of the symptom page, builds descriptions from the
 * vendor's questions, and decides when a page is complete. The functions keep no state; they work
 * on the arrays and records passed in.
 */
#include "core/request/type_answers.h"

#include <algorithm>
#include <vector>

#include "core/vendordb/queries.h"
#include "core/vendordb/schema.h"

namespace vl {
namespace {

// Entries of a problem list: the symptoms first, then the questions.
constexpr size_t kFirstQuestionEntry = kSymptomCount;
constexpr size_t kRuleWidth = 40;
constexpr size_t kLargeFontRuleWidth = 31;

// Numbers count the questions written, not their places: {"A", "", "C"} gives "1) A" and "2) C".
// With none written, the closing prompt is left out too.
void AppendQuestions(std::string& text, const std::array<std::string, kQuestionCount>& questions) {
  int number = 0;
  for (const std::string& question : questions) {
    if (question.empty()) continue;
    text += std::to_string(++number) + ") " + question;
    text += kLineBreak;
    text += kLineBreak;
  }
  if (number > 0) {
    text += "Please describe your problem in detail:";
    text += kLineBreak;
  }
}

}  // namespace

ProblemTexts ProductProblemTexts(VendorDatabase& db, int32_t product_number) {
  ProblemTexts texts;
  const int32_t problems = GetRecordNumber(db, kProducts, product_number, field::kProblemsNumber);
  std::vector<std::string> list;
  GetProblemList(db, problems, list);
  // Entries 0 to 13 become labels and 14 to 16 questions, so entry 14 is questions[0]. Anything
  // beyond 17 entries is ignored, and a shorter list leaves the remaining texts empty.
  for (size_t i = 0; i < list.size() && i < kFirstQuestionEntry + kQuestionCount; ++i) {
    if (i < kFirstQuestionEntry)
      texts.labels[i] = list[i];
    else
      texts.questions[i - kFirstQuestionEntry] = list[i];
  }
  return texts;
}

std::string QuestionsText(const std::array<std::string, kQuestionCount>& questions) {
  std::string text;
  AppendQuestions(text, questions);
  return text;
}

std::string ReopenedDescription(const std::array<std::string, kQuestionCount>& questions,
                                std::string_view old_description, bool large_fonts) {
  std::string text;
  AppendQuestions(text, questions);
  text += kLineBreak;
  text += kLineBreak;
  text += "Previous request description:";
  text += kLineBreak;
  text.append(large_fonts ? kLargeFontRuleWidth : kRuleWidth, '=');
  text += kLineBreak;
  text += old_description;
  return text;
}

// The old lines are cleared first, so calling this again does not double them. A ticked box
// without a label still adds an empty line.
void RebuildSymptomLines(ProblemReport& problem,
                         const std::array<std::string, kSymptomCount>& labels) {
  problem.symptom_lines.clear();
  for (size_t i = 0; i < labels.size(); ++i)
    if (problem.symptoms[i])
      problem.symptom_lines.push_back(labels[i].substr(0, kSymptomLineLimit));
}

int CountTicked(std::span<const bool> flags) {
  return static_cast<int>(std::count(flags.begin(), flags.end(), true));
}

// The changed mark matters because a description may begin with the prepared questions; such text,
// left untouched, does not count as an answer.
bool ProblemReportComplete(const ProblemReport& problem) {
  return CountTicked(problem.symptoms) > 0 ||
         (problem.description_changed && !problem.description.empty());
}

bool InformationRequestComplete(const InformationRequest& information) {
  return CountTicked(information.topics) > 0 || !information.description.empty();
}

std::string SymptomLimitMessage() {
  return "The maximum number of problem symptoms you can check is " +
         std::to_string(kSymptomLimit) + ".";
}

std::string InformationLimitMessage() {
  return "The maximum number of information request boxes you can check is " +
         std::to_string(kInformationTopicLimit) + ".";
}

}  // namespace vl
