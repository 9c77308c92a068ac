/*
 * Checks how a DiagnosticRecordSet turns the sections of a container file into records of fixed
 * size and into display text. The tests build sections with RecordFile, write them to a temporary
 * path and read them back through LoadRecordSet, ReadDescription or LoadVariableBlocks. Values are
 * then fetched by record type and byte offset, or as text looked up in the vocabulary tables. A
 * section that is absent or out of reach leaves its record at the defaults, which are often not
 * zero, so many checks compare against those defaults. Damaged files are made by writing a good
 * one first and then changing its directory entry.
 */
#include "core/summary/record_set.h"

#include <gtest/gtest.h>

#include <array>

#include "core/diagnostics/container.h"
#include "core/platform/atomic_file.h"
#include "core/platform/bytes.h"
#include "core/summary/diagnostic_records.h"
#include "core/summary/vocabulary.h"
#include "record_file.h"
#include "support/temp_home.h"

namespace vl {
namespace {

using namespace records;
using test::RecordFile;

// One set and one path serve a whole test, so a second load overwrites the file and must also
// clear what the first left in the set.
class RecordSetTest : public ::testing::Test {
 protected:
  // Loads `file` into the set; the load must succeed.
  void Load(const RecordFile& file) {
    // A failed ASSERT returns from Load only, so the calling test still runs its later checks,
    // against whatever the set then holds.
    ASSERT_TRUE(file.Write(path_));
    ASSERT_TRUE(set_.LoadRecordSet(path_));
  }

  test::TempDir dir_;
  // Built from dir_, which must therefore stay declared above it, as members are initialized in
  // order of declaration.
  std::string path_ = dir_ / "VENDLINK.QX_";
  DiagnosticRecordSet set_;
};

TEST_F(RecordSetTest, FileWithoutSectionsLeavesEveryDefault) {
  Load(RecordFile{});
  EXPECT_EQ(set_.ProcessorText(false), "None");
  EXPECT_EQ(set_.Text(kProcessorNames, names::kProcessorMaker, names::kWidth), "");
  // Maker and name are joined by a space, and an empty maker leaves that space in front.
  EXPECT_EQ(set_.ProcessorText(true), " None");
  EXPECT_EQ(kFloppyTypes.Text(set_.Int16(kFirstFloppy, floppy::kType)), "Unknown");
  EXPECT_EQ(kFloppyTypes.Text(set_.Int16(kFirstFloppy + 1, floppy::kType)), "Unknown");
  EXPECT_EQ(set_.VideoListText(), "Unknown (0K), Unknown (0K)");
  EXPECT_EQ(set_.MonitorText(0), "Unknown");
  for (int disk : {kFirstDisk, kFirstDisk + 1}) {
    // The default presence value is not zero even though no disk was recorded, so presence alone
    // does not prove that a size is known; the size stays 0.
    EXPECT_NE(set_.Int16(disk, disk::kPresent), 0);
    EXPECT_EQ(set_.UInt32(disk, disk::kSize), 0u);
  }
  EXPECT_EQ(set_.Text(kFirstDisk, disk::kLetter, 1), "C");
  EXPECT_EQ(set_.Text(kFirstDisk + 1, disk::kLetter, 1), "D");
  EXPECT_EQ(set_.Text(kFirstFloppy + 1, floppy::kLetter, 1), "B");
  EXPECT_EQ(set_.Int16(kMachine, machine::kClass), 2);
  EXPECT_EQ(set_.MachineText(), "Unknown Machine Type");
  EXPECT_EQ(set_.BiosMakerText(), "Unknown");
  EXPECT_EQ(set_.Int16(kSound, sound::kDevice), 1);
  EXPECT_NE(set_.Int16(kMouse, mouse::kPresent), 0);
  EXPECT_EQ(set_.BusText(true), "Unknown");
  EXPECT_EQ(set_.DosVersionText(), "0.00");
  EXPECT_EQ(set_.SerialPortCount(), 0);
  EXPECT_EQ(set_.ParallelPortCount(), 0);
  EXPECT_EQ(set_.Int16(kCollector, collector_record::kCode), 0);
}

TEST_F(RecordSetTest, ProcessorNamesComeFromTheTablesWithoutSection70) {
  // With no names in the file, the numbers are looked up: maker 1 gives "Intel" and index 19 gives
  // "80486DX".
  Load(RecordFile{}.Word(kProcessor, processor::kMaker, 1).Word(kProcessor, processor::kIndex, 19));
  EXPECT_EQ(set_.ProcessorText(true), "Intel 80486DX");
  EXPECT_EQ(set_.ProcessorText(false), "80486DX");
  EXPECT_EQ(set_.CoprocessorText(false), "");
}

TEST_F(RecordSetTest, Section70NamesTheProcessor) {
  // Maker 1 and index 19 alone would read "Intel 80486DX"; the names stored in the file must win
  // over the tables.
  Load(RecordFile{}
           .Word(kProcessor, processor::kMaker, 1)
           .Word(kProcessor, processor::kIndex, 19)
           .Text(kProcessorNames, names::kProcessorMaker, "AMD")
           .Text(kProcessorNames, names::kProcessorName, "EPYC")
           .Text(kProcessorNames, names::kCoprocessorMaker, "AMD")
           .Text(kProcessorNames, names::kCoprocessorName, "Integrated FPU"));
  EXPECT_EQ(set_.ProcessorText(true), "AMD EPYC");
  EXPECT_EQ(set_.CoprocessorText(true), "AMD Integrated FPU");
}

TEST_F(RecordSetTest, TextOperations) {
  struct Case {
    const char* what;
    // Held by value because the chained setters return a reference to a temporary RecordFile,
    // which is gone once the table is built.
    RecordFile file;
    // A plain function pointer, so the lambdas below must stay without captures to convert to it.
    std::string (*text)(const DiagnosticRecordSet&);
    const char* expected;
  };
  auto bus = [](const DiagnosticRecordSet& s) { return s.BusText(true); };
  auto bus_plain = [](const DiagnosticRecordSet& s) { return s.BusText(false); };
  auto video = [](const DiagnosticRecordSet& s) { return s.VideoListText(); };
  auto machine = [](const DiagnosticRecordSet& s) { return s.MachineText(); };
  auto dos = [](const DiagnosticRecordSet& s) { return s.DosVersionText(); };
  auto monitor2 = [](const DiagnosticRecordSet& s) { return s.MonitorText(1); };
  auto bios = [](const DiagnosticRecordSet& s) { return s.BiosMakerText(); };
  const int v1 = kFirstVideo, v2 = kFirstVideo + 1;
  // Several rows pin down a rule. A bus width is shown only for a known bus, so width 16 alone
  // gives "Unknown". Adapter 0 in second place shortens the list, but in first place it makes the
  // whole text "None", even with a VGA adapter second. Maker 7 gives "Dell" with model 1, while
  // model 33 reads "IBM" whatever the maker says. The DOS minor version is padded to two digits,
  // so 5 and 0 give "5.00".
  Case cases[] = {
      {"PCI",
       RecordFile{}.Word(kProcessor, processor::kBus, 5).Word(kProcessor, processor::kBusWidth, 32),
       bus, "PCI (32 bit)"},
      {"PCI without width", RecordFile{}.Word(kProcessor, processor::kBus, 5), bus_plain, "PCI"},
      {"unknown bus", RecordFile{}.Word(kProcessor, processor::kBusWidth, 16), bus, "Unknown"},
      {"one adapter",
       RecordFile{}
           .Word(v1, video::kAdapter, 8)
           .Long(v1, video::kMemory, 256)
           .Word(v2, video::kAdapter, 0),
       video, "VGA (256K)"},
      {"two adapters",
       RecordFile{}
           .Word(v1, video::kAdapter, 8)
           .Long(v1, video::kMemory, 512)
           .Word(v2, video::kAdapter, 1)
           .Long(v2, video::kMemory, 4),
       video, "VGA (512K), MDA (4K)"},
      {"no first adapter", RecordFile{}.Word(v1, video::kAdapter, 0).Word(v2, video::kAdapter, 8),
       video, "None"},
      {"Dell AT",
       RecordFile{}.Word(kMachine, machine::kModel, 1).Word(kMachine, machine::kMaker, 7), machine,
       "Dell AT Compatible"},
      {"PS/2 Model 80",
       RecordFile{}.Word(kMachine, machine::kModel, 33).Word(kMachine, machine::kMaker, 7), machine,
       "IBM PS/2 Model 80"},
      {"a row of our own",
       RecordFile{}
           .Word(kMachine, machine::kModel, vocab::kNotebookPc)
           .Word(kMachine, machine::kMaker, 11),
       machine, "Hewlett-Packard Notebook PC"},
      {"DOS 6.20", RecordFile{}.Word(kDos, dos::kMajor, 6).Word(kDos, dos::kMinor, 20), dos,
       "6.20"},
      {"DOS 5.00", RecordFile{}.Word(kDos, dos::kMajor, 5), dos, "5.00"},
      {"second monitor", RecordFile{}.Word(v2, video::kMonitor, 6), monitor2, "Digital Color"},
      {"BIOS maker", RecordFile{}.Word(kMachine, machine::kBiosMaker, 24), bios, "Phoenix"},
  };
  for (Case& c : cases) {
    // All rows fail at the same source lines, so the trace is what tells which row it was.
    SCOPED_TRACE(c.what);
    Load(c.file);
    EXPECT_EQ(c.text(set_), c.expected);
  }
}

TEST_F(RecordSetTest, AnIndexOutsideATableReadsAsItsFallbackRow) {
  Load(RecordFile{}
           .Word(kProcessor, processor::kIndex, 999)
           .Word(kProcessor, processor::kMaker, -3)
           .Word(kSound, sound::kDevice, 400)
           .Word(kMachine, machine::kModel, 0)
           .Word(kMachine, machine::kMaker, 77)
           .Word(kMachine, machine::kBiosMaker, 1000)
           .Word(kFirstVideo, video::kAdapter, 300)
           .Word(kFirstVideo, video::kMonitor, 300));
  EXPECT_EQ(set_.ProcessorText(true), "Unknown Unknown");
  // Fallback rows differ from table to table: here it is "Reserved", for the processor and the
  // BIOS maker it is "Unknown".
  EXPECT_EQ(kSoundDevices.Text(set_.Int16(kSound, sound::kDevice)), "Reserved");
  // Maker 77 comes out as "Acer", so an unknown maker number still yields a maker's name in this
  // text.
  EXPECT_EQ(set_.MachineText(), "Acer XT Compatible");
  EXPECT_EQ(set_.BiosMakerText(), "Unknown");
  EXPECT_EQ(set_.VideoListText(), "Unknown (0K), Unknown (0K)");
  EXPECT_EQ(set_.MonitorText(0), "Unknown");
}

TEST_F(RecordSetTest, PortsExistWhenTheirBaseAddressIsSet) {
  // The second serial port has a number but no address and is not counted. The fourth has only an
  // address and is, so the count is 2 and does not stop at the gap.
  Load(RecordFile{}
           .Word(kFirstSerial, port::kNumber, 1)
           .Word(kFirstSerial, port::kAddress, 0x3F8)
           .Word(kFirstSerial + 1, port::kNumber, 2)
           .Word(kFirstSerial + 3, port::kAddress, 0x2E8)
           .Word(kFirstParallel + 2, port::kAddress, 0x278));
  EXPECT_EQ(set_.SerialPortCount(), 2);
  EXPECT_EQ(set_.ParallelPortCount(), 1);
}

TEST_F(RecordSetTest, ALongerSectionFillsItsRecordAndAShorterOneKeepsTheDefaults) {
  RecordFile file;
  // Section 23 of 40 bytes: the record keeps its 20.
  auto& sound = file.Record(kSound, 40);
  // The bytes run from 1 to 40, all different, so a copy from the wrong position would show.
  for (size_t i = 0; i < sound.size(); ++i)
    sound[i] = static_cast<uint8_t>(i + 1);
  // Section 3 of 4 bytes: class and model; the BIOS maker stays at its default.
  file.Record(kMachine, 4);
  file.Word(kMachine, machine::kClass, 0).Word(kMachine, machine::kModel, 33);
  Load(file);
  auto r = set_.Record(kSound);
  // An ASSERT, because the loop below takes its bound from this size and would pass without
  // checking anything on an empty record.
  ASSERT_EQ(r.size(), 20u);
  for (size_t i = 0; i < r.size(); ++i)
    EXPECT_EQ(r[i], i + 1);
  EXPECT_EQ(set_.Int16(kMachine, machine::kClass), 0);
  EXPECT_EQ(set_.MachineText(), "IBM PS/2 Model 80");
  EXPECT_EQ(set_.BiosMakerText(), "Unknown");
  // The record keeps its full size although the file supplied only 4 bytes, so fields beyond them
  // can still be read.
  EXPECT_EQ(set_.Record(kMachine).size(), 126u);
}

TEST_F(RecordSetTest, LoadingReplacesTheWholeSet) {
  // The second disk's values come from this file only; the next one says nothing about that disk.
  Load(RecordFile{}.Word(kFirstDisk + 1, disk::kPresent, 1).Long(kFirstDisk + 1, disk::kSize, 99));
  Load(RecordFile{}.Word(kFirstDisk, disk::kPresent, 1));
  EXPECT_EQ(set_.UInt32(kFirstDisk + 1, disk::kSize), 0u);
  // Neither the 1 of the first file nor zero: the record is back at its own default.
  EXPECT_EQ(set_.Int16(kFirstDisk + 1, disk::kPresent), 9);
}

TEST_F(RecordSetTest, AFileThatCannotBeReadLeavesTheDefaults) {
  // Device 5 is loaded first so that the 1 found after the failed load proves a reset, not merely
  // an untouched set.
  Load(RecordFile{}.Word(kSound, sound::kDevice, 5));
  EXPECT_FALSE(set_.LoadRecordSet(dir_ / "missing"));
  EXPECT_EQ(set_.Int16(kSound, sound::kDevice), 1);
  // This file exists and can be read, but its 100 letters are no container, so the load must fail
  // on the content.
  ASSERT_TRUE(WriteFileAtomically(dir_ / "short", std::string(100, 'x')));
  EXPECT_FALSE(set_.LoadRecordSet(dir_ / "short"));
}

// Rewrites the directory entry of `type` in the file at `path`.
void DamageEntry(const std::string& path, int type, int32_t length, int32_t offset = -1) {
  std::string image;
  const Result<std::string> read_image = ReadWholeFile(path);
  ASSERT_TRUE(read_image);
  image = read_image.value_or({});
  SectionEntry e;
  // Fills e with the entry as stored, so that only the fields changed below differ when it is
  // written back; a negative index means the type is not in the directory.
  int index = FindSection(path, type, &e);
  ASSERT_GE(index, 0);
  e.length = length;
  // The default of -1 leaves the offset as it was, so a caller can damage the length alone.
  if (offset >= 0) e.offset = offset;
  // A view into image, not a copy: what is serialized through it lands in the string, which must
  // not be resized while the view is in use.
  auto bytes = std::span<uint8_t>(reinterpret_cast<uint8_t*>(image.data()), image.size());
  // Entries of equal size follow the preamble, so the entry with index 2 starts at kPreambleSize +
  // 2 * kEntrySize.
  SerializeSectionEntry(
      e,
      bytes.subspan(kEntrySize * static_cast<size_t>(index) + kPreambleSize).first<kEntrySize>());
  ASSERT_TRUE(WriteFileAtomically(path, image));
}

TEST_F(RecordSetTest, LoadingNeverReadsPastWhatASectionHolds) {
  RecordFile file;
  file.Word(kSound, sound::kDevice, 5).Word(kMouse, mouse::kPresent, 0);
  ASSERT_TRUE(file.Write(path_));
  // The sound section claims 2 GB and the mouse section points past the end of the file.
  DamageEntry(path_, kSound, INT32_MAX);
  DamageEntry(path_, kMouse, 44, 1 << 30);
  // Bad entries do not fail the load of fixed records; each costs at most its own record.
  ASSERT_TRUE(set_.LoadRecordSet(path_));
  EXPECT_EQ(set_.Record(kSound).size(), 20u);
  // The section's real bytes are still where the entry says, so the value is read despite the
  // false length, and the copy ends at the record's 20 bytes.
  EXPECT_EQ(set_.Int16(kSound, sound::kDevice), 5);
  // The file holds 0 here, but the offset of 1 GiB cannot be reached, so the record shows its
  // default of 8.
  EXPECT_EQ(set_.Int16(kMouse, mouse::kPresent), 8);
}

TEST_F(RecordSetTest, ReadDescriptionTakesTheCollectorRecordOnlyWithSection61) {
  RecordFile file;
  file.Text(kDescription, description::kText, "NetWidget: 2.1")
      .Word(kDescription, description::kSource, 1)
      .Text(kCollector, collector_record::kText, "WQXDATA")
      .Word(kCollector, collector_record::kCode, 16)
      .Word(kCollector, collector_record::kVersionMajor, 1)
      .Word(kCollector, collector_record::kVersionMinor, 2)
      .Word(kCollector, collector_record::kLevel, 1)
      .Word(kCollector, collector_record::kRunMode, 2);
  ASSERT_TRUE(file.Write(path_));
  ASSERT_TRUE(set_.ReadDescription(path_));
  EXPECT_EQ(set_.Text(kDescription, description::kText, description::kTextWidth), "NetWidget: 2.1");
  // Level and run mode are taken even without the collection detail record, while version and text
  // stay at their defaults until that record is present.
  EXPECT_EQ(set_.Int16(kCollector, collector_record::kLevel), 1);
  EXPECT_EQ(set_.Int16(kCollector, collector_record::kRunMode), 2);
  EXPECT_EQ(set_.Int16(kCollector, collector_record::kVersionMajor), 0);
  EXPECT_EQ(set_.Text(kCollector, collector_record::kText, collector_record::kTextWidth), "");

  // The other records are still in file, so this second version differs from the first only by the
  // detail record.
  file.Long(kCollectionDetail, collection_detail::kDuration, 90);
  ASSERT_TRUE(file.Write(path_));
  ASSERT_TRUE(set_.ReadDescription(path_));
  EXPECT_EQ(set_.Int16(kCollector, collector_record::kVersionMajor), 1);
  EXPECT_EQ(set_.Int16(kCollector, collector_record::kCode), 16);
  EXPECT_EQ(set_.Text(kCollector, collector_record::kText, collector_record::kTextWidth),
            "WQXDATA");
  EXPECT_EQ(set_.UInt32(kCollectionDetail, collection_detail::kDuration), 90u);
}

TEST_F(RecordSetTest, ReadDescriptionWithoutSection72AppliesTheDefaultCodes) {
  RecordFile file;
  file.Word(kDescription, description::kSource, 3).Long(kCollectionDetail, 0, 1);
  ASSERT_TRUE(file.Write(path_));
  ASSERT_TRUE(set_.ReadDescription(path_));
  // Both codes become 4 here, whereas LoadRecordSet leaves kCode at 0 when the file has no
  // collector record.
  EXPECT_EQ(set_.Int16(kCollector, collector_record::kCode), 4);
  EXPECT_EQ(set_.Int16(kCollector, collector_record::kCode2), 4);

  // A readable container without a description record is still a failure for ReadDescription.
  ASSERT_TRUE(RecordFile{}.Word(kSound, 0, 1).Write(path_));
  EXPECT_FALSE(set_.ReadDescription(path_));
}

TEST_F(RecordSetTest, VariableBlocksNeedTheWindowsRecord) {
  RecordFile file;
  file.Record(kFirstList, 6);
  // A list starts with its count: 2, then the items 7 and 9, two bytes each, which makes the 6
  // bytes of the record.
  file.Word(kFirstList, 0, 2).Word(kFirstList, 2, 7).Word(kFirstList, 4, 9);
  file.Record(kFirstList + 1, 2);
  ASSERT_TRUE(file.Write(path_));
  // The lists are in the file, but without the Windows record none of them is taken.
  EXPECT_FALSE(set_.LoadVariableBlocks(path_));
  EXPECT_FALSE(set_.has_windows_record());
  EXPECT_EQ(set_.list_count(0), 0);

  file.Record(kWindows, 300);
  file.Word(kWindows, windows::kMajor, 3).Word(kWindows, windows::kMinor, 10);
  ASSERT_TRUE(file.Write(path_));
  ASSERT_TRUE(set_.LoadVariableBlocks(path_));
  ASSERT_EQ(set_.windows_record().size(), 300u);
  EXPECT_EQ(GetU16(set_.windows_record(), windows::kMajor), 3);
  EXPECT_EQ(set_.list_count(0), 2);
  // The count is not part of what list returns: 4 bytes are left, with 9 at offset 2.
  ASSERT_EQ(set_.list(0).size(), 4u);
  EXPECT_EQ(GetU16(set_.list(0), 2), 9);
  EXPECT_EQ(set_.list_count(1), 0);

  // A reset must drop the variable blocks as well as the fixed records.
  set_.ResetRecordSet();
  EXPECT_FALSE(set_.has_windows_record());
  EXPECT_TRUE(set_.list(0).empty());
}

TEST_F(RecordSetTest, AVariableBlockBeyondItsBoundIsNotLoaded) {
  RecordFile file;
  file.Record(kWindows, 300);
  file.Record(kFirstList, 4);
  file.Record(kFirstList + 1, 4);
  ASSERT_TRUE(file.Write(path_));
  // Unlike a fixed record, whose size limits the copy, a variable block takes its size from its
  // entry, so an impossible length ends the load with false.
  DamageEntry(path_, kFirstList, INT32_MAX);
  EXPECT_FALSE(set_.LoadVariableBlocks(path_));
  // What was loaded before the failure stays.
  EXPECT_TRUE(set_.has_windows_record());
  EXPECT_TRUE(set_.list(0).empty());
}

}  // namespace
}  // namespace vl
