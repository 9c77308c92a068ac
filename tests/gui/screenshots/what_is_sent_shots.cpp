/*
 * Shows what a request would send: the review dialog on several of its items, and the Letter View
 * page after parts were redacted or withheld. The planted review is built once and copied for each
 * shot, so choices made in one do not reach the next. The letter shot turns those choices into the
 * request's privacy settings and then walks the wizard to the page.
 */
#include "what_is_sent_shots.h"

#include <QTemporaryDir>
#include <QTreeWidget>

#include "gui/dialogs/what_is_sent_dialog.h"
#include "gui/pages/letter_view_page.h"
#include "gui/wizard/request_wizard.h"
#include "support/planted_identifiers.h"

namespace vl::gui {
namespace {

// The review of the planted request, made once.
const PackageReview& Review() {
  // The folder stands before the review because the review is made from its path. Both are set up
  // on the first call only.
  static QTemporaryDir dir;
  static const PackageReview review = test::PlantedReview(dir.path().toStdString() + "/");
  return review;
}

// Gives the index of the first item with this title. An unknown title also gives 0, the same as a
// match on the first item.
size_t ItemTitled(const PackageReview& review, std::string_view title) {
  for (size_t i = 0; i < review.items.size(); ++i)
    if (review.items[i].title == title) return i;
  return 0;
}

// The dialog on the item `title`, after `change` has made its choices, with the identifier
// `current` chosen in the list when given.
QPixmap Dialog(std::string_view title, const std::function<void(PackageReview&)>& change = {},
               int current = -1) {
  // Works on a copy, so that `change` leaves the shared review as it was.
  PackageReview review = Review();
  if (change) change(review);
  WhatIsSentDialog dialog(review);
  // Rows count from zero: -1 leaves the list's own selection, and the 9 of the redacted shot picks
  // the tenth identifier.
  if (current >= 0)
    dialog.identifiers()->setCurrentItem(dialog.identifiers()->topLevelItem(current));
  // Comes after the choice of an identifier, so the item asked for is the one left on display.
  dialog.ShowItem(ItemTitled(dialog.review(), title));
  dialog.items()->setFocus();
  return GrabShown(dialog);
}

// Declared ahead because the letter shot uses it before its definition.
void RedactAllButTheNetwork(PackageReview& review);

class SilentPrompter : public Prompter {
 public:
  PromptAnswer Show(const Prompt&) override { return PromptAnswer::kOk; }
};

// The Letter View page of the planted request after "Redact All Marked": the letter with its
// marks and what the sender kept back.
QPixmap LetterAfterReview() {
  static SilentPrompter prompter;
  static VendorDatabase closed(prompter);
  static QTemporaryDir dir;
  return WizardOver(closed, kStartProblemReport, false, [](RequestWizard& wizard) {
    SupportRequest& request = wizard.request();
    SupportRequest planted = test::PlantedRequestIn(dir.path().toStdString() + "/");
    // The planted request replaces the wizard's whole request below, so the settings file the
    // wizard was started with is carried over first.
    planted.settings_file = request.settings_file;
    PackageReview review = Review();
    RedactAllButTheNetwork(review);
    // The review's choices are stored in the request before the wizard moves on, so that the
    // letter is made with them.
    planted.privacy = ChoicesOf(review);
    request = std::move(planted);
    // Two steps lead from the Problem Report start to the Letter View page.
    for (int i = 0; i < 2; ++i)
      wizard.Next();
    auto* page = static_cast<LetterViewPage*>(wizard.PageWithId(kPageLetterView));
    QPlainTextEdit* view = page->view();
    // The search runs backwards from the cursor, so the cursor goes to the end first: this finds
    // the last "Withheld by" in the letter, which is then scrolled to the middle.
    view->moveCursor(QTextCursor::End);
    view->find(QStringLiteral("Withheld by"), QTextDocument::FindBackward);
    view->centerCursor();
  });
}

// Redacts the marked identifiers, then holds back two whole items, so that one review shows both
// kinds of choice. Despite the name, the Network item is not left open but withheld.
void RedactAllButTheNetwork(PackageReview& review) {
  RedactAllMarked(review);
  SetWithheld(review, ItemTitled(review, "Network"), true);
  SetWithheld(review, ItemTitled(review, "vlplant.conf"), true);
}

}  // namespace

std::vector<NamedShot> WhatIsSentShots() {
  return {
      {"what_is_sent_letter", [] { return Dialog("Letter"); }},
      {"what_is_sent_drives", [] { return Dialog("Drives"); }},
      {"what_is_sent_attachment", [] { return Dialog("printer.log"); }},
      {"what_is_sent_redacted", [] { return Dialog("Drives", RedactAllButTheNetwork, 9); }},
      {"what_is_sent_letter_view", LetterAfterReview},
      {"what_is_sent_large_fonts",
       [] { return LargeFont([] { return Dialog("Contact record"); }); }},
  };
}

}  // namespace vl::gui
