/*
 * Checks the container format and the operations that work on it by path: creating, finding,
 * reading, rewriting, storing and extracting sections. A container starts with a head of 2754
 * bytes, an 86-byte preamble and a directory of 92 entries of 29 bytes, and the compressed section
 * data follows. The fixture makes a new container for each test and writes with a fixed clock, so
 * the stamps can be compared exactly. Several tests look at the raw bytes or patch them, and so
 * depend on these offsets.
 */
#include "core/diagnostics/container.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "core/diagnostics/lzss.h"
#include "core/platform/atomic_file.h"
#include "core/platform/paths.h"
#include "support/temp_home.h"

namespace vl {
namespace {

using Bytes = std::vector<uint8_t>;

// Saturday 31 October 2026, 14:05:09.
const LocalMoment kMoment{{2026, 10, 31}, 14, 5, 9};

// mt19937 gives the same sequence for the same seed, so a test can call this again with the same
// arguments instead of keeping the data. Such bytes hardly compress, which makes the stored length
// follow n.
Bytes Random(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b)
    x = static_cast<uint8_t>(rng());
  return b;
}

// Cycles through five characters, abcdeabcde and so on, which gives the compressor repeats to work
// with.
Bytes Text(size_t n, char c = 'a') {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i)
    b[i] = static_cast<uint8_t>(c + i % 5);
  return b;
}

// Starts at the highest byte and shifts down to the lowest: 2C 01 00 00 gives 0x012C, which is
// 300. The cast to uint8_t keeps a byte above 0x7F from being sign-extended where char is signed.
uint32_t U32At(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i)
    v = (v << 8) | static_cast<uint8_t>(s[at + static_cast<size_t>(i)]);
  return v;
}

class Container : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(CreateDataFile(path_)); }

  Status Write(int type, const Bytes& data) { return WriteSection(path_, type, data, clock_); }
  // Ignores the index from FindSection, so a missing type shows up in the fields of the entry and
  // not as a failure here.
  SectionEntry Entry(int type) {
    SectionEntry e;
    FindSection(path_, type, &e);
    return e;
  }
  // The 0xEE filling shows which bytes a read left untouched.
  Bytes Read(int type, size_t capacity) {
    Bytes out(capacity, 0xEE);
    EXPECT_TRUE(ReadSection(path_, type, out));
    return out;
  }
  std::string Raw() { return dir_.Read(name_); }
  int64_t Size() { return static_cast<int64_t>(Raw().size()); }
  // Takes the expected size from the compressor itself, so the layout tests hold no fixed
  // compressed lengths.
  static int32_t Stored(const Bytes& data) {
    return static_cast<int32_t>(LzssCompress(data).size());
  }

  // Declared before path_, which is initialised from it and from name_.
  test::TempDir dir_;
  std::string name_ = "6AVP-001.02S";
  std::string path_ = dir_ / name_;
  FixedClock clock_{kMoment};
};

TEST_F(Container, NewFileIsTheHeadAlone) {
  std::string raw = Raw();
  ASSERT_EQ(raw.size(), 2754u);
  // The text is 23 bytes, so the NUL is at 23, the 0x1A at 24, and 55 zeros fill the rest up to
  // 80.
  std::string text = "Scrutex PRO Data File\r\n";
  EXPECT_EQ(raw.substr(0, text.size()), text);
  size_t nul = raw.find('\0');
  ASSERT_LT(nul + 1, 80u) << "the text, its NUL and the 0x1A fit in 80 bytes";
  EXPECT_EQ(raw[nul + 1], '\x1A');
  EXPECT_EQ(raw.substr(nul + 2, 80 - nul - 2), std::string(80 - nul - 2, '\0'));
  EXPECT_EQ(raw.substr(80, 6), std::string("XKV\0F0", 6));
  // An unused directory is all zeros: 92 entries of 29 bytes make the 2668.
  EXPECT_EQ(raw.substr(86), std::string(2668, '\0'));
  for (int type : {1, 4, 65, 80, 91, -1, 32767})
    EXPECT_EQ(FindSection(path_, type), -1);

  dir_.Write("big", std::string(10000, 'x'));
  ASSERT_TRUE(CreateDataFile(dir_ / "big"));
  EXPECT_EQ(dir_.Read("big"), raw) << "an existing file is replaced";
  EXPECT_FALSE(CreateDataFile(dir_ / "no/such/dir/file"));
}

TEST_F(Container, SectionReadsBackWithItsEntry) {
  Bytes record = Text(84);
  ASSERT_TRUE(Write(1, record));
  EXPECT_EQ(Read(1, 84), record);
  ASSERT_EQ(FindSection(path_, 1), 0);

  // The entry, byte by byte at its place in the head.
  std::string raw = Raw();
  // The first entry begins right behind the 86-byte preamble. Its fields are little-endian; the
  // year 2026 is 0x07EA and is stored as EA 07. The stored length in the last four bytes, at 25,
  // completes the 29.
  const size_t e = 86;
  const int32_t stored = Stored(record);
  EXPECT_EQ(raw.substr(e, 4), std::string("\x01\x00\x31\x00", 4));
  EXPECT_EQ(U32At(raw, e + 4), 2754u);
  EXPECT_EQ(U32At(raw, e + 8), 84u);
  EXPECT_EQ(U32At(raw, e + 12), 0u);
  EXPECT_EQ(raw.substr(e + 16, 9), std::string("\x1F\x0A\xEA\x07\x06\x0E\x05\x09\x00", 9));
  EXPECT_EQ(U32At(raw, e + 25), static_cast<uint32_t>(stored));
  // The first section's data begins where the head ends, and nothing follows it.
  EXPECT_EQ(Size(), 2754 + stored);
  const Bytes stream = LzssCompress(record);
  EXPECT_EQ(raw.substr(2754), std::string(stream.begin(), stream.end()));

  SectionEntry entry = Entry(1);
  EXPECT_EQ(entry.method, kMethodLzss);
  EXPECT_EQ(entry.stamp, (SectionStamp{31, 10, 2026, 6, 14, 5, 9, 0}));
}

TEST_F(Container, ReadingIsBoundedByRecordAndLength) {
  Bytes data = Text(300);
  ASSERT_TRUE(Write(7, data));
  // A record smaller than the section is no error: it gets the first 100 bytes. One that is larger
  // keeps its own bytes beyond the section's 300.
  Bytes small = Read(7, 100);
  EXPECT_EQ(small, Bytes(data.begin(), data.begin() + 100));
  Bytes large = Read(7, 400);
  EXPECT_EQ(Bytes(large.begin(), large.begin() + 300), data);
  EXPECT_EQ(Bytes(large.begin() + 300, large.end()), Bytes(100, 0xEE));
  Bytes none(4);
  EXPECT_FALSE(ReadSection(path_, 8, none));
}

TEST_F(Container, SectionCutShortGivesWhatWasDecoded) {
  Bytes data = Random(1000, 3);
  ASSERT_TRUE(Write(9, data));
  std::string raw = Raw();
  // At 9 bits a byte, 1000 bytes are stored in 1125. Dropping 200 leaves 925, and 925 × 8 / 9
  // gives 822 whole bytes to compare.
  raw.resize(raw.size() - 200);
  ASSERT_TRUE(WriteFileAtomically(path_, raw));
  Bytes out(1000, 0);
  ASSERT_TRUE(ReadSection(path_, 9, out));
  // Random bytes are literals of 9 bits: the first 1000 - 200 × 8 / 9 bytes survive.
  const size_t kept = (raw.size() - 2754) * 8 / 9;
  EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(kept)),
            Bytes(data.begin(), data.begin() + static_cast<long>(kept)));

  // Extracting gives a file whole or not at all: what is there stays.
  dir_.Write("out", "before");
  // ReadSection accepts the same damaged section and returns what it could decode. Extraction is
  // stricter, as a file on disk would not show that its end is missing.
  EXPECT_EQ(ExtractSection(path_, 9, dir_ / "out"), ExtractResult::kDamaged);
  EXPECT_EQ(dir_.Read("out"), "before");
  EXPECT_EQ(ExtractSection(path_, 9, dir_ / "new"), ExtractResult::kDamaged);
  EXPECT_FALSE(FileExists(dir_ / "new"));
}

TEST_F(Container, RewriteKeepsOffsetMovesToGapOrToEnd) {
  // The three sections lie back to back from 2754, so section 11 has section 12 right behind it
  // and cannot grow where it is.
  ASSERT_TRUE(Write(10, Text(50)));
  ASSERT_TRUE(Write(11, Random(3000, 1)));
  ASSERT_TRUE(Write(12, Text(40)));
  const int32_t s10 = Entry(10).stored_length;
  const int32_t s11 = Entry(11).stored_length;

  // The same or fewer stored bytes: in place.
  ASSERT_TRUE(Write(11, Random(2900, 2)));
  EXPECT_EQ(Entry(11).offset, 2754 + s10);
  // These are the same bytes as at first, so the stream again fills exactly the space between
  // sections 10 and 12.
  ASSERT_TRUE(Write(11, Random(3000, 1)));
  EXPECT_EQ(Entry(11).offset, 2754 + s10);

  // Larger, and no gap wide enough: to the end. Its old place becomes a gap.
  int64_t end = Size();
  ASSERT_TRUE(Write(11, Random(3500, 4)));
  EXPECT_EQ(Entry(11).offset, end);
  EXPECT_EQ(FindSection(path_, 11), 1) << "the entry keeps its slot";

  // Section 12 grows into more than the head is long: it goes into the gap section 11 left.
  end = Size();
  Bytes grown = Random(2700, 5);
  // Holds the test to its purpose: the stream must be too long for the 2754 bytes of the head, yet
  // fit the space of old section 11 together with section 12's own.
  ASSERT_GT(Stored(grown), 2754);
  ASSERT_LE(Stored(grown), s11 + Entry(12).stored_length);
  ASSERT_TRUE(Write(12, grown));
  EXPECT_EQ(Entry(12).offset, 2754 + s10);
  EXPECT_EQ(Size(), end);

  // A gap before the first section lies over the head, so a small section that grows goes to
  // the end even where the head gap would hold it.
  end = Size();
  ASSERT_TRUE(Write(10, Random(100, 6)));
  EXPECT_EQ(Entry(10).offset, end);

  // Read back after all the moves, which shows that no section was written over another.
  EXPECT_EQ(Read(10, 100), Random(100, 6));
  EXPECT_EQ(Read(11, 3500), Random(3500, 4));
  EXPECT_EQ(Read(12, 2700), grown);
}

TEST_F(Container, DamagedEntryNeverPlacesDataOverTheHeadOrFarOut) {
  ASSERT_TRUE(Write(20, Random(500, 8)));
  ASSERT_TRUE(Write(21, Random(500, 9)));
  std::string raw = Raw();
  // Entry 0 now claims 4000 stored bytes at offset 100, entry 1 the same two gigabytes out.
  raw.replace(86 + 4, 4, std::string("\x64\x00\x00\x00", 4));
  // 0xFA0 is 4000. By the entry's own claim a 30-byte section would fit in place, but offset 100
  // lies inside the directory.
  raw.replace(86 + 25, 4, std::string("\xA0\x0F\x00\x00", 4));
  // The second entry lies 29 bytes after the first. Offset 0x70000000 is far beyond the end of the
  // file.
  raw.replace(86 + 29 + 4, 4, std::string("\x00\x00\x00\x70", 4));
  raw.replace(86 + 29 + 25, 4, std::string("\xA0\x0F\x00\x00", 4));
  ASSERT_TRUE(WriteFileAtomically(path_, raw));
  for (int type : {20, 21}) {
    const int64_t end = Size();
    ASSERT_TRUE(Write(type, Text(30)));
    EXPECT_EQ(Entry(type).offset, end) << type;
    EXPECT_EQ(Read(type, 30), Text(30));
  }
  // Compares the preamble alone, since the directory behind it rightly changes with both writes.
  EXPECT_EQ(Raw().substr(0, 86), raw.substr(0, 86));
}

TEST_F(Container, DirectoryHoldsNinetyTwoTypes) {
  for (int type = 1; type <= 92; ++type)
    ASSERT_TRUE(Write(type, Text(10))) << type;
  const std::string before = Raw();
  // All 92 entries are taken, so a new type has nowhere to go, while a type already present uses
  // its own entry.
  EXPECT_FALSE(Write(93, Text(10)));
  EXPECT_EQ(Raw(), before) << "a refused write leaves the file as it was";
  EXPECT_TRUE(Write(92, Text(12))) << "a type already there can still be rewritten";
  EXPECT_EQ(Read(92, 12), Text(12));
}

TEST_F(Container, EmptyEntryIsNotFoundAndNewWriteTakesFreeSlot) {
  // An empty section succeeds and occupies entry 0 with length 0. Lookups pass over it, so the
  // next write of type 5 goes to entry 1 and the type is then listed twice.
  ASSERT_TRUE(Write(5, {}));
  SectionEntry e;
  EXPECT_EQ(FindSection(path_, 5, &e), -1);
  EXPECT_EQ(e.type, 5);
  EXPECT_EQ(e.length, 0);
  ASSERT_TRUE(Write(5, Text(20)));
  EXPECT_EQ(FindSection(path_, 5, &e), 1);
  EXPECT_EQ(e.length, 20) << "entry_out is the last entry of the type";
  EXPECT_FALSE(Write(0, Text(3))) << "type 0 would be a free entry";
  // 40000 is above 32767, the largest type that a signed 16-bit field can hold.
  EXPECT_FALSE(Write(40000, Text(3)));
}

TEST_F(Container, MissingOrShortFileFailsEveryReader) {
  const std::string missing = dir_ / "missing";
  // One byte less than the head.
  dir_.Write("short", std::string(2753, '\0'));
  const std::string short_file = dir_ / "short";
  for (const std::string& p : {missing, short_file, dir_.path()}) {
    SCOPED_TRACE(p);
    SectionEntry e;
    // Set beforehand to show that a failed lookup resets the caller's entry.
    e.type = 3;
    EXPECT_EQ(FindSection(p, 1, &e), -1);
    EXPECT_EQ(e, SectionEntry{});
    Bytes record(4);
    EXPECT_FALSE(ReadSection(p, 1, record));
    EXPECT_FALSE(WriteSection(p, 1, Text(4)));
    EXPECT_FALSE(ReadFileInfo(p));
    EXPECT_EQ(ExtractSection(p, 1, dir_ / "out"), ExtractResult::kNotPresent);
  }
  EXPECT_EQ(dir_.Read("short"), std::string(2753, '\0'));
  EXPECT_EQ(ExtractSection(path_, 80, dir_ / "out"), ExtractResult::kNotPresent);
  EXPECT_FALSE(FileExists(dir_ / "out"));
}

TEST_F(Container, StoresAndExtractsWholeFiles) {
  struct Case {
    const char* name;
    size_t size;
    bool stored;
  } cases[] = {{"empty", 0, false},
               {"one byte", 1, true},
               {"largest", 65535, true},
               {"too large", 65536, false}};
  // Goes up for refused cases too, so the one-byte file ends up as type 83, which is extracted
  // again below.
  int type = 82;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes content = Random(c.size, static_cast<uint32_t>(c.size));
    dir_.Write("in", std::string(content.begin(), content.end()));
    EXPECT_EQ(StoreFileAsSection(path_, type, dir_ / "in", clock_).ok(), c.stored);
    if (c.stored) {
      ASSERT_EQ(ExtractSection(path_, type, dir_ / "out"), ExtractResult::kExtracted);
      EXPECT_EQ(dir_.Read("out"), std::string(content.begin(), content.end()));
    }
    ++type;
  }
  EXPECT_FALSE(StoreFileAsSection(path_, 90, dir_ / "missing", clock_));
  dir_.Write("out", "old contents, replaced");
  // One byte replaces a longer file, so none of the old contents may remain behind it.
  ASSERT_EQ(ExtractSection(path_, 83, dir_ / "out"), ExtractResult::kExtracted);
  EXPECT_EQ(dir_.Read("out").size(), 1u);
}

TEST_F(Container, FileInfoNeedsSectionOne) {
  // The collection stamp is that of section 1; without this section there is no file info, even
  // though the preamble is readable.
  EXPECT_EQ(ReadFileInfo(path_).code(), ENOENT);
  ASSERT_TRUE(Write(1, Text(84)));
  const Result<FileInfo> read = ReadFileInfo(path_);
  ASSERT_TRUE(read);
  const FileInfo& info = *read;
  EXPECT_EQ(info.version_major, 1);
  EXPECT_EQ(info.version_minor, 3);
  EXPECT_EQ(std::string(info.preamble.begin(), info.preamble.end()), Raw().substr(0, 86));
  EXPECT_EQ(info.collected, (SectionStamp{31, 10, 2026, 6, 14, 5, 9, 0}));

  struct Case {
    char letter;
    int major, minor;
  } cases[] = {{'A', 0, 8}, {'B', 0, 9}, {'C', 1, 0}, {'D', 1, 1}, {'F', 1, 3}, {'M', 1, 10}};
  // A is 0.8 and B is 0.9; from C on the major number stays 1 and the minor counts up from 0. M is
  // ten letters after C and gives 1.10, not 2.0.
  for (const auto& c : cases) {
    int major = -1, minor = -1;
    FormatVersion(static_cast<uint8_t>(c.letter), major, minor);
    EXPECT_EQ(major, c.major) << c.letter;
    EXPECT_EQ(minor, c.minor) << c.letter;
  }
}

TEST_F(Container, CopyFileBytesCopiesTheCountOrWhatThereIs) {
  std::string content(5000, '\0');
  for (size_t i = 0; i < content.size(); ++i)
    content[i] = static_cast<char>(i * 13);
  dir_.Write("from", content);
  EXPECT_EQ(CopyFileBytes(dir_ / "from", dir_ / "to", 4097), 4097);
  EXPECT_EQ(dir_.Read("to"), content.substr(0, 4097));
  // The result is the number of bytes really copied, so a caller learns of a short source by
  // comparing it with the count it asked for.
  EXPECT_EQ(CopyFileBytes(dir_ / "from", dir_ / "to", 9000), 5000);
  EXPECT_EQ(dir_.Read("to"), content);
  EXPECT_EQ(CopyFileBytes(dir_ / "missing", dir_ / "to", 10), 0);
  EXPECT_EQ(dir_.Read("to"), content) << "nothing is replaced when the source is missing";
}

}  // namespace
}  // namespace vl
