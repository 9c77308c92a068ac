// "What Is Sent": the privacy review of the request's package (core/privacy/package_review.h).
// The items the package carries, grouped, on the left, each attached and requested file and each
// area of the diagnostic file with a check box (ticked: it is sent); the chosen item's text on
// the right as it would be sent, every identifier highlighted with its kind, the replaced ones as
// their marks; below, every identifier found, ticked to have it replaced by its mark, with "Redact
// &All Marked" as one step. OK keeps the choices, Cancel and Escape leave them as they were.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QTreeWidget>

#include "core/privacy/package_review.h"

namespace vl::gui {

inline constexpr std::string_view kWhatIsSentTitle = "What Is Sent";

class WhatIsSentDialog : public QDialog {
  Q_OBJECT

 public:
  explicit WhatIsSentDialog(PackageReview review, QWidget* parent = nullptr);

  const PackageReview& review() const { return review_; }
  // Shows item `item` of the review on the right (also what choosing it in the list does).
  void ShowItem(size_t item);
  // Chooses the identifier's row and shows the first item where it stands.
  void ShowIdentifier(size_t identifier);

  QTreeWidget* items() const { return items_; }
  QTextBrowser* content() const { return content_; }
  QTreeWidget* identifiers() const { return identifiers_; }

 private:
  void FillItems();
  void FillIdentifiers();
  void Refresh();  // after a change: check boxes, counts, the text shown, the summary
  void ItemChecked(QTreeWidgetItem* row);
  void IdentifierChecked(QTreeWidgetItem* row);
  QString ContentHtml(size_t item) const;
  size_t MarkedIn(size_t item) const;

  PackageReview review_;
  QTreeWidget* items_ = nullptr;
  QLabel* heading_ = nullptr;
  QTextBrowser* content_ = nullptr;
  QTreeWidget* identifiers_ = nullptr;
  QLabel* summary_ = nullptr;
  QPushButton* redact_all_ = nullptr;
  QPushButton* keep_all_ = nullptr;
  size_t shown_ = 0;
  bool filling_ = false;
};

}  // namespace vl::gui
