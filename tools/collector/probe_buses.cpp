// The buses (C): which kinds the machine has, and every PCI and USB device on them.
#include <cstdio>
#include <set>

#include "core/summary/diagnostic_records.h"
#include "core/summary/vocabulary.h"
#include "hardware_ids.h"
#include "probes.h"
#include "system_files.h"

namespace vl::collector {
namespace {

using namespace records;

const std::string kPciDevices = "/sys/bus/pci/devices/";
const std::string kUsbDevices = "/sys/bus/usb/devices/";

// Gives four lower-case digits, so 5 becomes "0005". The mask drops everything above 16 bits.
std::string Hex4(int64_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04llx", static_cast<unsigned long long>(v & 0xFFFF));
  return buf;
}

// klass is the whole class number from sysfs: in 0x010802 the class is 0x01, the subclass 0x08 and
// the programming interface 0x02.
struct PciDevice {
  std::string slot, driver, link;
  int64_t vendor = 0, device = 0, klass = 0, sub_vendor = 0, sub_device = 0;
};

std::vector<PciDevice> PciDevices() {
  std::vector<PciDevice> devices;
  for (const std::string& slot : ListNames(kPciDevices)) {
    const std::string dir = kPciDevices + slot + "/";
    PciDevice d;
    d.slot = slot;
    // The -1 marks a slot whose vendor could not be read, and the test at the end of the loop
    // drops such a slot. The other numbers fall back to 0 and do not cost the device its row.
    d.vendor = ReadNumber(dir + "vendor", -1);
    d.device = ReadNumber(dir + "device", 0);
    d.klass = ReadNumber(dir + "class", 0);
    d.sub_vendor = ReadNumber(dir + "subsystem_vendor", 0);
    d.sub_device = ReadNumber(dir + "subsystem_device", 0);
    d.driver = LinkName(dir + "driver");
    std::string speed = ReadValue(dir + "current_link_speed");
    std::string width = ReadValue(dir + "current_link_width");
    // A speed of "8.0 GT/s PCIe" and a width of 4 give "8.0 GT/s PCIe x4". ProbeBuses takes a
    // non-empty link as the sign of PCI Express, so an unknown speed has to leave it empty.
    if (!speed.empty() && speed.find("Unknown") == std::string::npos)
      d.link = speed + (width.empty() ? "" : " x" + width);
    if (d.vendor >= 0) devices.push_back(d);
  }
  return devices;
}

// The shift drops the programming interface: 0x010700 becomes 0x0107, serial attached SCSI. The
// two virtio devices are matched by id, whatever class they report.
bool IsScsiController(const PciDevice& d) {
  const int64_t sub = d.klass >> 8;
  return sub == 0x0100 || sub == 0x0107 ||
         (d.vendor == 0x1af4 && (d.device == 0x1004 || d.device == 0x1048));
}

// `kind` is the position of the bus in the record, so the entry starts at kind times kEntrySize. A
// bus without devices is left unmarked.
void MarkBus(Collected& out, int kind, int devices, std::string_view detail) {
  if (devices <= 0) return;
  const size_t at = bus::kEntrySize * static_cast<size_t>(kind);
  out.Word(kBus, at + bus::kPresent, 1);
  out.Word(kBus, at + bus::kDevices, devices);
  out.Text(kBus, at + bus::kDetail, bus::kDetailWidth, detail);
}

int Count(const std::string& dir) {
  return static_cast<int>(ListNames(dir).size());
}

}  // namespace

// The PCI list is read once and serves the bus entries, the main bus fields and the table. The
// vendors are gathered in the first loop because the id list keeps names just for the vendors it
// is given.
void ProbeBuses(ProbeContext& c) {
  const std::vector<PciDevice> pci = PciDevices();
  bool express = false;
  int scsi = 0;
  std::set<uint16_t> pci_vendors;
  for (const PciDevice& d : pci) {
    // One device with a known link is enough to report PCI Express for the whole bus.
    express = express || !d.link.empty();
    if (IsScsiController(d)) ++scsi;
    pci_vendors.insert(static_cast<uint16_t>(d.vendor));
  }
  // Record 65 keeps its cache flag (entry 6) for the program: VLB is never marked.
  c.out.Record(kBus);
  MarkBus(c.out, vocab::kIsa, Count("/sys/bus/isa/devices"), "");
  MarkBus(c.out, vocab::kEisa, Count("/sys/bus/eisa/devices"), "");
  MarkBus(c.out, vocab::kPnp, Count("/sys/bus/pnp/devices"),
          IsDirectory("/sys/bus/acpi") ? "ACPI" : "");
  MarkBus(c.out, vocab::kPci, static_cast<int>(pci.size()), express ? "PCI Express" : "");
  MarkBus(c.out, vocab::kPcmcia, Count("/sys/class/pcmcia_socket"), "");
  MarkBus(c.out, vocab::kScsi, scsi, "");
  // The main bus: PCI where there is one (PCI Express keeps PCI's 32-bit configuration model).
  c.out.Word(kProcessor, processor::kBus, pci.empty() ? vocab::kBusUnknown : vocab::kPci);
  c.out.Word(kProcessor, processor::kBusWidth, pci.empty() ? 0 : 32);

  // This flag decides both the extra columns and the extra cells further down; the two must stay
  // in the same order and number.
  const bool advanced = c.Advanced('C');
  HardwareIds pci_ids;
  if (!pci.empty()) pci_ids.LoadSystemList("pci.ids", pci_vendors);
  TableBuilder p("pci");
  p.Column("slot").Column("class").Column("vendor").Column("device");
  if (advanced)
    p.Column("ids").Column("class_id").Column("subsystem").Column("driver").Column("link");
  for (const PciDevice& d : pci) {
    // The casts keep the low byte after the shift: 0x010802 gives class 0x01 and subclass 0x08.
    const auto cls = static_cast<uint8_t>(d.klass >> 16), sub = static_cast<uint8_t>(d.klass >> 8);
    std::string vendor = pci_ids.Vendor(static_cast<uint16_t>(d.vendor));
    std::string device =
        pci_ids.Device(static_cast<uint16_t>(d.vendor), static_cast<uint16_t>(d.device));
    // A vendor or device without a name in the list appears as its four-digit id, so the cell
    // still identifies it.
    std::vector<std::string> row = {d.slot, Oem(pci_ids.Subclass(cls, sub)),
                                    Oem(vendor.empty() ? Hex4(d.vendor) : vendor),
                                    Oem(device.empty() ? Hex4(d.device) : device)};
    if (advanced) {
      char klass[16];
      std::snprintf(klass, sizeof klass, "0x%06llx", static_cast<unsigned long long>(d.klass));
      row.insert(row.end(), {Hex4(d.vendor) + ":" + Hex4(d.device), klass,
                             Hex4(d.sub_vendor) + ":" + Hex4(d.sub_device), Oem(d.driver), d.link});
    }
    p.Row(row);
  }
  c.out.Table(table::kPci, p);

  // The braces below fill this by position, so a change in the order of the fields has to be made
  // there too. The two empty strings are drivers and serial, which are set afterwards.
  struct UsbDevice {
    std::string name, manufacturer, product, speed, drivers, serial;
    int64_t vendor, product_id, klass;
    int64_t bus, number;
  };
  std::vector<UsbDevice> usb;
  std::set<uint16_t> usb_vendors;
  for (const std::string& name : ListNames(kUsbDevices)) {
    const std::string dir = kUsbDevices + name + "/";
    if (!PathExists(dir + "idVendor")) continue;  // an interface, not a device
    UsbDevice d{name,
                Squeeze(ReadValue(dir + "manufacturer")),
                Squeeze(ReadValue(dir + "product")),
                ReadValue(dir + "speed"),
                "",
                "",
                ParseHex(ReadValue(dir + "idVendor")),
                ParseHex(ReadValue(dir + "idProduct")),
                ParseHex(ReadValue(dir + "bDeviceClass")),
                ReadNumber(dir + "busnum"),
                ReadNumber(dir + "devnum")};
    // A set, so that a driver bound to several interfaces is named once.
    std::set<std::string> drivers;
    for (const std::string& sub : ListNames(dir)) {
      // The interfaces of device "1-2" are directories such as "1-2:1.0". The colon keeps out a
      // device behind a hub, such as "1-2.1".
      if (!sub.starts_with(name + ":")) continue;
      // Device class 0 means that the interfaces declare the class. The first interface with a
      // non-zero class settles it, since later ones then fail this test.
      if (d.klass == 0) d.klass = ParseHex(ReadValue(dir + sub + "/bInterfaceClass"));
      if (std::string driver = LinkName(dir + sub + "/driver"); !driver.empty())
        drivers.insert(driver);
    }
    for (const std::string& driver : drivers)
      d.drivers += (d.drivers.empty() ? "" : ", ") + driver;
    // The serial is not even read unless the level is advanced and private data may be taken;
    // otherwise its cell stays empty.
    if (advanced && c.TakesPrivate()) d.serial = Squeeze(ReadValue(dir + "serial"));
    usb_vendors.insert(static_cast<uint16_t>(d.vendor));
    usb.push_back(d);
  }
  HardwareIds usb_ids;
  if (!usb.empty()) usb_ids.LoadSystemList("usb.ids", usb_vendors);
  TableBuilder u("usb");
  u.Column("bus_device")
      .Column("class")
      .Column("manufacturer")
      .Column("product")
      .Column("speed_mbit");
  if (advanced) u.Column("ids").Column("driver").Column("serial", true);
  for (const UsbDevice& d : usb) {
    // The device's own strings come before the list's names. Unlike the PCI rows, there is no
    // fallback to the numeric id here.
    std::string manufacturer =
        d.manufacturer.empty() ? usb_ids.Vendor(static_cast<uint16_t>(d.vendor)) : d.manufacturer;
    std::string product = d.product.empty() ? usb_ids.Device(static_cast<uint16_t>(d.vendor),
                                                             static_cast<uint16_t>(d.product_id))
                                            : d.product;
    char where[32];
    // Bus 1, device 4 gives "001:004".
    std::snprintf(where, sizeof where, "%03lld:%03lld", static_cast<long long>(d.bus),
                  static_cast<long long>(d.number));
    std::vector<std::string> row = {where, Oem(usb_ids.Class(static_cast<uint8_t>(d.klass))),
                                    Oem(manufacturer), Oem(product), d.speed};
    if (advanced)
      row.insert(row.end(),
                 {Hex4(d.vendor) + ":" + Hex4(d.product_id), Oem(d.drivers), Oem(d.serial)});
    u.Row(row);
  }
  c.out.Table(table::kUsb, u);
}

}  // namespace vl::collector
