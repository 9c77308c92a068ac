#include "gui/pages/problem_report_page.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "gui/dialogs/attach_file_dialog.h"
#include "gui/pages/page_parts.h"
#include "gui/ui/page_header.h"
#include "gui/ui/text.h"

namespace vl::gui {
namespace {

constexpr int kSymptomRows = kSymptomCount / 2;  // the first seven down the left column

}  // namespace

ProblemReportPage::ProblemReportPage(const PageInfo& info, SupportRequest& request,
                                     PageHost& wizard)
    : RequestPage(info, request, wizard) {}

bool ProblemReportPage::CreatePage() {
  const int line = fontMetrics().height();
  auto* group = new QGroupBox(QStringLiteral("Check all that apply to this problem"), this);
  auto* grid = new QGridLayout(group);
  grid->setHorizontalSpacing(line);
  grid->setVerticalSpacing(line / 4);
  symptom_group_ = new QButtonGroup(this);
  symptom_group_->setExclusive(false);
  for (int i = 0; i < kSymptomCount; ++i) {
    auto* box = new QCheckBox(group);
    box->setObjectName(QStringLiteral("Symptom%1").arg(i));
    symptom_group_->addButton(box, i);
    grid->addWidget(box, i % kSymptomRows, i / kSymptomRows);
    symptoms_[static_cast<size_t>(i)] = box;
  }
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
  connect(symptom_group_, &QButtonGroup::buttonClicked, this, &ProblemReportPage::SymptomClicked);

  attach_ = new QPushButton(QStringLiteral("Attach Files..."), this);
  attach_->setObjectName(QStringLiteral("AttachFilesButton"));
  connect(attach_, &QPushButton::clicked, this, &ProblemReportPage::OpenAttachments);
  attached_ = new QCheckBox(QStringLiteral("Files attached"), this);
  attached_->setObjectName(QStringLiteral("FilesAttached"));
  attached_->setEnabled(false);
  attached_->setFocusPolicy(Qt::NoFocus);
  auto* attach_row = new QHBoxLayout;
  attach_row->setSpacing(line / 2);
  attach_row->addWidget(attach_);
  attach_row->addWidget(attached_);
  attach_row->addStretch(1);

  description_ = MakeTextBox(this, QStringLiteral("Description"));
  connect(description_, &QPlainTextEdit::textChanged, this, [this] {
    if (filling_) return;
    request().problem.description_changed = true;
    EvaluateNext();
  });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(line / 2);
  layout->addWidget(
      new PageHeader(QStringLiteral("PROBLEM REPORT"), QString::fromLatin1(info().heading), this));
  layout->addWidget(group);
  layout->addLayout(attach_row);
  layout->addWidget(MakeBoxLabel(this, QStringLiteral("Detailed Description"), description_));
  layout->addWidget(description_, 1);
  return true;
}

bool ProblemReportPage::ExchangeData(bool to_record) {
  ProblemReport& p = request().problem;
  if (to_record) {
    for (size_t i = 0; i < symptoms_.size(); ++i)
      p.symptoms[i] = symptoms_[i]->isChecked();
    p.description = ToBytesLines(description_->toPlainText());
    return true;
  }
  filling_ = true;
  for (size_t i = 0; i < symptoms_.size(); ++i)
    symptoms_[i]->setChecked(p.symptoms[i]);
  SetBoxText(description_, p.description);
  filling_ = false;
  return true;
}

bool ProblemReportPage::EnterPage() {
  if (!RequestPage::EnterPage()) return false;
  ProblemTexts texts;
  if (VendorDatabase* db = database())
    texts = ProductProblemTexts(*db, request().req.product_number);
  labels_ = texts.labels;
  for (size_t i = 0; i < symptoms_.size(); ++i)
    symptoms_[i]->setText(FromBytes(labels_[i]));
  ProblemReport& p = request().problem;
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
  ExchangeData(true);
  RebuildSymptomLines(request().problem, labels_);
  return true;
}

void ProblemReportPage::EvaluateNext() {
  ExchangeData(true);
  wizard().EnableButton(WizardButton::kNext, ProblemReportComplete(request().problem));
}

void ProblemReportPage::SymptomClicked(QAbstractButton* box) {
  EvaluateNext();
  if (CountTicked(request().problem.symptoms) <= kSymptomLimit) return;
  box->setChecked(false);
  wizard().prompter().Info(SymptomLimitMessage());
  EvaluateNext();
}

void ProblemReportPage::ShowAttached() {
  attached_->setChecked(!request().req.user_files[0].empty());
}

void ProblemReportPage::OpenAttachments() {
  AttachFileDialog dialog(request().req, wizard().prompter(), this);
  if (dialog.exec() == QDialog::Accepted) ShowAttached();
}

}  // namespace vl::gui
