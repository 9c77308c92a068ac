/*
 * Finds identifiers in text by their shape and reads those of the running machine from the system.
 * FindIdentifiers runs the searches one after another over the same text; they append offset,
 * length and kind to a shared list without regard for each other, and a sort and one pass then
 * settle the overlaps. Text that a person wrote gets two more searches, for named serial numbers
 * and phone numbers. ThisMachine yields exact values instead of shapes, and IsWholeWordOnly and
 * OccursAt help to decide where such a known value counts as a match.
 */
#include "core/privacy/identifiers.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace vl {
namespace {

// These tests compare ASCII ranges, so they do not depend on the locale and accept a negative
// char, which the functions of <cctype> must not be given.
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsHex(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool IsAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsAlnum(char c) {
  return IsDigit(c) || IsAlpha(c);
}
// A byte of a word: letters and digits, the underscore and every byte of a UTF-8 sequence.
bool IsWord(char c) {
  // The cast matters where char is signed: a UTF-8 byte would be negative there and fail the
  // comparison.
  return IsAlnum(c) || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}
char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
// Only `text` is lowered, so `word` must be given in lower case.
bool StartsWithNoCase(std::string_view text, size_t at, std::string_view word) {
  if (at + word.size() > text.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (Lower(text[at + i]) != word[i]) return false;
  return true;
}
// Lets the searches look ahead without testing the length first. NUL is no digit, letter or
// separator, so the end of the text ends a match like any foreign character.
char At(std::string_view text, size_t i) {
  return i < text.size() ? text[i] : '\0';
}
// The byte before `i`, or NUL at the start.
char Before(std::string_view text, size_t i) {
  return i > 0 ? text[i - 1] : '\0';
}

using Found = std::vector<FoundIdentifier>;

// Empty matches are dropped here, so callers may pass the length of a name or label that turned
// out to be missing.
void Add(Found& out, size_t offset, size_t length, IdentifierKind kind) {
  if (length > 0) out.push_back({offset, length, kind});
}

// local@domain.tld: the domain has two labels at least and ends in letters.
void FindEmails(std::string_view t, Found& out) {
  auto local_char = [](char c) {
    return IsAlnum(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-';
  };
  for (size_t at = t.find('@'); at != std::string_view::npos; at = t.find('@', at + 1)) {
    // The search starts from the "@" and widens to both sides; full stops in front of the local
    // part are then given back.
    size_t start = at;
    while (start > 0 && local_char(t[start - 1]))
      --start;
    while (start < at && t[start] == '.')
      ++start;
    if (start == at) continue;
    size_t end = at + 1;
    while (end < t.size() && (IsAlnum(t[end]) || t[end] == '-' || t[end] == '.'))
      ++end;
    while (end > at + 1 && (t[end - 1] == '.' || t[end - 1] == '-'))
      --end;
    std::string_view domain = t.substr(at + 1, end - at - 1);
    const size_t last_dot = domain.rfind('.');
    // An empty domain has no dot, so the first test already rejects it and front() is never called
    // on an empty view.
    if (last_dot == std::string_view::npos || domain.find("..") != std::string_view::npos ||
        domain.front() == '.')
      continue;
    std::string_view tld = domain.substr(last_dot + 1);
    if (tld.size() < 2 || !std::all_of(tld.begin(), tld.end(), IsAlpha)) continue;
    Add(out, start, end - start, IdentifierKind::kEmail);
  }
}

// Dotted quads, less the ones that name no machine: 0.0.0.0, loopback and masks.
void FindIpv4(std::string_view t, Found& out) {
  for (size_t i = 0; i < t.size(); ++i) {
    // A match may start only at the front of a number that no dot precedes, so the tail of
    // "1.2.3.4.5" is not taken for an address.
    if (!IsDigit(t[i]) || IsAlnum(Before(t, i)) || Before(t, i) == '.') continue;
    size_t j = i;
    int octets[4] = {};
    int parts = 0;
    bool ok = true;
    while (parts < 4) {
      size_t digits = 0;
      int value = 0;
      // Reads up to four digits so that a group of four is seen as too long instead of being cut
      // to three; the value stays below 10000 and cannot overflow.
      while (j < t.size() && IsDigit(t[j]) && digits < 4) {
        value = value * 10 + (t[j] - '0');
        ++digits;
        ++j;
      }
      if (digits == 0 || digits > 3 || value > 255) {
        ok = false;
        break;
      }
      octets[parts++] = value;
      if (parts < 4) {
        if (At(t, j) != '.') {
          ok = false;
          break;
        }
        ++j;
      }
    }
    const char next = At(t, j);
    // A dot followed by a digit means a fifth group, as in a long version number. A dot at the end
    // of a sentence is accepted.
    if (!ok || IsAlnum(next) || (next == '.' && IsDigit(At(t, j + 1)))) continue;
    const bool nobody = octets[0] == 0 || octets[0] == 127 || octets[0] == 255;
    if (!nobody) Add(out, i, j - i, IdentifierKind::kIpAddress);
    i = j;
  }
}

// Colon-separated hexadecimal groups: eight of them, or fewer around one "::".
bool IsIpv6(std::string_view s) {
  // `s` must not be empty, as front() and back() are read below; the caller makes sure that it
  // contains a colon.
  const size_t gap = s.find("::");
  if (gap != std::string_view::npos && s.find("::", gap + 1) != std::string_view::npos)
    return false;
  if (s.find(":::") != std::string_view::npos) return false;
  if (gap == std::string_view::npos && (s.front() == ':' || s.back() == ':')) return false;
  int groups = 0;
  size_t digits = 0;
  bool has_digit = false;
  size_t run = 0;
  for (char c : s) {
    if (c == ':') {
      if (run > 0) ++groups;
      run = 0;
      continue;
    }
    if (++run > 4) return false;
    ++digits;
    has_digit = has_digit || IsDigit(c);
  }
  if (run > 0) ++groups;
  // Without "::" exactly eight groups are needed, which rules out times such as 12:30:45 (three)
  // and hardware addresses (six).
  if (gap == std::string_view::npos ? groups != 8 : groups < 1 || groups > 7) return false;
  // Short or purely alphabetic forms are too likely to be something else: "::1" has one digit and
  // "dead::beef" no decimal one, while "fe80::1" has five digits and passes.
  return digits >= 3 && has_digit;
}

// Takes the longest run of hexadecimal digits and colons and judges it as a whole. A run that
// starts right after a word, colon or dot is refused at its first character and, for the same
// reason, at the following ones, so no part of it is reported.
void FindIpv6(std::string_view t, Found& out) {
  for (size_t i = 0; i < t.size(); ++i) {
    if (!IsHex(t[i]) && t[i] != ':') continue;
    const char before = Before(t, i);
    if (IsWord(before) || before == ':' || before == '.') continue;
    size_t j = i;
    while (j < t.size() && (IsHex(t[j]) || t[j] == ':'))
      ++j;
    const char next = At(t, j);
    if (IsWord(next) || (next == '.' && IsDigit(At(t, j + 1)))) {
      i = j;
      continue;
    }
    if (std::string_view s = t.substr(i, j - i); s.find(':') != std::string_view::npos && IsIpv6(s))
      Add(out, i, j - i, IdentifierKind::kIpAddress);
    i = j;
  }
}

// Six pairs of hexadecimal digits joined by ":", "-" or "_", and the hardware address that an
// interface name is made of ("enx" or "wlx" and twelve digits).
void FindHardwareAddresses(std::string_view t, Found& out) {
  // Six pairs and five separators: 12 + 5 = 17. The loop condition keeps every index within these
  // 17 characters in range.
  constexpr size_t kLength = 17;
  for (size_t i = 0; i + kLength <= t.size(); ++i) {
    const char sep = t[i + 2];
    if (sep != ':' && sep != '-' && sep != '_') continue;
    const char before = Before(t, i);
    // A separator or an alphanumeric character in front means that the pairs belong to something
    // longer; the test of `next` below does the same for the end.
    if (IsAlnum(before) || before == sep) continue;
    bool ok = true;
    bool all_zero = true, all_ones = true;
    for (size_t k = 0; k < 6 && ok; ++k) {
      const size_t at = i + 3 * k;
      ok = IsHex(t[at]) && IsHex(t[at + 1]) && (k == 5 || t[at + 2] == sep);
      all_zero = all_zero && t[at] == '0' && t[at + 1] == '0';
      all_ones = all_ones && Lower(t[at]) == 'f' && Lower(t[at + 1]) == 'f';
    }
    const char next = At(t, i + kLength);
    if (!ok || IsAlnum(next) || (next == sep && IsHex(At(t, i + kLength + 1)))) continue;
    // All zeros is an unset address and all ones is broadcast; neither names a device.
    if (!all_zero && !all_ones) Add(out, i, kLength, IdentifierKind::kHardwareAddress);
    // The loop's own ++i adds the last step, so the search goes on right behind the match.
    i += kLength - 1;
  }
  // Only the twelve digits are reported, not the prefix. A thirteenth hexadecimal digit or a
  // longer word makes it an ordinary name.
  for (std::string_view prefix : {"enx", "wlx"}) {
    for (size_t at = t.find(prefix); at != std::string_view::npos; at = t.find(prefix, at + 1)) {
      if (IsWord(Before(t, at))) continue;
      const size_t start = at + prefix.size();
      size_t end = start;
      while (end < t.size() && IsHex(t[end]))
        ++end;
      if (end - start == 12 && !IsWord(At(t, end)))
        Add(out, start, 12, IdentifierKind::kHardwareAddress);
    }
  }
}

bool IsNameChar(char c) {
  return IsAlnum(c) || c == '.' || c == '_' || c == '-' || static_cast<unsigned char>(c) >= 0x80;
}

// How far a name that starts at `at` goes.
size_t NameEnd(std::string_view t, size_t at) {
  // Returns `at` itself when no name starts there; callers test for this or let Add drop the empty
  // match.
  while (at < t.size() && IsNameChar(t[at]))
    ++at;
  return at;
}

// How far a volume label that starts at `at` goes: to the next separator of a path, the end of
// a field, or a quote; in what a person wrote also to a blank or a punctuation mark.
size_t LabelEnd(std::string_view t, size_t at, TextSource source) {
  size_t end = at;
  while (end < t.size()) {
    const char c = t[end];
    if (c == '/' || c == '\0' || c == '\t' || c == '\n' || c == '\r' || c == '"' || c == '\'')
      break;
    // A blank belongs to the label in other sources: "/media/USB DISK" gives "USB DISK" there, but
    // "USB" in a written sentence.
    if (source == TextSource::kWritten &&
        (c == ' ' || c == ',' || c == ';' || c == ')' || c == '('))
      break;
    ++end;
  }
  // Blanks and full stops at the end are given back, and a label made only of them becomes empty.
  while (end > at && (t[end - 1] == ' ' || t[end - 1] == '.'))
    --end;
  return end;
}

// Home folders and the login names in them; the mount points of removable media with the login
// name and the volume label in them; mail spools; labels named as such.
void FindPaths(std::string_view t, TextSource source, Found& out) {
  for (std::string_view home : {"/home/", "/Users/", "\\Users\\"}) {
    for (size_t at = t.find(home); at != std::string_view::npos; at = t.find(home, at + 1)) {
      const size_t name = at + home.size();
      const size_t end = NameEnd(t, name);
      if (end == name || At(t, end) == '+') continue;  // "lost+found"
      // Both are reported, one inside the other: "/home/anna/x" gives "/home/anna" at 0 with
      // length 10 and "anna" at 6 with length 4. FindIdentifiers keeps this one kind of overlap.
      Add(out, at, end - at, IdentifierKind::kHomePath);
      Add(out, name, end - name, IdentifierKind::kLoginName);
    }
  }
  for (std::string_view media : {"/media/", "/run/media/"}) {
    for (size_t at = t.find(media); at != std::string_view::npos; at = t.find(media, at + 1)) {
      // "/run/media/" contains "/media/", so without this test its paths would be found twice.
      if (media == "/media/" && at >= 4 && t.substr(at - 4, 4) == "/run") continue;
      const size_t first = at + media.size();
      size_t end = NameEnd(t, first);
      if (end == first) continue;
      // Two levels mean login name and label: "/media/anna/BACKUP" gives "anna" and "BACKUP". With
      // one level the name is itself the label, and is measured again by the rules for labels
      // because it may hold blanks.
      if (At(t, end) == '/' && LabelEnd(t, end + 1, source) > end + 1) {
        Add(out, first, end - first, IdentifierKind::kLoginName);
        const size_t label = end + 1;
        Add(out, label, LabelEnd(t, label, source) - label, IdentifierKind::kVolumeLabel);
      } else {
        end = LabelEnd(t, first, source);
        Add(out, first, end - first, IdentifierKind::kVolumeLabel);
      }
    }
  }
  for (std::string_view spool : {"/var/mail/", "/var/spool/mail/"}) {
    for (size_t at = t.find(spool); at != std::string_view::npos; at = t.find(spool, at + 1)) {
      const size_t name = at + spool.size();
      Add(out, name, NameEnd(t, name) - name, IdentifierKind::kLoginName);
    }
  }
  for (std::string_view named : {"/dev/disk/by-label/", "LABEL="}) {
    for (size_t at = t.find(named); at != std::string_view::npos; at = t.find(named, at + 1)) {
      size_t label = at + named.size();
      // An opening quote is stepped over; LabelEnd stops at the closing one.
      if (At(t, label) == '"') ++label;
      Add(out, label, LabelEnd(t, label, source) - label, IdentifierKind::kVolumeLabel);
    }
  }
}

// "Serial Number: X1234", "SerialNumber=X1234", "S/N X1234", "SN: X1234": the value after the
// words, when it holds a digit and has four characters at least.
void FindNamedSerials(std::string_view t, Found& out) {
  auto token_char = [](char c) {
    return IsAlnum(c) || c == '-' || c == '_' || c == '/' || c == '.';
  };
  for (size_t i = 0; i < t.size(); ++i) {
    size_t j = 0;
    // Here `j` ends up behind the introducing words. If no word for "number" follows, it stays
    // right behind "serial", so that "Serial X1234" is accepted too.
    if (StartsWithNoCase(t, i, "serial")) {
      j = i + 6;
      size_t k = j;
      if (At(t, k) == ' ' || At(t, k) == '_' || At(t, k) == '-') ++k;
      for (std::string_view word : {"number", "num", "nr", "no"}) {
        // The letter test keeps "no" from matching the beginning of a longer word such as "not".
        if (StartsWithNoCase(t, k, word) && !IsAlpha(At(t, k + word.size()))) {
          j = k + word.size();
          if (At(t, j) == '.') ++j;
          break;
        }
      }
    } else if (!IsAlnum(Before(t, i)) &&
               (StartsWithNoCase(t, i, "s/n") || StartsWithNoCase(t, i, "sn")) &&
               !IsAlnum(At(t, i + (StartsWithNoCase(t, i, "s/n") ? 3 : 2)))) {
      j = i + (StartsWithNoCase(t, i, "s/n") ? 3 : 2);
    } else {
      continue;
    }
    if (IsAlpha(At(t, j))) continue;  // "serials", "serialize", "snap"
    size_t k = j;
    while (At(t, k) == ' ' || At(t, k) == '\t')
      ++k;
    const char sep = At(t, k);
    // Either a sign or at least one blank must part the words from the value; "serial1234" has
    // neither and is passed over.
    if (sep == ':' || sep == '=' || sep == '#') {
      ++k;
      while (At(t, k) == ' ' || At(t, k) == '\t')
        ++k;
    } else if (k == j) {
      continue;
    }
    if (At(t, k) == '"') ++k;
    size_t end = k;
    while (end < t.size() && token_char(t[end]))
      ++end;
    // Punctuation after the value is removed before its length is checked.
    while (end > k && (t[end - 1] == '.' || t[end - 1] == '-' || t[end - 1] == '/'))
      --end;
    std::string_view token = t.substr(k, end - k);
    // Requiring a digit keeps ordinary words out: in "Serial port COM1" the token is "port" and
    // nothing is reported.
    if (token.size() >= 4 && std::any_of(token.begin(), token.end(), IsDigit)) {
      Add(out, k, end - k, IdentifierKind::kSerialNumber);
      i = end;
    }
  }
}

// Groups of digits joined by single blanks, hyphens or full stops, with an optional "+" in front
// and the first group possibly in brackets: 7 to 15 digits. Dates, numbers grouped in thousands
// and two groups of four (the ranges of I/O ports) are no phone numbers.
void FindPhoneNumbers(std::string_view t, Found& out) {
  for (size_t i = 0; i < t.size(); ++i) {
    const char first = t[i];
    if (!IsDigit(first) && first != '+' && first != '(') continue;
    const char before = Before(t, i);
    // A number that continues a word, path, time or longer number is not examined.
    if (IsWord(before) || before == '.' || before == '-' || before == '/' || before == ':' ||
        before == '+')
      continue;
    size_t j = i;
    bool plus = false, brackets = false;
    if (t[j] == '+') {
      plus = true;
      ++j;
    }
    // Only the lengths of the groups are kept: "+49 30 1234567" becomes 2, 2, 7 with a blank as
    // `sep`, 11 digits in all. The tests below work on these lengths, not on the digits.
    std::vector<size_t> groups;
    char sep = 0;
    bool mixed = false;
    while (j < t.size()) {
      bool bracketed = false;
      // Brackets count only around the first group, and one that is not closed right after its
      // digits ends the attempt.
      if (t[j] == '(' && groups.empty()) {
        bracketed = true;
        ++j;
      }
      size_t digits = 0;
      while (j < t.size() && IsDigit(t[j])) {
        ++digits;
        ++j;
      }
      if (digits == 0) break;
      if (bracketed) {
        if (At(t, j) != ')') break;
        ++j;
        brackets = true;
      }
      groups.push_back(digits);
      const char c = At(t, j);
      // The next group may follow the bracket directly, as in "(030)123456".
      const bool after_bracket = bracketed && c != ' ' && IsDigit(c);
      if (after_bracket) continue;
      if ((c == ' ' || c == '-' || c == '.') && IsDigit(At(t, j + 1))) {
        // `sep` stays the first separator seen; a different one later only sets `mixed`.
        if (sep && c != sep) mixed = true;
        if (!sep) sep = c;
        ++j;
        continue;
      }
      if (bracketed && c == ' ' && IsDigit(At(t, j + 1))) {
        ++j;
        continue;
      }
      break;
    }
    size_t digits = 0;
    for (size_t g : groups)
      digits += g;
    const char next = At(t, j);
    if (groups.empty() || IsWord(next) || digits < 7 || digits > 15) {
      // Goes back one so that the loop's ++i lands on the character that stopped the scan, which
      // may begin another number.
      i = std::max(i, j > 0 ? j - 1 : 0);
      continue;
    }
    // A single group of digits without "+" or brackets may be any number, so it does not qualify.
    bool phone = plus || brackets || groups.size() >= 2;
    // Matches 2024-05-17 (4, 2, 2) and 17.05.2024 (2, 2, 4), provided that the separator is the
    // same throughout.
    const bool date = groups.size() == 3 && !mixed &&
                      ((groups[0] == 4 && groups[1] == 2 && groups[2] == 2) ||
                       (groups[0] == 2 && groups[1] == 2 && groups[2] == 4));
    // "12 345 678" has the groups 2, 3, 3 and is taken for a grouped number. A "+" or brackets
    // overrule this, as they do the two tests that follow.
    bool thousands = groups.size() >= 2 && !plus && !brackets && (sep == ' ' || sep == '.');
    for (size_t g = 1; g < groups.size() && thousands; ++g)
      thousands = groups[g] == 3;
    thousands = thousands && groups[0] <= 3;
    // An example is "0060-0064", whose eight digits would otherwise be enough.
    const bool ranges =
        groups.size() == 2 && groups[0] == 4 && groups[1] == 4 && !plus && !brackets;
    // Dotted numbers of short groups are addresses, masks and versions.
    const bool dotted = sep == '.' && !mixed && !plus && !brackets &&
                        std::all_of(groups.begin(), groups.end(), [](size_t g) { return g <= 3; });
    if (phone && !date && !thousands && !ranges && !dotted)
      Add(out, i, j - i, IdentifierKind::kPhoneNumber);
    i = j;
  }
}

}  // namespace

std::string_view KindName(IdentifierKind kind) {
  switch (kind) {
    case IdentifierKind::kLoginName:
      return "login name";
    case IdentifierKind::kHostName:
      return "host name";
    case IdentifierKind::kSerialNumber:
      return "serial number";
    case IdentifierKind::kHardwareAddress:
      return "hardware address";
    case IdentifierKind::kIpAddress:
      return "IP address";
    case IdentifierKind::kEmail:
      return "e-mail";
    case IdentifierKind::kPhoneNumber:
      return "phone number";
    case IdentifierKind::kHomePath:
      return "home path";
    case IdentifierKind::kVolumeLabel:
      return "volume label";
  }
  return "identifier";
}

std::string_view KindTag(IdentifierKind kind) {
  switch (kind) {
    case IdentifierKind::kLoginName:
      return "login";
    case IdentifierKind::kHostName:
      return "host";
    case IdentifierKind::kSerialNumber:
      return "serial";
    case IdentifierKind::kHardwareAddress:
      return "mac";
    case IdentifierKind::kIpAddress:
      return "ip";
    case IdentifierKind::kEmail:
      return "email";
    case IdentifierKind::kPhoneNumber:
      return "phone";
    case IdentifierKind::kHomePath:
      return "home";
    case IdentifierKind::kVolumeLabel:
      return "label";
  }
  return "id";
}

std::vector<FoundIdentifier> FindIdentifiers(std::string_view text, TextSource source) {
  // The order of the calls matters when two searches report the same stretch: in "SN: 555-1234"
  // both the serial number and the phone number match, and the stable sort keeps the serial number
  // first because it was found first.
  Found all;
  FindEmails(text, all);
  FindHardwareAddresses(text, all);
  FindIpv4(text, all);
  FindIpv6(text, all);
  FindPaths(text, source, all);
  if (source == TextSource::kWritten) {
    FindNamedSerials(text, all);
    FindPhoneNumbers(text, all);
  }
  std::stable_sort(all.begin(), all.end(), [](const FoundIdentifier& a, const FoundIdentifier& b) {
    return a.offset != b.offset ? a.offset < b.offset : a.length > b.length;
  });
  // Where matches overlap, the first and longest stays; only a home path keeps the login name
  // inside it.
  Found kept;
  // `end` is where the last accepted outer match stops; a match that starts before it overlaps. A
  // login name kept inside a home path does not move it.
  size_t end = 0;
  const FoundIdentifier* outer = nullptr;
  for (const FoundIdentifier& f : all) {
    if (f.offset >= end) {
      kept.push_back(f);
      end = f.offset + f.length;
      // Points into `all`, which no longer changes after the sort; a pointer into `kept` could
      // dangle once that vector grows.
      outer = &f;
    } else if (outer && outer->kind == IdentifierKind::kHomePath &&
               f.kind == IdentifierKind::kLoginName && f.offset + f.length <= end) {
      kept.push_back(f);
    }
  }
  return kept;
}

// Short values and names could also turn up inside unrelated words, so they must stand alone to
// count.
bool IsWholeWordOnly(IdentifierKind kind, std::string_view value) {
  return value.size() < kWholeWordBelow || kind == IdentifierKind::kLoginName ||
         kind == IdentifierKind::kHostName;
}

bool OccursAt(std::string_view text, size_t at, std::string_view value, bool whole_word) {
  if (value.empty() || at + value.size() > text.size() ||
      text.compare(at, value.size(), value) != 0)
    return false;
  if (!whole_word) return true;
  // A side needs a boundary only where the value itself has a word character at that edge. "anna"
  // is not found in "joanna" or "anna2", but is in "/home/anna/"; the ends of the text count as
  // boundaries.
  return !(IsWord(Before(text, at)) && IsWord(value.front())) &&
         !(IsWord(At(text, at + value.size())) && IsWord(value.back()));
}

// What cannot be learned is left out without an error, so the list may be empty.
std::vector<Identifier> ThisMachine() {
  std::vector<Identifier> out;
  auto add = [&](IdentifierKind kind, std::string value) {
    if (value.empty()) return;
    Identifier id{kind, std::move(value)};
    if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(std::move(id));
  };
  std::string login, home;
  // The strings are copied at once because getpwuid returns storage that a later call may
  // overwrite.
  if (const passwd* pw = ::getpwuid(::geteuid())) {
    login = pw->pw_name ? pw->pw_name : "";
    home = pw->pw_dir ? pw->pw_dir : "";
  }
  // A non-empty HOME takes precedence over the directory in the user database.
  if (const char* env = std::getenv("HOME"); env && *env) home = env;
  // Trailing slashes are removed so that the path also matches where none follows; a lone "/" is
  // kept for the test below.
  while (home.size() > 1 && home.back() == '/')
    home.pop_back();
  // The names of the root account and its folder are the same on countless machines and identify
  // nobody.
  if (login != "root") add(IdentifierKind::kLoginName, login);
  if (home != "/" && home != "/root") add(IdentifierKind::kHomePath, home);
  utsname names{};
  if (::uname(&names) == 0) {
    std::string host = names.nodename;
    if (!host.starts_with("localhost")) {
      add(IdentifierKind::kHostName, host);
      // The short name is added beside the full one: "desk.example.org" also gives "desk", since
      // either may appear in text.
      if (const size_t dot = host.find('.'); dot != std::string::npos)
        add(IdentifierKind::kHostName, host.substr(0, dot));
    }
  }
  return out;
}

}  // namespace vl
