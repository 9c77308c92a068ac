// "Attach a File" over real files: the size limits and their messages, the file dialog, files
// dropped from a file manager, the order of the list, Delete, "&Clear Files", and what OK and
// Cancel do to the request's user files.
#include "gui/dialogs/attach_file_dialog.h"

#include <QDropEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <cstdio>

#include "gui/support/modal.h"
#include "gui/support/qtest_prompter.h"
#include "support/temp_home.h"

namespace vl::gui {

using test::WhenModal;

namespace {

struct Rig {
  test::TempDir dir;
  test::QtTestPrompter prompter;
  RequestInfo req;

  // A file of `size` bytes; its path.
  std::string File(const std::string& name, size_t size) const {
    dir.Write(name, std::string(size, 'x'));
    return dir / name;
  }
  static QString Q(const std::string& path) { return QString::fromStdString(path); }

  static QPushButton* Button(AttachFileDialog& d, const char* name) {
    return d.findChild<QPushButton*>(QString::fromLatin1(name));
  }
  static QListWidget* List(AttachFileDialog& d) {
    return d.findChild<QListWidget*>(QStringLiteral("FileList"));
  }
  static QString Status(AttachFileDialog& d) {
    return d.findChild<QLabel*>(QStringLiteral("StatusText"))->text();
  }
  static QStringList Shown(AttachFileDialog& d) {
    QStringList out;
    for (int i = 0; i < List(d)->count(); ++i)
      out << List(d)->item(i)->text();
    return out;
  }
};

// What the dialog says of a file that has gone since it was chosen.
std::string Gone(const std::string& path) {
  return path +
         " cannot be attached: it is no longer there.\n\nIt was moved or deleted after it was "
         "chosen. Attach it again from where it is now.";
}

// Chooses `path` in the file dialog as a user does: types it into the file name field and opens
// it. (QFileDialog::selectFile leaves that field alone once it has the keyboard focus, which a busy
// machine gives it before the test first looks; Open then finds no file and the dialog stays.)
void ChooseInFileDialog(QFileDialog* chooser, const std::string& path) {
  auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  QVERIFY(name);
  name->setText(Rig::Q(path));
  QCOMPARE(chooser->selectedFiles(), QStringList{Rig::Q(path)});
  static_cast<QDialog*>(chooser)->accept();  // as its Open button does
}

// Drops `urls` on the dialog as a file manager does: the drag enters, then the drop.
bool Drop(QWidget* target, const QList<QUrl>& urls) {
  QMimeData data;
  data.setUrls(urls);
  const QPointF at(target->width() / 2.0, target->height() / 2.0);
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  return drop.isAccepted();
}

}  // namespace

class AttachFileDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void opensWithTheRequestsFilesAndNothingAttached() {
    Rig r;
    AttachFileDialog empty(r.req, r.prompter);
    QCOMPARE(empty.windowTitle(), QStringLiteral("Attach a File"));
    QCOMPARE(Rig::Status(empty), QStringLiteral("No files selected."));
    QVERIFY(!Rig::Button(empty, "ClearFilesButton")->isEnabled());
    QVERIFY(Rig::Button(empty, "AddFileButton")->isEnabled());
    QCOMPARE(Rig::Button(empty, "AddFileButton")->text(), QStringLiteral("&Add File"));
    QCOMPARE(Rig::Button(empty, "ClearFilesButton")->text(), QStringLiteral("&Clear Files"));

    const std::string a = r.File("a.log", 1000);
    r.req.user_files = {r.File("notes.txt", 20), "", r.dir / "gone.txt", a, ""};
    r.prompter.Expect(Gone(r.dir / "gone.txt"), PromptAnswer::kOk, "Vendlink");
    AttachFileDialog d(r.req, r.prompter);
    QVERIFY(r.prompter.AllAnswered());
    QCOMPARE(Rig::Shown(d), (QStringList{Rig::Q(a), Rig::Q(r.dir / "notes.txt")}));
    QCOMPARE(Rig::Status(d), QStringLiteral("2 Files Selected, 1,020 bytes."));
    QVERIFY(Rig::Button(d, "ClearFilesButton")->isEnabled());

    // Cancel: the request keeps its files, the one that has gone among them.
    const auto before = r.req.user_files;
    QTest::mouseClick(Rig::Button(d, "CancelButton"), Qt::LeftButton);
    QCOMPARE(d.result(), int(QDialog::Rejected));
    QCOMPARE(r.req.user_files, before);
  }

  void sizeLimits() {
    Rig r;
    AttachFileDialog d(r.req, r.prompter);
    d.AddFile(Rig::Q(r.File("largest.bin", 65530)));
    const std::string too_large = r.File("too_large.bin", 65531);
    r.prompter.Expect(too_large + " is larger than the size limit of 64k for attached files.",
                      PromptAnswer::kOk, "Vendlink");
    d.AddFile(Rig::Q(too_large));
    QVERIFY(r.prompter.AllAnswered());
    QCOMPARE(Rig::Shown(d), QStringList{Rig::Q(r.dir / "largest.bin")});
    QCOMPARE(Rig::Status(d), QStringLiteral("1 Files Selected, 65,530 bytes."));
  }

  // The file dialog chose a file that is gone before the list takes it: the message says so.
  void aFileDeletedBetweenChoosingAndAddingIsSaidToBeGone() {
    Rig r;
    const std::string doomed = r.File("doomed.log", 300);
    AttachFileDialog d(r.req, r.prompter);
    QString title;
    WhenModal<QFileDialog>([&](QFileDialog* chooser) {
      title = chooser->windowTitle();
      QObject::connect(chooser, &QDialog::accepted, [&] { std::remove(doomed.c_str()); });
      ChooseInFileDialog(chooser, doomed);
    });
    r.prompter.Expect(Gone(doomed), PromptAnswer::kOk, "Vendlink");
    QTest::mouseClick(Rig::Button(d, "AddFileButton"), Qt::LeftButton);
    QCOMPARE(title, QStringLiteral("Attach a File"));
    QVERIFY(r.prompter.AllAnswered());
    QCOMPARE(Rig::Status(d), QStringLiteral("No files selected."));

    // A file that stays is added.
    const std::string kept = r.File("kept.log", 300);
    WhenModal<QFileDialog>([&](QFileDialog* chooser) { ChooseInFileDialog(chooser, kept); });
    QTest::mouseClick(Rig::Button(d, "AddFileButton"), Qt::LeftButton);
    QCOMPARE(Rig::Shown(d), QStringList{Rig::Q(kept)});
  }

  // Seven files dropped: the first five that pass go in, the rest are ignored silently; what is
  // not a local file is not taken at all.
  void sevenDroppedFiles() {
    Rig r;
    AttachFileDialog d(r.req, r.prompter);
    QList<QUrl> urls;
    const char* names[] = {"g.txt", "empty.txt", "f.txt", "e.txt",
                           "d.txt", "c.txt",     "b.txt", "a.txt"};
    for (const char* name : names)
      urls << QUrl::fromLocalFile(Rig::Q(r.File(name, std::string(name) == "empty.txt" ? 0 : 10)));
    urls.insert(3, QUrl(QStringLiteral("https://example.com/remote.txt")));
    r.prompter.Expect(r.dir / "empty.txt" + " has a 0 byte size.", PromptAnswer::kOk, "Vendlink");
    QVERIFY(Drop(&d, urls));
    QVERIFY(r.prompter.AllAnswered());
    QStringList five;
    for (const char* name : {"c.txt", "d.txt", "e.txt", "f.txt", "g.txt"})
      five << Rig::Q(r.dir / name);
    QCOMPARE(Rig::Shown(d), five);  // in order of their paths, not of the drop
    QVERIFY(!Rig::Button(d, "AddFileButton")->isEnabled());

    QVERIFY(!Drop(&d, {QUrl(QStringLiteral("https://example.com/only-remote.txt"))}));
  }

  void theSameFileTwiceIsOneEntry() {
    Rig r;
    const std::string path = r.File("twice.log", 64);
    AttachFileDialog d(r.req, r.prompter);
    d.AddFile(Rig::Q(path));
    QVERIFY(Drop(&d, {QUrl::fromLocalFile(Rig::Q(path))}));
    QCOMPARE(Rig::Shown(d), QStringList{Rig::Q(path)});
    QCOMPARE(Rig::Status(d), QStringLiteral("1 Files Selected, 64 bytes."));
  }

  void okStoresTheFilesInAlphabeticalOrder() {
    Rig r;
    r.req.user_files = {"", "", "", "", r.File("old.txt", 5)};
    AttachFileDialog d(r.req, r.prompter);
    for (const char* name : {"Zeta.txt", "alpha.txt", "Beta.txt"})
      d.AddFile(Rig::Q(r.File(name, 3)));
    QTest::mouseClick(Rig::Button(d, "OkButton"), Qt::LeftButton);
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(r.req.user_files,
             (std::array<std::string, 5>{r.dir / "alpha.txt", r.dir / "Beta.txt", r.dir / "old.txt",
                                         r.dir / "Zeta.txt", ""}));
  }

  void deleteKeyAndClearFiles() {
    Rig r;
    AttachFileDialog d(r.req, r.prompter);
    for (const char* name : {"1.txt", "2.txt", "3.txt", "4.txt", "5.txt"})
      d.AddFile(Rig::Q(r.File(name, 1000)));
    QVERIFY(!Rig::Button(d, "AddFileButton")->isEnabled());
    QCOMPARE(Rig::Status(d), QStringLiteral("5 Files Selected, 5,000 bytes."));
    QListWidget* list = Rig::List(d);

    // The fifth entry: the one before it takes the caret.
    list->setCurrentRow(4);
    QTest::keyClick(list, Qt::Key_Delete);
    QVERIFY(Rig::Button(d, "AddFileButton")->isEnabled());
    QCOMPARE(Rig::Status(d), QStringLiteral("4 Files Selected, 4,000 bytes."));
    QCOMPARE(list->currentRow(), 3);
    // One in the middle: the one that took its place.
    list->setCurrentRow(1);
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(list->currentItem()->text(), Rig::Q(r.dir / "3.txt"));
    QCOMPARE(Rig::Shown(d), (QStringList{Rig::Q(r.dir / "1.txt"), Rig::Q(r.dir / "3.txt"),
                                         Rig::Q(r.dir / "4.txt")}));

    QTest::mouseClick(Rig::Button(d, "ClearFilesButton"), Qt::LeftButton);
    QCOMPARE(Rig::Status(d), QStringLiteral("No files selected."));
    QVERIFY(!Rig::Button(d, "ClearFilesButton")->isEnabled());
    QTest::keyClick(list, Qt::Key_Delete);  // nothing left to delete
    QCOMPARE(list->count(), 0);
  }

  void aDoubleClickIsOk() {
    Rig r;
    AttachFileDialog d(r.req, r.prompter);
    d.AddFile(Rig::Q(r.File("report.txt", 12)));
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QListWidget* list = Rig::List(d);
    const QRect row = list->visualItemRect(list->item(0));
    // A double click is a click, then the second press.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row.center());
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(r.req.user_files[0], r.dir / "report.txt");
  }
};

}  // namespace vl::gui

QTEST_MAIN(vl::gui::AttachFileDialogTest)
#include "attach_file_dialog_test.moc"
