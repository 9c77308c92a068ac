// The owner-drawn lists of "Select Product" and "Select Vendor" and what the two dialogs share.
//
// The model shows a core PickList: the entry numbers in the sort order the database gives them,
// each entry's name and status read the first time the entry is drawn or searched, so that tens
// of thousands of entries open at once. The view keeps every row the same height, the text height
// of its font, so that it never measures rows it does not show.
//
// An entry is drawn as a status mark half a row height from the left edge and its name from two
// row heights, struck through for status 0; a selected entry is drawn inverted.
#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QStyledItemDelegate>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/vendordb/pick_list.h"

namespace vl::gui {

// A status's mark: a symbol drawn in the mark font, or "$" and "?" in the bold system font.
struct StatusMark {
  QString symbol;
  QColor colour;  // invalid: the text colour
  bool symbol_font = true;
};
// The mark of `status` in a list of `kind`; none for 0, 2 and unknown codes, and none for 5 and 6
// in the product list.
std::optional<StatusMark> MarkOf(PickListKind kind, int32_t status);
// Symbols: bold, a third taller than `base`. "$" and "?": bold at the size of `base`.
QFont SymbolMarkFont(const QFont& base);
QFont SystemMarkFont(const QFont& base);

class PickListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  static constexpr int kStatusRole = Qt::UserRole + 1;

  PickListModel(VendorDatabase& db, PickListKind kind, QObject* parent = nullptr);

  PickListKind kind() const { return list_.kind(); }
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  int32_t NumberAt(int row) const;
  // The row of entry `number`, or -1.
  int RowOf(int32_t number) const;
  // The entry's name, read once.
  std::string_view NameAt(int row) const;
  // The row type-ahead selects for `text` (core: PickList::TypeAhead), or -1 for no change.
  int TypeAheadRow(std::string_view text) const;
  // What a status's mark means, as the legend says it; an entry's accessible description.
  void set_status_text(int32_t status, const QString& text) { status_texts_[status] = text; }

 private:
  mutable PickList list_;  // reads entries as they are first shown
  std::map<int32_t, QString> status_texts_;
};

class PickListDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  PickListDelegate(PickListKind kind, QObject* parent = nullptr);
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  PickListKind kind_;
};

// The legend under a list: each status the list marks, with its mark and its text.
class StatusLegend : public QWidget {
  Q_OBJECT

 public:
  struct Item {
    int32_t status;
    const char* text;
  };
  StatusLegend(PickListKind kind, const std::vector<Item>& items, QWidget* parent = nullptr);
};

// The frame of both dialogs: a search box over the list, the legend, OK, Cancel and Help.
// Selecting an entry (or giving the list the focus) puts its name into the search box; typing in
// the search box selects by type-ahead; a double click is OK.
class PickListDialog : public QDialog {
  Q_OBJECT

 public:
  // At most this many characters in the search box.
  static constexpr int kSearchLimit = 100;

  QLineEdit* search_box() const { return search_; }
  QLabel* search_label() const { return search_label_; }
  QListView* list() const { return list_; }
  PickListModel* model() const { return model_; }
  // The selected entry's number, 0 when nothing is selected.
  int32_t selected_number() const;
  // The selected entry's name; empty when nothing is selected.
  std::string selected_name() const;
  // The search box text in the program's character set.
  std::string search_text() const;

 protected:
  PickListDialog(VendorDatabase& db, PickListKind kind, const QString& caption,
                 const QString& search_label, int help_context, QWidget* parent);

  // Adds the list's parts to the dialog: the caller's layout decides where they go.
  QWidget* MakeListPart(const std::vector<StatusLegend::Item>& legend);
  QDialogButtonBox* buttons() const { return buttons_; }
  // Selects entry `number` (the first entry when it is not in the list) and puts its name into
  // the search box.
  void SelectStart(int32_t number);
  bool eventFilter(QObject* watched, QEvent* event) override;
  // OK and double clicks come here; accept() when the dialog may close.
  virtual void TryAccept() { accept(); }

 private:
  void TypeAhead(const QString& text);
  void PutSelectionInSearchBox();

  PickListModel* model_;
  QLineEdit* search_;
  QLabel* search_label_;
  QListView* list_;
  QDialogButtonBox* buttons_;
  int help_context_;
  bool typing_ahead_ = false;  // a selection made by typing leaves the search box alone
};

}  // namespace vl::gui
