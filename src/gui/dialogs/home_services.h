// What the home dialog asks of the rest of the program: whether there is anything to check or
// reopen, and the list of previous replies. The defaults keep the dialog usable without them.
#pragma once

#include <QWidget>
#include <string>

#include "core/platform/prompter.h"
#include "core/settings/program_directories.h"

namespace vl::gui {

class HomeServices {
 public:
  virtual ~HomeServices() = default;

  // The list of previous replies in the run's Reply directory, modally.
  virtual void OpenReplyList(QWidget* parent, const ProgramDirectories& dirs, Prompter& prompter);
  // Whether the sent log holds any request.
  virtual bool HasSentRequests();
  // Whether the file at `path` holds the request header section of a request package.
  virtual bool HoldsRequestHeader(const std::string& path);
};

}  // namespace vl::gui
