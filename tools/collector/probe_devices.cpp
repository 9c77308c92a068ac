// Ports (9, A), video (7), sound (B), network (N), modems (I), power supplies (L), and the input
// devices with the mouse (always).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include "core/summary/diagnostic_records.h"
#include "core/summary/vocabulary.h"
#include "hardware_ids.h"
#include "privacy.h"
#include "probes.h"
#include "system_files.h"

namespace vl::collector {
namespace {

using namespace records;

// Reads the kernel's /sys and /proc trees to describe ports, graphics, sound, input, network,
// modems and power supplies. Helpers first gather plain structs from directory listings or from
// text. The probes then copy those values into fixed offsets of numbered records and into rows of
// named tables, both held by the context's Collected. Records have a fixed number of slots, so
// machines with more devices show the rest in tables or totals. The serial and parallel probes add
// to one ports table and so share its column layout. Values that identify the machine or user are
// held back at the probe, where the context's level is known.
const std::string kTty = "/sys/class/tty/";

// The value is printed as unsigned 64 bits, so -1 would read 0xffffffffffffffff: 18 characters and
// a terminator, which fit the 24 bytes.
std::string Hex(int64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
  return buf;
}

std::string Str(int64_t v) {
  return std::to_string(v);
}

// Device names with a numeric suffix, in the order of their numbers ("ttyS2" before "ttyS10").
std::vector<std::string> Numbered(const std::string& dir, std::string_view prefix) {
  // The number comes first in the pair so that the sort goes by number and uses the name just to
  // break ties. A name that is the bare prefix, or whose suffix yields -1 from ParseNumber, is
  // dropped.
  std::vector<std::pair<int64_t, std::string>> found;
  for (const std::string& name : ListNames(dir))
    if (name.starts_with(prefix) && name.size() > prefix.size())
      if (int64_t n = ParseNumber(name.substr(prefix.size()), -1); n >= 0)
        found.emplace_back(n, name);
  std::sort(found.begin(), found.end());
  std::vector<std::string> names;
  for (auto& f : found)
    names.push_back(f.second);
  return names;
}

// The position in the array is the port type number the kernel gives in the tty's "type" file, so
// entries cannot be reordered or removed. Type 4 gives "16550A"; 14 or a negative number gives
// "other". The bound 14 has to follow the length of the array.
const char* UartName(int64_t type) {
  static const char* const kNames[] = {"unknown", "8250",  "16450",   "16550", "16550A",
                                       "Cirrus",  "16650", "16650V2", "16750", "Startech",
                                       "16C950",  "16654", "16850",   "RSA"};
  return type >= 0 && type < 14 ? kNames[type] : "other";
}

// Both port probes build their rows on this layout because AppendRows needs the same columns as
// the table already stored. A column added here needs a cell in each Row call of ProbeSerialPorts
// and ProbeParallelPorts.
TableBuilder PortsTable() {
  TableBuilder t("ports");
  t.Column("name").Column("kind").Column("address").Column("irq").Column("detail");
  return t;
}

// The USB device a tty or network interface belongs to: its maker and product.
std::string UsbDescription(const std::string& device_link) {
  std::string dir = RealPath(device_link);
  // The link usually leads to a USB interface directory such as ".../1-2/1-2:1.0", while idVendor
  // and the names lie in its parent ".../1-2". The search looks at the directory itself and at
  // most two levels above it, so a device not on USB ends with an empty description.
  for (int up = 0; up < 3 && !dir.empty(); ++up) {
    if (PathExists(dir + "/idVendor"))
      return Squeeze(ReadValue(dir + "/manufacturer") + " " + ReadValue(dir + "/product"));
    dir = dir.substr(0, dir.find_last_of('/'));
  }
  return {};
}

// ---- video

struct Adapter {
  int index = vocab::kNoVideo;
  // Both stay 0 for an adapter that was not found on the PCI bus.
  int64_t vendor = 0, device = 0;
  uint64_t memory_kb = 0;
  std::string name, driver, address;
  std::string card;  // the DRM card ("card0"), where there is one
};

// The vendor alone decides the vocabulary index. A vendor missing from the table still counts as a
// display controller, so an unfamiliar adapter is not reported as no video.
int AdapterIndexOf(int64_t vendor) {
  static const std::map<int64_t, int> kByVendor = {
      {0x8086, vocab::kIntelGraphics},
      {0x1002, vocab::kAmdGraphics},
      {0x10de, vocab::kNvidiaGraphics},
      {0x1a03, vocab::kAspeedGraphics},
      {0x102b, vocab::kMatroxGraphics},
      // QEMU and Bochs, virtio, VMware, VirtualBox, Hyper-V, Cirrus (as QEMU gives it), QXL.
      {0x1234, vocab::kVirtualGraphics},
      {0x1af4, vocab::kVirtualGraphics},
      {0x15ad, vocab::kVirtualGraphics},
      {0x80ee, vocab::kVirtualGraphics},
      {0x1414, vocab::kVirtualGraphics},
      {0x1013, vocab::kVirtualGraphics},
      {0x1b36, vocab::kVirtualGraphics}};
  auto it = kByVendor.find(vendor);
  return it == kByVendor.end() ? vocab::kDisplayController : it->second;
}

// The adapter's own memory where its driver says (amdgpu), else its largest prefetchable memory
// window, which for most adapters is the frame buffer the processor sees.
uint64_t VideoMemoryKb(const std::string& pci_dir) {
  // The driver's figure is in bytes and wins whenever it is positive; the windows below are
  // examined when the file is missing or holds 0.
  if (int64_t vram = ReadNumber(pci_dir + "/mem_info_vram_total", 0); vram > 0)
    return static_cast<uint64_t>(vram) / 1024;
  uint64_t largest = 0, largest_any = 0;
  // The "resource" file has one window a line: start, end and flags. The end is inclusive, hence
  // the + 1 below: 0xe0000000 to 0xefffffff is 0x10000000 bytes, or 262144 KB.
  for (const std::string& line : ReadLines(pci_dir + "/resource")) {
    std::string l = Squeeze(line);
    size_t a = l.find(' '), b = l.find(' ', a + 1);
    // When the first space is missing, a + 1 wraps to 0 and the second search is harmless, so both
    // positions can be tested together before either is used.
    if (a == std::string::npos || b == std::string::npos) continue;
    const int64_t start = ParseNumber(l.substr(0, a)),
                  end = ParseNumber(l.substr(a + 1, b - a - 1));
    const int64_t flags = ParseNumber(l.substr(b + 1));
    // Unused windows are all zeros and fall out through end <= start. Flag 0x200 marks memory as
    // opposed to I/O ports.
    if (end <= start || !(flags & 0x200)) continue;  // memory windows only
    const auto size = static_cast<uint64_t>(end - start + 1);
    // Flag 0x2000 marks a prefetchable window. The largest of these is preferred over a bigger
    // register window; largest_any serves when no window is prefetchable.
    if (flags & 0x2000) largest = std::max(largest, size);
    largest_any = std::max(largest_any, size);
  }
  return (largest ? largest : largest_any) / 1024;
}

// The order of the result matters, since ProbeVideo gives records to the first two adapters. PCI
// adapters come first, led by the one the firmware used, then DRM cards that are not PCI devices,
// and a bare framebuffer if nothing else was found.
std::vector<Adapter> Adapters() {
  std::vector<Adapter> adapters;
  std::set<std::string> pci_with_card;
  const std::string drm = "/sys/class/drm/";
  std::map<std::string, std::string> card_of_pci;
  std::vector<std::string> other_cards;
  for (const std::string& card : ListNames(drm)) {
    // Names with a dash, such as "card0-HDMI-A-1", are connectors and belong to Outputs.
    if (!card.starts_with("card") || card.find('-') != std::string::npos) continue;
    const std::string device = RealPath(drm + card + "/device");
    // A card whose device has both files is taken for a PCI one and keyed by the last part of its
    // real path, such as "0000:00:02.0". That is the same text as the slot name looked up below.
    if (PathExists(drm + card + "/device/vendor") && PathExists(drm + card + "/device/class"))
      card_of_pci[device.substr(device.find_last_of('/') + 1)] = card;
    else
      other_cards.push_back(card);
  }
  const std::string pci = "/sys/bus/pci/devices/";
  std::vector<std::string> slots = ListNames(pci);
  // The adapter the firmware started on comes first.
  std::stable_partition(slots.begin(), slots.end(), [&](const std::string& s) {
    return ReadValue(pci + s + "/boot_vga") == "1";
  });
  for (const std::string& slot : slots) {
    const std::string dir = pci + slot;
    // The class is a 24-bit number whose top byte is the base class: 0x030000 >> 16 is 0x03, a
    // display controller. Subclasses such as 0x0302 pass as well.
    if ((ReadNumber(dir + "/class", 0) >> 16) != 0x03) continue;
    Adapter a;
    a.vendor = ReadNumber(dir + "/vendor");
    a.device = ReadNumber(dir + "/device");
    a.index = AdapterIndexOf(a.vendor);
    a.memory_kb = VideoMemoryKb(dir);
    a.driver = LinkName(dir + "/driver");
    a.address = slot;
    // An adapter without a DRM driver keeps an empty card name, and ProbeVideo then matches no
    // outputs to it.
    if (auto it = card_of_pci.find(slot); it != card_of_pci.end()) a.card = it->second;
    adapters.push_back(a);
  }
  for (const std::string& card : other_cards) {
    Adapter a;
    a.driver = LinkName(drm + card + "/device/driver");
    a.index = a.driver == "simple-framebuffer" || a.driver == "simpledrm"
                  ? vocab::kFramebuffer
                  : vocab::kDisplayController;
    // Such a card has no PCI ids here, so the driver's name stands in. ProbeVideo looks up just
    // the adapters whose name is empty and leaves this one alone.
    a.name = a.driver;
    a.card = card;
    adapters.push_back(a);
  }
  // The old framebuffer device is a last resort. With any adapter already listed it would most
  // likely be the same hardware counted twice.
  if (adapters.empty() && PathExists("/sys/class/graphics/fb0")) {
    Adapter a;
    a.index = vocab::kFramebuffer;
    a.name = ReadValue("/sys/class/graphics/fb0/name");
    adapters.push_back(a);
  }
  return adapters;
}

struct Output {
  std::string card, connector, status, mode;
  Edid edid;
};

std::vector<Output> Outputs() {
  std::vector<Output> outputs;
  const std::string drm = "/sys/class/drm/";
  for (const std::string& name : ListNames(drm)) {
    // The first dash is the split, because connector names hold dashes too: "card0-HDMI-A-1" gives
    // card "card0" and connector "HDMI-A-1".
    size_t dash = name.find('-');
    if (!name.starts_with("card") || dash == std::string::npos) continue;
    Output o;
    o.card = name.substr(0, dash);
    o.connector = name.substr(dash + 1);
    o.status = ReadValue(drm + name + "/status");
    o.mode = ReadValue(drm + name + "/modes");
    // An unreadable EDID becomes an empty string, which ParseEdid turns into an Edid that is not
    // valid; the output is still listed.
    o.edid = ParseEdid(ReadPublic(drm + name + "/edid", 32768).value_or(""));
    outputs.push_back(o);
  }
  return outputs;
}

// A connected monitor without a valid EDID is unknown, not absent; ProbeVideo uses kNoMonitor when
// nothing is connected. Digital is tested first because ParseEdid sets monochrome for analog
// inputs alone.
int MonitorIndexOf(const Output& o) {
  if (!o.edid.valid) return vocab::kMonitorUnknown;
  if (o.edid.digital) return vocab::kDigitalColor;
  return o.edid.monochrome ? vocab::kVgaMono : vocab::kVgaColor;
}

// ---- network

struct Interface {
  std::string name, driver, state;
  int kind = 3;  // 1 Ethernet, 2 wireless, 3 other
  bool physical = false;
  int64_t speed = 0, mtu = 0;
  std::string mac;
};

std::vector<Interface> Interfaces() {
  std::vector<Interface> list;
  const std::string net = "/sys/class/net/";
  for (const std::string& name : ListNames(net)) {
    const std::string dir = net + name + "/";
    if (name == "lo") continue;
    Interface i;
    i.name = name;
    // Bridges, tunnels and other software interfaces have no "device" link. ProbeNetwork lists
    // them in the table as virtual but gives them no record entry.
    i.physical = PathExists(dir + "device");
    i.driver = LinkName(dir + "device/driver");
    i.state = ReadValue(dir + "operstate");
    const bool wireless = PathExists(dir + "wireless") || PathExists(dir + "phy80211");
    // Wireless has to be tested first, since a wireless interface usually also reports link type
    // 1, the Ethernet type.
    i.kind = wireless ? 2 : ReadNumber(dir + "type", 0) == 1 ? 1 : 3;
    // The kernel may report -1 when the speed is unknown, as with no link. It is raised to 0,
    // which the network table shows as an empty cell and which converts cleanly to unsigned for
    // the record.
    i.speed = std::max<int64_t>(0, ReadNumber(dir + "speed", 0));
    i.mtu = ReadNumber(dir + "mtu", 0);
    i.mac = ReadValue(dir + "address");
    list.push_back(i);
  }
  return list;
}

}  // namespace

// Decodes the 128-byte base block; extension blocks after it are ignored. Data that is too short
// or lacks the fixed header returns an Edid whose valid flag the caller must test before trusting
// the other fields.
Edid ParseEdid(std::string_view b) {
  Edid e;
  static const uint8_t kHeader[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  if (b.size() < 128 || std::memcmp(b.data(), kHeader, 8) != 0) return e;
  auto u = [&](size_t i) { return static_cast<uint8_t>(b[i]); };
  e.valid = true;
  // The maker is three letters of five bits, packed with the high byte first and A as 1. Bytes
  // 0x04 0x43 make 0x0443, which splits into 1, 2 and 3: "ABC".
  const unsigned id = static_cast<unsigned>(u(8) << 8 | u(9));
  for (int shift : {10, 5, 0}) {
    const unsigned letter = (id >> shift) & 0x1F;
    // Values 0 and 27 to 31 are no letters and are skipped, so the code may come out shorter than
    // three.
    if (letter >= 1 && letter <= 26) e.maker += static_cast<char>('A' + letter - 1);
  }
  // The byte counts years from 1990, so 30 is 2020. A zero byte stays 0 for unknown and does not
  // become 1990.
  e.year = u(17) ? 1990 + u(17) : 0;
  e.digital = (u(20) & 0x80) != 0;
  // These two bits give the colour type for analog inputs, where 0 means monochrome. Digital
  // inputs use the same bits for something else, so they are excluded.
  e.monochrome = !e.digital && ((u(24) >> 3) & 0x03) == 0;
  e.width_cm = u(21);
  e.height_cm = u(22);
  // Four 18-byte slots start at 54, 72, 90 and 108; the last ends at 126, just before the block's
  // final two bytes.
  for (size_t d = 54; d + 18 <= 126; d += 18) {
    // The first two bytes of a timing are its pixel clock, which is not zero.
    if (u(d) != 0 || u(d + 1) != 0 || u(d + 2) != 0) continue;  // a timing, not a descriptor
    // The text field is 13 bytes, ended by a newline when shorter and then padded. Without a
    // newline, find gives npos and all 13 bytes are kept.
    std::string text(b.substr(d + 5, 13));
    text = Trim(text.substr(0, text.find('\n')));
    if (u(d + 3) == 0xFC) e.name = text;
    // The serial is decoded at every level; ProbeVideo decides whether it may be written.
    if (u(d + 3) == 0xFF) e.serial = text;
  }
  return e;
}

// The text comes in blocks of lines, one block a device, with a blank line between them. Fields
// pile up in d until finish classifies the device and stores it, so the order of lines within a
// block does not matter.
std::vector<InputDevice> ParseInputDevices(std::string_view text) {
  std::vector<InputDevice> devices;
  InputDevice d;
  int64_t events = 0;
  bool any = false;
  auto finish = [&] {
    // Without this check, repeated blank lines or one at the end of the text would add empty
    // devices.
    if (!any) return;
    const bool pointer = d.handlers.find("mouse") != std::string::npos;
    if (pointer) {
      d.kind = ContainsNoCase(d.name, "touchpad") || ContainsNoCase(d.name, "trackpad") ? 2 : 1;
      // This runs after the touchpad test and overrides it. The space in " pen" keeps words like
      // "Open" from matching.
      for (const char* other : {"tablet", "touchscreen", "stylus", " pen"})
        if (ContainsNoCase(d.name, other)) d.kind = 3;
    } else if (d.handlers.find("kbd") != std::string::npos && (events & 0x100000)) {
      // Bit 20 of the event mask is key repeat: EV=120013 has it, EV=3 does not.
      d.kind = 4;  // keys that repeat: a keyboard, not a power button
    }
    devices.push_back(d);
    d = InputDevice{};
    events = 0;
    any = false;
  };
  for (std::string_view line : Lines(text)) {
    if (Trim(line).empty()) {
      finish();
      continue;
    }
    any = true;
    if (line.starts_with("N: Name=")) {
      std::string name = Trim(line.substr(8));
      // Quotes are removed when both are there, so a name with a single stray quote is kept whole.
      if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        name = name.substr(1, name.size() - 2);
      d.name = name;
    } else if (line.starts_with("H: Handlers=")) {
      d.handlers = Trim(line.substr(12));
    } else if (line.starts_with("B: EV=")) {
      events = ParseHex(line.substr(6), 0);
    } else if (line.starts_with("I: Bus=")) {
      static const std::map<int64_t, std::string> kBuses = {
          {0x01, "PCI"},  {0x03, "USB"}, {0x05, "Bluetooth"}, {0x06, "virtual"}, {0x10, "ISA"},
          {0x11, "PS/2"}, {0x18, "I2C"}, {0x19, "host"},      {0x1C, "SPI"}};
      // The four hexadecimal digits after "Bus=" are the bus number: "0003" is USB. An unlisted or
      // unreadable number gives "other".
      auto it = kBuses.find(ParseHex(line.substr(7, 4), -1));
      d.bus = it == kBuses.end() ? "other" : it->second;
    }
  }
  // The last block may not be followed by a blank line.
  finish();
  return devices;
}

std::vector<SoundCard> ParseSoundCards(std::string_view text) {
  // " 0 [PCH            ]: HDA-Intel - HDA Intel PCH"
  // "                      HDA Intel PCH at 0xf7f10000 irq 32"
  std::vector<SoundCard> cards;
  for (std::string_view line : Lines(text)) {
    // A card's first line needs a number before "[" and a "]:" after it. Other text, such as the
    // kernel's notice that there are no cards, matches nothing and yields an empty list.
    size_t open = line.find('['), close = line.find("]:");
    if (open != std::string_view::npos && close != std::string_view::npos && close > open &&
        ParseNumber(line.substr(0, open), -1) >= 0) {
      SoundCard card;
      card.index = static_cast<int>(ParseNumber(line.substr(0, open)));
      card.id = Trim(line.substr(open + 1, close - open - 1));
      std::string rest = Trim(line.substr(close + 2));
      // The separator includes its spaces, so the hyphen in "HDA-Intel" does not split the
      // driver's name.
      size_t dash = rest.find(" - ");
      card.driver = Trim(rest.substr(0, dash));
      card.name = dash == std::string::npos ? "" : Trim(rest.substr(dash + 3));
      cards.push_back(card);
    } else if (!cards.empty() && cards.back().long_name.empty() && !Trim(line).empty()) {
      // The first line that is not blank after a card's header becomes its long name; further ones
      // are ignored.
      cards.back().long_name = Squeeze(line);
    }
  }
  return cards;
}

// Fills the fixed serial records whatever the test mode, then, under the area's advanced test,
// adds the rows to the ports table.
void ProbeSerialPorts(ProbeContext& c) {
  TableBuilder t = PortsTable();
  int n = 0;
  for (const std::string& name : Numbered(kTty, "ttyS")) {
    const std::string dir = kTty + name + "/";
    const int64_t uart = ReadNumber(dir + "type", 0);
    const int64_t port = ReadNumber(dir + "port", 0), iomem = ReadNumber(dir + "iomem_base", 0);
    const int number = static_cast<int>(ParseNumber(name.substr(4)));
    // A memory-mapped UART has no I/O address; 0xFFFF stands for it, so that it counts.
    const int64_t base = uart == 0 ? 0 : port ? port : iomem ? 0xFFFF : 0;
    // A port numbered beyond the fixed records can still appear in the table.
    if (number < kSerialPorts) {
      const int type = kFirstSerial + number;
      c.out.Word(type, port::kNumber, number + 1);
      c.out.Word(type, port::kAddress, static_cast<int>(base));
      // A UART type of 0 marks a ttyS slot with no hardware behind it. Its base is 0, and its
      // interrupt is written as 0 too, whatever the kernel lists.
      c.out.Word(type, port::kIrq, base ? static_cast<int>(ReadNumber(dir + "irq", 0)) : 0);
      c.out.Word(type, port::kUart, static_cast<int>(uart));
      c.out.Text(type, port::kName, port::kNameWidth, name);
    }
    if (base) {
      ++n;
      // The table shows the real memory address where the record holds just the 0xFFFF mark.
      t.Row({name, "serial", port ? Hex(port) : Hex(iomem), Str(ReadNumber(dir + "irq", 0)),
             UartName(uart)});
    }
  }
  // Slots without a tty get their port number as well, which also creates their records. For ports
  // found above this rewrites the same value.
  for (int i = 0; i < kSerialPorts; ++i)
    c.out.Word(kFirstSerial + i, port::kNumber, i + 1);
  // Without the advanced test the rows built so far are dropped, and the records alone describe
  // the ports.
  if (!c.Advanced('9')) return;
  for (std::string_view prefix : {"ttyUSB", "ttyACM"})
    for (const std::string& name : Numbered(kTty, prefix))
      t.Row({name, "usb serial", "", "", Oem(UsbDescription(kTty + name + "/device"))});
  c.out.AppendRows(table::kPorts, t);
}

void ProbeParallelPorts(ProbeContext& c) {
  TableBuilder t = PortsTable();
  const std::string dir = "/proc/sys/dev/parport/";
  // The records exist and carry their numbers even when the kernel lists no parallel port.
  for (int i = 0; i < kParallelPorts; ++i)
    c.out.Word(kFirstParallel + i, port::kNumber, i + 1);
  // The directory may also hold entries such as "default"; Numbered drops them for lack of the
  // prefix and a number.
  for (const std::string& name : Numbered(dir, "parport")) {
    const int number = static_cast<int>(ParseNumber(name.substr(7)));
    const int64_t base = ParseNumber(ReadValue(dir + name + "/base-addr"), 0);
    // -1 stands for no interrupt, since 0 is a number a port could report; the table shows it as
    // -1. The DMA channel is treated the same way.
    const int64_t irq = ParseNumber(ReadValue(dir + name + "/irq"), -1);
    const int64_t dma = ParseNumber(ReadValue(dir + name + "/dma"), -1);
    if (number < kParallelPorts) {
      const int type = kFirstParallel + number;
      c.out.Word(type, port::kAddress, static_cast<int>(base));
      c.out.Word(type, port::kIrq, static_cast<int>(irq));
      c.out.Word(type, port::kDma, static_cast<int>(dma));
    }
    t.Row({name, "parallel", Hex(base), Str(irq), ReadValue(dir + name + "/modes")});
  }
  if (c.Advanced('A')) {
    for (const std::string& name : Numbered("/sys/class/usbmisc/", "lp"))
      t.Row({name, "usb printer", "", "",
             Oem(UsbDescription("/sys/class/usbmisc/" + name + "/device"))});
    c.out.AppendRows(table::kPorts, t);
  }
}

void ProbeVideo(ProbeContext& c) {
  std::vector<Adapter> adapters = Adapters();
  std::vector<Output> outputs = Outputs();
  // The vendors are collected before loading because HardwareIds keeps names just for those it is
  // told of. A vendor left out here would have no device names.
  std::set<uint16_t> vendors;
  for (const Adapter& a : adapters)
    vendors.insert(static_cast<uint16_t>(a.vendor));
  HardwareIds ids;
  if (!adapters.empty()) ids.LoadSystemList("pci.ids", vendors);
  for (Adapter& a : adapters)
    if (a.name.empty())
      a.name = ids.Device(static_cast<uint16_t>(a.vendor), static_cast<uint16_t>(a.device));

  // Two records are made whatever is found. A third adapter and later ones appear in the display
  // table alone.
  for (int i = 0; i < 2; ++i) {
    const int type = kFirstVideo + i;
    c.out.Record(type);
    if (static_cast<size_t>(i) >= adapters.size()) continue;  // adapter 0: none
    const Adapter& a = adapters[static_cast<size_t>(i)];
    c.out.Word(type, video::kAdapter, a.index);
    c.out.Word(type, video::kVendorId, static_cast<int>(a.vendor));
    c.out.Word(type, video::kDeviceId, static_cast<int>(a.device));
    c.out.Long(type, video::kMemory, a.memory_kb);
    c.out.Text(type, video::kName, video::kNameWidth, Oem(a.name));
    c.out.Text(type, video::kDriver, video::kDriverWidth, Oem(a.driver));
    c.out.Text(type, video::kAddress, video::kAddressWidth, a.address);
    const Output* first = nullptr;
    int connected = 0;
    for (const Output& o : outputs) {
      // Outputs belong to an adapter by DRM card name.
      if (o.card != a.card || a.card.empty() || o.status != "connected") continue;
      ++connected;
      // The first connected output supplies the monitor and mode for the record, while kOutputs
      // counts them all.
      if (!first) first = &o;
    }
    c.out.Word(type, video::kOutputs, connected);
    c.out.Word(type, video::kMonitor, first ? MonitorIndexOf(*first) : vocab::kNoMonitor);
    if (!first) continue;
    // "1920x1080" splits into width 1920 and height 1080. An empty mode, as on an output with no
    // mode list, gives width 0 and leaves the height at its initial zero.
    const size_t x = first->mode.find('x');
    c.out.Word(type, video::kWidth, static_cast<int>(ParseNumber(first->mode.substr(0, x), 0)));
    if (x != std::string::npos)
      c.out.Word(type, video::kHeight, static_cast<int>(ParseNumber(first->mode.substr(x + 1), 0)));
    c.out.Text(type, video::kMonitorName, video::kMonitorNameWidth, Oem(first->edid.name));
    c.out.Word(type, video::kMonitorWidthCm, first->edid.width_cm);
    c.out.Word(type, video::kMonitorHeightCm, first->edid.height_cm);
    c.out.Word(type, video::kMonitorYear, first->edid.year);
    c.out.Text(type, video::kMonitorMaker, video::kMonitorMakerWidth, first->edid.maker);
    // The serial needs both the area's advanced test and the advanced level; either alone leaves
    // the field empty.
    if (c.Advanced('7') && c.TakesPrivate())
      c.out.Text(type, video::kMonitorSerial, video::kMonitorSerialWidth, Oem(first->edid.serial));
  }

  TableBuilder t("display");
  t.Column("card").Column("connector").Column("status").Column("mode").Column("adapter");
  if (c.Advanced('7')) {
    t.Column("monitor").Column("maker").Column("size_cm").Column("year").Column("input");
    t.Column("serial", true);
  }
  for (const Adapter& a : adapters) {
    std::vector<std::string> row = {a.card, "", "adapter", "",
                                    Oem(a.name.empty() ? a.driver : a.name)};
    // The five cells above are padded with empty ones to the table's width, which is eleven under
    // the advanced test.
    row.resize(t.table().columns.size());
    t.Row(row);
  }
  for (const Output& o : outputs) {
    std::vector<std::string> row = {o.card, o.connector, o.status, o.mode, ""};
    if (c.Advanced('7') && o.edid.valid) {
      // These six cells must keep the order of the six columns added above for the advanced test.
      // A screen 60 by 34 cm shows as "60x34".
      row.insert(row.end(), {Oem(o.edid.name), o.edid.maker,
                             Str(o.edid.width_cm) + "x" + Str(o.edid.height_cm), Str(o.edid.year),
                             o.edid.digital ? "digital" : "analog",
                             c.TakesPrivate() ? Oem(o.edid.serial) : ""});
    }
    t.Row(row);
  }
  c.out.Table(table::kDisplay, t);
}

void ProbeSound(ProbeContext& c) {
  std::vector<SoundCard> cards = ParseSoundCards(ReadPublic("/proc/asound/cards").value_or(""));
  // The PC speaker is the fallback. Any sound card replaces it, and the first card alone decides
  // the index.
  int index =
      PathExists("/sys/devices/platform/pcspkr") ? vocab::kInternalSpeaker : vocab::kNoSoundDevice;
  if (!cards.empty()) {
    const std::string& driver = cards.front().driver;
    index = driver.find("HDA") != std::string::npos ? vocab::kHdAudio
            : driver == "USB-Audio"                 ? vocab::kUsbAudio
                                                    : vocab::kSoundDevice;
  }
  c.out.Word(kSound, sound::kDevice, index);
  c.out.Word(kSound, sound::kCards, static_cast<int>(cards.size()));
  if (!cards.empty())
    c.out.Text(kSound, sound::kDriver, sound::kDriverWidth, Oem(cards.front().driver));

  TableBuilder t("sound");
  t.Column("card").Column("id").Column("driver").Column("name");
  if (c.Advanced('B')) t.Column("description").Column("devices");
  std::map<int, std::string> devices;
  if (c.Advanced('B')) {
    // "00-00: ALC892 Analog : ALC892 Analog : playback 1 : capture 1"
    for (const std::string& line : ReadLines("/proc/asound/pcm")) {
      // The two leading digits are the card number, matching the index from ParseSoundCards; a
      // line that does not start with a number is skipped.
      const int card = static_cast<int>(ParseNumber(line.substr(0, 2), -1));
      const size_t colon = line.find(": ");
      if (card < 0 || colon == std::string_view::npos) continue;
      // Takes the text between the first ": " and the next " :". When the second is missing, the
      // length exceeds the line and substr stops at its end.
      std::string name = Trim(line.substr(colon + 2, line.find(" :", colon + 2) - colon - 2));
      devices[card] += (devices[card].empty() ? "" : "; ") + name;
    }
  }
  for (const SoundCard& card : cards) {
    std::vector<std::string> row = {Str(card.index), Oem(card.id), Oem(card.driver),
                                    Oem(card.name)};
    // The map's operator[] gives an empty string for a card that listed no devices, so the row
    // keeps its width.
    if (c.Advanced('B')) row.insert(row.end(), {Oem(card.long_name), Oem(devices[card.index])});
    t.Row(row);
  }
  c.out.Table(table::kSound, t);
}

void ProbeInput(ProbeContext& c) {
  std::vector<InputDevice> devices =
      ParseInputDevices(ReadPublic("/proc/bus/input/devices").value_or(""));
  // Indexed by InputDevice::kind, so the order must match the numbers ParseInputDevices assigns.
  static const char* const kKinds[] = {"other", "mouse", "touchpad", "pointer", "keyboard"};
  TableBuilder t("input");
  t.Column("name").Column("kind").Column("bus");
  int pointers = 0;
  c.out.Record(kMouse);
  for (const InputDevice& d : devices) {
    t.Row({Oem(d.name), kKinds[d.kind], d.bus});
    if (d.kind < 1 || d.kind > 3) continue;
    // The first pointing device describes the mouse record; later ones just raise the count.
    if (pointers++ == 0) {
      c.out.Word(kMouse, mouse::kKind, d.kind);
      c.out.Text(kMouse, mouse::kName, mouse::kNameWidth, Oem(d.name));
    }
  }
  c.out.Word(kMouse, mouse::kPresent, pointers > 0 ? 1 : 0);
  c.out.Word(kMouse, mouse::kCount, pointers);
  c.out.Table(table::kInput, t);
}

void ProbeNetwork(ProbeContext& c) {
  // Names are made public right after reading, before either the record or the table uses them, so
  // both get the same form.
  std::vector<Interface> interfaces = Interfaces();
  // Some names are made of the hardware address.
  if (!c.TakesPrivate())
    for (Interface& i : interfaces)
      i.name = PublicInterfaceName(i.name);
  int adapters = 0, ethernet = 0, wireless = 0, linked = 0;
  bool any_up = false;
  c.out.Record(kNetwork);
  for (const Interface& i : interfaces) {
    // Counted before virtual interfaces are skipped, so a machine whose one active interface is
    // virtual still reports a TCP/IP network.
    any_up = any_up || i.state == "up";
    if (!i.physical) continue;
    // Entries lie one after another: the third physical adapter, with adapters at 2, starts at
    // kEntries + 2 * kEntrySize.
    const size_t entry = network::kEntries + network::kEntrySize * static_cast<size_t>(adapters);
    // Keeps writes inside the record. Adapters past the last entry still raise the totals below
    // and appear in the table.
    if (adapters < static_cast<int>(network::kEntryCount)) {
      c.out.Text(kNetwork, entry + network::kEntryName, network::kEntryNameWidth, Oem(i.name));
      c.out.Text(kNetwork, entry + network::kEntryDriver, network::kEntryDriverWidth,
                 Oem(i.driver));
      c.out.Long(kNetwork, entry + network::kEntrySpeed, static_cast<uint64_t>(i.speed));
      c.out.Word(kNetwork, entry + network::kEntryKind, i.kind);
      c.out.Word(kNetwork, entry + network::kEntryFlags, i.state == "up" ? 1 : 0);
      c.out.Long(kNetwork, entry + network::kEntryMtu, static_cast<uint64_t>(i.mtu));
    }
    ++adapters;
    ethernet += i.kind == 1;
    wireless += i.kind == 2;
    linked += i.state == "up";
  }
  // The test for both kinds must come first, or Ethernet alone would win. Physical adapters of
  // another kind fall through to the TCP/IP index.
  int index = ethernet && wireless ? vocab::kEthernetAndWireless
              : ethernet           ? vocab::kEthernetNetwork
              : wireless           ? vocab::kWirelessNetwork
              : adapters || any_up ? vocab::kTcpIpNetwork
                                   : vocab::kNoNetwork;
  c.out.Word(kNetwork, network::kAdapters, adapters);
  c.out.Word(kNetwork, network::kEthernet, ethernet);
  c.out.Word(kNetwork, network::kWireless, wireless);
  c.out.Word(kNetwork, network::kLinked, linked);
  c.out.Word(kNetwork, network::kIndex, index);

  // Kinds start at 1, so position 0 is a filler.
  static const char* const kKinds[] = {"", "ethernet", "wireless", "other"};
  TableBuilder t("network");
  t.Column("name")
      .Column("kind")
      .Column("driver")
      .Column("state")
      .Column("speed_mbit")
      .Column("mtu");
  t.Column("mac", true);
  for (const Interface& i : interfaces)
    t.Row({Oem(i.name), i.physical ? kKinds[i.kind] : "virtual", Oem(i.driver), i.state,
           i.speed ? Str(i.speed) : "", Str(i.mtu), c.TakesPrivate() ? i.mac : ""});
  c.out.Table(table::kNetwork, t);
}

void ProbeModems(ProbeContext& c) {
  struct Modem {
    std::string name, description;
    // 1 is a USB modem behind a ttyACM device, 2 a port of the kernel's wwan class.
    int kind;
  };
  std::vector<Modem> modems;
  // A USB interface of the communications class with the abstract control model and an AT
  // command protocol declares itself a modem.
  for (const std::string& name : Numbered(kTty, "ttyACM")) {
    const std::string dev = kTty + name + "/device/";
    // A missing file reads as 0, which is outside the range 1 to 6, so a serial gadget that
    // declares no AT protocol is not taken for a modem.
    const int64_t protocol = ParseHex(ReadValue(dev + "bInterfaceProtocol"), 0);
    if (ParseHex(ReadValue(dev + "bInterfaceClass"), 0) == 2 &&
        ParseHex(ReadValue(dev + "bInterfaceSubClass"), 0) == 2 && protocol >= 1 && protocol <= 6)
      modems.push_back({name, UsbDescription(kTty + name + "/device"), 1});
  }
  for (const std::string& name : ListNames("/sys/class/wwan"))
    if (name.find("at") != std::string::npos || name.find("AT") != std::string::npos)
      modems.push_back({name, UsbDescription("/sys/class/wwan/" + name + "/device"), 2});
  // Both modem records are created even when none is found; modems past the second are not
  // recorded.
  for (int i = 0; i < 2; ++i) {
    const int type = kFirstModem + i;
    c.out.Record(type);
    if (static_cast<size_t>(i) >= modems.size()) continue;
    const Modem& m = modems[static_cast<size_t>(i)];
    c.out.Text(type, modem::kName, modem::kNameWidth, Oem(m.name));
    c.out.Text(type, modem::kDescription, modem::kDescriptionWidth, Oem(m.description));
    c.out.Word(type, modem::kKind, m.kind);
    c.out.Long(type, modem::kFound, 1);
  }
}

void ProbePower(ProbeContext& c) {
  const std::string dir = "/sys/class/power_supply/";
  TableBuilder t("power");
  t.Column("name").Column("type").Column("status").Column("capacity_percent").Column("technology");
  t.Column("model").Column("manufacturer").Column("health_percent").Column("cycles");
  t.Column("serial", true);
  for (const std::string& name : ListNames(dir)) {
    const std::string d = dir + name + "/";
    std::string health;
    // Batteries report either energy or charge, so charge is the fallback, and the design figure
    // follows the same rule.
    const int64_t full = ReadNumber(d + "energy_full", ReadNumber(d + "charge_full", 0));
    const int64_t design =
        ReadNumber(d + "energy_full_design", ReadNumber(d + "charge_full_design", 0));
    // A ratio needs no unit: 42000000 of 50000000 gives 84. Both values must be positive, which
    // also rules out division by zero; otherwise the cell stays empty.
    if (full > 0 && design > 0) health = Str(full * 100 / design);
    std::string status = ReadValue(d + "status");
    // Mains adapters usually have an "online" file in place of a status: 1 becomes "Online", any
    // other value "Offline".
    if (status.empty() && ReadValue(d + "online") != "")
      status = ReadValue(d + "online") == "1" ? "Online" : "Offline";
    // A Bluetooth device's battery is named after its hardware address.
    t.Row({Oem(c.TakesPrivate() ? name : WithoutHardwareAddresses(name)), ReadValue(d + "type"),
           status, ReadValue(d + "capacity"), ReadValue(d + "technology"),
           Oem(ReadValue(d + "model_name")), Oem(ReadValue(d + "manufacturer")), health,
           ReadValue(d + "cycle_count"),
           c.TakesPrivate() ? Oem(ReadValue(d + "serial_number")) : ""});
  }
  // The machine's sleep states, as a row of their own.
  std::string states = ReadValue("/sys/power/state");
  // The states go in the status column and the remaining cells are empty, ten in all as the table
  // has ten columns. This row lets a machine without any battery or adapter still have a power
  // table.
  if (!states.empty()) t.Row({"(system)", "Sleep", states, "", "", "", "", "", "", ""});
  if (std::string profile = ReadValue("/sys/firmware/acpi/platform_profile"); !profile.empty())
    t.Row({"(system)", "Profile", profile, "", "", "", "", "", "", ""});
  c.out.Table(table::kPower, t);
}

}  // namespace vl::collector
