// The program's logging categories. Every line goes to standard error as "vendlink: …", one line
// for each significant event of a run; --verbose adds the debug lines (SetUpLogging in
// gui/app/program_options.h). No line carries a field of the personal record, a key or the text
// of a request: packages are named by their file names.
#pragma once

#include <QLoggingCategory>

namespace vl::gui {

// Request packages saved, letters printed.
Q_DECLARE_LOGGING_CATEGORY(lcRequest)
// Connection runs: sends and checks for replies, their outcome, the replies and updates taken in.
Q_DECLARE_LOGGING_CATEGORY(lcSend)

}  // namespace vl::gui
