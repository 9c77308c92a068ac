// Replacing identifiers by marks. A redacted value becomes a fixed mark of its kind and number,
// "[serial-1]", "[serial-2]", the same mark wherever the value occurs, so that the vendor still
// sees that two places held the same value while the value itself is gone.
//
// Values are kept in UTF-8; a package holds texts in Windows-1252 (what the program writes) and
// CP437 (what the collector writes), and files in whatever their writer chose, so each value is
// looked for in each of these forms. A short value, a login or a host name is replaced only where
// it stands as a word (core/privacy/identifiers.h: IsWholeWordOnly); others wherever they occur.
//
// Three ways to replace, by what the bytes are:
//   text     the mark takes the value's place, the text grows or shrinks (tables, request files,
//            letters, text files);
//   field    a fixed-size NUL-terminated text field of a record: the text is replaced as text,
//            then cut to the field's width less its terminator and padded with NULs, so the
//            record keeps its layout;
//   in place the mark is fitted to the value's length ("[serial-1]___", "[serial]", "***"), so
//            that nothing else in the bytes moves (binary files, records of unknown layout).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/privacy/identifiers.h"

namespace vl {

struct Redaction {
  IdentifierKind kind = IdentifierKind::kSerialNumber;
  std::string value;  // UTF-8
  std::string mark;   // "[serial-1]"
  bool operator==(const Redaction&) const = default;
};

// "[tag-n]": the mark of the `number`th value of its kind (from 1).
std::string MarkOf(IdentifierKind kind, int number);
// The length of a mark ("[serial-1]", or a fitted "[serial]", "[s]") that starts at `at`, or 0.
size_t MarkLengthAt(std::string_view text, size_t at);

class Redactor {
 public:
  Redactor() = default;
  explicit Redactor(std::span<const Redaction> redactions);

  bool empty() const { return forms_.empty(); }

  // Each value replaced by its mark; the text may change length.
  std::string InText(std::string_view text) const;
  // A field of `field.size()` bytes holding a NUL-terminated text: when a value occurs anywhere
  // in it, the text is replaced as InText does and written back cut to field.size() − 1 bytes,
  // the rest NUL. → whether it changed.
  bool InField(std::span<uint8_t> field) const;
  // Each value replaced by its mark fitted to the value's length. → whether anything changed.
  bool InPlace(std::span<uint8_t> bytes) const;

  // Whether a value, in any of its forms, still occurs in `bytes` outside a mark.
  bool Leaks(std::string_view bytes) const;
  bool Leaks(std::span<const uint8_t> bytes) const {
    return Leaks(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }

 private:
  struct Form {
    std::string bytes;  // the value in one of its encodings
    size_t redaction;   // index into redactions_
    bool whole_word;
  };
  // The longest form that occurs at `at`, or nullptr.
  const Form* FormAt(std::string_view text, size_t at) const;

  std::vector<Redaction> redactions_;
  std::vector<Form> forms_;         // longest first
  std::array<bool, 256> starts_{};  // the first bytes of the forms
};

// The mark fitted to `length` bytes, for a replacement in place: the mark padded with "_", the
// kind's tag alone ("[serial]"), its first letter ("[s]"), or as many "*".
std::string FittedMark(const Redaction& redaction, size_t length);

}  // namespace vl
