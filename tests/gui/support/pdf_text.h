// The text of a PDF file as pdftotext (poppler-utils) reads it, for the tests of printing.
#pragma once

#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace vl::test {

// Stands in for the print dialog: the report goes to the PDF file `pdf`.
inline auto PrintToPdfFile(const QString& pdf) {
  return [pdf](QPrinter& printer, QWidget*) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    return true;
  };
}

inline bool HavePdfToText() {
  return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();
}

// Pages `first` to `last` (0: to the end), laid out as on the page; empty when it fails.
inline QString PdfText(const QString& pdf, int first = 1, int last = 0) {
  QStringList args{QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(first)};
  if (last > 0) args << QStringLiteral("-l") << QString::number(last);
  args << pdf << QStringLiteral("-");
  QProcess run;
  run.start(QStringLiteral("pdftotext"), args);
  if (!run.waitForFinished(20000) || run.exitCode() != 0) return {};
  return QString::fromUtf8(run.readAllStandardOutput());
}

// The number of pages, from pdfinfo; 0 when it fails.
inline int PdfPages(const QString& pdf) {
  QProcess run;
  run.start(QStringLiteral("pdfinfo"), {pdf});
  if (!run.waitForFinished(20000) || run.exitCode() != 0) return 0;
  for (const QString& line : QString::fromUtf8(run.readAllStandardOutput()).split(u'\n'))
    if (line.startsWith(QStringLiteral("Pages:"))) return line.mid(6).trimmed().toInt();
  return 0;
}

}  // namespace vl::test
