// Printing a report: the standard print dialog (without page range and selection), then the
// report on the chosen printer with the page being printed in the "Printer Status" window. A
// CUPS printer or the dialog's "Print to File" (PDF) both serve.
#pragma once

#include <QPrinter>
#include <QString>
#include <QWidget>
#include <functional>

#include "core/letters/report_layout.h"
#include "core/platform/prompter.h"

namespace vl::gui {

enum class PrintOutcome { kPrinted, kCancelled, kFailed };

inline constexpr std::string_view kPrintFailedMessage = "The report could not be printed.";

// PDF output is laid out as for a printer of this resolution.
inline constexpr int kPdfResolution = 300;

// The current date and time for the header, in the date-and-time form of the program.
QString ReportDateText();

// Prints on `printer`, which is ready (chosen and set up), showing the page in a status window
// over `parent`. False when printing could not start or the device failed.
bool PrintOn(QPrinter& printer, const ReportLayout& layout, QWidget* parent);

// Asks for the printer, then prints; a failure is told through `prompter`. `choose` stands in for
// the dialog (tests): it sets up the printer and answers whether to print.
using PrinterChooser = std::function<bool(QPrinter&, QWidget*)>;
PrintOutcome PrintWithDialog(QWidget* parent, const ReportLayout& layout, Prompter& prompter,
                             const PrinterChooser& choose = {});

// The report to a PDF file, without a dialog or a status window. The file is replaced whole; a
// new one is readable by the user only. False with `error` set on failure.
bool PrintToPdf(const ReportLayout& layout, const QString& path, QString* error = nullptr);

}  // namespace vl::gui
