/*
 * Applies a request's privacy choices to its texts. A Redactor built from the chosen redactions
 * replaces identifiers by their marks, for one text in AsSent and for the whole record in
 * RedactedForLetter, which works on a copy so that the user's own request stays complete.
 * WithheldText turns the same choices into the sentence for the vendor and passes file names
 * through AsSent, so that the sentence does not show an identifier the letter hides.
 */
#include "core/request/request_privacy.h"

#include "core/diagnostics/container.h"
#include "core/privacy/redactor.h"

namespace vl {
namespace {

// The last word is joined by " and ", those before it by commas: A, B, C gives "A, B and C". One
// word stands alone, and an empty list gives an empty text.
std::string JoinedWithAnd(const std::vector<std::string>& words) {
  std::string out;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += i + 1 == words.size() ? " and " : ", ";
    out += words[i];
  }
  return out;
}

void Redact(const Redactor& r, std::string& text) {
  text = r.InText(text);
}

template <size_t N>
void Redact(const Redactor& r, std::array<std::string, N>& texts) {
  for (std::string& t : texts)
    Redact(r, t);
}

}  // namespace

std::string AsSent(const SupportRequest& request, std::string_view text) {
  if (request.privacy.redactions.empty()) return std::string(text);
  return Redactor(request.privacy.redactions).InText(text);
}

SupportRequest RedactedForLetter(const SupportRequest& request) {
  SupportRequest out = request;
  const PrivacyChoices& choices = request.privacy;
  // Withheld names are emptied, not erased, because an entry's index gives its section number:
  // entry 1 belongs to kFirstUserFileSection + 1. Withholds is asked here, before the redaction
  // below changes the names.
  for (size_t i = 0; i < out.req.user_files.size(); ++i)
    if (choices.Withholds(kFirstUserFileSection + static_cast<int>(i), out.req.user_files[i]))
      out.req.user_files[i].clear();
  for (size_t i = 0; i < out.req.vendor_files.size(); ++i)
    if (choices.Withholds(kFirstVendorFileSection + static_cast<int>(i), out.req.vendor_files[i]))
      out.req.vendor_files[i].clear();
  if (choices.redactions.empty()) return out;

  const Redactor r(choices.redactions);
  PersonalInfo& u = out.user;
  for (std::string* t : {&u.first_name, &u.last_name, &u.company, &u.address_1, &u.address_2,
                         &u.city, &u.state, &u.zip_code, &u.country, &u.phone, &u.fax, &u.email})
    Redact(r, *t);
  RequestInfo& q = out.req;
  for (std::string* t : {&q.vendor, &q.attention, &q.product, &q.version, &q.serial_number,
                         &q.sys_make, &q.sys_model, &q.sys_serial_number, &q.support_status})
    Redact(r, *t);
  Redact(r, q.vendor_files);
  Redact(r, q.user_files);
  for (std::string& line : out.problem.symptom_lines)
    Redact(r, line);
  for (std::string* t :
       {&out.problem.description, &out.information.description, &out.registration.comment,
        &out.how_to_comment, &out.feedback_comment, &out.collect.description,
        &out.collect.prev_collect_descr, &out.collect.prev_collect_filename})
    Redact(r, *t);
  Redact(r, out.summary);
  return out;
}

std::string WithheldText(const SupportRequest& request) {
  const PrivacyChoices& choices = request.privacy;
  if (choices.empty()) return {};
  std::vector<std::string> parts;
  for (const WithheldFile& f : choices.withheld_files) {
    // The section number alone tells the two kinds apart: from kFirstUserFileSection up it is an
    // attached file, below that a requested one.
    const bool attached = f.section >= kFirstUserFileSection;
    const std::string name =
        f.name.empty() ? "of section " + std::to_string(f.section) : AsSent(request, f.name);
    parts.push_back(std::string(attached ? "the attached file " : "the requested file ") + name);
  }
  if (!choices.withheld_areas.empty()) {
    std::vector<std::string> names;
    for (DiagnosticArea area : choices.withheld_areas)
      names.emplace_back(AreaName(area));
    parts.push_back(
        std::string(names.size() == 1 ? "the diagnostic area " : "the diagnostic areas ") +
        JoinedWithAnd(names));
  }
  if (const size_t n = choices.redactions.size(); n > 0) {
    std::string marks;
    // The marks are listed without the values they stand for.
    for (const Redaction& r : choices.redactions)
      marks += (marks.empty() ? "" : ", ") + r.mark;
    parts.push_back(n == 1 ? "1 identifier, replaced by its mark " + marks
                           : std::to_string(n) + " identifiers, replaced by their marks " + marks);
  }
  std::string text = "Withheld by the sender: ";
  for (size_t i = 0; i < parts.size(); ++i)
    text += (i ? "; " : "") + parts[i];
  return text + ".";
}

}  // namespace vl
