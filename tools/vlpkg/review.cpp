// vlpkg review FILE [--json]: everything a package carries, item by item as the sender's privacy
// review shows it (core/privacy/package_review.h), with every identifier marked in place by its
// kind, and the marks of values the sender had replaced.
#include <cstdio>
#include <string>

#include "command.h"
#include "core/privacy/package_review.h"
#include "files.h"

namespace vl::vlpkg {
namespace {

// "[e-mail: ann@example.com]" where an identifier stands.
std::string MarkedText(const ReviewItem& item, const PackageReview& review) {
  std::string out;
  size_t from = 0;
  for (const ReviewMark& m : item.marks) {
    out.append(item.text, from, m.offset - from);
    // The index is not checked, so the item must come from this same review.
    const ReviewIdentifier& id = review.identifiers[m.identifier];
    out += "[" + std::string(KindName(id.kind)) + ": " + id.value + "]";
    from = m.offset + m.length;
  }
  out.append(item.text, from);
  return out;
}

std::string TextReport(const std::string& path, const PackageReview& review) {
  std::string out = "What is sent: " + Printable(path) + "\n";
  // Starts empty, so the first item gets a heading whatever its group. A heading is written at
  // each change of group, so items of one group have to stand together or it appears twice.
  std::optional<ReviewGroup> group;
  for (const ReviewItem& item : review.items) {
    if (item.group != group) {
      group = item.group;
      out += "\n== " + std::string(GroupName(item.group)) + " ==\n";
    }
    out += "\n-- " + Printable(item.title);
    if (!item.detail.empty()) out += " (" + Printable(item.detail) + ")";
    // The marks go in before Printable runs, because their offsets count in the item's own text
    // and would no longer fit a changed one.
    out += " --\n" + Printable(MarkedText(item, review), true);
    if (!out.ends_with('\n')) out += '\n';
  }
  out += "\nIdentifiers: " + std::to_string(review.identifiers.size()) + "\n";
  for (const ReviewIdentifier& id : review.identifiers) {
    // Room enough for the longest case: 20 digits of a 64-bit count, a space, "places" and the NUL
    // make 28 bytes.
    char places[32];
    std::snprintf(places, sizeof places, "%zu %s", id.places, id.places == 1 ? "place" : "places");
    out += "  " + id.mark + "  " + std::string(KindName(id.kind)) + ": " + Printable(id.value) +
           " (" + places + ")\n";
  }
  const auto marks = SenderMarks(review);
  if (!marks.empty()) {
    out += "Replaced by the sender:";
    for (const auto& [mark, places] : marks)
      out += " " + mark + (places > 1 ? " (" + std::to_string(places) + ")" : "");
    out += "\n";
  }
  return out;
}

std::string JsonReport(const std::string& path, const PackageReview& review) {
  // The three arrays are made at once, so a review that finds nothing still gives empty arrays and
  // not missing keys.
  Json out = {{"file", path},
              {"items", Json::array()},
              {"identifiers", Json::array()},
              {"replaced_by_sender", Json::array()}};
  for (const ReviewItem& item : review.items) {
    Json marks = Json::array();
    // Here the text stays as it is and the marks are given beside it. Offset and length count
    // bytes of the UTF-8 text, not characters, and "identifier" is the position in the
    // "identifiers" array, which is filled below in the review's own order for that reason.
    for (const ReviewMark& m : item.marks)
      marks.push_back({{"offset", m.offset}, {"length", m.length}, {"identifier", m.identifier}});
    out["items"].push_back({{"group", GroupName(item.group)},
                            {"title", item.title},
                            {"detail", item.detail},
                            {"may_be_withheld", item.can_withhold},
                            {"text", item.text},
                            {"marks", std::move(marks)}});
  }
  for (const ReviewIdentifier& id : review.identifiers)
    out["identifiers"].push_back({{"kind", KindName(id.kind)},
                                  {"value", id.value},
                                  {"mark", id.mark},
                                  {"places", id.places}});
  for (const auto& [mark, places] : SenderMarks(review))
    out["replaced_by_sender"].push_back({{"mark", mark}, {"places", places}});
  return JsonText(out) + "\n";
}

int Run(const Args& args) {
  const std::string& path = args.positional[0];
  Package package;
  // Package serves as the check that this is a package and gives the size for the note; the
  // contents are read separately, from the path.
  if (!OpenPackage(path, package)) return kFailed;
  PackageContents contents;
  std::string error;
  if (!ReadPackageContents(path, contents, error)) return Fail(error);
  Note("read " + path + " (" + std::to_string(package.size) + " bytes, " +
       std::to_string(contents.sections.size()) + " sections)");
  // A vendor's machine knows nothing of the sender's: the rules and the request's own values
  // find what there is.
  const PackageReview review = ReviewPackage(contents, {});
  const std::string report =
      args.Flag("--json") ? JsonReport(path, review) : TextReport(path, review);
  std::fwrite(report.data(), 1, report.size(), stdout);
  return kOk;
}

const CommandRegistration kRegistration{
    {"review",
     "FILE [--json]",
     "everything the package carries, with every identifier marked by its kind",
     1,
     1,
     {"--json"},
     {},
     Run}};

}  // namespace
}  // namespace vl::vlpkg
