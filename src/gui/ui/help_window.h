// The help window: HTML topics help/<context>.html among the files the program ships, one window
// for the whole run, brought forward with the topic asked for. A topic that is not there shows a
// short page that says so.
#pragma once

#include <QTextBrowser>
#include <QWidget>

namespace vl::gui {

class HelpWindow : public QWidget {
  Q_OBJECT

 public:
  // Shows `context` in the run's help window, creating it the first time.
  static HelpWindow* ShowTopic(int context);
  // The run's help window, or nullptr before the first topic.
  static HelpWindow* Instance();

  int context() const { return context_; }
  bool topic_found() const { return found_; }
  QString html() const { return browser_->toHtml(); }

  // Where the topic of `context` is looked for.
  static QString TopicPath(int context);

 private:
  HelpWindow();
  void Load(int context);

  QTextBrowser* browser_;
  int context_ = -1;
  bool found_ = false;
};

}  // namespace vl::gui
