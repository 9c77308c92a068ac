// vlpkg print-letter: the printed request letter of a package as a PDF file, without a dialog.
// The program vlpkg-print-letter, which vlpkg starts for this command alone: it needs Qt.
#include "print_letter.h"

#include <QGuiApplication>
#include <cstdio>

#include "command.h"
#include "core/letters/reports.h"
#include "gui/print/report_print.h"
#include "package_request.h"

namespace vl::vlpkg {
namespace {

int PrintLetter(const Args& args) {
  const std::string& package = args.positional[0];
  if (!args.Flag("--pdf") || args.Option("--pdf").empty()) {
    Fail("print-letter needs --pdf OUT.pdf");
    return kUsage;
  }
  SupportRequest request;
  if (int failed = LoadLetterRequest(package, request)) return failed;
  LetterContext context;
  if (int failed = LetterContextFromArgs(args, request, context)) return failed;

  // Fonts and the PDF writer need an application object, but no window; Qt's notes about the
  // desktop it does not use are no business of the user's.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
      std::fprintf(stderr, "vlpkg: %s\n", message.toLocal8Bit().constData());
  });
  int argc = 1;
  char name[] = "vlpkg";
  char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);
  QString error;
  const QString out = QString::fromLocal8Bit(args.Option("--pdf"));
  if (!gui::PrintToPdf(LetterReport(request, context), out, &error))
    return Fail(out.toLocal8Bit().toStdString() + ": " + error.toLocal8Bit().toStdString());
  return kOk;
}

const CommandRegistration kPrintLetter{PrintLetterCommand(PrintLetter)};

}  // namespace
}  // namespace vl::vlpkg
