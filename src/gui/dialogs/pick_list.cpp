#include "gui/dialogs/pick_list.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPaintEngine>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/ui/help_window.h"
#include "gui/ui/keyboard.h"
#include "gui/ui/qt_prompter.h"

namespace vl::gui {

// The one source of marks for rows and legend, so the two can't differ. No value means the space
// before the name stays empty.
std::optional<StatusMark> MarkOf(PickListKind kind, int32_t status) {
  switch (status) {
    case kStatusNotAvailable:
      return StatusMark{QStringLiteral("\u2717"), QColor(0, 0, 255)};  // ✗
    case kStatusActive:
      return StatusMark{QStringLiteral("\u2713"), QColor(0, 128, 0)};  // ✓
    case kStatusPaidSupport:
      // The false picks the bold row font instead of the enlarged symbol font.
      return StatusMark{QStringLiteral("$"), QColor(255, 0, 0), false};
    case kUserAddedStatus:
      // An invalid colour means the normal text colour, which follows the palette.
      return StatusMark{QStringLiteral("?"), QColor(), false};
    case 5:
      // Statuses 5 and 6 have a mark for vendors only; in a product list they show none.
      if (kind == PickListKind::kVendors) return StatusMark{QStringLiteral("\u260E"), QColor()};
      break;
    case 6:
      if (kind == PickListKind::kVendors) return StatusMark{QStringLiteral("\u2736"), QColor()};
      break;
    default:
      break;
  }
  return std::nullopt;
}

QFont SymbolMarkFont(const QFont& base) {
  QFont font = base;
  // A font sized in pixels has no point size (Qt answers -1) and the reverse, so the size that is
  // set must be the one scaled. 12 pixels become 16, 9 points become 12; pixels round down, 10 to
  // 13.
  if (base.pixelSize() > 0)
    font.setPixelSize(base.pixelSize() * 4 / 3);
  else
    font.setPointSizeF(base.pointSizeF() * 4 / 3);
  font.setBold(true);
  return font;
}

QFont SystemMarkFont(const QFont& base) {
  QFont font = base;
  font.setBold(true);
  return font;
}

namespace {

QFont MarkFontFor(const StatusMark& mark, const QFont& base) {
  return mark.symbol_font ? SymbolMarkFont(base) : SystemMarkFont(base);
}

}  // namespace

// ---- model

PickListModel::PickListModel(VendorDatabase& db, PickListKind kind, QObject* parent)
    : QAbstractListModel(parent), list_(db, kind) {}

int PickListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(list_.size());
}

QVariant PickListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const auto row = static_cast<size_t>(index.row());
  if (role == Qt::DisplayRole) return FromBytes(list_.NameAt(row));
  if (role == kStatusRole) return list_.StatusAt(row);
  // The mark drawn before a name, in words.
  if (role == Qt::AccessibleDescriptionRole) {
    auto it = status_texts_.find(list_.StatusAt(row));
    return it == status_texts_.end() ? QVariant() : QVariant(it->second);
  }
  return {};
}

int32_t PickListModel::NumberAt(int row) const {
  return row >= 0 ? list_.NumberAt(static_cast<size_t>(row)) : 0;
}

int PickListModel::RowOf(int32_t number) const {
  const std::optional<size_t> index = list_.IndexOf(number);
  return index ? static_cast<int>(*index) : -1;
}

std::string_view PickListModel::NameAt(int row) const {
  return list_.NameAt(static_cast<size_t>(row));
}

int PickListModel::TypeAheadRow(std::string_view text) const {
  const std::optional<size_t> found = list_.TypeAhead(text);
  return found ? static_cast<int>(*found) : -1;
}

// ---- drawing

PickListDelegate::PickListDelegate(PickListKind kind, QObject* parent)
    : QStyledItemDelegate(parent), kind_(kind) {}

// Draws the row in layers: background, mark, name, strike-out line, then the inversion of a
// selected row, and the focus frame last so that it isn't inverted.
void PickListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
  const QRect r = option.rect;
  const int h = r.height();
  const bool selected = option.state & QStyle::State_Selected;
  // Inverting what is drawn keeps the marks' colours apart from one another on a selected row;
  // where the device cannot invert, the style's highlight stands in.
  const bool invert = selected && painter->paintEngine() &&
                      painter->paintEngine()->hasFeature(QPaintEngine::RasterOpModes);
  // Exactly one of the two ways marks a selected row: inverting, or the palette's highlight
  // colours.
  const bool highlight = selected && !invert;
  const QColor text = option.palette.color(highlight ? QPalette::HighlightedText : QPalette::Text);

  painter->save();
  painter->fillRect(r, option.palette.brush(highlight ? QPalette::Highlight : QPalette::Base));
  const int32_t status = index.data(PickListModel::kStatusRole).toInt();
  if (const std::optional<StatusMark> mark = MarkOf(kind_, status)) {
    painter->setFont(MarkFontFor(*mark, option.font));
    // On a highlighted background the mark gives up its own colour, which might not stand out
    // there.
    painter->setPen(mark->colour.isValid() && !highlight ? mark->colour : text);
    // In a row 16 high that starts at 0, a symbol begins at 8 and its box is 24 wide, so it ends
    // at 32, where the name begins. Marks in the row font sit 2 further right.
    const int x = r.left() + h / 2 + (mark->symbol_font ? 0 : 2);
    painter->drawText(QRect(x, r.top(), 2 * h - h / 2, h), Qt::AlignLeft | Qt::AlignVCenter,
                      mark->symbol);
  }
  const QString name = index.data(Qt::DisplayRole).toString();
  // The same with or without a mark, so the names line up.
  const int name_x = r.left() + 2 * h;
  painter->setFont(option.font);
  painter->setPen(text);
  painter->drawText(QRect(name_x, r.top(), r.right() - name_x, h),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
  if (status == kStatusStruckOut) {
    const int y = r.top() + h / 2;
    // As long as the name itself, even where the name is cut off at the row's edge.
    painter->drawLine(name_x, y, name_x + option.fontMetrics.horizontalAdvance(name), y);
  }
  if (invert) {
    // XOR with white flips each colour channel: a white background turns black, and a blue mark
    // (0, 0, 255) turns yellow (255, 255, 0). It has to follow the drawing, as it changes the
    // pixels already there.
    painter->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter->fillRect(r, Qt::white);
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
  }
  if (option.state & QStyle::State_HasFocus) {
    QStyleOptionFocusRect focus;
    // Copies just the common part, such as rectangle, state and palette; the fields of a list item
    // have no place in a focus frame.
    focus.QStyleOption::operator=(option);
    focus.backgroundColor = option.palette.color(selected ? QPalette::Text : QPalette::Base);
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, option.widget);
  }
  painter->restore();
}

QSize PickListDelegate::sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
  const int h = option.fontMetrics.height();
  // The 2 * h is the space paint keeps before the name, so both must change together. A height of
  // 16 and a name 100 wide give 132 by 16.
  return {2 * h + option.fontMetrics.horizontalAdvance(index.data(Qt::DisplayRole).toString()), h};
}

// ---- legend

StatusLegend::StatusLegend(PickListKind kind, const std::vector<Item>& items, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("StatusLegend"));
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  const int line = fontMetrics().height();
  layout->setHorizontalSpacing(line / 3);
  layout->setVerticalSpacing(0);
  // Two rows keep the dialog narrow however many items there are.
  const int columns = static_cast<int>((items.size() + 1) / 2);
  for (size_t i = 0; i < items.size(); ++i) {
    const int row = static_cast<int>(i) / columns;
    const int column = static_cast<int>(i) % columns;
    auto* mark_label = new QLabel(this);
    mark_label->setMinimumWidth(line * 3 / 2);
    mark_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A status without a mark leaves the label blank, which keeps the texts in their columns.
    if (const std::optional<StatusMark> mark = MarkOf(kind, items[i].status)) {
      mark_label->setText(mark->symbol);
      mark_label->setFont(MarkFontFor(*mark, font()));
      if (mark->colour.isValid()) {
        QPalette palette = mark_label->palette();
        palette.setColor(QPalette::WindowText, mark->colour);
        mark_label->setPalette(palette);
      }
    }
    auto* text = new QLabel(QString::fromLatin1(items[i].text), this);
    text->setObjectName(QStringLiteral("Legend%1").arg(items[i].status));
    // Each item takes two grid columns, the mark in the even one and the text in the odd one.
    layout->addWidget(mark_label, row, 2 * column);
    layout->addWidget(text, row, 2 * column + 1);
  }
  // An empty column after the last text takes the spare width and keeps the items together at the
  // left.
  layout->setColumnStretch(2 * columns, 1);
}

// ---- dialog frame

PickListDialog::PickListDialog(VendorDatabase& db, PickListKind kind, const QString& caption,
                               const QString& search_label, int help_context, QWidget* parent)
    : QDialog(parent),
      model_(new PickListModel(db, kind, this)),
      search_(new QLineEdit(this)),
      search_label_(new QLabel(search_label, this)),
      list_(new QListView(this)),
      buttons_(new QDialogButtonBox(
          QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this)),
      help_context_(help_context) {
  setWindowTitle(caption);
  search_->setObjectName(QStringLiteral("SearchBox"));
  search_->setMaxLength(kSearchLimit);
  search_label_->setBuddy(search_);
  list_->setObjectName(QStringLiteral("PickList"));
  list_->setAccessibleName(kind == PickListKind::kVendors ? QStringLiteral("Vendors")
                                                          : QStringLiteral("Products"));
  list_->setAccessibleDescription(
      QStringLiteral("Each entry tells its vendor's status; typing in the search box selects"));
  list_->setModel(model_);
  list_->setItemDelegate(new PickListDelegate(kind, list_));
  list_->setUniformItemSizes(true);  // rows are never measured one by one
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->installEventFilter(this);
  const int line = fontMetrics().height();
  list_->setMinimumSize(line * 20, line * 14);

  connect(search_, &QLineEdit::textEdited, this, &PickListDialog::TypeAhead);
  connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    if (!typing_ahead_) PutSelectionInSearchBox();
  });
  OnActivate(list_, [this] { TryAccept(); });
  connect(buttons_, &QDialogButtonBox::accepted, this, [this] { TryAccept(); });
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(buttons_, &QDialogButtonBox::helpRequested, this,
          [this] { HelpWindow::ShowTopic(help_context_); });
  buttons_->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OkButton"));
  buttons_->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelButton"));
  buttons_->button(QDialogButtonBox::Help)->setObjectName(QStringLiteral("HelpButton"));
}

// Puts search box, list and legend into one widget, which takes them over from the dialog; the
// caller has to place it in a layout. It also gives the legend's texts to the model, so screen
// readers hear the words for the marks.
QWidget* PickListDialog::MakeListPart(const std::vector<StatusLegend::Item>& legend) {
  auto* part = new QWidget(this);
  auto* layout = new QVBoxLayout(part);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* search_row = new QHBoxLayout;
  search_row->addWidget(search_label_);
  search_row->addWidget(search_, 1);
  layout->addLayout(search_row);
  layout->addWidget(list_, 1);
  layout->addWidget(new StatusLegend(model_->kind(), legend, part));
  for (const StatusLegend::Item& item : legend)
    model_->set_status_text(item.status, QString::fromLatin1(item.text));
  return part;
}

// Goes by the selection, not the current index. 0 means that nothing is selected.
int32_t PickListDialog::selected_number() const {
  const QModelIndexList selected = list_->selectionModel()->selectedIndexes();
  return selected.isEmpty() ? 0 : model_->NumberAt(selected.first().row());
}

std::string PickListDialog::selected_name() const {
  const QModelIndexList selected = list_->selectionModel()->selectedIndexes();
  return selected.isEmpty() ? std::string() : std::string(model_->NameAt(selected.first().row()));
}

std::string PickListDialog::search_text() const {
  return ToBytes(search_->text());
}

void PickListDialog::SelectStart(int32_t number) {
  if (model_->rowCount() == 0) return;
  // An unknown number gives row -1, which becomes 0: the list then starts on its first entry.
  const int row = std::max(0, model_->RowOf(number));
  const QModelIndex index = model_->index(row);
  list_->setCurrentIndex(index);  // puts the name into the search box
  list_->scrollTo(index, QAbstractItemView::PositionAtTop);
  // After the selection, since setting the text drops the marking. With all of it marked, the
  // first key typed replaces the name.
  search_->selectAll();
}

bool PickListDialog::eventFilter(QObject* watched, QEvent* event) {
  // Entering the list completes a half-typed text to the full name of the selected entry. The
  // event itself still reaches the list.
  if (watched == list_ && event->type() == QEvent::FocusIn) PutSelectionInSearchBox();
  return QDialog::eventFilter(watched, event);
}

void PickListDialog::TypeAhead(const QString& text) {
  const int row = model_->TypeAheadRow(ToBytes(text));
  // Without a match the selection stays where it was and the typed text stays in the box.
  if (row < 0) return;
  const QModelIndex index = model_->index(row);
  // Set around the move only: without it, typing "ac" would at once put the whole name found into
  // the box, and the next letter would land after it.
  typing_ahead_ = true;
  list_->setCurrentIndex(index);
  list_->scrollTo(index, QAbstractItemView::PositionAtTop);
  typing_ahead_ = false;
}

void PickListDialog::PutSelectionInSearchBox() {
  const QModelIndexList selected = list_->selectionModel()->selectedIndexes();
  if (selected.isEmpty()) return;
  // setText does not count as typing, so the selection stays where the user put it even when an
  // earlier entry has the same name.
  search_->setText(FromBytes(model_->NameAt(selected.first().row())));
}

}  // namespace vl::gui
