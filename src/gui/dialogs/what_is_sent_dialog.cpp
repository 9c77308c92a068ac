/*
 * Lets the user look through what a request will send, leave items out and have identifiers
 * replaced. review_ is the one state behind all the widgets: a tick or a button changes it through
 * SetWithheld, SetRedacted or RedactAllMarked, and Refresh then copies it back into both lists,
 * the content, the summary and the buttons. filling_ is true while code itself changes the lists,
 * so that their signals are not taken for the user's actions. shown_ is the index of the item
 * whose content is displayed. The lists are filled once, and rows find their data by stored index,
 * so the order within review_ must not change.
 */
#include "gui/dialogs/what_is_sent_dialog.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QVBoxLayout>

#include "gui/ui/accessible_names.h"
#include "gui/ui/images.h"
#include "gui/ui/keyboard.h"

namespace vl::gui {
namespace {

// Role for a row's index in review_.items or review_.identifiers, kept in column 0. Group headings
// in the item list have none, and an invalid value is how they are told apart.
constexpr int kIndexRole = Qt::UserRole;
// The colours of a marked identifier and of a replaced one, dark text on a light ground.
constexpr char kMarkedStyle[] = "background-color:#ffe27a; color:#000000;";
constexpr char kMarkedKindStyle[] = "color:#7a4f00;";
constexpr char kReplacedStyle[] = "background-color:#cfe0f5; color:#0b3d73;";
constexpr char kReplacedKindStyle[] = "color:#0b3d73;";

QString Text(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// Prefers DejaVu Sans Mono where it is installed, otherwise the system's fixed-width font, at the
// point size of `like`.
QFont FixedFont(const QFont& like) {
  QFont font = QFontDatabase::families().contains(QStringLiteral("DejaVu Sans Mono"))
                   ? QFont(QStringLiteral("DejaVu Sans Mono"))
                   : QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSizeF(like.pointSizeF());
  return font;
}

// Plural(1, "item", "items") gives "1 item"; 0 and 3 give "0 items" and "3 items".
QString Plural(size_t n, const char* one, const char* many) {
  return QStringLiteral("%1 %2").arg(n).arg(QString::fromLatin1(n == 1 ? one : many));
}

}  // namespace

WhatIsSentDialog::WhatIsSentDialog(PackageReview review, QWidget* parent)
    : QDialog(parent), review_(std::move(review)) {
  setObjectName(QStringLiteral("WhatIsSentDialog"));
  setWindowTitle(Text(kWhatIsSentTitle));
  setWindowIcon(ProgramIcon());
  const int line = fontMetrics().height();

  auto* intro = new QLabel(
      QStringLiteral("Everything below goes to the vendor with this request. Highlighted words "
                     "can tell who you are or which machine this is. Untick an item to leave it "
                     "out, or tick identifiers to have them replaced by a mark such as "
                     "[serial-1]: the same value always gets the same mark."),
      this);
  intro->setObjectName(QStringLiteral("Intro"));
  intro->setWordWrap(true);

  items_ = new QTreeWidget(this);
  items_->setObjectName(QStringLiteral("ItemList"));
  items_->setColumnCount(2);
  items_->setHeaderLabels({QStringLiteral("Item"), QStringLiteral("Marked")});
  items_->header()->setStretchLastSection(false);
  items_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  items_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  items_->setMinimumWidth(line * 19);
  items_->setAccessibleDescription(
      QStringLiteral("Space ticks or unticks the chosen item: an unticked item is not sent."));
  auto* items_label = new QLabel(QStringLiteral("&Items:"), this);
  items_label->setBuddy(items_);

  heading_ = new QLabel(this);
  heading_->setObjectName(QStringLiteral("ItemHeading"));
  heading_->setWordWrap(true);
  // The heading is read as HTML, so ShowItem must escape the title and detail it puts in.
  heading_->setTextFormat(Qt::RichText);
  content_ = new QTextBrowser(this);
  content_->setObjectName(QStringLiteral("ItemContent"));
  content_->setFont(FixedFont(font()));
  content_->setOpenLinks(false);
  // Tab moves the focus on from the content; otherwise the keyboard could not leave it that way.
  content_->setTabChangesFocus(true);
  // Tab stops every eight characters of the fixed font, so that tabbed columns line up. This and
  // the minimum width below are measured with the content's font, which must be set first.
  content_->setTabStopDistance(QFontMetricsF(content_->font()).horizontalAdvance(QLatin1Char(' ')) *
                               8);
  content_->setMinimumSize(QFontMetrics(content_->font()).horizontalAdvance(QString(64, 'M')),
                           line * 14);
  auto* content_label = new QLabel(QStringLiteral("C&ontent, as it is sent:"), this);
  content_label->setBuddy(content_);

  identifiers_ = new QTreeWidget(this);
  identifiers_->setObjectName(QStringLiteral("IdentifierList"));
  identifiers_->setRootIsDecorated(false);
  identifiers_->setColumnCount(4);
  identifiers_->setHeaderLabels({QStringLiteral("Replace"), QStringLiteral("Value"),
                                 QStringLiteral("Mark"), QStringLiteral("Places")});
  identifiers_->header()->setSectionResizeMode(1, QHeaderView::Stretch);
  identifiers_->header()->setStretchLastSection(false);
  identifiers_->setMinimumHeight(line * 7);
  identifiers_->setAccessibleDescription(QStringLiteral(
      "Space or Enter ticks the chosen identifier: a ticked one is replaced by its mark."));
  auto* identifiers_label = new QLabel(QStringLiteral("I&dentifiers found:"), this);
  identifiers_label->setBuddy(identifiers_);

  redact_all_ = new QPushButton(QStringLiteral("Redact &All Marked"), this);
  redact_all_->setObjectName(QStringLiteral("RedactAllButton"));
  keep_all_ = new QPushButton(QStringLiteral("&Keep All"), this);
  keep_all_->setObjectName(QStringLiteral("KeepAllButton"));
  // Push buttons in a dialog are auto-default, so without this Enter could press one of these two
  // in place of OK.
  for (QPushButton* b : {redact_all_, keep_all_})
    b->setAutoDefault(false);
  summary_ = new QLabel(this);
  summary_->setObjectName(QStringLiteral("Summary"));
  summary_->setWordWrap(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OkButton"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelButton"));

  auto* left = new QVBoxLayout;
  left->setSpacing(line / 4);
  left->addWidget(items_label);
  left->addWidget(items_, 1);
  auto* right = new QVBoxLayout;
  right->setSpacing(line / 4);
  right->addWidget(content_label);
  right->addWidget(heading_);
  right->addWidget(content_, 1);
  auto* top = new QHBoxLayout;
  top->setSpacing(line);
  top->addLayout(left, 3);
  top->addLayout(right, 7);
  auto* actions = new QHBoxLayout;
  actions->addWidget(redact_all_);
  actions->addWidget(keep_all_);
  actions->addSpacing(line);
  actions->addWidget(summary_, 1);
  actions->addWidget(buttons);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(line, line, line, line);
  layout->setSpacing(line / 2);
  layout->addWidget(intro);
  layout->addLayout(top, 3);
  layout->addWidget(identifiers_label);
  layout->addWidget(identifiers_, 1);
  layout->addLayout(actions);

  setTabOrder(items_, content_);
  setTabOrder(content_, identifiers_);
  setTabOrder(identifiers_, redact_all_);
  setTabOrder(redact_all_, keep_all_);

  FillItems();
  FillIdentifiers();
  // Only a row with an index has content to show; moving onto a group heading leaves the previous
  // item displayed.
  connect(items_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* row) {
    if (!filling_ && row && row->data(0, kIndexRole).isValid())
      ShowItem(row->data(0, kIndexRole).toULongLong());
  });
  // Column 0 holds the tick. A change in the column of counts is not a decision of the user.
  connect(items_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* row, int column) {
    if (!filling_ && column == 0) ItemChecked(row);
  });
  connect(identifiers_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* row, int column) {
    if (!filling_ && column == 0) IdentifierChecked(row);
  });
  connect(identifiers_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* row) {
    if (filling_ || !row) return;
    const size_t id = row->data(0, kIndexRole).toULongLong();
    // The identifier is looked at where it stands, if it does not stand in the item shown.
    const auto& marks = review_.items[shown_].marks;
    // If the shown item holds the identifier, the view just scrolls to its anchor. Otherwise
    // ShowIdentifier first switches to an item that does.
    if (std::none_of(marks.begin(), marks.end(),
                     [&](const ReviewMark& m) { return m.identifier == id; }))
      ShowIdentifier(id);
    else
      content_->scrollToAnchor(QStringLiteral("id-%1").arg(id));
  });
  // Moving through the items and opening their groups is all a list of them does.
  OnActivate(items_, {});
  // Flipping the tick emits itemChanged, so activation takes the same way through
  // IdentifierChecked and Refresh as a click on the box.
  OnActivate(identifiers_, [this] {
    if (QTreeWidgetItem* row = identifiers_->currentItem())
      row->setCheckState(0, row->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
  });
  connect(redact_all_, &QPushButton::clicked, this, [this] {
    RedactAllMarked(review_);
    Refresh();
  });
  // All identifiers are reset in review_ first and the widgets are refreshed once, instead of once
  // for each identifier.
  connect(keep_all_, &QPushButton::clicked, this, [this] {
    for (size_t i = 0; i < review_.identifiers.size(); ++i)
      SetRedacted(review_, i, false);
    Refresh();
  });
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  // The first row of the tree is a group heading, so the first row with an index is looked for.
  // Making it current runs the handler above, which shows its content and sets shown_.
  for (QTreeWidgetItemIterator it(items_); *it; ++it) {
    if ((*it)->data(0, kIndexRole).isValid()) {
      items_->setCurrentItem(*it);
      break;
    }
  }
  // The summary and the state of the two buttons are set nowhere else, so this is needed even
  // though the first item is already displayed.
  Refresh();
  NameControlsByTheirLabels(this);
  resize(line * 68, line * 40);
}

// Counts different identifiers, not places: marks for identifiers 2, 2 and 5 give 2.
size_t WhatIsSentDialog::MarkedIn(size_t item) const {
  std::vector<size_t> ids;
  for (const ReviewMark& m : review_.items[item].marks)
    if (std::find(ids.begin(), ids.end(), m.identifier) == ids.end()) ids.push_back(m.identifier);
  return ids.size();
}

void WhatIsSentDialog::FillItems() {
  filling_ = true;
  items_->clear();
  QTreeWidgetItem* group_row = nullptr;
  std::optional<ReviewGroup> group;
  for (size_t i = 0; i < review_.items.size(); ++i) {
    const ReviewItem& item = review_.items[i];
    // A heading starts whenever the group differs from that of the item before, so items of one
    // group must be adjacent or the heading appears twice. `group` starts empty, which makes the
    // first item create a heading, and group_row is set before a row needs it as parent.
    if (item.group != group) {
      group = item.group;
      group_row = new QTreeWidgetItem(items_, {Text(GroupName(item.group))});
      // Enabled but neither selectable nor tickable: a heading stands for no item.
      group_row->setFlags(Qt::ItemIsEnabled);
      QFont bold = group_row->font(0);
      bold.setBold(true);
      group_row->setFont(0, bold);
      group_row->setExpanded(true);
    }
    auto* row = new QTreeWidgetItem(group_row, {Text(item.title)});
    row->setData(0, kIndexRole, QVariant::fromValue<qulonglong>(i));
    row->setToolTip(0, Text(item.detail));
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (item.can_withhold) flags |= Qt::ItemIsUserCheckable;
    row->setFlags(flags);
    // A check state makes the view draw a box even on a row the user cannot tick, so items that
    // must be sent get none.
    if (item.can_withhold) row->setCheckState(0, item.withheld ? Qt::Unchecked : Qt::Checked);
    const size_t marked = MarkedIn(i);
    // An item without identifiers shows a blank rather than 0.
    row->setText(1, marked ? QString::number(marked) : QString());
    row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
  }
  items_->expandAll();
  filling_ = false;
}

void WhatIsSentDialog::FillIdentifiers() {
  filling_ = true;
  identifiers_->clear();
  for (size_t i = 0; i < review_.identifiers.size(); ++i) {
    const ReviewIdentifier& id = review_.identifiers[i];
    auto* row = new QTreeWidgetItem(identifiers_, {Text(KindName(id.kind)), Text(id.value),
                                                   Text(id.mark), QString::number(id.places)});
    row->setData(0, kIndexRole, QVariant::fromValue<qulonglong>(i));
    row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    row->setCheckState(0, id.redacted ? Qt::Checked : Qt::Unchecked);
    row->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
  }
  // Column 1, the value, stretches over the remaining width; the others are fitted to their
  // contents.
  for (int c = 0; c < identifiers_->columnCount(); ++c)
    if (c != 1) identifiers_->resizeColumnToContents(c);
  filling_ = false;
}

// A tick means "send", so the flag stored is its opposite: an unticked row is withheld.
void WhatIsSentDialog::ItemChecked(QTreeWidgetItem* row) {
  const QVariant index = row->data(0, kIndexRole);
  if (!index.isValid()) return;
  SetWithheld(review_, index.toULongLong(), row->checkState(0) != Qt::Checked);
  Refresh();
}

void WhatIsSentDialog::IdentifierChecked(QTreeWidgetItem* row) {
  SetRedacted(review_, row->data(0, kIndexRole).toULongLong(), row->checkState(0) == Qt::Checked);
  Refresh();
}

// Brings the widgets in line with review_ after a change. It must run with filling_ set while it
// writes ticks, since each changed tick emits itemChanged, which would otherwise lead back into
// ItemChecked or IdentifierChecked and from there to Refresh again.
void WhatIsSentDialog::Refresh() {
  filling_ = true;
  for (QTreeWidgetItemIterator it(identifiers_); *it; ++it) {
    const auto& id = review_.identifiers[(*it)->data(0, kIndexRole).toULongLong()];
    (*it)->setCheckState(0, id.redacted ? Qt::Checked : Qt::Unchecked);
  }
  for (QTreeWidgetItemIterator it(items_); *it; ++it) {
    const QVariant index = (*it)->data(0, kIndexRole);
    if (!index.isValid()) continue;
    const ReviewItem& item = review_.items[index.toULongLong()];
    if (item.can_withhold) (*it)->setCheckState(0, item.withheld ? Qt::Unchecked : Qt::Checked);
  }
  filling_ = false;
  // Called after the guard is cleared, because ShowItem uses filling_ itself and leaves it false.
  // The content is built anew since a replaced identifier or a withheld item looks different.
  ShowItem(shown_);

  const size_t found = review_.identifiers.size();
  const size_t replaced = review_.RedactedCount();
  const size_t withheld = review_.WithheldCount();
  // With 3 found, 1 replaced and 2 items withheld the text is "3 identifiers found, 1 to be
  // replaced. 2 items left out." With all 3 replaced and nothing withheld it is "3 identifiers
  // found, all to be replaced."
  QString text = found == 0
                     ? QStringLiteral("No identifiers found.")
                     : Plural(found, "identifier", "identifiers") + QStringLiteral(" found, ") +
                           (replaced == 0       ? QStringLiteral("none")
                            : replaced == found ? QStringLiteral("all")
                                                : QString::number(replaced)) +
                           QStringLiteral(" to be replaced.");
  if (withheld > 0)
    text += QLatin1Char(' ') + Plural(withheld, "item", "items") + QStringLiteral(" left out.");
  summary_->setText(text);
  // With nothing found both counts are 0 and both buttons are disabled; with some but not all
  // replaced both are enabled.
  redact_all_->setEnabled(replaced < found);
  keep_all_->setEnabled(replaced > 0);
}

// Builds the item's content from the segments of SentSegments: plain ones as they are, identified
// ones coloured and followed by their kind in superscript. Line breaks and runs of spaces survive
// through the pre element, while long lines wrap.
QString WhatIsSentDialog::ContentHtml(size_t index) const {
  const ReviewItem& item = review_.items[index];
  QString html = QStringLiteral("<pre style=\"white-space:pre-wrap; margin:0;\">");
  // One flag for each identifier, so that its anchor is written once and scrolling to it finds its
  // first place in the item.
  std::vector<bool> anchored(review_.identifiers.size(), false);
  for (const ReviewSegment& s : SentSegments(review_, index)) {
    // Escaped so that characters such as < and & in the content appear as text and are not read as
    // markup.
    const QString text = Text(s.text).toHtmlEscaped();
    if (!s.identifier) {
      html += text;
      continue;
    }
    const size_t id = *s.identifier;
    if (!anchored[id]) {
      html += QStringLiteral("<a name=\"id-%1\"></a>").arg(id);
      anchored[id] = true;
    }
    const QString kind = Text(KindName(review_.identifiers[id].kind));
    // The four values go into one arg call, which fills all the places in a single pass. With
    // chained calls a "%3" inside the content would itself be taken for a place to fill.
    html +=
        s.redacted
            ? QStringLiteral(
                  "<span style=\"%1\">%2</span><sup style=\"%3\">%4, "
                  "replaced</sup>")
                  .arg(QLatin1String(kReplacedStyle), text, QLatin1String(kReplacedKindStyle), kind)
            : QStringLiteral("<span style=\"%1\">%2</span><sup style=\"%3\">%4</sup>")
                  .arg(QLatin1String(kMarkedStyle), text, QLatin1String(kMarkedKindStyle), kind);
  }
  html += QStringLiteral("</pre>");
  if (item.withheld)
    html = QStringLiteral("<div style=\"color:#5a6270;\">") + html + QStringLiteral("</div>");
  return html;
}

// Displays an item and makes its row current. An index out of range, as with an empty review,
// changes nothing. It serves both for a new choice and for redrawing the same item after a change.
void WhatIsSentDialog::ShowItem(size_t item) {
  if (item >= review_.items.size()) return;
  shown_ = item;
  const ReviewItem& i = review_.items[item];
  QString heading = QStringLiteral("<b>%1</b>").arg(Text(i.title).toHtmlEscaped());
  if (!i.detail.empty()) heading += QStringLiteral(" &mdash; ") + Text(i.detail).toHtmlEscaped();
  if (i.withheld) heading += QStringLiteral(" &mdash; <b>left out: not sent</b>");
  heading_->setText(heading);
  // Read before setHtml, which puts the view back at the top. The position is restored only when
  // the same item is redrawn, so a tick does not make the text jump while a new item starts at its
  // beginning.
  const int scroll = content_->verticalScrollBar() ? content_->verticalScrollBar()->value() : 0;
  // The property remembers which item the browser holds. Before the first call it is unset and
  // converts to 0, which would pass for item 0, hence the check that it is valid.
  const bool same =
      content_->property("item").toULongLong() == item && content_->property("item").isValid();
  content_->setHtml(ContentHtml(item));
  content_->setProperty("item", QVariant::fromValue<qulonglong>(item));
  if (same) content_->verticalScrollBar()->setValue(scroll);
  for (QTreeWidgetItemIterator it(items_); *it; ++it) {
    const QVariant index = (*it)->data(0, kIndexRole);
    // The row is already current if the user chose it; it is not when ShowIdentifier switches
    // items. The guard keeps the change from calling ShowItem a second time.
    if (index.isValid() && index.toULongLong() == item && items_->currentItem() != *it) {
      filling_ = true;
      items_->setCurrentItem(*it);
      filling_ = false;
    }
  }
}

// Goes through the items in order and stops at the first with a mark for the identifier, so one
// that stands in items 1 and 4 is shown in item 1.
void WhatIsSentDialog::ShowIdentifier(size_t identifier) {
  if (identifier >= review_.identifiers.size()) return;
  for (size_t i = 0; i < review_.items.size(); ++i) {
    const auto& marks = review_.items[i].marks;
    if (std::any_of(marks.begin(), marks.end(),
                    [&](const ReviewMark& m) { return m.identifier == identifier; })) {
      // Must come before the scrolling: the anchor exists only once this item's HTML is loaded.
      ShowItem(i);
      content_->scrollToAnchor(QStringLiteral("id-%1").arg(identifier));
      break;
    }
  }
  // Keeps the identifier list on the same identifier; the guard stops its change handler from
  // starting another search.
  for (QTreeWidgetItemIterator it(identifiers_); *it; ++it) {
    if ((*it)->data(0, kIndexRole).toULongLong() == identifier &&
        identifiers_->currentItem() != *it) {
      filling_ = true;
      identifiers_->setCurrentItem(*it);
      filling_ = false;
    }
  }
}

}  // namespace vl::gui
