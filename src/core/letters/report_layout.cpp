/*
 * Collects the items of a printed report in the order of the calls. Each method fills one
 * ReportItem, leaves the fields it does not need at their defaults and moves the item to the end
 * of items. Labels are normalised here by ReportLabel, while texts are copied unchanged, so the
 * layout does not depend on the caller's strings afterwards.
 */
#include "core/letters/report_layout.h"

namespace vl {

std::string ReportLabel(std::string_view label) {
  while (!label.empty() && label.back() == ' ')
    label.remove_suffix(1);
  std::string text(label);
  // "SN" becomes "SN:", and "Vendor: " loses its blank and keeps its own colon. A label of blanks
  // alone ends up empty and gets no colon.
  if (!text.empty() && text.back() != ':') text += ':';
  return text;
}

void ReportLayout::TitleBlock(std::string_view title) {
  ReportItem item;
  item.kind = ReportItem::Kind::kTitleBlock;
  item.text = std::string(title);
  items.push_back(std::move(item));
}

void ReportLayout::LabelValue(std::string_view label, std::string_view text) {
  ReportItem item;
  item.kind = ReportItem::Kind::kLabelValue;
  item.label = ReportLabel(label);
  item.text = std::string(text);
  items.push_back(std::move(item));
}

void ReportLayout::Text(std::string_view text, ReportMode mode, bool heading_font) {
  ReportItem item;
  item.kind = ReportItem::Kind::kText;
  item.text = std::string(text);
  item.mode = mode;
  item.heading_font = heading_font;
  items.push_back(std::move(item));
}

void ReportLayout::Blank() {
  ReportItem item;
  item.kind = ReportItem::Kind::kBlank;
  items.push_back(std::move(item));
}

void ReportLayout::Rule(ReportMode mode) {
  ReportItem item;
  item.kind = ReportItem::Kind::kRule;
  item.mode = mode;
  items.push_back(std::move(item));
}

}  // namespace vl
