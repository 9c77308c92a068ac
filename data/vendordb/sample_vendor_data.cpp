// Builds the sample vendor database that a fresh installation starts from, as update files in the
// vendor service's format (core/vendordb/update_file.h), from the hardware ID lists that Debian
// ships (pci.ids and usb.ids): their vendors become vendors, their devices products. Service
// levels, dial-up numbers, symptom lists and questions are our own, one set for each kind of
// device, which is guessed from the device's name.
//
//   vendlink_sample_data <pci.ids> <usb.ids> <output directory>
//
// The output is the same for the same inputs. Texts longer than their fields are shortened
// here, on word boundaries, so that nothing is cut by the database.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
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

struct Device {
  std::string name;  // UTF-8, as in the list
};

struct ListVendor {
  std::string name;
  std::vector<Device> devices;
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
      if (!vendors.empty()) vendors.back().devices.push_back({line.substr(7)});
    } else if (line[0] != '\t') {
      break;  // "C 00  ...": the vendor list has ended
    }
  }
  return vendors;
}

std::string Trim(std::string s) {
  const char* blanks = " \t,-/(;:";
  s.erase(0, s.find_first_not_of(" \t"));
  s.erase(s.find_last_not_of(blanks) + 1);
  return s;
}

// Removes every "open ... close" group (and the blank before it).
std::string WithoutGroups(std::string s, char open, char close) {
  for (size_t at; (at = s.find(open)) != std::string::npos;) {
    size_t end = s.find(close, at);
    end = end == std::string::npos ? s.size() : end + 1;
    if (at > 0 && s[at - 1] == ' ') --at;
    s.erase(at, end - at);
  }
  return s;
}

// A Windows-1252 name of at most `width` characters, without double quotes.
std::string ShortName(const std::string& utf8, size_t width, bool company) {
  std::string s = vl::Utf8ToCp1252(utf8);
  std::replace(s.begin(), s.end(), '"', '\'');
  s = Trim(s);
  if (s.size() > width) s = Trim(WithoutGroups(s, '(', ')'));
  if (s.size() > width) s = Trim(WithoutGroups(s, '[', ']'));
  if (company) {
    static const char* kSuffixes[] = {" Co., Ltd.",    " Co.,Ltd.",   " Co., Ltd",     " Co. Ltd.",
                                      " Corporation",  " Corp.",      " Inc.",         " Inc",
                                      " Ltd.",         " Ltd",        " Limited",      " GmbH",
                                      " AG",           " S.A.",       " LLC",          " B.V.",
                                      " Technologies", " Technology", " International"};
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
  if (s.size() > width) {
    size_t space = s.rfind(' ', width);
    s = Trim(s.substr(0, space == std::string::npos || space < width / 2 ? width : space));
  }
  return s.substr(0, width);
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

Kind KindOf(const std::string& device_name) {
  const std::vector<std::string> words = Words(device_name);
  for (const auto& [kind, keys] : kKindWords)
    for (const char* key : keys)
      if (std::find(words.begin(), words.end(), key) != words.end()) return kind;
  return kOther;
}

// Vendors the two lists spell differently ("Intel Corporation", "Intel Corp.", "Intel") are one:
// their names compare without bracketed parts, punctuation, case and company-form words at the end.
std::string VendorKey(const std::string& name) {
  static const std::set<std::string> kForms = {
      "inc", "incorporated", "corp", "corporation", "co", "company", "ltd", "limited",
      "llc", "gmbh",         "ag",   "sa",          "bv", "plc",     "srl", "spa",
      "kk",  "nv",           "oy",   "ab",          "as", "pte",     "pty"};
  std::vector<std::string> words = Words(WithoutGroups(WithoutGroups(name, '(', ')'), '[', ']'));
  while (words.size() > 1 && kForms.count(words.back()))
    words.pop_back();
  std::string key;
  for (const std::string& w : words)
    key += w + " ";
  return key.empty() ? vl::AsciiLower(name) : key;
}

uint32_t Mix(uint32_t n) {
  n ^= n >> 16;
  n *= 0x45d9f3bu;
  n ^= n >> 16;
  return n;
}

// Vendor Status: 0 for entries the lists mark as wrong or fake, else a spread of the others.
int StatusOf(int32_t number, const std::string& name) {
  const std::string lower = vl::AsciiLower(name);
  if (lower.find("wrong") != std::string::npos || lower.find("fake") != std::string::npos ||
      lower.find("illegal") != std::string::npos)
    return 0;
  const uint32_t h = Mix(static_cast<uint32_t>(number)) % 100;
  return h < 55 ? 3 : h < 70 ? 2 : h < 82 ? 4 : h < 90 ? 1 : h < 95 ? 5 : 6;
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
  std::string error;
  if (vl::WriteFileAtomically(dir + "/" + table + ".txt", text, &error)) return true;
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

  // Vendors of both lists, one per name; then every device under a name no product has yet.
  std::map<std::string, int32_t> vendor_numbers;
  std::set<std::string> product_keys;
  std::ostringstream vendors, products;
  int32_t product_number = 0;
  for (const auto& list : lists) {
    for (const ListVendor& lv : list) {
      const std::string name = ShortName(lv.name, kNameWidth, true);
      if (name.empty()) continue;
      auto [it, added] = vendor_numbers.emplace(VendorKey(name), vendor_numbers.size() + 1);
      const int32_t vendor = it->second;
      const int status = StatusOf(vendor, name);
      if (added)
        vendors << vendor << "," << Quoted(name) << "," << Quoted(EmailOf(name)) << "," << status
                << "\n";
      const int warranty = status == 4   ? 3
                           : status == 2 ? 2
                           : status == 3 ? 1 + 3 * (vendor % 2)
                                         : 1;
      for (const Device& device : lv.devices) {
        const std::string product = ShortName(device.name, kNameWidth, false);
        if (product.empty() || product_number == kLastServiceProduct ||
            !product_keys.insert(vl::Cp1252Lower(product)).second)
          continue;
        ++product_number;
        const Kind kind = KindOf(device.name);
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
  }

  const bool ok = Write(out, "vendors", vendors.str()) && Write(out, "products", products.str()) &&
                  Write(out, "warrdesc", warrdesc.str()) && Write(out, "phones", phones.str()) &&
                  Write(out, "problems", problems.str()) &&
                  Write(out, "probcode", probcode.str()) && Write(out, "question", question.str());
  std::printf("sample vendor data: %zu vendors, %d products\n", vendor_numbers.size(),
              product_number);
  return ok ? 0 : 1;
}
