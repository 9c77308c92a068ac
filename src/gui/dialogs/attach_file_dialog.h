// "Attach a File": the user's own files for a Problem Report, at most five of 1 to 65530 bytes
// each (core/request/attachments.h). Files come from the file dialog of "&Add File" or are
// dropped from a file manager; Delete removes the file under the caret, "&Clear Files" all of
// them. OK makes the list the request's UserFile1 to UserFile5; Cancel leaves them as they were.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "core/platform/prompter.h"
#include "core/request/attachments.h"
#include "core/request/support_request.h"

namespace vl::gui {

class AttachFileDialog : public QDialog {
  Q_OBJECT

 public:
  // Opens with the request's user files, each added as any other file is (so one that has gone
  // or grown too large since is reported).
  AttachFileDialog(RequestInfo& request, Prompter& prompter, QWidget* parent = nullptr);

  // Adds one file by the adding rule (a refusal is shown) and updates the dialog.
  void AddFile(const QString& path);
  const AttachmentList& list() const { return list_; }

 public slots:
  void accept() override;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void ChooseFile();
  void DeleteCurrent();
  void Update();

  RequestInfo& request_;
  Prompter& prompter_;
  AttachmentList list_;
  QListWidget* files_;
  QPushButton* add_;
  QPushButton* clear_;
  QLabel* status_;
};

}  // namespace vl::gui
