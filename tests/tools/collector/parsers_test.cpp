// The collector's readers of the kernel's texts, over samples of what real machines give.
#include <gtest/gtest.h>

#include "core/summary/vocabulary.h"
#include "hardware_ids.h"
#include "privacy.h"
#include "probes.h"

namespace vl::collector {
namespace {

// Two processors in the kernel's layout, with one or two tabs before the colon and an empty line
// after each block. The second block has fewer fields, so the speed and the flags can only come
// from the first.
constexpr char kIntelCpuInfo[] =
    "processor\t: 0\n"
    "vendor_id\t: GenuineIntel\n"
    "cpu family\t: 6\n"
    "model\t\t: 142\n"
    "model name\t: Intel(R) Core(TM) i7-8650U CPU @ 1.90GHz\n"
    "cpu MHz\t\t: 2112.008\n"
    "flags\t\t: fpu vme de pse tsc lm sse sse2 pni ssse3 sse4_1 sse4_2 avx avx2 fma\n"
    "\n"
    "processor\t: 1\n"
    "vendor_id\t: GenuineIntel\n"
    "model name\t: Intel(R) Core(TM) i7-8650U CPU @ 1.90GHz\n"
    "\n";

// The last block describes the board and not a processor. Its fields must be found although they
// follow the second processor, and it must not raise the count to three.
constexpr char kArmCpuInfo[] =
    "processor\t: 0\n"
    "BogoMIPS\t: 108.00\n"
    "Features\t: fp asimd evtstrm crc32 cpuid\n"
    "CPU implementer\t: 0x41\n"
    "CPU part\t: 0xd08\n"
    "\n"
    "processor\t: 1\n"
    "CPU implementer\t: 0x41\n"
    "\n"
    "Hardware\t: BCM2835\n"
    "Serial\t\t: 10000000abcdef01\n"
    "Model\t\t: Raspberry Pi 4 Model B Rev 1.4\n";

TEST(CpuInfo, FieldsOfTheFirstProcessorAndTheCount) {
  CpuInfo intel = ParseCpuInfo(kIntelCpuInfo);
  EXPECT_EQ(intel.processors, 2);
  EXPECT_EQ(intel.Field("model name"), "Intel(R) Core(TM) i7-8650U CPU @ 1.90GHz");
  EXPECT_EQ(intel.Field("cpu MHz"), "2112.008");
  EXPECT_EQ(ProcessorMakerOf(intel), vocab::kIntel);
  // The first argument is the machine name as uname gives it. For 64-bit machines these samples
  // expect the row that belongs to that name.
  EXPECT_EQ(ProcessorIndexOf("x86_64", intel), vocab::kX86_64);

  CpuInfo arm = ParseCpuInfo(kArmCpuInfo);
  EXPECT_EQ(arm.processors, 2);
  EXPECT_EQ(arm.Field("Hardware"), "BCM2835");
  EXPECT_EQ(arm.Field("Model"), "Raspberry Pi 4 Model B Rev 1.4");
  // The board's serial number is not taken.
  EXPECT_EQ(arm.Field("Serial"), "");
  // There is no vendor_id in this text; the maker has to come from the implementer code 0x41.
  EXPECT_EQ(ProcessorMakerOf(arm), vocab::kArmLtd);
  EXPECT_EQ(ProcessorIndexOf("aarch64", arm), vocab::kAarch64);
}

// On 32-bit x86 the machine name is not enough, and vendor, family and model pick the row. Intel's
// family 4 splits by model: 2 is the SX, 3 the DX2 and 8 falls to the DX row. Family 5 means
// Pentium for Intel only; the same family from AMD gives the general kIa32, as does family 6.
TEST(CpuInfo, ProcessorRowsOf32BitX86) {
  struct Case {
    const char* vendor;
    int family, model;
    int expected;
  } cases[] = {
      {"GenuineIntel", 3, 0, vocab::k80386Dx},  {"GenuineIntel", 4, 2, vocab::k80486Sx},
      {"GenuineIntel", 4, 3, vocab::k80486Dx2}, {"GenuineIntel", 4, 8, vocab::k80486Dx},
      {"GenuineIntel", 5, 2, vocab::kPentium},  {"NexGenDriven", 5, 0, vocab::kNx586},
      {"AuthenticAMD", 5, 8, vocab::kIa32},     {"GenuineIntel", 6, 8, vocab::kIa32},
  };
  for (const Case& c : cases) {
    // Uses a space before the colon where the samples above have tabs, so the parser has to accept
    // both.
    std::string text = std::string("processor : 0\nvendor_id : ") + c.vendor +
                       "\ncpu family : " + std::to_string(c.family) +
                       "\nmodel : " + std::to_string(c.model) + "\nflags : fpu tsc\n";
    EXPECT_EQ(ProcessorIndexOf("i686", ParseCpuInfo(text)), c.expected) << c.family << c.model;
  }
  // For these machine names an empty CpuInfo is enough, and a name without a row of its own gives
  // the unknown value.
  EXPECT_EQ(ProcessorIndexOf("riscv64", CpuInfo{}), vocab::kRiscV);
  EXPECT_EQ(ProcessorIndexOf("ppc64le", CpuInfo{}), vocab::kPower);
  EXPECT_EQ(ProcessorIndexOf("s390x", CpuInfo{}), vocab::kProcessorUnknown);
}

// The maker is dropped only as the first word, along with an "(R)" attached to it. "Genuine
// Intel(R) CPU" stays whole because another word comes first, and plain "AMD" stays because
// nothing would be left. Blanks at the end go in any case.
TEST(CpuInfo, NameWithoutMaker) {
  struct Case {
    const char* name;
    const char* maker;
    const char* expected;
  } cases[] = {
      {"Intel(R) Core(TM) i7-8650U CPU @ 1.90GHz", "Intel", "Core(TM) i7-8650U CPU @ 1.90GHz"},
      {"AMD Ryzen 7 5800X 8-Core Processor  ", "AMD", "Ryzen 7 5800X 8-Core Processor"},
      {"AMD EPYC", "AMD", "EPYC"},
      {"Genuine Intel(R) CPU 0000 @ 2.00GHz", "Intel", "Genuine Intel(R) CPU 0000 @ 2.00GHz"},
      {"Cortex-A72", "ARM", "Cortex-A72"},
      {"AMD", "AMD", "AMD"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NameWithoutMaker(c.name, c.maker), c.expected);
}

TEST(MemInfo, ValuesInKb) {
  // The number counts with or without a unit behind it, and after any run of blanks. A line
  // without a colon is passed over and makes no entry.
  auto m = ParseMemInfo(
      "MemTotal:       24680664 kB\nMemFree:  13615068 kB\nHugePages_Total:  0\nbad\n");
  EXPECT_EQ(m["MemTotal"], 24680664u);
  EXPECT_EQ(m["MemFree"], 13615068u);
  EXPECT_EQ(m["HugePages_Total"], 0u);
  EXPECT_FALSE(m.contains("bad"));
}

// The result is a maker's number, with 0 for makers that have none and for an empty text.
// Different spellings of one maker share a number, as the three HP names do with 11. The match is
// by whole word: "Dell Inc." gives 7, "Dellwood Systems" gives 0.
TEST(Firmware, MachineMakers) {
  struct Case {
    const char* vendor;
    int expected;
  } cases[] = {{"Dell Inc.", 7},
               {"HP", 11},
               {"Hewlett-Packard", 11},
               {"Hewlett Packard Enterprise", 11},
               {"IBM", 12},
               {"Acer", 23},
               {"TOSHIBA", 20},
               {"Compaq", 5},
               {"LENOVO", 0},
               {"QEMU", 0},
               {"ASUSTeK COMPUTER INC.", 0},
               {"Digital Equipment Corporation", 8},
               {"", 0},
               {"Dellwood Systems", 0}};
  for (const Case& c : cases)
    EXPECT_EQ(MachineMakerOf(c.vendor), c.expected) << c.vendor;
}

// This list is separate from the machine makers: LENOVO has a value here but gives 0 there. Some
// entries are recognised by a product or company name that does not mention the firmware, such as
// OVMF's development kit or innotek for VirtualBox.
TEST(Firmware, BiosMakers) {
  struct Case {
    const char* vendor;
    int expected;
  } cases[] = {{"American Megatrends Inc.", vocab::kBiosAmi},
               {"American Megatrends International, LLC.", vocab::kBiosAmi},
               {"Phoenix Technologies LTD", vocab::kBiosPhoenix},
               {"Award Software International, Inc.", vocab::kBiosAward},
               {"Dell Inc.", vocab::kBiosDell},
               {"LENOVO", vocab::kBiosLenovo},
               {"Insyde Corp.", vocab::kBiosInsyde},
               {"SeaBIOS", vocab::kBiosSea},
               {"EFI Development Kit II / OVMF", vocab::kBiosEdk2},
               {"innotek GmbH", vocab::kBiosVirtualBox},
               {"Xen", vocab::kBiosXen},
               {"Amazon EC2", vocab::kBiosAmazon},
               {"Some Firmware House", vocab::kBiosUnknown},
               {"", vocab::kBiosUnknown}};
  for (const Case& c : cases)
    EXPECT_EQ(BiosMakerOf(c.vendor), c.expected) << c.vendor;
}

// Builds a 128-byte EDID base block holding just the fields the test reads. Everything else stays
// zero, including the last byte, as no checksum is computed.
std::string EdidBlock(bool digital, int color_type, std::string_view name,
                      std::string_view serial) {
  std::string b(128, '\0');
  const char header[] = {0, '\xFF', '\xFF', '\xFF', '\xFF', '\xFF', '\xFF', 0};
  // The length is passed because the header starts with a zero byte; taken as a C string it would
  // be empty.
  b.replace(0, 8, header, 8);
  // "DEL": D=4, E=5, L=12 in five bits each.
  const unsigned id = 4u << 10 | 5u << 5 | 12u;
  b[8] = static_cast<char>(id >> 8);
  b[9] = static_cast<char>(id & 0xFF);
  // The year is stored as the distance from 1990, so 1990 + 29 gives 2019.
  b[17] = 29;  // 2019
  // The top bit tells a digital input from an analogue one.
  b[20] = static_cast<char>(digital ? 0x80 : 0x00);
  // Width and height of the picture in whole centimetres.
  b[21] = 53;
  b[22] = 30;
  b[24] = static_cast<char>(color_type << 3);
  // Fills one 18-byte slot with a text: the tag at offset 3, the text from offset 5 in exactly 13
  // bytes, ended by a newline and padded with blanks. "DELL U2419H" has 11 characters, so one
  // newline and one blank follow. A text of 13 characters or more loses its newline, and anything
  // past the thirteenth is cut.
  auto descriptor = [&](size_t at, uint8_t tag, std::string_view text) {
    b[at + 3] = static_cast<char>(tag);
    std::string t = std::string(text) + "\n";
    t.resize(13, ' ');
    b.replace(at + 5, 13, t);
  };
  // A first byte other than zero marks the slot as a timing, so a parser must not read a text from
  // it. The name and the serial number go into the next two slots.
  b[54] = 0x01;  // a detailed timing
  descriptor(72, 0xFC, name);
  descriptor(90, 0xFF, serial);
  return b;
}

TEST(Edid, MonitorFields) {
  Edid e = ParseEdid(EdidBlock(true, 0, "DELL U2419H", "7ZXY123"));
  ASSERT_TRUE(e.valid);
  EXPECT_TRUE(e.digital);
  EXPECT_EQ(e.maker, "DEL");
  EXPECT_EQ(e.name, "DELL U2419H");
  EXPECT_EQ(e.serial, "7ZXY123");
  EXPECT_EQ(e.year, 2019);
  EXPECT_EQ(e.width_cm, 53);
  EXPECT_EQ(e.height_cm, 30);
  // Colour type 0 means monochrome on an analogue input; the next line shows that type 1 does not.
  Edid mono = ParseEdid(EdidBlock(false, 0, "OLD", ""));
  EXPECT_TRUE(mono.monochrome);
  EXPECT_FALSE(ParseEdid(EdidBlock(false, 1, "VGA", "")).monochrome);
  EXPECT_FALSE(ParseEdid("short").valid);
  // The right length alone is not enough: without the header the block is refused.
  EXPECT_FALSE(ParseEdid(std::string(128, 'x')).valid);
}

// The kinds asserted here are 4 for the keyboard, 2 for the touchpad, 1 for the mouse, 3 for the
// tablet and 0 for a device that is none of these. Handlers alone can't decide it: the power
// button has "kbd" like the keyboard, and the last three devices all have a "mouse" handler.
TEST(InputDevices, KindsAndBuses) {
  constexpr char kText[] =
      "I: Bus=0011 Vendor=0001 Product=0001 Version=ab41\n"
      "N: Name=\"AT Translated Set 2 keyboard\"\n"
      "H: Handlers=sysrq kbd event0 leds\n"
      "B: EV=120013\n"
      "\n"
      "I: Bus=0019 Vendor=0000 Product=0001 Version=0000\n"
      "N: Name=\"Power Button\"\n"
      "H: Handlers=kbd event1\n"
      "B: EV=3\n"
      "\n"
      "I: Bus=0018 Vendor=06cb Product=7e7e Version=0100\n"
      "N: Name=\"SYNA8004:00 06CB:CD8B Touchpad\"\n"
      "H: Handlers=mouse1 event5\n"
      "\n"
      "I: Bus=0003 Vendor=046d Product=c077 Version=0111\n"
      "N: Name=\"Logitech USB Optical Mouse\"\n"
      "H: Handlers=mouse0 event3\n"
      "\n"
      "I: Bus=0003 Vendor=0627 Product=0001 Version=0001\n"
      "N: Name=\"QEMU QEMU USB Tablet\"\n"
      "H: Handlers=mouse2 event4\n";
  std::vector<InputDevice> d = ParseInputDevices(kText);
  // The last device has no empty line after it, so the parser must also close a block at the end
  // of the text.
  ASSERT_EQ(d.size(), 5u);
  EXPECT_EQ(d[0].kind, 4);
  EXPECT_EQ(d[0].bus, "PS/2");
  EXPECT_EQ(d[1].kind, 0);  // a power button is no keyboard
  EXPECT_EQ(d[2].kind, 2);
  EXPECT_EQ(d[2].bus, "I2C");
  EXPECT_EQ(d[3].kind, 1);
  EXPECT_EQ(d[3].name, "Logitech USB Optical Mouse");
  EXPECT_EQ(d[4].kind, 3);
}

// Each card takes two lines. The first gives the index, the id padded with blanks inside brackets,
// the driver and the short name; the second, indented, gives the long name. The blanks around the
// id and the indent must not end up in the fields.
TEST(SoundCards, CardsWithTheirSecondLine) {
  constexpr char kText[] =
      " 0 [PCH            ]: HDA-Intel - HDA Intel PCH\n"
      "                      HDA Intel PCH at 0xf7f10000 irq 32\n"
      " 1 [Device         ]: USB-Audio - USB Audio Device\n"
      "                      C-Media USB Audio Device at usb-0000:00:14.0-1, full speed\n";
  std::vector<SoundCard> cards = ParseSoundCards(kText);
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(cards[0].id, "PCH");
  EXPECT_EQ(cards[0].driver, "HDA-Intel");
  EXPECT_EQ(cards[0].name, "HDA Intel PCH");
  EXPECT_EQ(cards[0].long_name, "HDA Intel PCH at 0xf7f10000 irq 32");
  EXPECT_EQ(cards[1].index, 1);
  EXPECT_EQ(cards[1].driver, "USB-Audio");
  EXPECT_TRUE(ParseSoundCards("--- no soundcards ---\n").empty());
}

TEST(HardwareIds, NamesOfTheVendorsAskedFor) {
  // Depth is shown by tabs: none for a vendor, one for a device, two for a subsystem. The
  // subsystem line starts with 1af4 again and must not be taken for a vendor or a device. Lines
  // with "C" begin the classes, whose subclasses are indented in the same way as devices.
  constexpr char kList[] =
      "# comment\n"
      "1af4  Red Hat, Inc.\n"
      "\t1041  Virtio 1.0 network device\n"
      "\t\t1af4 1100  QEMU Virtual Machine\n"
      "8086  Intel Corporation\n"
      "\t0d57  Some bridge\n"
      "C 02  Network controller\n"
      "\t00  Ethernet controller\n"
      "C 03  Display controller\n";
  HardwareIds ids;
  // Only the vendors in the set are kept, while the classes are loaded regardless of it.
  ids.Load(kList, {0x1af4});
  EXPECT_EQ(ids.Vendor(0x1af4), "Red Hat, Inc.");
  EXPECT_EQ(ids.Device(0x1af4, 0x1041), "Virtio 1.0 network device");
  EXPECT_EQ(ids.Vendor(0x8086), "");  // not asked for
  EXPECT_EQ(ids.Device(0x8086, 0x0d57), "");
  EXPECT_EQ(ids.Subclass(0x02, 0x00), "Ethernet controller");
  // Class 03 has no subclass 80 in the list, so the class's own name is given. A class that is
  // missing altogether gives an empty string.
  EXPECT_EQ(ids.Subclass(0x03, 0x80), "Display controller");
  EXPECT_EQ(ids.Class(0x07), "");
}

TEST(Privacy, PathsKeepTheSystemsDirectoriesOnly) {
  const struct {
    const char* path;
    const char* shown;
  } cases[] = {
      {"/", "/"},
      {"/boot/efi", "/boot/efi"},
      {"/home", "/home"},
      {"/home/alice", "/home/*"},
      {"/media/alice/HOLIDAY", "/media/*"},
      {"/run/media/alice/My Disk", "/run/media/*"},
      {"/mnt/backup", "/mnt/*"},
      {"/var/lib/docker", "/var/lib/*"},
      {"/srv/alice-projects/2024", "/srv/*"},
      {"//usr//local/", "/usr/local"},
      {"relative/alice", "*"},
      {"", "*"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PublicPath(c.path), c.shown) << c.path;
}

// A kernel name such as sda1 is passed on unchanged. A source that is neither such a name nor a
// link leading to one gives an empty string, as does "tmpfs", which is no device path.
TEST(Privacy, DevicesByTheirKernelNamesOnly) {
  const struct {
    const char* source;
    const char* shown;
  } cases[] = {
      {"/dev/sda1", "/dev/sda1"},
      {"/dev/nvme0n1p2", "/dev/nvme0n1p2"},
      // Links that carry a label, a UUID or a volume group named after the host, which lead
      // nowhere here.
      {"/dev/disk/by-label/HOLIDAY", ""},
      {"/dev/disk/by-uuid/0b7d1c2e-55aa-4c1e-9f3e-1f2d3c4b5a69", ""},
      {"/dev/mapper/fedora_alicepc-root", ""},
      {"tmpfs", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PublicDevice(c.source, "/nonexistent-target"), c.shown) << c.source;
}

// An interface name is shortened only when exactly twelve hexadecimal digits follow the prefix.
// "enx00e04c68012" has eleven and stays as it is, like names that are built from the slot.
TEST(Privacy, HardwareAddressesLeaveNamesAndTexts) {
  const struct {
    const char* name;
    const char* shown;
  } interfaces[] = {
      {"enx00e04c680123", "enx*"}, {"wlx00c0ca9e4f21", "wlx*"},          {"enp0s31f6", "enp0s31f6"},
      {"wlp2s0", "wlp2s0"},        {"enx00e04c68012", "enx00e04c68012"}, {"eth0", "eth0"},
  };
  for (const auto& c : interfaces)
    EXPECT_EQ(PublicInterfaceName(c.name), c.shown) << c.name;
  // Six pairs joined by one kind of separator, be it colon, dash or underscore, are replaced in
  // capitals or small letters. The text around them is kept, and a text may hold more than one
  // address.
  EXPECT_EQ(WithoutHardwareAddresses("hid-aa:bb:cc:dd:ee:ff-battery"), "hid-*-battery");
  EXPECT_EQ(WithoutHardwareAddresses("AA-BB-CC-DD-EE-0F and 01_02_03_04_05_06"), "* and *");
  // Mixed separators, or too few pairs, are no address.
  EXPECT_EQ(WithoutHardwareAddresses("aa:bb-cc:dd:ee:ff"), "aa:bb-cc:dd:ee:ff");
  EXPECT_EQ(WithoutHardwareAddresses("12:34:56"), "12:34:56");
}

}  // namespace
}  // namespace vl::collector
