// Builds the sample vendor database that a fresh installation starts from, as update files in the
// vendor service's format (core/vendordb/update_file.h), from the hardware ID lists that Debian
// ships (pci.ids and usb.ids): their vendors become vendors, their devices products. Service
// levels, dial-up numbers, symptom lists and questions are our own, one set for each kind of
// device, which is guessed from the device's name.
//
//   vendlink_sample_data <pci.ids> <usb.ids> <output directory>
//
// The output is the same for the same inputs. The lists' notes about their own entries ("(wrong
// ID)", "??") and the entries that stand for nobody ("Illegal Vendor ID", "Unknown") are left
// out; a product name that would not tell its vendor ("Optical Mouse") gets the vendor's name in
// front. Texts longer than their fields are shortened here, on word boundaries, so that nothing
// is cut by the database.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/platform/atomic_file.h"
#include "core/platform/codepage.h"
#include "core/settings/key_table.h"
#include "core/vendordb/lower_case.h"

namespace {

constexpr size_t kNameWidth = 30;               // Vendor Name, Product Name
constexpr size_t kEmailWidth = 75;              // Vendor EMail
constexpr int32_t kLastServiceProduct = 39999;  // 40000 on are the user's

enum Kind { kOther, kDisplay, kNetwork, kStorage, kAudio, kInput, kPrinter, kKinds };

struct KindData {
  const char* description;                 // Problems Description, A30
  std::array<const char*, 14> symptoms;    // Problem Description, A25
  std::array<const char*, 3> questions;    // Question, A60
  std::vector<const char*> collect_files;  // Collect File, A13: files a Linux machine has
  const char* vendor_collect;              // Vendor Collect, A20: test areas the vendor wants
};

// Keep in step with enum Kind; the Problems Number of a kind is its value + 1, so that products
// the user adds (Problems Number 1) get the general list.
const KindData kKindData[kKinds] = {
    {"General hardware",
     {"Device not detected", "Device stops working", "System will not start", "System hangs",
      "Error message shown", "Driver will not install", "Works only sometimes", "Overheats",
      "Makes unusual noises", "Slow performance", "Conflicts with a device", "Stopped after update",
      "Power problem", "Other problem"},
     {"When did the problem first appear?", "Did you change any hardware or software just before?",
      "Can you make the problem happen again, and how?"},
     {"os-release"},
     ""},
    {"Display adapters and monitors",
     {"No picture on screen", "Screen flickers", "Wrong colours shown", "Resolution cannot change",
      "Display goes blank", "Lines or dots on screen", "Picture is blurred",
      "Second monitor not found", "Driver will not install", "System hangs in games",
      "Slow screen redraw", "Video playback stutters", "Fan is very loud", "Other display problem"},
     {"Which screen resolution and refresh rate do you use?",
      "Does the problem also appear before the system starts?",
      "Which monitor is connected, and by which cable?"},
     {"os-release", "Xorg.0.log"},
     "7+"},
    {"Network adapters",
     {"No network connection", "Connection drops often", "Slow transfer speed",
      "Cannot get an address", "Wireless not detected", "Weak wireless signal",
      "Cannot join network", "Link light is off", "Driver will not install",
      "Cannot reach websites", "Shares not visible", "Fails after sleep", "Wrong link speed",
      "Other network problem"},
     {"Is the connection wired or wireless?", "Do other devices on the same network work?",
      "When did the connection last work as expected?"},
     {"hosts", "resolv.conf", "nsswitch.conf"},
     "N="},
    {"Drives and storage controllers",
     {"Drive not detected", "Drive makes noises", "Files are damaged", "Slow read or write",
      "Cannot boot from drive", "Wrong capacity shown", "Read errors reported", "Drive disappears",
      "Driver will not install", "RAID array degraded", "Cannot format drive", "Drive runs hot",
      "Data lost after crash", "Other storage problem"},
     {"How full is the drive, and which file system does it use?",
      "Did the drive make unusual noises before the problem?",
      "Is the drive inside the computer or connected externally?"},
     {"fstab", "mke2fs.conf"},
     "5+J+"},
    {"Sound devices",
     {"No sound", "Sound crackles", "Only one speaker works", "Microphone not working",
      "Volume too low", "Sound cuts out", "Sound out of sync", "Device not detected",
      "Driver will not install", "Headphones not detected", "Echo or feedback",
      "Wrong output device", "Hum or hiss", "Other audio problem"},
     {"Which program were you using when the problem appeared?",
      "Are speakers or headphones plugged in, and where?",
      "Does the sound work in the system's own sound test?"},
     {"os-release", "modules"},
     "B+"},
    {"Keyboards and pointing devices",
     {"Device not detected", "Keys do not respond", "Wrong characters typed", "Pointer jumps",
      "Pointer moves slowly", "Buttons do not work", "Scroll wheel fails",
      "Keys repeat by themselves", "Driver will not install", "Stops after sleep",
      "Battery drains quickly", "Cannot pair wireless", "Lights do not work",
      "Other input problem"},
     {"Is the device connected by cable or wirelessly?",
      "Does the device work on another computer?", "Which keyboard layout or language do you use?"},
     {"inputrc", "keyboard"},
     "8+D+"},
    {"Printers and scanners",
     {"Printer not detected", "Pages print blank", "Paper jams", "Print is smeared",
      "Wrong colours printed", "Prints garbage", "Printing is slow", "Jobs stay in queue",
      "Driver will not install", "Scanner not found", "Cannot print over network",
      "Ink or toner not found", "Error light flashes", "Other printer problem"},
     {"Is the printer connected by USB or over the network?",
      "Does the printer's own test page print correctly?", "Which program were you printing from?"},
     {"printcap", "cupsd.conf"},
     "A+"},
};

// Words of a device name that tell its kind, tried in this order.
const std::vector<std::pair<Kind, std::vector<const char*>>> kKindWords = {
    {kPrinter,
     {"printer", "print", "laserjet", "deskjet", "officejet", "inkjet", "scanner", "mfp",
      "multifunction", "plotter", "scanjet"}},
    {kInput,
     {"keyboard", "mouse", "touchpad", "trackball", "joystick", "gamepad", "tablet", "touchscreen",
      "hid", "digitizer", "trackpad", "presenter", "keypad"}},
    {kAudio,
     {"audio", "sound", "speaker", "speakers", "headset", "microphone", "ac97", "hda", "codec",
      "soundblaster", "midi", "headphone", "headphones", "dac"}},
    {kDisplay,
     {"vga", "graphics", "geforce", "radeon", "display", "gpu", "quadro", "monitor", "lcd", "hdmi",
      "displayport", "framebuffer", "video"}},
    {kNetwork,
     {"ethernet", "network", "wireless", "wlan", "wifi", "bluetooth", "lan", "modem", "gigabit",
      "nic", "infiniband", "802", "wan", "10gbe", "gbe"}},
    {kStorage,
     {"sata",  "scsi", "raid", "nvme", "storage", "ide",   "ahci", "disk",  "ssd",    "hdd",
      "flash", "sas",  "emmc", "sd",   "mmc",     "cdrom", "dvd",  "drive", "reader", "nand"}},
};

// (Phone Desc, Phone Number): row 1 is the vendor service's own number.
const std::vector<std::pair<const char*, std::string>> kPhones = {
    {"Vendor service", std::string(vl::key::kDefaultServiceNumber)},
    {"North America", "1-800-555-0142"},
    {"Europe", "+44 20 7946 0321"},
    {"Asia Pacific", "+61 2 5550 4477"},
};

// Warranty groups and their levels (Warranty Name, A25); group 1 is what user products get.
const std::vector<std::vector<const char*>> kWarrantyGroups = {
    {"Standard Warranty", "Extended Warranty", "Out of Warranty"},
    {"Email Support", "Phone Support", "Priority Support"},
    {"Free Support", "Paid Per Incident", "Support Contract"},
    {"Limited Warranty", "Advance Replacement", "On-Site Service"},
};

struct ListVendor {
  std::string name;                  // UTF-8, as in the list
  std::vector<std::string> devices;  // the same
};

// Vendors and their devices from a pci.ids or usb.ids file, up to its first section that is not
// vendors (device classes and the like).
std::vector<ListVendor> ReadIdList(const std::string& path) {
  std::vector<ListVendor> vendors;
  std::ifstream in(path);
  std::string line;
  auto hex4 = [](const std::string& s, size_t at) {
    if (s.size() < at + 6 || s[at + 4] != ' ' || s[at + 5] != ' ') return false;
    for (size_t i = at; i < at + 4; ++i)
      if (!std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
  };
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (hex4(line, 0)) {
      vendors.push_back({line.substr(6), {}});
    } else if (line[0] == '\t' && line.size() > 1 && line[1] != '\t' && hex4(line, 1)) {
      if (!vendors.empty()) vendors.back().devices.push_back(line.substr(7));
    } else if (line[0] != '\t') {
      break;  // "C 00  ...": the vendor list has ended
    }
  }
  return vendors;
}

// What a cut may leave at the end of a name and a person would not write there.
constexpr char kDangling[] = " \t,-/(;:&[";

std::string Trim(std::string s) {
  s.erase(0, s.find_first_not_of(" \t"));
  s.erase(s.find_last_not_of(kDangling) + 1);
  return s;
}

// Where the group opened at `at` closes, nested groups included (the end when it never does).
size_t GroupEnd(const std::string& s, size_t at, char open, char close) {
  int depth = 0;
  for (size_t i = at; i < s.size(); ++i) {
    if (s[i] == open) ++depth;
    if (s[i] == close && --depth == 0) return i + 1;
  }
  return s.size();
}

// Removes every "open ... close" group (and the blank before it).
std::string WithoutGroups(std::string s, char open, char close) {
  for (size_t at; (at = s.find(open)) != std::string::npos;) {
    const size_t end = GroupEnd(s, at, open, close);
    if (at > 0 && s[at - 1] == ' ') --at;
    s.erase(at, end - at);
  }
  return s;
}

// Some names of the lists leave a bracket open ("TVBOX (cold") or close one never opened: the
// stray closer goes, the open one is closed at the end.
std::string Balanced(const std::string& s) {
  std::string out, open;
  for (char c : s) {
    if (c == '(' || c == '[') {
      open += c;
    } else if (c == ')' || c == ']') {
      if (open.empty() || open.back() != (c == ')' ? '(' : '[')) continue;
      open.pop_back();
    }
    out += c;
  }
  for (size_t i = open.size(); i-- > 0;)  // the innermost first
    out += open[i] == '(' ? ')' : ']';
  return out;
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text + " ") {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  return words;
}

bool HasWord(const std::vector<std::string>& words, const std::set<std::string>& any) {
  return std::any_of(words.begin(), words.end(), [&](const auto& w) { return any.count(w) > 0; });
}

// The lists' own notes in a name ("(wrong ID)", "(fake ID)", "(?)", "[anko?]", "??", "[hex]") are
// about the entry, not the vendor or device: they go, and the name proper stays.
std::string WithoutListNotes(const std::string& name) {
  std::string s = name;
  for (const auto& [open, close] : {std::pair{'(', ')'}, std::pair{'[', ']'}}) {
    for (size_t from = 0, at; (at = s.find(open, from)) != std::string::npos;) {
      const size_t end = GroupEnd(s, at, open, close);
      const std::string inside = vl::AsciiLower(s.substr(at + 1, end - at - 2));
      if (inside.find('?') != std::string::npos || inside.find("wrong") != std::string::npos ||
          inside == "fake id" || inside == "hex") {
        s.erase(at, end - at);
      } else {
        from = end;
      }
    }
  }
  // Words of nothing but question marks; a question mark in front of the name or after it.
  std::string out;
  std::istringstream words(s);
  for (std::string word; words >> word;) {
    if (word.find_first_not_of('?') == std::string::npos) continue;
    out += (out.empty() ? "" : " ") + word;
  }
  out.erase(0, out.find_first_not_of('?'));
  while (!out.empty() && out.back() == '?')
    out.pop_back();
  return Trim(out);
}

// Entries that stand for no vendor one could write to ("Illegal Vendor ID", "Unknown
// Manufacturer") or no product one would ask about (reserved or dummy functions, "Device").
bool IsPlaceholder(const std::string& name, bool vendor) {
  const std::vector<std::string> words = Words(name);
  if (words.empty()) return true;
  if (vendor) {
    static const std::set<std::string> kVendorWords = {"unknown", "illegal", "invalid",
                                                       "vendor",  "id",      "manufacturer"};
    return std::all_of(words.begin(), words.end(),
                       [](const auto& w) { return kVendorWords.count(w) > 0; });
  }
  static const std::set<std::string> kDeviceWords = {"unknown", "reserved", "dummy", "placeholder"};
  return HasWord(words, kDeviceWords) || words == std::vector<std::string>{"device"};
}

// `s` cut to at most `width` characters at the last word boundary (a blank, or after "/", "-" or
// ","), without what would dangle at the end and without a bracket left open.
std::string CutAtWord(const std::string& s, size_t width) {
  if (s.size() <= width) return Trim(s);
  size_t cut = 0;
  for (size_t i = 1; i <= width; ++i)
    if (s[i] == ' ' || std::strchr("/-,", s[i - 1])) cut = i;
  std::string out = Trim(s.substr(0, cut > 0 ? cut : width));
  for (const auto& [open, close] : {std::pair{'(', ')'}, std::pair{'[', ']'}}) {
    const size_t at = out.rfind(open);
    if (at != std::string::npos && out.find(close, at) == std::string::npos)
      out = Trim(out.substr(0, at));
  }
  return out;
}

// A Windows-1252 name of at most `width` characters, without double quotes.
std::string ShortName(const std::string& utf8, size_t width, bool company) {
  std::string s = vl::Utf8ToCp1252(utf8);
  std::replace(s.begin(), s.end(), '"', '\'');
  s = Trim(Balanced(s));
  // Bracketed parts go first when the name is too long, unless they are all there is.
  for (const auto& [open, close] : {std::pair{'(', ')'}, std::pair{'[', ']'}}) {
    if (s.size() <= width) break;
    if (std::string without = Trim(WithoutGroups(s, open, close)); !without.empty())
      s = without;
    else if (s.front() == open && s.back() == close)
      s = Trim(s.substr(1, s.size() - 2));
  }
  if (company) {
    static const char* const kSuffixes[] = {
        " Co., Ltd.", " Co.,Ltd.",     " Co., Ltd",   " Co. Ltd.",     " Corporation",
        " Corp.",     " Inc.",         " Inc",        " Ltd.",         " Ltd",
        " Limited",   " GmbH",         " AG",         " S.A.",         " LLC",
        " B.V.",      " Technologies", " Technology", " International"};
    for (bool cut = true; s.size() > width && cut;) {
      cut = false;
      for (const char* suffix : kSuffixes) {
        const std::string x(suffix);
        if (s.size() >= x.size() && s.compare(s.size() - x.size(), x.size(), x) == 0) {
          s = Trim(s.substr(0, s.size() - x.size()));
          cut = true;
        }
      }
    }
  }
  return CutAtWord(s, width);
}

// Company forms: the words that say what kind of company it is, not which.
const std::set<std::string> kCompanyForms = {
    "inc", "incorporated", "corp", "corporation", "co", "company", "ltd", "limited",
    "llc", "gmbh",         "ag",   "sa",          "bv", "plc",     "srl", "spa",
    "kk",  "nv",           "oy",   "ab",          "as", "pte",     "pty"};

// Vendors the two lists spell differently ("Intel Corporation", "Intel Corp.", "Intel") are one:
// their names compare without bracketed parts, punctuation, case and company-form words at the end.
std::string VendorKey(const std::string& name) {
  std::vector<std::string> words = Words(WithoutGroups(WithoutGroups(name, '(', ')'), '[', ']'));
  while (words.size() > 1 && kCompanyForms.count(words.back()))
    words.pop_back();
  std::string key;
  for (const std::string& w : words)
    key += w + " ";
  return key.empty() ? vl::AsciiLower(name) : key;
}

// What a vendor may be called in front of a product name (Windows-1252), longest first: its name
// without the company form ("Tiger Jet Network, Inc.": "Tiger Jet Network"), the short form the
// list gives in brackets ("[AMD]"), that name with fewer words but at least two ("Tiger Jet"),
// and the name proper without the trade words after it ("Samsung Electronics": "Samsung").
std::vector<std::string> VendorPrefixes(const std::string& cp1252_name) {
  static const std::set<std::string> kTradeWords = {
      "technology",  "technologies",   "tech",          "semiconductor", "semiconductors",
      "electronics", "electronic",     "systems",       "system",        "computer",
      "computers",   "communications", "international", "industries",    "industrial",
      "group",       "holdings",       "enterprises",   "products",      "solutions",
      "network",     "networks"};
  std::vector<std::string> words;
  std::istringstream in(WithoutGroups(WithoutGroups(cp1252_name, '(', ')'), '[', ']'));
  for (std::string word; in >> word;)
    words.push_back(word);
  auto plain = [](const std::string& word) {
    const std::vector<std::string> w = Words(word);
    return w.size() == 1 ? w[0] : std::string();
  };
  auto joined = [&](size_t count) {
    std::string name;
    for (size_t i = 0; i < count; ++i)
      name += (name.empty() ? "" : " ") + words[i];
    name = Trim(name);
    while (!name.empty() && (name.back() == ',' || name.back() == '.'))
      name = Trim(name.substr(0, name.size() - 1));
    return name;
  };
  std::vector<std::string> prefixes;
  auto add = [&](const std::string& prefix) {
    if (!prefix.empty() && std::find(prefixes.begin(), prefixes.end(), prefix) == prefixes.end())
      prefixes.push_back(prefix);
  };
  size_t count = words.size();
  while (count > 1 && kCompanyForms.count(plain(words[count - 1])))
    --count;
  add(joined(count));
  if (size_t open = cp1252_name.find('['), close = cp1252_name.find(']', open);
      open != std::string::npos && close != std::string::npos && close > open + 1)
    add(cp1252_name.substr(open + 1, close - open - 1));
  for (size_t fewer = count - 1; fewer >= 2 && count > 2; --fewer)
    add(joined(fewer));
  while (count > 1 && (kCompanyForms.count(plain(words[count - 1])) ||
                       kTradeWords.count(plain(words[count - 1]))))
    --count;
  add(joined(count));
  return prefixes;
}

// A word that names a model ("DWA-130", "802.11n"): letters and digits in one.
bool HasModelWord(const std::string& name) {
  std::istringstream in(name);
  for (std::string word; in >> word;) {
    const bool digit =
        std::any_of(word.begin(), word.end(), [](unsigned char c) { return std::isdigit(c); });
    const bool letter =
        std::any_of(word.begin(), word.end(), [](unsigned char c) { return std::isalpha(c); });
    if (digit && letter) return true;
  }
  return false;
}

// Words that name a kind of device ("mouse", "speakers") are everyone's, however few use them.
bool IsKindWord(const std::string& word) {
  for (const auto& [kind, keys] : kKindWords)
    for (const char* key : keys)
      if (word == key) return true;
  return false;
}

Kind KindOf(const std::string& device_name) {
  const std::vector<std::string> words = Words(device_name);
  for (const auto& [kind, keys] : kKindWords)
    for (const char* key : keys)
      if (std::find(words.begin(), words.end(), key) != words.end()) return kind;
  return kOther;
}

// The product names of the sample data. A name that several vendors use ("Internet Phone") and
// that names no model, or one made only of words every vendor uses ("USB 2.0 Hub"), would point
// to whichever vendor came first: such a name is given its vendor's name in front ("Tiger Jet
// Internet Phone").
class ProductNames {
 public:
  // A word is everyone's when the devices of this many vendors use it.
  static constexpr size_t kCommonWordVendors = 12;

  void Count(size_t vendor, const std::string& device) {
    const std::string shown = ShortName(device, kNameWidth, false);
    vendors_of_name_[vl::Cp1252Lower(shown)].insert(vendor);
    for (const std::string& word : Words(shown))
      vendors_of_word_[word].insert(vendor);
  }

  // `shown`: a device's name as ShortName makes it.
  bool IsGeneric(const std::string& shown) const {
    auto named = vendors_of_name_.find(vl::Cp1252Lower(shown));
    if (named != vendors_of_name_.end() && named->second.size() > 1 && !HasModelWord(shown))
      return true;
    const std::vector<std::string> words = Words(shown);
    return std::all_of(words.begin(), words.end(), [&](const std::string& w) {
      auto it = vendors_of_word_.find(w);
      return IsKindWord(w) ||
             (it != vendors_of_word_.end() && it->second.size() >= kCommonWordVendors);
    });
  }

  // The name shown for `device` of a vendor that may be called `vendor_prefixes` (Windows-1252):
  // with the longest prefix that fits, else cut after the shortest.
  std::string NameOf(const std::string& device,
                     const std::vector<std::string>& vendor_prefixes) const {
    std::string alone = ShortName(device, kNameWidth, false);
    if (alone.empty() || vendor_prefixes.empty() || !IsGeneric(alone)) return alone;
    const std::string lower = vl::AsciiLower(alone);
    for (const std::string& prefix : vendor_prefixes) {
      const std::string p = vl::AsciiLower(prefix);
      if (lower.compare(0, p.size(), p) == 0 &&
          (lower.size() == p.size() || !std::isalnum(static_cast<unsigned char>(lower[p.size()]))))
        return alone;  // it says its vendor already
    }
    for (const std::string& prefix : vendor_prefixes)
      if (prefix.size() + 1 + alone.size() <= kNameWidth) return prefix + " " + alone;
    const std::string& shortest = *std::min_element(
        vendor_prefixes.begin(), vendor_prefixes.end(),
        [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
    return CutAtWord(shortest + " " + alone, kNameWidth);
  }

 private:
  std::map<std::string, std::set<size_t>> vendors_of_name_, vendors_of_word_;
};

uint32_t Mix(uint32_t n) {
  n ^= n >> 16;
  n *= 0x45d9f3bu;
  n ^= n >> 16;
  return n;
}

// Vendor Status, spread as a vendor service's list would be: most vendors active, some with paid
// support, some reached by e-mail only, a few not available. Only the statuses the lists' legends
// explain are given.
int StatusOf(int32_t number) {
  const uint32_t h = Mix(static_cast<uint32_t>(number)) % 100;
  return h < 70 ? 3 : h < 84 ? 4 : h < 94 ? 2 : 1;
}

std::string EmailOf(const std::string& name) {
  std::string slug;
  for (const std::string& w : Words(name))
    slug += (slug.empty() ? "" : "-") + w;
  if (slug.empty()) slug = "vendor";
  const std::string head = "support@", tail = ".example";
  return head + slug.substr(0, kEmailWidth - head.size() - tail.size()) + tail;
}

std::string Quoted(const std::string& text) {
  return text.empty() ? "" : "\"" + text + "\"";
}

// Our own texts must fit their fields whole: the database would cut them.
bool OwnTextsFit() {
  bool fit = true;
  auto check = [&](std::string_view text, size_t width) {
    if (text.size() <= width) return;
    std::fprintf(stderr, "longer than %zu: %.*s\n", width, static_cast<int>(text.size()),
                 text.data());
    fit = false;
  };
  for (const KindData& kind : kKindData) {
    check(kind.description, 30);
    for (const char* text : kind.symptoms)
      check(text, 25);
    for (const char* text : kind.questions)
      check(text, 60);
    for (const char* file : kind.collect_files)
      check(file, 13);
    check(kind.vendor_collect, 20);
  }
  for (const auto& [desc, number] : kPhones) {
    check(desc, 30);
    check(number, 16);
  }
  for (const auto& group : kWarrantyGroups)
    for (const char* level : group)
      check(level, 25);
  return fit;
}

bool Write(const std::string& dir, const std::string& table, const std::string& text) {
  const std::string path = dir + "/" + table + ".txt";
  // Shipped: every user of an installation reads it, unlike the private files the program makes
  // for one user.
  const vl::Status written = vl::WriteFileAtomically(path, text);
  std::string error = written.message();
  if (written) {
    if (::chmod(path.c_str(), 0644) == 0) return true;
    error = std::strerror(errno);
  }
  std::fprintf(stderr, "cannot write %s.txt: %s\n", table.c_str(), error.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <pci.ids> <usb.ids> <output directory>\n", argv[0]);
    return 2;
  }
  if (!OwnTextsFit()) return 1;
  std::vector<ListVendor> lists[] = {ReadIdList(argv[1]), ReadIdList(argv[2])};
  if (lists[0].empty() && lists[1].empty()) {
    std::fprintf(stderr, "no vendors in %s or %s\n", argv[1], argv[2]);
    return 1;
  }
  const std::string out = argv[3];

  // Probcode and question rows: one per distinct text.
  std::map<std::string, int> probcode_numbers, question_numbers;
  std::ostringstream probcode, question, problems;
  for (int k = 0; k < kKinds; ++k) {
    const KindData& kind = kKindData[k];
    problems << k + 1 << "," << Quoted(kind.description) << "," << k << ",";
    for (const char* text : kind.symptoms) {
      auto [it, added] = probcode_numbers.emplace(text, 100 + probcode_numbers.size() + 1);
      if (added) probcode << it->second << "," << Quoted(text) << "\n";
      problems << it->second << ",";
    }
    for (const char* text : kind.questions) {
      auto [it, added] = question_numbers.emplace(text, 500 + question_numbers.size() + 1);
      if (added) question << it->second << "," << Quoted(text) << "\n";
      problems << it->second << ",";
    }
    problems << "0,0,0\n";
  }

  std::ostringstream phones, warrdesc;
  for (size_t i = 0; i < kPhones.size(); ++i)
    phones << i + 1 << "," << Quoted(kPhones[i].first) << "," << Quoted(kPhones[i].second) << "\n";
  int warranty_index = 0;
  for (size_t g = 0; g < kWarrantyGroups.size(); ++g)
    for (const char* level : kWarrantyGroups[g])
      warrdesc << ++warranty_index << "," << g + 1 << "," << Quoted(level) << "\n";

  // Vendors of both lists, one per name, with the devices of all their entries.
  struct Vendor {
    std::string name;  // Windows-1252, as shown
    std::vector<std::string> prefixes;
    std::vector<std::string> devices;  // UTF-8, without the lists' notes
  };
  std::vector<Vendor> merged;
  std::map<std::string, size_t> vendor_slots;
  for (const auto& list : lists) {
    for (const ListVendor& lv : list) {
      const std::string full = WithoutListNotes(lv.name);
      const std::string name = ShortName(full, kNameWidth, true);
      if (IsPlaceholder(name, true)) continue;
      auto [it, added] = vendor_slots.emplace(VendorKey(name), merged.size());
      if (added) merged.push_back({name, VendorPrefixes(vl::Utf8ToCp1252(full)), {}});
      for (const std::string& device : lv.devices) {
        const std::string clean = WithoutListNotes(device);
        if (!IsPlaceholder(clean, false)) merged[it->second].devices.push_back(clean);
      }
    }
  }
  ProductNames names;
  for (size_t v = 0; v < merged.size(); ++v)
    for (const std::string& device : merged[v].devices)
      names.Count(v, device);

  // Then every device under a name no product has yet.
  std::set<std::string> product_keys;
  std::ostringstream vendors, products;
  int32_t product_number = 0;
  for (size_t v = 0; v < merged.size(); ++v) {
    const int32_t vendor = static_cast<int32_t>(v + 1);
    const int status = StatusOf(vendor);
    vendors << vendor << "," << Quoted(merged[v].name) << "," << Quoted(EmailOf(merged[v].name))
            << "," << status << "\n";
    const int warranty = status == 4 ? 3 : status == 2 ? 2 : status == 3 ? 1 + 3 * (vendor % 2) : 1;
    for (const std::string& device : merged[v].devices) {
      const std::string product = names.NameOf(device, merged[v].prefixes);
      if (product.empty() || product_number == kLastServiceProduct ||
          !product_keys.insert(vl::Cp1252Lower(product)).second)
        continue;
      ++product_number;
      const Kind kind = KindOf(device);
      const KindData& data = kKindData[kind];
      const bool asks_files = (status == 3 || status == 4) && product_number % 2 == 0;
      products << product_number << "," << vendor << "," << Quoted(product) << ",";
      for (size_t f = 0; f < 5; ++f)
        products << (asks_files && f < data.collect_files.size() ? Quoted(data.collect_files[f])
                                                                 : "")
                 << ",";
      const uint32_t phone = Mix(static_cast<uint32_t>(vendor) * 7919u) % 10;
      products << warranty << "," << kind + 1 << "," << (phone < 4 ? phone + 1 : 1) << ","
               << Quoted(status == 4 ? data.vendor_collect : "") << "\n";
    }
  }

  const bool ok = Write(out, "vendors", vendors.str()) && Write(out, "products", products.str()) &&
                  Write(out, "warrdesc", warrdesc.str()) && Write(out, "phones", phones.str()) &&
                  Write(out, "problems", problems.str()) &&
                  Write(out, "probcode", probcode.str()) && Write(out, "question", question.str());
  std::printf("sample vendor data: %zu vendors, %d products\n", merged.size(), product_number);
  return ok ? 0 : 1;
}
