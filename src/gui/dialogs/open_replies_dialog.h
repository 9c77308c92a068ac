// "Open Replies": every reply on disk, one line per ReplyFolder with the request it answers
// (core/replies/reply_list.h), in six columns under six header buttons that sort by them. The
// selected reply's text and attached files show in the boxes below; Delete removes a reply and its
// files after asking, Print prints it as the Reply From Vendor Report.
//
// Sorting: each column has an order flag, all starting descending; a click on a header flips its
// flag and sorts by that column in the new order, so the first click sorts ascending. The
// selected reply stays selected.
#pragma once

#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <array>
#include <string>
#include <vector>

#include "core/platform/prompter.h"
#include "core/replies/reply_list.h"
#include "gui/print/report_print.h"

namespace vl::gui {

inline constexpr std::string_view kDeleteReplyQuestion =
    "Are you sure that you want to delete the reply\nfor '%s' and its associated files?";

class OpenRepliesDialog : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kHelpContext = 57;

  // The replies below `reply_directory` (their requests in `data_directory`), sorted by `column`
  // in `order`, with the reply named `select` selected (the first line when there is none).
  OpenRepliesDialog(std::string reply_directory, std::string data_directory, Prompter& prompter,
                    ReplyColumn column, SortOrder order, const std::string& select = {},
                    QWidget* parent = nullptr);

  QTreeWidget* list() const { return list_; }
  QPushButton* header(ReplyColumn column) const { return headers_[static_cast<size_t>(column)]; }
  QPlainTextEdit* reply_box() const { return reply_box_; }
  QPlainTextEdit* attached_box() const { return attached_box_; }
  ReplyColumn column() const { return column_; }
  SortOrder order() const { return order_; }
  // The selected reply, or nullptr.
  const ReplyEntry* Selected() const;

  void SortBy(ReplyColumn column);
  void DeleteSelected();
  void PrintSelected();
  // Stands in for the print dialog (tests, screenshots).
  void set_printer_chooser(PrinterChooser choose) { choose_printer_ = std::move(choose); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Fill(const std::string& select);
  void ShowSelected();
  void FitColumns();

  std::string reply_directory_;
  std::string data_directory_;
  Prompter& prompter_;
  std::vector<ReplyEntry> entries_;  // each line's item number indexes this
  ReplyColumn column_;
  SortOrder order_;
  std::array<SortOrder, kReplyColumnCount> flags_;
  std::array<QPushButton*, kReplyColumnCount> headers_{};
  QWidget* header_row_ = nullptr;
  QTreeWidget* list_ = nullptr;
  QPlainTextEdit* reply_box_ = nullptr;
  QPlainTextEdit* attached_box_ = nullptr;
  QPushButton* delete_ = nullptr;
  QPushButton* print_ = nullptr;
  PrinterChooser choose_printer_;
};

}  // namespace vl::gui
