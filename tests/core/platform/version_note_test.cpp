// The version note reader over ELF images built byte by byte (both classes, both byte orders,
// with and without section headers, damaged ones), over files that are not ELF, and over the
// programs this build stamped.
#include "core/platform/version_note.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/temp_home.h"

namespace vl {
namespace {

using Bytes = std::vector<uint8_t>;

// An ELF file as far as the reader looks at it: the header, PT_NOTE program headers for the note
// sections, the sections' contents, the section-name table and the section headers.
class ElfImage {
 public:
  // The two flags set the field widths and the byte order for everything the image writes, so
  // notes must come from the image they are added to or from one with the same byte order.
  ElfImage(bool is64, bool big_endian) : is64_(is64), big_(big_endian) {}

  // One note in this image's byte order; the descriptor is taken as given.
  Bytes Note(std::string_view name, uint32_t type, const Bytes& desc) const {
    // A note is three words, the sizes of name and descriptor and the type, followed by both
    // contents. The name size counts the closing zero but not the padding: "Vendlink" gives 9 and
    // takes 12 bytes, so with an 8-byte descriptor the note is 12 + 12 + 8 = 32 bytes long.
    Bytes out;
    Word(out, static_cast<uint32_t>(name.size() + 1));
    Word(out, static_cast<uint32_t>(desc.size()));
    Word(out, type);
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
    Pad(out);
    out.insert(out.end(), desc.begin(), desc.end());
    Pad(out);
    return out;
  }
  Bytes OurNote(uint16_t major, uint16_t minor, uint16_t patch, uint16_t build) const {
    Bytes desc;
    // The four numbers are stored low byte first whatever the image's byte order, so 456 (0x01C8)
    // becomes C8 01 in a big-endian file too. The reader must not swap them along with the note's
    // header.
    for (uint16_t n : {major, minor, patch, build}) {
      desc.push_back(static_cast<uint8_t>(n));
      desc.push_back(static_cast<uint8_t>(n >> 8));
    }
    return Note("Vendlink", 1, desc);
  }

  // Sections keep the order in which they are added, and that order decides their place in the
  // file and in both tables.
  void AddSection(std::string name, uint32_t type, Bytes data) {
    sections_.push_back({std::move(name), type, std::move(data)});
  }
  // Both flags are read when Build runs, so one image can be built several times with different
  // tables. Switching off section headers leaves the section contents and names in the file, but
  // nothing points to them.
  bool section_headers = true;
  bool note_segments = true;

  Bytes Build() const {
    // The fixed sizes of the file header, a program header and a section header in the 64-bit and
    // 32-bit formats.
    const size_t header = is64_ ? 64 : 52;
    const size_t ph_size = is64_ ? 56 : 32;
    const size_t sh_size = is64_ ? 64 : 40;
    std::vector<size_t> notes;
    // Type 7 is SHT_NOTE. The indices are kept so that each program header can find its section
    // again.
    for (size_t i = 0; i < sections_.size(); ++i)
      if (sections_[i].type == 7) notes.push_back(i);
    const size_t ph_count = note_segments ? notes.size() : 0;

    // Room for the header and the program headers is reserved with zeros and filled in at the end,
    // when the offsets they need are known.
    Bytes out(header + ph_count * ph_size, 0);
    std::vector<size_t> offsets;
    for (const Section& s : sections_) {
      // The padding goes by the size of the whole image, so each section starts at a multiple of
      // 4. The headers before the first one keep to that as well.
      offsets.push_back(out.size());
      out.insert(out.end(), s.data.begin(), s.data.end());
      Pad(out);
    }
    // The name table starts with a zero byte, so that offset 0 means an empty name, as the unused
    // first section header needs.
    Bytes names(1, 0);
    std::vector<size_t> name_at;
    for (const Section& s : sections_) {
      name_at.push_back(names.size());
      names.insert(names.end(), s.name.begin(), s.name.end());
      names.push_back(0);
    }
    const size_t shstrtab_name = names.size();
    for (char c : std::string(".shstrtab"))
      names.push_back(static_cast<uint8_t>(c));
    names.push_back(0);
    const size_t names_offset = out.size();
    out.insert(out.end(), names.begin(), names.end());
    Pad(out);
    const size_t sh_offset = out.size();
    // Two more than were added: the empty header that ELF puts at index 0 and the name table's own
    // at the end.
    const size_t sh_count = sections_.size() + 2;
    if (section_headers) {
      out.resize(out.size() + sh_count * sh_size, 0);
      // Section i goes to slot i + 1, because slot 0 stays zero.
      for (size_t i = 0; i < sections_.size(); ++i)
        PutSection(out, sh_offset + (i + 1) * sh_size, name_at[i], sections_[i].type, offsets[i],
                   sections_[i].data.size());
      // Type 3 is SHT_STRTAB. Its index, sh_count - 1, goes into e_shstrndx below, which is how a
      // reader finds the names.
      PutSection(out, sh_offset + (sh_count - 1) * sh_size, shstrtab_name, 3, names_offset,
                 names.size());
    }

    // The magic is followed by the class (2 for 64 bits), the byte order (2 for big-endian) and
    // the format version.
    const uint8_t ident[] = {0x7f, 'E', 'L', 'F', uint8_t(is64_ ? 2 : 1), uint8_t(big_ ? 2 : 1), 1};
    std::copy(std::begin(ident), std::end(ident), out.begin());
    PutHalf(out, 16, 2);                                                // e_type: executable
    PutHalf(out, 18, is64_ ? 62 : 3);                                   // e_machine
    PutWord(out, 20, 1);                                                // e_version
    PutAddr(out, 24, 0);                                                // e_entry
    PutAddr(out, is64_ ? 32 : 28, ph_count ? header : 0);               // e_phoff
    PutAddr(out, is64_ ? 40 : 32, section_headers ? sh_offset : 0);     // e_shoff
    PutHalf(out, is64_ ? 52 : 40, static_cast<uint16_t>(header));       // e_ehsize
    PutHalf(out, is64_ ? 54 : 42, static_cast<uint16_t>(ph_size));      // e_phentsize
    PutHalf(out, is64_ ? 56 : 44, static_cast<uint16_t>(ph_count));     // e_phnum
    PutHalf(out, is64_ ? 58 : 46, static_cast<uint16_t>(sh_size));      // e_shentsize
    // Without section headers the offset, the count and the name index are all 0, so the header
    // agrees with what is in the file.
    PutHalf(out, is64_ ? 60 : 48, section_headers ? sh_count : 0);      // e_shnum
    PutHalf(out, is64_ ? 62 : 50, section_headers ? sh_count - 1 : 0);  // e_shstrndx
    // One segment per note section, pointing at the same bytes the section header describes. A
    // note can thus be found by either route, and a test closes one to check the other.
    for (size_t p = 0; p < ph_count; ++p) {
      const size_t at = header + p * ph_size;
      const size_t i = notes[p];
      PutWord(out, at, 4);  // PT_NOTE
      PutAddr(out, at + (is64_ ? 8 : 4), offsets[i]);
      // The unpadded size. The notes made here are padded already, so it equals the room they
      // take.
      PutAddr(out, at + (is64_ ? 32 : 16), sections_[i].data.size());
      PutAddr(out, at + (is64_ ? 48 : 28), 4);
    }
    return out;
  }

 private:
  struct Section {
    std::string name;
    uint32_t type;
    Bytes data;
  };

  // Fills up to the next multiple of 4 by the vector's own size. It works for a note as well as
  // for the image, as long as the vector itself starts at an aligned place.
  static void Pad(Bytes& b) {
    while (b.size() % 4 != 0)
      b.push_back(0);
  }
  void Word(Bytes& b, uint32_t v) const {
    // Grows the vector first, since the Put functions overwrite bytes that exist and do not
    // append.
    b.resize(b.size() + 4);
    PutWord(b, b.size() - 4, v);
  }
  void PutHalf(Bytes& b, size_t at, size_t v) const {
    // The low byte goes second in a big-endian image and first otherwise: 62 is stored as 00 3E or
    // as 3E 00.
    b[at + (big_ ? 1 : 0)] = static_cast<uint8_t>(v);
    b[at + (big_ ? 0 : 1)] = static_cast<uint8_t>(v >> 8);
  }
  void PutWord(Bytes& b, size_t at, uint64_t v) const {
    // Byte i of the value, counted from the lowest, lands at 3 - i for big-endian. Bits above 32
    // are dropped, so a 32-bit image takes size_t offsets without a cast.
    for (size_t i = 0; i < 4; ++i)
      b[at + (big_ ? 3 - i : i)] = static_cast<uint8_t>(v >> (8 * i));
  }
  void PutAddr(Bytes& b, size_t at, uint64_t v) const {
    // Addresses and offsets are the fields whose width depends on the class: four bytes in a
    // 32-bit file, eight in a 64-bit one.
    if (!is64_) return PutWord(b, at, v);
    for (size_t i = 0; i < 8; ++i)
      b[at + (big_ ? 7 - i : i)] = static_cast<uint8_t>(v >> (8 * i));
  }
  // sh_name, sh_type, sh_offset, sh_size; sh_addralign 4.
  void PutSection(Bytes& b, size_t at, size_t name, uint32_t type, size_t offset,
                  size_t size) const {
    // Fields not written here stay zero from the resize. The name is an offset into the name
    // table, not the text itself.
    PutWord(b, at, name);
    PutWord(b, at + 4, type);
    PutAddr(b, at + (is64_ ? 24 : 16), offset);
    PutAddr(b, at + (is64_ ? 32 : 20), size);
    PutAddr(b, at + (is64_ ? 48 : 32), 4);
  }

  bool is64_;
  bool big_;
  std::vector<Section> sections_;
};

// 456 needs two bytes, so a reader that swaps or drops the high byte gives another version.
const FileVersion kVersion{1, 2, 3, 456};

// The usual case for these tests: our note comes last, after another owner's note and a section
// that is no note. A reader that takes the first note it meets fails.
ElfImage Stamped(bool is64, bool big_endian) {
  ElfImage elf(is64, big_endian);
  elf.AddSection(".note.gnu.build-id", 7, elf.Note("GNU", 3, Bytes(20, 0xab)));
  elf.AddSection(".text", 1, Bytes(100, 0x90));
  elf.AddSection(".vlversion", 7, elf.OurNote(1, 2, 3, 456));
  return elf;
}

// The parameter type lets the tests pass braced byte lists, including an empty one.
VersionNote Parse(const Bytes& image) {
  return ParseVersionNote(image);
}

TEST(VersionNote, ReadInEveryClassAndByteOrder) {
  for (bool is64 : {true, false}) {
    // Four combinations, each read twice, first with both tables and then with the program headers
    // alone.
    for (bool big : {false, true}) {
      SCOPED_TRACE(testing::Message() << (is64 ? "ELF64" : "ELF32") << (big ? " MSB" : " LSB"));
      ElfImage elf = Stamped(is64, big);
      VersionNote note = Parse(elf.Build());
      EXPECT_EQ(note.lookup, VersionLookup::kFound);
      EXPECT_EQ(note.version, kVersion);
      // Without section headers the segment holds it.
      elf.section_headers = false;
      note = Parse(elf.Build());
      EXPECT_EQ(note.lookup, VersionLookup::kFound);
      EXPECT_EQ(note.version, kVersion);
    }
  }
}

TEST(VersionNote, OursAmongOtherNotesOfTheSection) {
  ElfImage elf(true, false);
  // Two notes in one section: the reader has to step over the first by its padded sizes, 12 + 4 +
  // 16 = 32 bytes, to reach ours.
  Bytes area = elf.Note("GNU", 1, Bytes(16, 0));
  Bytes ours = elf.OurNote(7, 8, 9, 10);
  area.insert(area.end(), ours.begin(), ours.end());
  elf.AddSection(".vlversion", 7, area);
  // Without segments the section route alone can find the note, so a hit proves that it goes past
  // the first entry.
  elf.note_segments = false;
  VersionNote note = Parse(elf.Build());
  EXPECT_EQ(note.lookup, VersionLookup::kFound);
  EXPECT_EQ(note.version, (FileVersion{7, 8, 9, 10}));
}

TEST(VersionNote, ElfFilesWithoutOurNote) {
  // The rows from the second to the fourth each spoil one thing about our note: its type, its
  // length (6 bytes where four numbers need 8) or its owner. In the last row the note is complete,
  // but nothing leads to it.
  struct Case {
    const char* what;
    const char* section;
    const char* owner;
    uint32_t type;
    size_t desc_size;
    bool segments;
  } cases[] = {
      {"only other notes", ".note.gnu.build-id", "GNU", 3, 20, true},
      {"our owner, another type", ".vlversion", "Vendlink", 2, 8, true},
      {"a descriptor too short", ".vlversion", "Vendlink", 1, 6, true},
      {"an owner that only starts alike", ".vlversion", "Vendlinker", 1, 8, true},
      {"our note in a section of another name, no segment", ".note.other", "Vendlink", 1, 8, false},
  };
  for (const Case& c : cases) {
    ElfImage elf(true, false);
    elf.AddSection(c.section, 7, elf.Note(c.owner, c.type, Bytes(c.desc_size, 1)));
    elf.note_segments = c.segments;
    EXPECT_EQ(Parse(elf.Build()).lookup, VersionLookup::kNoNote) << c.what;
  }
  // No note section means no program headers either, so this 32-bit image has nothing to search.
  ElfImage bare(false, false);
  bare.AddSection(".text", 1, Bytes(64, 0));
  EXPECT_EQ(Parse(bare.Build()).lookup, VersionLookup::kNoNote);
}

TEST(VersionNote, FilesThatAreNotElf) {
  EXPECT_EQ(Parse({}).lookup, VersionLookup::kNotElf);
  // Three bytes are too short for the magic, so this is not ELF, although they match as far as
  // they go.
  EXPECT_EQ(Parse({0x7f, 'E', 'L'}).lookup, VersionLookup::kNotElf);
  Bytes mz(200, 0);
  mz[0] = 'M';
  mz[1] = 'Z';
  EXPECT_EQ(Parse(mz).lookup, VersionLookup::kNotElf);
  // The magic alone, or with an unknown class or byte order, is an ELF file without a note.
  EXPECT_EQ(Parse({0x7f, 'E', 'L', 'F'}).lookup, VersionLookup::kNoNote);
  Bytes odd = Stamped(true, false).Build();
  // Byte 4 is the class and byte 5 the byte order. Both accept 1 and 2, so 3 and 0 are unknown,
  // while the note itself is still whole.
  odd[4] = 3;
  EXPECT_EQ(Parse(odd).lookup, VersionLookup::kNoNote);
  odd = Stamped(true, false).Build();
  odd[5] = 0;
  EXPECT_EQ(Parse(odd).lookup, VersionLookup::kNoNote);
}

// Cut short anywhere, or with any single header byte changed, an image reads without a crash,
// and a note it still reports is the one written.
TEST(VersionNote, DamagedImages) {
  for (bool is64 : {true, false}) {
    for (bool headers : {true, false}) {
      ElfImage elf = Stamped(is64, false);
      elf.section_headers = headers;
      const Bytes whole = elf.Build();
      // The image is copied at each length, so a memory checker can catch a read past the end.
      // Finding no note is fine here; a wrong version is not.
      for (size_t size = 0; size < whole.size(); ++size) {
        VersionNote note = Parse(Bytes(whole.begin(), whole.begin() + size));
        if (note.lookup == VersionLookup::kFound) {
          EXPECT_EQ(note.version, kVersion);
        }
      }
      // Covers the file header alone, 64 or 52 bytes. Each byte takes four values in turn on a new
      // copy, so no two changes add up.
      for (size_t at = 0; at < (is64 ? 64u : 52u); ++at) {
        for (uint8_t value : {0x00, 0x01, 0x7f, 0xff}) {
          Bytes damaged = whole;
          damaged[at] = value;
          VersionNote note = Parse(damaged);
          if (note.lookup == VersionLookup::kFound) {
            EXPECT_EQ(note.version, kVersion);
          }
        }
      }
    }
  }
}

TEST(VersionNote, HugeSizesInNotesAndHeadersAreRefused) {
  ElfImage elf(true, false);
  Bytes note = elf.OurNote(1, 0, 0, 0);
  // The note begins with the name size, so bytes 4 to 7 are the descriptor size. Section and
  // segment both lead to this note, so each route has to refuse it.
  note[4] = note[5] = note[6] = note[7] = 0xff;  // descsz 4 GiB
  elf.AddSection(".vlversion", 7, note);
  EXPECT_EQ(Parse(elf.Build()).lookup, VersionLookup::kNoNote);

  Bytes image = Stamped(true, false).Build();
  // With the section table made useless in two ways, the reader must fall back to the program
  // headers, which are intact, and still find the note.
  image[60] = image[61] = 0;     // e_shnum 0: the count is in section 0, which holds 0
  image[58] = image[59] = 0xff;  // e_shentsize 65535
  const VersionNote found_by_segment = Parse(image);
  EXPECT_EQ(found_by_segment.lookup, VersionLookup::kFound);
}

TEST(VersionNote, FilesOnDisk) {
  test::TempDir dir;
  // A 32-bit big-endian image, so the file reader cannot depend on the format of the machine it
  // runs on.
  const Bytes image = Stamped(false, true).Build();
  dir.Write("stamped", std::string(image.begin(), image.end()));
  VersionNote note = ReadVersionNote(dir / "stamped");
  EXPECT_EQ(note.lookup, VersionLookup::kFound);
  EXPECT_EQ(note.version, kVersion);

  dir.Write("text", "#!/bin/sh\necho hello\n");
  // Content that can be read but is not ELF, even none at all, gives kNotElf. What cannot be read
  // as a regular file gives kUnreadable.
  EXPECT_EQ(ReadVersionNote(dir / "text").lookup, VersionLookup::kNotElf);
  dir.Write("empty", "");
  EXPECT_EQ(ReadVersionNote(dir / "empty").lookup, VersionLookup::kNotElf);
  EXPECT_EQ(ReadVersionNote(dir / "missing").lookup, VersionLookup::kUnreadable);
  EXPECT_EQ(ReadVersionNote(dir.path()).lookup, VersionLookup::kUnreadable);
  // A FIFO under a companion file's name is no file to read, and must not block the reader.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(ReadVersionNote(dir / "fifo").lookup, VersionLookup::kUnreadable);
}

// The build stamps the project's version and build number into every program.
TEST(VersionNote, TheBuildStampsOurPrograms) {
  // The macro expands inside the braces to the list of numbers the build was given, in the order
  // of the structure's fields.
  const FileVersion expected{VENDLINK_TEST_VERSION_NUMBERS};
  // /proc/self/exe is the running test program itself, so the test's own stamp is checked along
  // with that of the named program.
  for (const char* program : {"/proc/self/exe", VENDLINK_TEST_STAMPED_PROGRAM}) {
    VersionNote note = ReadVersionNote(program);
    EXPECT_EQ(note.lookup, VersionLookup::kFound) << program;
    EXPECT_EQ(note.version, expected) << program;
  }
}

}  // namespace
}  // namespace vl
