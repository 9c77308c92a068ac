// What the user chose to keep back from a request's package in its privacy review
// (core/privacy/package_review.h): whole items left out and identifiers replaced by their marks.
// The request keeps the choices until a new request begins; every package built for it, and its
// letter, follow them.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "core/diagnostics/container.h"
#include "core/privacy/diagnostic_sections.h"
#include "core/privacy/redactor.h"

namespace vl {

// An attached or vendor-requested file left out: by its name as the request file gives it
// (UserFileN, VendorFileN), or, for one the request file does not name, by its section.
struct WithheldFile {
  int section = 0;
  std::string name;
  bool operator==(const WithheldFile&) const = default;
};

struct PrivacyChoices {
  std::vector<Redaction> redactions;
  std::vector<WithheldFile> withheld_files;
  std::vector<DiagnosticArea> withheld_areas;

  bool empty() const {
    return redactions.empty() && withheld_files.empty() && withheld_areas.empty();
  }
  bool Withholds(DiagnosticArea area) const {
    return std::find(withheld_areas.begin(), withheld_areas.end(), area) != withheld_areas.end();
  }
  // Whether the file of `section`, named `name` in the request file, is left out. A name stands
  // for the file among its own kind (attached or requested) wherever the list puts it.
  bool Withholds(int section, const std::string& name) const {
    auto user_file = [](int s) { return s >= kFirstUserFileSection; };
    return std::any_of(withheld_files.begin(), withheld_files.end(), [&](const WithheldFile& f) {
      if (user_file(f.section) != user_file(section)) return false;
      return f.name.empty() || name.empty() ? f.section == section : f.name == name;
    });
  }
  bool operator==(const PrivacyChoices&) const = default;
};

}  // namespace vl
