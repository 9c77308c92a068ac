// Names of PCI and USB vendors, devices and classes from the pci.ids and usb.ids lists the
// system keeps (Debian: the pci.ids and usb.ids packages). Only the vendors asked for are taken
// from a list, so one pass over it is all a collection costs.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace vl::collector {

class HardwareIds {
 public:
  // Takes from a list's text the names of `vendors`, their devices, and every class and subclass.
  void Load(std::string_view text, const std::set<uint16_t>& vendors);
  // Finds the list among the usual places ("pci.ids" or "usb.ids"); false when there is none.
  bool LoadSystemList(std::string_view file_name, const std::set<uint16_t>& vendors);

  // Empty when the list does not know the id.
  std::string Vendor(uint16_t vendor) const;
  std::string Device(uint16_t vendor, uint16_t device) const;
  std::string Class(uint8_t class_code) const;
  // The subclass's name, else the class's.
  std::string Subclass(uint8_t class_code, uint8_t subclass) const;

 private:
  std::map<uint16_t, std::string> vendors_;
  std::map<uint32_t, std::string> devices_;
  std::map<uint8_t, std::string> classes_;
  std::map<uint16_t, std::string> subclasses_;  // class << 8 | subclass
};

}  // namespace vl::collector
