/*
 * Runs a report through the engine onto a QPrinter, either one chosen by the user or a PDF written
 * without asking. The dialog route shows page progress and reports failure to the user; the PDF
 * route prints into a temporary file and renames it over the target only when the print has
 * succeeded.
 */
#include "gui/print/report_print.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QPrintDialog>
#include <QTemporaryFile>
#include <cstdio>

#include "core/settings/date_format.h"
#include "gui/print/page_device.h"
#include "gui/print/print_status_window.h"
#include "gui/print/report_engine.h"
#include "gui/ui/log.h"
#include "gui/ui/text.h"

namespace vl::gui {
namespace {

bool ShowPrintDialog(QPrinter& printer, QWidget* parent) {
  QPrintDialog dialog(&printer, parent);
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
  dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
  dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
  return dialog.exec() == QDialog::Accepted;
}

void PreparePdf(QPrinter& printer) {
  // Has to come before the engine reads the metrics, since the fonts and the whole grid derive
  // from the resolution. Other output keeps the printer's own.
  if (printer.outputFormat() == QPrinter::PdfFormat) printer.setResolution(kPdfResolution);
}

}  // namespace

QString ReportDateText() {
  // Date and time come from one reading of the clock, so they cannot fall on different sides of
  // midnight.
  const QDateTime now = QDateTime::currentDateTime();
  const QDate d = now.date();
  const QTime t = now.time();
  return FromBytes(FormatDateTime(static_cast<unsigned>(d.day()), static_cast<unsigned>(d.month()),
                                  static_cast<unsigned>(d.year()), static_cast<unsigned>(t.hour()),
                                  static_cast<unsigned>(t.minute())));
}

bool PrintOn(QPrinter& printer, const ReportLayout& layout, QWidget* parent) {
  PreparePdf(printer);
  PrinterDevice device(printer);
  PrintStatusWindow status(parent);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool printed = PrintReport(device, layout, ReportDateText(), &status);
  status.hide();
  // Override cursors form a stack, so each one set needs exactly one restore.
  QApplication::restoreOverrideCursor();
  return printed;
}

PrintOutcome PrintWithDialog(QWidget* parent, const ReportLayout& layout, Prompter& prompter,
                             const PrinterChooser& choose) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(FromBytes(layout.document_title).left(31));
  // An empty `choose` means the real dialog.
  const bool chosen = choose ? choose(printer, parent) : ShowPrintDialog(printer, parent);
  if (!chosen) return PrintOutcome::kCancelled;
  if (PrintOn(printer, layout, parent)) {
    qCInfo(lcRequest) << "report printed";
    return PrintOutcome::kPrinted;
  }
  qCWarning(lcRequest) << "the report could not be printed";
  prompter.Info(kPrintFailedMessage);
  return PrintOutcome::kFailed;
}

bool PrintToPdf(const ReportLayout& layout, const QString& path, QString* error) {
  auto fail = [&](const QString& why) {
    if (error) *error = why;
    return false;
  };
  // Asked before the rename, because it decides the permissions below.
  const bool existed = QFile::exists(path);
  // Made beside the target, so the rename stays within one file system and swaps the file in a
  // single step. Until setAutoRemove(false), every failing return deletes the temporary file and
  // leaves the target as it was.
  QTemporaryFile temp(path + QStringLiteral(".XXXXXX"));
  if (!temp.open())
    return fail(QStringLiteral("cannot write in its directory: %1").arg(temp.errorString()));
  // Closing keeps the file and its name; the printer opens it again by that name.
  temp.close();
  {
    // The inner scope destroys the device and then the printer before the file is moved. The
    // device is declared second because its painter works on the printer.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(temp.fileName());
    PreparePdf(printer);
    PrinterDevice device(printer);
    if (!PrintReport(device, layout, ReportDateText()))
      return fail(QStringLiteral("the report could not be printed"));
  }
  // A replaced file passes its permissions on to the new one.
  QFile::Permissions mode =
      existed ? QFile::permissions(path) : (QFile::ReadOwner | QFile::WriteOwner);
  QFile::setPermissions(temp.fileName(), mode);
  if (::rename(QFile::encodeName(temp.fileName()).constData(),
               QFile::encodeName(path).constData()) != 0)
    return fail(QStringLiteral("cannot put the printed file in its place"));
  temp.setAutoRemove(false);
  return true;
}

}  // namespace vl::gui
