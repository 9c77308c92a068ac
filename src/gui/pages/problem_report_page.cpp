/*
 * Collects a problem report from tick boxes, a text box and the attachment dialog, and keeps Next
 * in step with it. EnterPage relabels the boxes for the product in the request and puts the
 * vendor's questions into an empty description. After that, a click or an edit runs EvaluateNext,
 * which copies the controls into the record and lets the record decide about Next. LeavePage
 * copies once more and rebuilds the symptom lines from the labels that were on screen.
 */
#include "gui/pages/problem_report_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "gui/dialogs/attach_file_dialog.h"
#include "gui/ui/page_header.h"
#include "gui/ui/text.h"

namespace vl::gui {

ProblemReportPage::ProblemReportPage(const PageInfo& info, SupportRequest& request,
                                     PageHost& wizard)
    : RequestPage(info, request, wizard) {}

bool ProblemReportPage::CreatePage() {
  const int line = fontMetrics().height();
  symptoms_ = new TickBoxes(QStringLiteral("Check all that apply to this problem"),
                            QStringLiteral("Symptom"), kSymptomCount, kSymptomLimit,
                            SymptomLimitMessage(), wizard().prompter(), this);
  connect(symptoms_, &TickBoxes::Clicked, this, &ProblemReportPage::EvaluateNext);

  attach_ = new QPushButton(QStringLiteral("Attach Files..."), this);
  attach_->setObjectName(QStringLiteral("AttachFilesButton"));
  connect(attach_, &QPushButton::clicked, this, &ProblemReportPage::OpenAttachments);
  attached_ = new QCheckBox(QStringLiteral("Files attached"), this);
  attached_->setObjectName(QStringLiteral("FilesAttached"));
  // A mark, not a choice: the user cannot tick it, and ShowAttached sets it from the request.
  attached_->setEnabled(false);
  attached_->setFocusPolicy(Qt::NoFocus);
  auto* attach_row = new QHBoxLayout;
  attach_row->setSpacing(line / 2);
  attach_row->addWidget(attach_);
  attach_row->addWidget(attached_);
  attach_row->addStretch(1);

  description_ = MakeTextBox(this, QStringLiteral("Description"));
  connect(description_, &QPlainTextEdit::textChanged, this, [this] {
    // Text put in by the page must not count as an edit, or the vendor's questions alone would set
    // description_changed.
    if (filling_) return;
    request().problem.description_changed = true;
    EvaluateNext();
  });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(line / 2);
  layout->addWidget(
      new PageHeader(QStringLiteral("PROBLEM REPORT"), QString::fromLatin1(info().heading), this));
  layout->addWidget(symptoms_);
  layout->addLayout(attach_row);
  layout->addWidget(MakeBoxLabel(this, QStringLiteral("Detailed Description"), description_));
  layout->addWidget(description_, 1);
  return true;
}

bool ProblemReportPage::ExchangeData(bool to_record) {
  ProblemReport& p = request().problem;
  if (to_record) {
    symptoms_->Read(p.symptoms);
    p.description = ToBytesLines(description_->toPlainText());
    return true;
  }
  // Filling the text box raises textChanged at once; the flag keeps that handler from writing back
  // to the record while it is being shown.
  filling_ = true;
  symptoms_->Show(p.symptoms);
  SetBoxText(description_, p.description);
  filling_ = false;
  return true;
}

bool ProblemReportPage::EnterPage() {
  if (!RequestPage::EnterPage()) return false;
  ProblemTexts texts;
  // Without a database the texts keep their defaults, and the labels are still replaced, so none
  // stay from an earlier product.
  if (VendorDatabase* db = database())
    texts = ProductProblemTexts(*db, request().req.product_number);
  labels_ = texts.labels;
  for (size_t i = 0; i < labels_.size(); ++i)
    symptoms_->box(i)->setText(FromBytes(labels_[i]));
  ProblemReport& p = request().problem;
  // Text already in the record is kept; only an empty description receives the questions.
  if (p.description.empty()) {
    p.description = QuestionsText(texts.questions);
    filling_ = true;
    SetBoxText(description_, p.description);
    filling_ = false;
  }
  ShowAttached();
  EvaluateNext();
  return true;
}

bool ProblemReportPage::LeavePage() {
  // The record must be current first, because the symptom lines are rebuilt from it.
  ExchangeData(true);
  RebuildSymptomLines(request().problem, labels_);
  return true;
}

void ProblemReportPage::EvaluateNext() {
  ExchangeData(true);
  wizard().EnableButton(WizardButton::kNext, ProblemReportComplete(request().problem));
}

void ProblemReportPage::ShowAttached() {
  // Only the first slot is looked at, so the mark relies on the slots being filled from the front.
  attached_->setChecked(!request().req.user_files[0].empty());
}

void ProblemReportPage::OpenAttachments() {
  AttachFileDialog dialog(request().req, wizard().prompter(), this);
  if (dialog.exec() == QDialog::Accepted) ShowAttached();
}

}  // namespace vl::gui
