/*
 * Turns the text of an id list into four maps and answers name lookups from them. Load walks the
 * lines once and remembers the latest unindented heading, because an indented line carries just
 * its own id. LoadSystemList reads a file and passes its text to Load, so one of the two has to
 * run before the lookups, which give an empty string for an unknown id.
 */
#include "hardware_ids.h"

#include "system_files.h"

namespace vl::collector {
namespace {

// A line "hhhh  name" (hexadecimal id of `digits` digits, two blanks, the name).
bool IdLine(std::string_view line, size_t digits, uint32_t& id, std::string_view& name) {
  // The length test guarantees that line[digits] exists. One blank is enough here; the loop below
  // drops the rest.
  if (line.size() < digits + 2 || line[digits] != ' ') return false;
  int64_t v = ParseHex(line.substr(0, digits), -1);
  if (v < 0) return false;
  id = static_cast<uint32_t>(v);
  name = line.substr(digits);
  while (!name.empty() && name.front() == ' ')
    name.remove_prefix(1);
  return !name.empty();
}

// Class 0x02 with subclass 0x80 gives 0x0280. Load and Subclass both build their keys here, so
// they cannot drift apart.
uint16_t SubclassKey(uint32_t c, uint32_t s) {
  return static_cast<uint16_t>((c & 0xFF) << 8 | (s & 0xFF));
}

}  // namespace

void HardwareIds::Load(std::string_view text, const std::set<uint16_t>& vendors) {
  // Under kNothing and kOtherVendor the indented lines are dropped.
  enum class In { kNothing, kVendor, kOtherVendor, kClass } in = In::kNothing;
  uint32_t vendor = 0, klass = 0;
  for (std::string_view line : Lines(text)) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    uint32_t id;
    std::string_view name;
    if (line.front() != '\t') {
      if (line.size() > 2 && line[0] == 'C' && line[1] == ' ' &&
          IdLine(line.substr(2), 2, id, name)) {
        in = In::kClass;
        klass = id;
        classes_[static_cast<uint8_t>(id)] = std::string(name);
      } else if (IdLine(line, 4, id, name)) {
        vendor = id;
        in = vendors.contains(static_cast<uint16_t>(id)) ? In::kVendor : In::kOtherVendor;
        if (in == In::kVendor) vendors_[static_cast<uint16_t>(id)] = std::string(name);
      } else {
        in = In::kNothing;
      }
      continue;
    }
    // One tab: a device of the vendor or a subclass of the class; two tabs: deeper levels.
    if (line.size() > 1 && line[1] == '\t') continue;
    line.remove_prefix(1);
    // Vendor 0x1234 with device 0x1111 gives key 0x12341111; Device has to build the same key.
    if (in == In::kVendor && IdLine(line, 4, id, name))
      devices_[vendor << 16 | id] = std::string(name);
    else if (in == In::kClass && IdLine(line, 2, id, name))
      subclasses_[SubclassKey(klass, id)] = std::string(name);
  }
}

bool HardwareIds::LoadSystemList(std::string_view file_name, const std::set<uint16_t>& vendors) {
  // The first directory with a readable list wins; lists are not merged.
  for (std::string_view dir : {"/usr/share/misc/", "/usr/share/hwdata/", "/usr/share/"}) {
    auto text = ReadPublic(std::string(dir) + std::string(file_name), 16 << 20);
    if (!text) continue;
    Load(*text, vendors);
    return true;
  }
  return false;
}

std::string HardwareIds::Vendor(uint16_t vendor) const {
  auto it = vendors_.find(vendor);
  return it == vendors_.end() ? std::string() : it->second;
}

std::string HardwareIds::Device(uint16_t vendor, uint16_t device) const {
  auto it = devices_.find(static_cast<uint32_t>(vendor) << 16 | device);
  return it == devices_.end() ? std::string() : it->second;
}

std::string HardwareIds::Class(uint8_t class_code) const {
  auto it = classes_.find(class_code);
  return it == classes_.end() ? std::string() : it->second;
}

std::string HardwareIds::Subclass(uint8_t class_code, uint8_t subclass) const {
  auto it = subclasses_.find(SubclassKey(class_code, subclass));
  return it == subclasses_.end() ? Class(class_code) : it->second;
}

}  // namespace vl::collector
