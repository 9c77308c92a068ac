// The program's Prompter and Pump over Qt: message boxes with the system's texts converted from
// Windows-1252, and waits that keep the event loop turning.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

#include "core/platform/prompter.h"
#include "gui/ui/text.h"

namespace vl::gui {

class QtPrompter : public Prompter {
 public:
  explicit QtPrompter(QWidget* parent = nullptr) : parent_(parent) {}
  void set_parent(QWidget* parent) { parent_ = parent; }
  PromptAnswer Show(const Prompt& prompt) override;

 private:
  QPointer<QWidget> parent_;
};

class QtPump : public Pump {
 public:
  QtPump();
  void Wait(int milliseconds) override;
  void DispatchPending(int max) override;
  int64_t NowMs() override;
  bool Stopping() override { return stopping_; }
  // The program has been asked to end: waits return at once and long work stops.
  void Stop() { stopping_ = true; }

 private:
  QElapsedTimer clock_;
  bool stopping_ = false;
};

}  // namespace vl::gui
