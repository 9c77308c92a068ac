// The two services through which core code and pages reach the user and the event loop without
// depending on a window system. The program installs Qt implementations; tests install scripted
// ones (tests/support).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vl {

inline constexpr std::string_view kDefaultCaption = "Vendlink";

enum class PromptIcon { kInformation, kWarning, kQuestion, kStop };
enum class PromptButtons { kOk, kYesNo, kOkCancel };
enum class PromptAnswer { kOk, kCancel, kYes, kNo };

// One message box. Texts are single-byte (Windows-1252) as everywhere in the core.
struct Prompt {
  std::string text;
  std::string caption{kDefaultCaption};
  PromptIcon icon = PromptIcon::kInformation;
  PromptButtons buttons = PromptButtons::kOk;
};

class Prompter {
 public:
  virtual ~Prompter() = default;
  virtual PromptAnswer Show(const Prompt& prompt) = 0;

  void Info(std::string_view text, std::string_view caption = kDefaultCaption);
  void Warning(std::string_view text, std::string_view caption = kDefaultCaption);
  // Yes/No with the question icon unless another is given; true for Yes.
  bool Question(std::string_view text, std::string_view caption = kDefaultCaption,
                PromptIcon icon = PromptIcon::kQuestion);
  // OK/Cancel; true for OK.
  bool OkCancel(std::string_view text, std::string_view caption = kDefaultCaption,
                PromptIcon icon = PromptIcon::kQuestion);
};

// Long work on the one user-interface thread calls the pump so that the window stays alive.
class Pump {
 public:
  virtual ~Pump() = default;
  // Waits about `milliseconds`, handling events meanwhile.
  virtual void Wait(int milliseconds) = 0;
  // Handles at most `max` waiting events and returns at once.
  virtual void DispatchPending(int max) = 0;
  // A monotonic clock in milliseconds; tests advance it by hand.
  virtual int64_t NowMs() = 0;
  // True once the program has been asked to end (SIGTERM, Ctrl+C): long work stops at the next
  // point where it can stop cleanly, so that the end of the run follows at once.
  virtual bool Stopping() { return false; }
};

}  // namespace vl
