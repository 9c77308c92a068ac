// Names for assistive technology where Qt gives none that helps. Qt names a line edit after the
// label whose buddy it is, but a combo box only by the value it shows and a list by nothing; a
// control in a group box of its own is named by the group's title on screen, not for a screen
// reader.
#pragma once

#include <QString>
#include <QWidget>

namespace vl::gui {

// Gives every combo box and item view in `root` without an accessible name of its own the text
// of the label that names it (the label whose buddy it is), else the title of the group box it
// stands in alone. Mnemonic marks and a closing colon are left out. Safe to call again.
void NameControlsByTheirLabels(QWidget* root);

// A label's text as it is read: without '&' mnemonic marks and a closing colon.
QString SpokenLabel(const QString& text);

}  // namespace vl::gui
