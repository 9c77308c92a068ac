// The rules of the request's own pages that need no window: the symptom boxes and the vendor's
// questions of a Problem Report, the limits on ticked boxes, and when each page lets the user go
// on. The pages read their controls into the SupportRequest and ask these.
//
// Multi-line texts in the record break their lines with CR LF, as the request files and the
// letter carry them.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/request/support_request.h"
#include "core/vendordb/vendor_database.h"

namespace vl {

inline constexpr std::string_view kLineBreak = "\r\n";

inline constexpr int kSymptomLimit = 8;
inline constexpr int kInformationTopicLimit = 6;
inline constexpr int kQuestionCount = 3;

// The texts a product's problem list gives the symptom page: the labels of its fourteen boxes
// (empty where the list has no entry) and the vendor's three questions (empty where it has none).
struct ProblemTexts {
  std::array<std::string, kSymptomCount> labels;
  std::array<std::string, kQuestionCount> questions;
};

// The problem list of the product's Problems Number. A product number the database does not know
// (0 among them) has Problems Number 0, which the list takes as row 1, the general list. A closed
// database gives empty texts.
ProblemTexts ProductProblemTexts(VendorDatabase& db, int32_t product_number);

// What an empty description starts with: each question that is not empty, numbered from 1 as
// "1) ", followed by two line breaks; then, when there was one, "Please describe your problem in
// detail:" and a line break. Empty without questions.
std::string QuestionsText(const std::array<std::string, kQuestionCount>& questions);

// The description of a Problem Report opened again: the questions as above, two line breaks,
// "Previous request description:", a line break, a rule of "=" (31 with large fonts, else 40), a
// line break, then the old description.
std::string ReopenedDescription(const std::array<std::string, kQuestionCount>& questions,
                                std::string_view old_description, bool large_fonts);

// The symptom lines: the labels (at most kSymptomLineLimit characters) of the ticked boxes, in box
// order.
void RebuildSymptomLines(ProblemReport& problem,
                         const std::array<std::string, kSymptomCount>& labels);

int CountTicked(std::span<const bool> flags);

// Next on the symptom page: a symptom ticked, or a description that the user changed and left
// not empty.
bool ProblemReportComplete(const ProblemReport& problem);
// Next on the Information Request page: a topic ticked or a comment.
bool InformationRequestComplete(const InformationRequest& information);

// The messages shown when one box too many was ticked.
std::string SymptomLimitMessage();      // "The maximum number of problem symptoms ..."
std::string InformationLimitMessage();  // "The maximum number of information request boxes ..."

}  // namespace vl
