/*
 * Builds the summary lines from record files and compares them with the exact expected text. Each
 * test describes a machine with RecordFile; Summarise writes it, loads it into the set and runs
 * BuildSummary, and the test then picks lines by their index. The file, the set and the summary
 * are shared within a test, so later calls also check that lines from an earlier machine are
 * replaced. Records that are not written take the set's defaults, which often stand for a present
 * but unknown device.
 */
#include "core/summary/summary.h"

#include <gtest/gtest.h>

#include "core/summary/diagnostic_records.h"
#include "core/summary/vocabulary.h"
#include "record_file.h"
#include "support/temp_home.h"

namespace vl {
namespace {

using namespace records;
using test::RecordFile;

class SummaryTest : public ::testing::Test {
 protected:
  // Returns a reference to summary_, so the next call changes what an earlier result shows; finish
  // the checks on one before making the next.
  const SummaryStrings& Summarise(const RecordFile& file) {
    // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
    EXPECT_TRUE(file.Write(path_));
    EXPECT_TRUE(set_.LoadRecordSet(path_));
    BuildSummary(set_, summary_);
    return summary_;
  }
  // Leaves the maker and all other processor fields zero, so the bus is unknown and there is no
  // coprocessor unless a test adds them.
  static RecordFile Processor(int index, double mhz) {
    RecordFile f;
    f.Word(kProcessor, processor::kIndex, index).Real(kProcessor, processor::kSpeed, mhz);
    return f;
  }

  test::TempDir dir_;
  std::string path_ = dir_ / "VENDLINK.QX_";
  DiagnosticRecordSet set_;
  SummaryStrings summary_;
};

TEST_F(SummaryTest, EveryLineOfAFileWithoutSections) {
  const SummaryStrings& s = Summarise(RecordFile{});
  // The lines stand in the order of the summary indices; a new line has to be inserted here at the
  // same position.
  const SummaryStrings expected = {
      "Generic XT Compatible",
      " None, 0.0 MHz",
      "No NPU",
      "Bus Unknown",
      "512 K Memory",  // class 2 by default: base 0 + extended 0 + 512
      "BIOS:  Standard",
      "BIOS Mfr: Unknown",
      "0 MB Hard Drive",
      "0 MB Hard Drive",
      "0 MB Available",
      "0 MB Available",
      "Unknown Floppy",
      "Unknown Floppy",
      "0 LPT Ports",
      "0 COM Ports",
      "Mouse",
      "Internal Speaker",
      "Unknown",
      "Unknown (0K), Unknown (0K)",
      "No CD-ROM Drive",
      "No Modem",
      "No Network Adapter",
  };
  EXPECT_EQ(s, expected);
}

TEST_F(SummaryTest, ClassLineByProcessorAndSpeed) {
  // Speed alone does not decide: the Nx586 at 90 MHz ranks below the Pentium at 33. The Pentium
  // row also shows that exactly 33 is enough for the highest class, and the 80386 types, 10 to 16,
  // are split between the middle and the high class.
  struct Case {
    int processor;
    double mhz;
    const char* expected;
  } cases[] = {
      {18, 66.0, "Ultra-high Performance PC"},  // 80486DX2
      {17, 25.0, "High Performance PC"},        // 80486SX
      {20, 33.0, "Ultra-high Performance PC"},  // Pentium, exactly 33
      {21, 90.0, "High Performance PC"},        // Nx586
      {10, 16.0, "Mid-Level Performance PC"},   // 80386SX
      {11, 25.0, "Mid-Level Performance PC"},
      {14, 25.0, "Mid-Level Performance PC"},
      {15, 33.0, "Mid-Level Performance PC"},
      {12, 40.0, "High Performance PC"},  // 80386DX
      {13, 33.0, "High Performance PC"},
      {16, 40.0, "High Performance PC"},
      {9, 12.0, "Generic AT Compatible"},  // 80286
      {1, 4.77, "Generic XT Compatible"},  // 8088
      {vocab::kX86_64, 2596.1, "Ultra-high Performance PC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.processor);
    // These files have no machine record, so no known model gets in the way of the processor rule.
    EXPECT_EQ(Summarise(Processor(c.processor, c.mhz))[kSummaryClass], c.expected);
  }
}

TEST_F(SummaryTest, AMachineMakerReplacesTheClassRule) {
  // The same processor and speed give "Ultra-high Performance PC" in the test above; a known model
  // and maker take precedence.
  RecordFile f = Processor(18, 66.0);
  f.Word(kMachine, machine::kModel, 1).Word(kMachine, machine::kMaker, 7);
  EXPECT_EQ(Summarise(f)[kSummaryClass], "Dell AT Compatible");
}

TEST_F(SummaryTest, ProcessorSpeedSuffix) {
  // 4.77 is printed with one decimal and rounded to 4.8, while 6.0 and 66.0 are printed without
  // decimals in a field three characters wide, hence the extra spaces. Being a whole number is not
  // what decides, since a speed of 0 prints as "0.0" in the test of the file without sections.
  RecordFile slow = Processor(1, 4.77);
  slow.Text(kProcessorNames, names::kProcessorMaker, "Intel")
      .Text(kProcessorNames, names::kProcessorName, "8088");
  EXPECT_EQ(Summarise(slow)[kSummaryCpu], "Intel 8088, 4.8 MHz");
  RecordFile fast = Processor(18, 66.0);
  fast.Word(kProcessor, processor::kMaker, 1);
  EXPECT_EQ(Summarise(fast)[kSummaryCpu], "Intel 80486DX2,  66 MHz");
  // No maker is set here, so the text starts with the joining space.
  EXPECT_EQ(Summarise(Processor(1, 6.0))[kSummaryCpu], " 8088,   6 MHz");
}

TEST_F(SummaryTest, TextsFromTheRecordsAreConvertedToWindows1252) {
  RecordFile f = Processor(vocab::kX86_64, 3000.0);
  // The space after \x82 also ends the escape; a C directly behind it would be read as another hex
  // digit.
  f.Text(kProcessorNames, names::kProcessorMaker, "Acme")
      .Text(kProcessorNames, names::kProcessorName, "Caf\x82 CPU");  // CP437 e acute
  // The same letter is 0x82 in code page 437 and 0xE9 in Windows-1252, and the ASCII characters
  // around it stay unchanged.
  EXPECT_EQ(Summarise(f)[kSummaryCpu], "Acme Caf\xE9 CPU, 3000 MHz");
}

TEST_F(SummaryTest, Coprocessor) {
  RecordFile f;
  f.Word(kProcessor, processor::kCoprocessor, 1)
      .Text(kProcessorNames, names::kCoprocessorName, "Integrated FPU");
  // Without a maker there is no leading space, unlike in the processor line.
  EXPECT_EQ(Summarise(f)[kSummaryNpu], "Integrated FPU");
  // The leading blanks of the maker are expected to be trimmed from the finished line.
  f.Text(kProcessorNames, names::kCoprocessorMaker, "  AMD");
  EXPECT_EQ(Summarise(f)[kSummaryNpu], "AMD Integrated FPU");
  // The names are still in the record; the zero flag alone makes the line say "No NPU".
  f.Word(kProcessor, processor::kCoprocessor, 0);
  EXPECT_EQ(Summarise(f)[kSummaryNpu], "No NPU");
}

TEST_F(SummaryTest, BusLine) {
  // The bus record is an array in which entry n stands for bus kind n, so the first word of a kind
  // lies at n * entry. Kinds are listed by entry number, not in the order they were set: writing 5
  // and then 4 gives "PNP, PCI". When a kind is present the processor's main bus is not used; it
  // only fills the line when no kind is found.
  const size_t entry = bus::kEntrySize;
  struct Case {
    const char* what;
    RecordFile file;
    const char* expected;
  } cases[] = {
      {"main bus",
       RecordFile{}.Word(kProcessor, processor::kBus, 5).Word(kProcessor, processor::kBusWidth, 32),
       "Bus PCI (32 bit)"},
      {"kinds present",
       RecordFile{}
           .Word(kBus, entry * 5, 1)
           .Word(kBus, entry * 4, 1)
           .Word(kProcessor, processor::kBus, 1),
       "Bus PNP, PCI"},
      {"every kind",
       RecordFile{}
           .Word(kBus, entry * 1, 1)
           .Word(kBus, entry * 2, 1)
           .Word(kBus, entry * 3, 1)
           .Word(kBus, entry * 7, 1)
           .Word(kBus, entry * 8, 1),
       "Bus ISA, EISA, MCA, PCMCIA, SCSI"},
      // The program's cache flag lies where VLB's would be: it is not a bus.
      {"cache flag", RecordFile{}.Word(kBus, bus::kCacheFlag, 1).Word(kBus, entry * 5, 1),
       "Bus PCI"},
      {"entries 0 and 9 are not kinds", RecordFile{}.Word(kBus, 0, 1).Word(kBus, entry * 9, 1),
       "Bus Unknown"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Summarise(c.file)[kSummaryBus], c.expected);
  }
}

TEST_F(SummaryTest, MemoryLine) {
  // Class 0 counts base memory only. The other classes add extended memory and 512: 640 + 15360 +
  // 512 = 16512, and 16512 / 1024 gives 16 MB with the rest dropped. A total of exactly 1024 is
  // still shown in K. The last row subtracts the two parts so that the total is 24679512, which
  // gives 24101 MB.
  struct Case {
    int machine_class;
    uint32_t base, extended;
    const char* expected;
  } cases[] = {
      {0, 640, 15360, "640 K Memory"},
      {2, 640, 15360, "16 MB Memory"},
      {1, 512, 0, "1024 K Memory"},
      {2, 640, 24679512 - 640 - 512, "24101 MB Memory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    RecordFile f;
    f.Word(kMachine, machine::kClass, c.machine_class)
        .Long(kCollection, collection::kBaseMemory, c.base)
        .Long(kCollection, collection::kExtendedMemory, c.extended);
    EXPECT_EQ(Summarise(f)[kSummaryMemory], c.expected);
  }
}

TEST_F(SummaryTest, BiosLines) {
  // The flags are bits: 1 adds "Plug and Play" and 2 adds "Flash", so 3 gives both. "Standard"
  // stands in when bit 1 is clear, even beside "Flash".
  struct Case {
    int flags, maker;
    const char* kind;
    const char* maker_line;
  } cases[] = {
      {0, 3, "BIOS:  Standard", "BIOS Mfr: AMI"},
      {1, 24, "BIOS:  Plug and Play", "BIOS Mfr: Phoenix"},
      {2, 0, "BIOS:  Standard Flash", "BIOS Mfr: N/A"},
      {3, vocab::kBiosSea, "BIOS:  Plug and Play Flash", "BIOS Mfr: SeaBIOS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    RecordFile f;
    f.Word(kMachine, machine::kBiosFlags, c.flags).Word(kMachine, machine::kBiosMaker, c.maker);
    const SummaryStrings& s = Summarise(f);
    EXPECT_EQ(s[kSummaryBios], c.kind);
    EXPECT_EQ(s[kSummaryBiosMaker], c.maker_line);
  }
}

TEST_F(SummaryTest, HardDisks) {
  RecordFile two;
  // Sizes are in units of 1024 bytes and are divided by 1000 for the MB shown, without rounding:
  // 123999 gives 123. When the 32-bit field is saturated the byte count is used instead:
  // 8001563222016 / 1024 = 7814026584, shown as 7814026 MB.
  two.Word(kFirstDisk, disk::kPresent, 1)
      .Long(kFirstDisk, disk::kSize, 540000)
      .Long(kFirstDisk, disk::kFree, 123999)
      .Word(kFirstDisk + 1, disk::kPresent, 1)
      .Long(kFirstDisk + 1, disk::kSize, kSaturated)
      .Quad(kFirstDisk + 1, disk::kSizeBytes, 8001563222016ull)
      .Long(kFirstDisk + 1, disk::kFree, kSaturated)
      .Quad(kFirstDisk + 1, disk::kFreeBytes, 5000000000000ull);
  const SummaryStrings& s = Summarise(two);
  EXPECT_EQ(s[kSummaryHardDrive1], "540 MB Hard Drive");
  EXPECT_EQ(s[kSummaryFreeSpace1], "123 MB Available");
  EXPECT_EQ(s[kSummaryHardDrive2], "7814026 MB Hard Drive");
  EXPECT_EQ(s[kSummaryFreeSpace2], "4882812 MB Available");

  // A re-run for a file with one disk empties the second disk's lines.
  RecordFile one;
  one.Word(kFirstDisk, disk::kPresent, 1).Long(kFirstDisk, disk::kSize, 540000);
  // The zero has to be written: with no record the second disk would count as present and read "0
  // MB Hard Drive".
  one.Word(kFirstDisk + 1, disk::kPresent, 0);
  const SummaryStrings& again = Summarise(one);
  EXPECT_EQ(again[kSummaryHardDrive1], "540 MB Hard Drive");
  EXPECT_EQ(again[kSummaryHardDrive2], "");
  EXPECT_EQ(again[kSummaryFreeSpace2], "");

  RecordFile none;
  none.Word(kFirstDisk, disk::kPresent, 0).Word(kFirstDisk + 1, disk::kPresent, 0);
  const SummaryStrings& empty = Summarise(none);
  // Only the first line names the absence; the lines of a missing second disk stay empty.
  EXPECT_EQ(empty[kSummaryHardDrive1], "No Hard Disk");
  EXPECT_EQ(empty[kSummaryFreeSpace1], "");
}

TEST_F(SummaryTest, FloppiesAndPorts) {
  RecordFile f;
  // Type 0 means no drive and empties the line, whereas a missing record would give "Unknown
  // Floppy".
  f.Word(kFirstFloppy, floppy::kType, 4)
      .Word(kFirstFloppy + 1, floppy::kType, 0)
      .Word(kFirstSerial + 2, port::kAddress, 0x3E8)
      .Word(kFirstParallel, port::kAddress, 0x378)
      .Word(kFirstParallel + 1, port::kAddress, 0x278);
  const SummaryStrings& s = Summarise(f);
  EXPECT_EQ(s[kSummaryFloppy1], "1.44M(3 1/2\") Floppy");
  EXPECT_EQ(s[kSummaryFloppy2], "");
  EXPECT_EQ(s[kSummaryComPorts], "1 COM Port");
  EXPECT_EQ(s[kSummaryLptPorts], "2 LPT Ports");

  // Swaps the counts, so both port names are checked in the singular and in the plural. The single
  // parallel port is the third, which shows that its position does not matter.
  RecordFile one_lpt;
  one_lpt.Word(kFirstParallel + 2, port::kAddress, 0x3BC)
      .Word(kFirstSerial, port::kAddress, 0x3F8)
      .Word(kFirstSerial + 1, port::kAddress, 0x2F8);
  const SummaryStrings& t = Summarise(one_lpt);
  EXPECT_EQ(t[kSummaryLptPorts], "1 LPT Port");
  EXPECT_EQ(t[kSummaryComPorts], "2 COM Ports");
}

TEST_F(SummaryTest, MouseLine) {
  // The mouse record is asked first. Only when it says 0 does the description's source matter: 1,
  // 3 and 4 give the Windows driver text, 0 and 2 give "No Mouse".
  struct Case {
    bool write_mouse;
    int present, source;
    const char* expected;
  } cases[] = {
      {false, 0, 0, "Mouse"},  // the record's default counts as a mouse
      {true, 1, 0, "Mouse"},
      {true, 0, 1, "Windows Mouse Driver"},
      {true, 0, 3, "Windows Mouse Driver"},
      {true, 0, 4, "Windows Mouse Driver"},
      {true, 0, 2, "No Mouse"},
      {true, 0, 0, "No Mouse"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.present << " " << c.source);
    RecordFile f;
    f.Word(kDescription, description::kSource, c.source);
    // Leaving the record out is not the same as writing 0, because its default is nonzero.
    if (c.write_mouse) f.Word(kMouse, mouse::kPresent, c.present);
    EXPECT_EQ(Summarise(f)[kSummaryMouse], c.expected);
  }
}

TEST_F(SummaryTest, ModemLine) {
  const int m1 = kFirstModem, m2 = kFirstModem + 1;
  // The two modem records are taken together: a modem in one and a fax flag in the other make
  // "Modem/FAX". Either fax field counts, but only when a modem was found.
  struct Case {
    const char* what;
    RecordFile file;
    const char* expected;
  } cases[] = {
      {"none", RecordFile{}, "No Modem"},
      {"second port", RecordFile{}.Long(m2, modem::kFound, 1), "Modem"},
      {"fax on the other record", RecordFile{}.Long(m1, modem::kFound, 1).Word(m2, modem::kFax2, 1),
       "Modem/FAX"},
      {"fax without modem", RecordFile{}.Word(m1, modem::kFax, 1), "No Modem"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Summarise(c.file)[kSummaryModem], c.expected);
  }
}

TEST_F(SummaryTest, DeviceLines) {
  RecordFile f;
  f.Word(kSound, sound::kDevice, vocab::kHdAudio)
      .Word(kFirstVideo, video::kAdapter, vocab::kIntelGraphics)
      .Long(kFirstVideo, video::kMemory, 262144)
      .Word(kFirstVideo, video::kMonitor, vocab::kDigitalColor)
      .Word(kFirstVideo + 1, video::kAdapter, 0)
      .Word(kCdRom, cdrom::kPresent, 1)
      .Word(kNetwork, network::kIndex, vocab::kEthernetNetwork);
  const SummaryStrings& s = Summarise(f);
  EXPECT_EQ(s[kSummarySound], "High Definition Audio");
  EXPECT_EQ(s[kSummaryVideo], "Intel Graphics (262144K)");
  EXPECT_EQ(s[kSummaryMonitor], "Digital Color");
  EXPECT_EQ(s[kSummaryCdRom], "CD-ROM Drive");
  EXPECT_EQ(s[kSummaryNetwork], "Ethernet Network");
}

}  // namespace
}  // namespace vl
