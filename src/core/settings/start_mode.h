// StartMode: where a run starts and which direct request is under way. The numbers are kept as
// the program has always used them, because the command line and the wizard both speak of them.
#pragma once

#include <cstdint>

namespace vl {

using StartMode = int16_t;

inline constexpr StartMode kStartNone = -1;            // home dialog
inline constexpr StartMode kStartPersonalInfo = 0;     // /r:pi
inline constexpr StartMode kStartNewRequest = 1;       // /r:ty
inline constexpr StartMode kStartCheckReplies = 2;     // /r:ry
inline constexpr StartMode kStartReplyList = 3;        // /r:or
inline constexpr StartMode kStartPreviousRequest = 4;  // only from the home dialog
inline constexpr StartMode kStartHowTo = 5;            // /r:ht
inline constexpr StartMode kStartProblemReport = 6;    // /r:pr
inline constexpr StartMode kStartRegistration = 7;     // /r:rg
inline constexpr StartMode kStartFeedback = 8;         // /r:fb
inline constexpr StartMode kStartInformation = 9;      // /r:ir

// The direct modes: the wizard skips the type of request page.
inline constexpr bool IsDirectMode(StartMode mode) {
  return mode >= kStartHowTo && mode <= kStartInformation;
}

}  // namespace vl
