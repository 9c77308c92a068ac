/*
 * Derives drawing flags from the reported display facts; 120 dpi sets large_fonts silently, 121
 * also warns.
 */
#include "core/app/display.h"

namespace vl {

DisplayInfo CheckDisplay(const DisplayFacts& facts, Prompter& prompter) {
  DisplayInfo info;
  info.colour_depth = facts.depth;
  info.is_256_colour = facts.depth == 8;
  info.large_fonts = facts.logical_dpi_x > 96;
  if (facts.logical_dpi_x > 120) prompter.Info(kCustomFontSizeWarning);
  return info;
}

// At 96 dpi, 12 points give 16 pixels and 10 points give 13.
int FontPixelHeight(int points, int logical_dpi_y) {
  return points * logical_dpi_y / 72;
}

}  // namespace vl
