/*
 * Turns decoded package contents into the items a user looks through before sending, each with its
 * text in UTF-8 and marks where identifiers occur. ReviewPackage drafts the items, gathers
 * candidate values, marks them in the texts and keeps those that were met. The setters then change
 * flags in the review, ChoicesOf turns the flags into what the redaction takes, and SentSegments
 * shows one item as it would go out. Marks refer to identifiers by index, so the identifier list
 * must keep its order once a review is made.
 */
#include "core/privacy/package_review.h"

#include <algorithm>
#include <map>

#include "core/platform/codepage.h"
#include "core/platform/paths.h"
#include "core/settings/key_table.h"
#include "core/settings/profile.h"

namespace vl {
namespace {

constexpr unsigned char kBlockCr = 187, kBlockLf = 188;  // core/settings/profile.h
constexpr std::string_view kSummaryTitle = "System summary";

// What the review is made of before its identifiers are known.
struct Draft {
  ReviewItem item;
  TextSource source = TextSource::kWritten;
  std::vector<Identifier> identifiers;  // what the layout says identifies
};

// Commas go in from the right, so the places still to come do not shift: 1234567 becomes
// "1234,567" at 4, then "1,234,567" at 1. `at` is signed because the last step takes it below
// zero.
std::string Thousands(uint64_t n) {
  std::string digits = std::to_string(n);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
    digits.insert(static_cast<size_t>(at), ",");
  return digits;
}

std::string SizeText(size_t bytes) {
  return Thousands(bytes) + (bytes == 1 ? " byte" : " bytes");
}

// The lead byte gives the length of a character and the bytes after it must have 10 as their top
// bits. A Windows-1252 "é" (0xE9) ending a text fails: 0xE9 >> 4 is 14, so three bytes are
// expected and only one is left. An empty text passes.
bool IsUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
    i += n;
  }
  return true;
}

// A file as text: UTF-8 as it is, else read as Windows-1252; a file with NUL bytes is binary and
// shows the texts in it.
std::string FileText(std::string_view bytes) {
  // Carriage returns go before the text is searched, so the offsets of marks count in the text as
  // shown, not in the stored file.
  if (bytes.find('\0') == std::string_view::npos) {
    std::string text = IsUtf8(bytes) ? std::string(bytes) : Cp1252ToUtf8(bytes);
    std::erase(text, '\r');
    return text;
  }
  const std::string runs = PrintableRuns(bytes);
  return "A binary file; the texts in it:\n" + (IsUtf8(runs) ? runs : Cp1252ToUtf8(runs));
}

// A value of the request file as it is shown: text blocks with their line breaks.
std::string ShownValue(const std::string& value) {
  // The break bytes are handled before the conversion; after it they would be ordinary two-byte
  // characters and no longer be recognized.
  std::string out;
  for (char c : value) {
    const auto u = static_cast<unsigned char>(c);
    if (u == kBlockLf)
      out += "\n    ";
    else if (u != kBlockCr)
      out += c;
  }
  return Cp1252ToUtf8(out);
}

// Without a heading, a section that has no keys gives an empty text, which AddRequestItems shows
// as "(none)".
std::string SectionLines(const IniFile& ini, const std::string& section, bool heading) {
  std::string text = heading ? "[" + Cp1252ToUtf8(section) + "]\n" : std::string();
  for (const std::string& key : ini.Keys(section))
    text += Cp1252ToUtf8(key) + ": " + ShownValue(ini.Get(section, key).value_or("")) + "\n";
  return text;
}

std::string Utf8Value(const IniFile& ini, std::string_view section, std::string_view key) {
  return Cp1252ToUtf8(ini.Get(section, key).value_or(""));
}

// The first-text of a description record.
std::string DescriptionText(std::string_view record) {
  // Cut to the record's 82 bytes first, then at the first NUL; where there is none, the minimum
  // turns npos into the size and the whole field is taken.
  record = record.substr(0, std::min<size_t>(record.size(), 82));
  return Cp1252ToUtf8(record.substr(0, std::min(record.find('\0'), record.size())));
}

struct RequestFacts {
  IniFile ini = IniFile::FromText("");
  std::vector<Identifier> named;      // the sender's values the request names
  std::vector<std::string> not_ours;  // values that are the vendor's, never the sender's
};

// The values are converted to UTF-8 because they are compared with item texts, which are UTF-8
// too. Without a request file the IniFile stays empty and nothing is named.
RequestFacts FactsOf(const PackageContents& contents) {
  RequestFacts facts;
  if (const ContentSection* s = contents.Find(kRequestFileSection))
    facts.ini = IniFile::FromText(s->bytes);
  const IniFile& ini = facts.ini;
  auto name = [&](IdentifierKind kind, std::string_view section, std::string_view key) {
    std::string value = Utf8Value(ini, section, key);
    if (!value.empty()) facts.named.push_back({kind, std::move(value)});
  };
  name(IdentifierKind::kEmail, key::kUserInfo, key::kEmail);
  name(IdentifierKind::kPhoneNumber, key::kUserInfo, key::kPhone);
  name(IdentifierKind::kPhoneNumber, key::kUserInfo, key::kFax);
  name(IdentifierKind::kSerialNumber, key::kReqInfo, key::kSerialNumber);
  name(IdentifierKind::kSerialNumber, key::kReqInfo, key::kSysSerialNumber);
  // The vendor's own address travels with every request.
  if (std::string vendor = Utf8Value(ini, key::kReqInfo, key::kEmail); !vendor.empty())
    facts.not_ours.push_back(std::move(vendor));
  return facts;
}

void AddRequestItems(const PackageContents& contents, const RequestFacts& facts,
                     std::vector<Draft>& out) {
  const IniFile& ini = facts.ini;
  Draft contact;
  contact.item.group = ReviewGroup::kRequest;
  contact.item.title = "Contact record";
  contact.item.text = SectionLines(ini, std::string(key::kUserInfo), false);
  if (contact.item.text.empty()) contact.item.text = "(none)\n";
  out.push_back(std::move(contact));

  Draft request;
  request.item.group = ReviewGroup::kRequest;
  request.item.title = "Request";
  if (const ContentSection* d = contents.Find(kDescriptionSection))
    request.item.text = "Package description: " + DescriptionText(d->bytes) + "\n";
  for (const std::string& section : ini.Sections()) {
    // These two sections have items of their own, so showing them here would list their contents
    // twice.
    if (section == key::kUserInfo || section == key::kSystemSummary) continue;
    request.item.text += "\n" + SectionLines(ini, section, true);
  }
  out.push_back(std::move(request));
}

// keys[i] names the file held in section first_section + i, so the order of the keys must be that
// of the sections. A section that is absent gives no item, even if the request names a file for
// it.
void AddFileItems(const PackageContents& contents, const IniFile& ini, ReviewGroup group,
                  int first_section, std::span<const std::string_view> keys,
                  std::string_view nameless, std::vector<Draft>& out) {
  for (size_t i = 0; i < keys.size(); ++i) {
    const int type = first_section + static_cast<int>(i);
    const ContentSection* s = contents.Find(type);
    if (!s) continue;
    Draft d;
    d.item.group = group;
    d.item.can_withhold = true;
    d.item.section = type;
    // Kept as stored, not converted: ChoicesOf passes this name on, and RedactPackage compares it
    // with the bytes of the request file. A converted name with an accent in it would no longer
    // match there. Only the title and the detail use the UTF-8 form.
    d.item.file = ini.Get(key::kReqInfo, keys[i]).value_or("");
    const std::string name = Cp1252ToUtf8(d.item.file);
    d.item.title =
        name.empty() ? std::string(nameless) + " " + std::to_string(i + 1) : BaseName(name);
    d.item.detail = (name.empty() ? "section " + std::to_string(type) : name) + ", " +
                    SizeText(s->bytes.size());
    d.item.text = FileText(s->bytes);
    out.push_back(std::move(d));
  }
}

void AddDiagnosticItems(const PackageContents& contents, const IniFile& ini,
                        std::vector<Draft>& out) {
  // The summary is a part of the request file and not a section, so it is shown among the
  // diagnostics but gets neither an area nor a section number to withhold it by.
  if (ini.HasSection(key::kSystemSummary)) {
    Draft summary;
    summary.item.group = ReviewGroup::kDiagnostics;
    summary.item.title = std::string(kSummaryTitle);
    summary.item.detail = "in the request file";
    summary.item.text = SectionLines(ini, std::string(key::kSystemSummary), false);
    summary.source = TextSource::kCollected;
    out.push_back(std::move(summary));
  }
  // Each area becomes one item that joins the views of all its sections in directory order; an
  // area that yields no text gets no item.
  for (DiagnosticArea area : kDiagnosticAreas) {
    Draft d;
    int records = 0, tables = 0;
    for (const ContentSection& s : contents.sections) {
      // AreaOf gives an empty optional for a section outside the areas, which equals no area, so
      // such sections are passed over.
      if (AreaOf(s.type) != area) continue;
      SectionView view = ViewSection(s.type, s.bytes);
      d.item.text += (d.item.text.empty() ? "" : "\n") + view.text;
      for (Identifier& id : view.identifiers)
        d.identifiers.push_back(std::move(id));
      // Types 100 to 120 count as tables, the rest as records; the counts serve only the detail
      // line, such as "2 records, 1 table".
      ++(s.type >= 100 && s.type <= 120 ? tables : records);
    }
    if (d.item.text.empty()) continue;
    d.item.group = ReviewGroup::kDiagnostics;
    d.item.title = std::string(AreaName(area));
    auto count = [](int n, std::string_view one, std::string_view many) {
      return std::to_string(n) + " " + std::string(n == 1 ? one : many);
    };
    d.item.detail = records && tables ? count(records, "record", "records") + ", " +
                                            count(tables, "table", "tables")
                    : tables ? count(tables, "table", "tables")
                             : count(records, "record", "records");
    d.item.can_withhold = true;
    d.item.area = area;
    d.source = TextSource::kCollected;
    out.push_back(std::move(d));
  }
}

// Finds the longest identifier whose value occurs at a place, among those a test admits.
class Matcher {
 public:
  // Holds a reference to `ids`, so the list must outlive the matcher and keep its size and values
  // meanwhile; changing a `redacted` flag does no harm. `starts_` notes the first byte of every
  // value.
  explicit Matcher(const std::vector<ReviewIdentifier>& ids) : ids_(ids), order_(ids.size()) {
    for (size_t i = 0; i < order_.size(); ++i) {
      order_[i] = i;
      if (!ids[i].value.empty()) starts_[static_cast<unsigned char>(ids[i].value.front())] = true;
    }
    // Longer values are tried first, so "/home/ann" wins over "/home" at the same place. The sort
    // is stable, which leaves values of equal length in list order.
    std::stable_sort(order_.begin(), order_.end(),
                     [&](size_t a, size_t b) { return ids[a].value.size() > ids[b].value.size(); });
  }
  template <typename Use>
  std::optional<size_t> At(std::string_view text, size_t at, Use use) const {
    // `at` must be below text.size(). Places where no value can begin are dismissed here without a
    // walk through the list.
    if (!starts_[static_cast<unsigned char>(text[at])]) return std::nullopt;
    for (size_t i : order_)
      if (use(ids_[i]) &&
          OccursAt(text, at, ids_[i].value, IsWholeWordOnly(ids_[i].kind, ids_[i].value)))
        return i;
    return std::nullopt;
  }

 private:
  const std::vector<ReviewIdentifier>& ids_;
  std::vector<size_t> order_;  // the longest first
  std::array<bool, 256> starts_{};
};

}  // namespace

std::string_view GroupName(ReviewGroup group) {
  switch (group) {
    case ReviewGroup::kRequest:
      return "Contact record and request";
    case ReviewGroup::kLetter:
      return "Letter";
    case ReviewGroup::kAttachment:
      return "Attached files";
    case ReviewGroup::kVendorFile:
      return "Vendor-requested files";
    case ReviewGroup::kDiagnostics:
      return "Diagnostic file";
  }
  return "";
}

size_t PackageReview::RedactedCount() const {
  return static_cast<size_t>(std::count_if(identifiers.begin(), identifiers.end(),
                                           [](const ReviewIdentifier& i) { return i.redacted; }));
}

size_t PackageReview::WithheldCount() const {
  return static_cast<size_t>(
      std::count_if(items.begin(), items.end(), [](const ReviewItem& i) { return i.withheld; }));
}

PackageReview ReviewPackage(const PackageContents& contents, std::span<const Identifier> known,
                            const PrivacyChoices& choices) {
  const RequestFacts facts = FactsOf(contents);
  std::vector<Draft> drafts;
  // The order in which drafts are added becomes the order of the items, and it also decides the
  // numbers in the marks, since identifiers are numbered as they are first met.
  AddRequestItems(contents, facts, drafts);
  if (contents.has_part) {
    Draft letter;
    letter.item.group = ReviewGroup::kLetter;
    letter.item.title = "Letter";
    letter.item.detail = Cp1252ToUtf8(contents.part_name) + ", " + SizeText(contents.part.size());
    letter.item.text = Cp1252ToUtf8(contents.part);
    std::erase(letter.item.text, '\r');
    drafts.push_back(std::move(letter));
  }
  static constexpr std::array<std::string_view, 5> kUserKeys = key::kUserFile;
  static constexpr std::array<std::string_view, 5> kVendorKeys = key::kVendorFile;
  AddFileItems(contents, facts.ini, ReviewGroup::kAttachment, kFirstUserFileSection, kUserKeys,
               "Attached file", drafts);
  AddFileItems(contents, facts.ini, ReviewGroup::kVendorFile, kFirstVendorFileSection, kVendorKeys,
               "Vendor file", drafts);
  AddDiagnosticItems(contents, facts.ini, drafts);

  // Every distinct value once, with the kind it was first given.
  PackageReview review;
  std::map<std::string, size_t, std::less<>> index;
  // A value is taken once and keeps its first kind, so the order of the four loops below matters:
  // what a section's layout calls a serial number stays one even if a rule would take it for a
  // phone number. When the list is full, later candidates are dropped, which again favours the
  // earlier loops. The vendor's own address is refused from every source.
  auto add = [&](IdentifierKind kind, std::string value) {
    if (value.empty() || value.size() > kMaxIdentifierLength ||
        review.identifiers.size() >= kMaxReviewedIdentifiers || index.contains(value) ||
        std::find(facts.not_ours.begin(), facts.not_ours.end(), value) != facts.not_ours.end())
      return;
    // The index copies the value before the next line moves it away, and the size before the push
    // is the position it will have.
    index.emplace(value, review.identifiers.size());
    review.identifiers.push_back({kind, std::move(value), {}, 0, false});
  };
  for (const Draft& d : drafts)
    for (const Identifier& id : d.identifiers)
      add(id.kind, id.value);
  for (const Identifier& id : facts.named)
    add(id.kind, id.value);
  for (const Identifier& id : known)
    add(id.kind, id.value);
  for (const Draft& d : drafts)
    for (const FoundIdentifier& f : FindIdentifiers(d.item.text, d.source))
      add(f.kind, d.item.text.substr(f.offset, f.length));

  // Each value marked wherever it occurs, the longest first.
  const Matcher all(review.identifiers);
  // SIZE_MAX stands for a value not met so far; the others get 0, 1, 2 and so on across all
  // drafts.
  std::vector<size_t> first_met(review.identifiers.size(), SIZE_MAX);
  size_t met = 0;
  for (Draft& d : drafts) {
    const std::string& text = d.item.text;
    for (size_t at = 0; at < text.size();) {
      const auto id = all.At(text, at, [](const ReviewIdentifier&) { return true; });
      if (!id) {
        ++at;
        continue;
      }
      const size_t length = review.identifiers[*id].value.size();
      d.item.marks.push_back({at, length, *id});
      if (first_met[*id] == SIZE_MAX) first_met[*id] = met++;
      at += length;
    }
  }

  // In the order they are first met; values that occur nowhere go.
  std::vector<size_t> order;
  // A value counts as met only where it was marked itself, so one that occurs solely inside longer
  // matches is left out too.
  for (size_t i = 0; i < review.identifiers.size(); ++i)
    if (first_met[i] != SIZE_MAX) order.push_back(i);
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return first_met[a] < first_met[b]; });
  // Maps old positions to new ones: if of three identifiers the third is met first, then the
  // first, and the second nowhere, `order` is {2, 0}, renumber[2] is 0, renumber[0] is 1 and
  // renumber[1] stays SIZE_MAX.
  std::vector<size_t> renumber(review.identifiers.size(), SIZE_MAX);
  std::vector<ReviewIdentifier> ids;
  // Numbers run from 1 for each kind by itself: an e-mail address, a serial number and a second
  // address become "[email-1]", "[serial-1]" and "[email-2]".
  std::map<IdentifierKind, int> numbers;
  for (size_t i : order) {
    renumber[i] = ids.size();
    ReviewIdentifier id = std::move(review.identifiers[i]);
    id.mark = MarkOf(id.kind, ++numbers[id.kind]);
    // Compared by value alone; the kind and mark in the earlier choices are ignored, because the
    // numbering of this review may differ from the one they were made with.
    id.redacted = std::any_of(choices.redactions.begin(), choices.redactions.end(),
                              [&](const Redaction& r) { return r.value == id.value; });
    ids.push_back(std::move(id));
  }
  review.identifiers = std::move(ids);

  for (Draft& d : drafts) {
    ReviewItem& item = d.item;
    for (ReviewMark& m : item.marks) {
      // The marks still hold old positions, while the list is already the new one. The new
      // position is always valid, since a value that has a mark was met and so was kept.
      m.identifier = renumber[m.identifier];
      ++review.identifiers[m.identifier].places;
    }
    if (item.can_withhold)
      item.withheld =
          item.area ? choices.Withholds(*item.area) : choices.Withholds(item.section, item.file);
    review.items.push_back(std::move(item));
  }
  return review;
}

// An index out of range or an item that cannot be withheld is ignored without a sign to the
// caller.
void SetWithheld(PackageReview& review, size_t item, bool withheld) {
  if (item < review.items.size() && review.items[item].can_withhold)
    review.items[item].withheld = withheld;
}

void SetRedacted(PackageReview& review, size_t identifier, bool redacted) {
  if (identifier < review.identifiers.size()) review.identifiers[identifier].redacted = redacted;
}

void RedactAllMarked(PackageReview& review) {
  for (ReviewIdentifier& id : review.identifiers)
    id.redacted = true;
}

// The mark travels with each value, so the redaction writes the same mark the review shows. Items
// with an area go out as areas, others by section number and stored file name; given back to
// ReviewPackage, these choices set the same flags again for the same contents.
PrivacyChoices ChoicesOf(const PackageReview& review) {
  PrivacyChoices choices;
  for (const ReviewIdentifier& id : review.identifiers)
    if (id.redacted) choices.redactions.push_back({id.kind, id.value, id.mark});
  for (const ReviewItem& item : review.items) {
    if (!item.withheld) continue;
    if (item.area)
      choices.withheld_areas.push_back(*item.area);
    else
      choices.withheld_files.push_back({item.section, item.file});
  }
  return choices;
}

std::vector<ReviewSegment> SentSegments(const PackageReview& review, size_t item) {
  std::vector<ReviewSegment> out;
  if (item >= review.items.size()) return out;
  const std::string& text = review.items[item].text;
  const auto& ids = review.identifiers;
  const Matcher matcher(ids);
  // Joins a plain piece to a plain one before it, so two plain segments never stand next to each
  // other; empty pieces are dropped.
  auto plain = [&](std::string_view piece) {
    if (piece.empty()) return;
    if (!out.empty() && !out.back().identifier)
      out.back().text += piece;
    else
      out.push_back({std::string(piece), std::nullopt, false});
  };
  // What is replaced first, as the redaction does it; then, in what stays, what is marked.
  auto marked = [&](std::string_view piece) {
    // `from` is the start of what has not been put out yet and `at` the place being tested; what
    // lies between them is plain text.
    size_t from = 0;
    for (size_t at = 0; at < piece.size();) {
      const auto id = matcher.At(piece, at, [](const ReviewIdentifier& i) { return !i.redacted; });
      if (!id) {
        ++at;
        continue;
      }
      plain(piece.substr(from, at - from));
      out.push_back({ids[*id].value, *id, false});
      at += ids[*id].value.size();
      from = at;
    }
    plain(piece.substr(from));
  };
  // With "X123" redacted and "ann" only marked, "SN X123 ann" matches at 3: "SN " is passed to
  // marked(), the mark follows, and `from` moves to 7. The rest, " ann", gives a plain blank and
  // "ann" as an identifier that stays.
  size_t from = 0;
  // Only redacted values are tried in this pass. A redacted login "ann" is thus replaced inside a
  // "/home/ann" that is kept; trying all values at once would let the longer path win and show it
  // unchanged.
  for (size_t at = 0; at < text.size();) {
    const auto id = matcher.At(text, at, [](const ReviewIdentifier& i) { return i.redacted; });
    if (!id) {
      ++at;
      continue;
    }
    marked(std::string_view(text).substr(from, at - from));
    out.push_back({ids[*id].mark, *id, true});
    at += ids[*id].value.size();
    from = at;
  }
  marked(std::string_view(text).substr(from));
  return out;
}

}  // namespace vl

namespace vl {

// Counts the marks that already stand in the texts as the package carries them, apart from the
// identifiers this review found. They are returned in the order of their first appearance, each
// with the number of places.
std::vector<std::pair<std::string, size_t>> SenderMarks(const PackageReview& review) {
  std::vector<std::pair<std::string, size_t>> out;
  // The word must be the tag of a known kind, so other bracketed words with a number, such as
  // "[page-1]", are not counted.
  auto is_tag = [](std::string_view tag) {
    return std::any_of(kIdentifierKinds.begin(), kIdentifierKinds.end(),
                       [&](IdentifierKind k) { return KindTag(k) == tag; });
  };
  for (const ReviewItem& item : review.items) {
    const std::string& text = item.text;
    // The search resumes one byte on, not behind the mark, so a stray "[" cannot hide a mark that
    // follows it directly.
    for (size_t at = text.find('['); at != std::string::npos; at = text.find('[', at + 1)) {
      const size_t length = MarkLengthAt(text, at);
      const std::string mark = text.substr(at, length);
      const size_t dash = mark.find('-');
      // A length of 0 means no mark begins here. In "[serial-1]" the dash is at 7, so the 6 bytes
      // from 1 are the tag "serial".
      if (length == 0 || dash == std::string::npos || !is_tag(mark.substr(1, dash - 1))) continue;
      auto it =
          std::find_if(out.begin(), out.end(), [&](const auto& m) { return m.first == mark; });
      if (it == out.end())
        out.emplace_back(mark, 1);
      else
        ++it->second;
    }
  }
  return out;
}

}  // namespace vl
