// What the program needs to know about the display, and the one warning it gives about it.
#pragma once

#include <string_view>

#include "core/platform/prompter.h"

namespace vl {

inline constexpr std::string_view kCustomFontSizeWarning =
    "Vendlink will not display correctly when running with a custom font size.";

// As the window system reports them.
struct DisplayFacts {
  int logical_dpi_x = 96;
  int depth = 24;  // bits per pixel
};

struct DisplayInfo {
  int colour_depth = 24;
  bool is_256_colour = false;  // exactly 8 bits per pixel
  bool large_fonts = false;    // logical resolution above 96 dots per inch
  // Bitmaps (buttons, frames) are drawn at 8 bits per pixel or more.
  bool BitmapMode() const { return colour_depth >= 8; }
};

// Above 120 dots per inch the layout no longer fits its texts: the user is warned, the run goes on.
DisplayInfo CheckDisplay(const DisplayFacts& facts, Prompter& prompter);

// Character height in pixels of an n-point font: n × dpi ÷ 72, truncated.
int FontPixelHeight(int points, int logical_dpi_y);

}  // namespace vl
