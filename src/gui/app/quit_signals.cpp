/*
 * Ends the run on SIGTERM or SIGINT by way of a pipe: the handler writes one byte, the notifier on
 * the read end wakes the event loop, and the lambda there empties the pipe, calls the callback and
 * exits the loop.
 */
#include "gui/app/quit_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <csignal>

namespace vl::gui {
namespace {

int g_quit_pipe[2] = {-1, -1};

void OnSignal(int) {
  const char byte = 'q';
  [[maybe_unused]] ssize_t n = ::write(g_quit_pipe[1], &byte, 1);
}

}  // namespace

QuitOnSignals::QuitOnSignals(std::function<void()> on_quit) {
  // Neither end blocks: the draining read stops once the pipe is empty, and a full pipe cannot
  // hang the handler.
  if (::pipe2(g_quit_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  notifier_ = new QSocketNotifier(g_quit_pipe[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [on_quit = std::move(on_quit)] {
    char byte;
    while (::read(g_quit_pipe[0], &byte, 1) > 0) {
    }
    if (on_quit) on_quit();
    QCoreApplication::exit(0);
  });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
}

QuitOnSignals::~QuitOnSignals() {
  if (!notifier_) return;
  ::signal(SIGTERM, SIG_DFL);
  ::signal(SIGINT, SIG_DFL);
  delete notifier_;
  ::close(g_quit_pipe[0]);
  ::close(g_quit_pipe[1]);
  g_quit_pipe[0] = g_quit_pipe[1] = -1;
}

}  // namespace vl::gui
