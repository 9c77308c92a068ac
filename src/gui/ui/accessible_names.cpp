/*
 * Fills in accessible names for combo boxes and item views from text already on screen. Labels are
 * handled first and group boxes second, so a buddy label wins: NeedsName turns down a control that
 * already has a name.
 */
#include "gui/ui/accessible_names.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>

namespace vl::gui {

QString SpokenLabel(const QString& text) {
  QString spoken;
  spoken.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == QLatin1Char('&')) {
      // A doubled mark stands for one real ampersand: "R&&D &Unit:" is read as "R&D Unit".
      if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) spoken += text[++i];
      continue;
    }
    spoken += text[i];
  }
  spoken = spoken.trimmed();
  if (spoken.endsWith(QLatin1Char(':'))) spoken.chop(1);
  // Trimmed again because "Name :" still ends in a space once the colon is gone.
  return spoken.trimmed();
}

namespace {

bool NeedsName(const QWidget* w) {
  return (qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractItemView*>(w)) &&
         w->accessibleName().isEmpty();
}

}  // namespace

void NameControlsByTheirLabels(QWidget* root) {
  for (QLabel* label : root->findChildren<QLabel*>()) {
    QWidget* buddy = label->buddy();
    if (buddy && NeedsName(buddy) && !label->text().isEmpty())
      buddy->setAccessibleName(SpokenLabel(label->text()));
  }
  for (QGroupBox* group : root->findChildren<QGroupBox*>()) {
    QWidget* only = nullptr;
    int count = 0;
    for (QWidget* w : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      // A dialog parented to the group is a direct child too, but it does not stand inside the
      // box.
      if (w->isWindow()) continue;
      only = w;
      ++count;
    }
    if (count == 1 && NeedsName(only) && !group->title().isEmpty())
      only->setAccessibleName(SpokenLabel(group->title()));
  }
}

}  // namespace vl::gui
