/*
 * Converts text between UTF-8 and two single-byte code pages, and makes UTF-8 fit to display.
 * Bytes below 0x80 are the same in all of them; the upper half goes through a 128-entry table,
 * indexed directly on the way to UTF-8 and searched on the way back. Both UTF-8 to single-byte
 * forms share one decoder that hands bytes to a callback, so a growing string and a fixed buffer
 * follow the same rules. Whatever cannot be decoded or has no byte in the target page becomes '?'.
 */
#include "core/platform/codepage.h"

#include <cstdint>
#include <cstdio>

namespace vl {
namespace {

// Code points of bytes 128 to 255. Generated from Python's codecs; the five bytes Windows-1252
// leaves undefined map to the C1 controls of the same value, as Windows itself does.
constexpr char16_t kCp1252High[128] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039,
    0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, 0x00A0, 0x00A1, 0x00A2, 0x00A3,
    0x00A4, 0x00A5, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x00B9, 0x00BA, 0x00BB,
    0x00BC, 0x00BD, 0x00BE, 0x00BF, 0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF, 0x00D0, 0x00D1, 0x00D2, 0x00D3,
    0x00D4, 0x00D5, 0x00D6, 0x00D7, 0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB,
    0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};

// Code points of CP437 bytes 128 to 255.
constexpr char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The leading byte tells the length and each later byte carries six bits: U+00E9 becomes C3 A9.
// Table entries are 16 bits wide, so those need three bytes at most.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string HighToUtf8(std::string_view bytes, const char16_t (&high)[128]) {
  std::string out;
  // Only a first guess: a high byte grows to two or three bytes, and the string then reallocates
  // as needed.
  out.reserve(bytes.size());
  for (char ch : bytes) {
    auto b = static_cast<uint8_t>(ch);
    AppendUtf8(out, b < 0x80 ? char32_t{b} : char32_t{high[b - 0x80]});
  }
  return out;
}

char CodePointToByte(char32_t c, const char16_t (&high)[128]) {
  if (c < 0x80) return static_cast<char>(c);
  // A linear search, run only for characters outside ASCII. The result is the entry's index plus
  // 0x80, so U+20AC, first in the Windows-1252 table, gives byte 0x80.
  for (int i = 0; i < 128; ++i)
    if (high[i] == c) return static_cast<char>(0x80 + i);
  return '?';
}

// Decodes UTF-8 into single bytes, handing each to `put` until it says false.
template <typename Put>
void Utf8ToSingleBytes(std::string_view s, const char16_t (&high)[128], Put put) {
  size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<uint8_t>(s[i]);
    // The number of continuation bytes the leading byte announces; -1 marks a byte that cannot
    // begin a sequence, such as a stray continuation byte.
    int extra = b < 0x80             ? 0
                : (b & 0xE0) == 0xC0 ? 1
                : (b & 0xF0) == 0xE0 ? 2
                : (b & 0xF8) == 0xF0 ? 3
                                     : -1;
    // Also catches a sequence cut off by the end of the text, before the loop below would read
    // past it. Only one byte is consumed, so E2 82 at the end gives two question marks.
    if (extra < 0 || (extra > 0 && i + static_cast<size_t>(extra) >= s.size())) {
      if (!put('?')) return;
      ++i;
      continue;
    }
    // The mask keeps the leading byte's payload: five, four or three bits for one, two or three
    // continuation bytes. E2 82 AC starts as 2, becomes 0x82 and ends as 0x20AC.
    char32_t c = extra == 0 ? b : (b & (0x3F >> extra));
    bool good = true;
    for (int k = 1; k <= extra; ++k) {
      auto cont = static_cast<uint8_t>(s[i + static_cast<size_t>(k)]);
      if ((cont & 0xC0) != 0x80) {
        good = false;
        break;
      }
      c = (c << 6) | (cont & 0x3F);
    }
    if (!good) {
      if (!put('?')) return;
      // Step over the leading byte alone, so that the byte that broke the sequence is decoded in
      // its own right: C3 41 gives "?A".
      ++i;
      continue;
    }
    if (!put(CodePointToByte(c, high))) return;
    i += static_cast<size_t>(extra) + 1;
  }
}

std::string Utf8ToSingleByte(std::string_view s, const char16_t (&high)[128]) {
  std::string out;
  out.reserve(s.size());
  Utf8ToSingleBytes(s, high, [&out](char c) {
    out += c;
    return true;
  });
  return out;
}

}  // namespace

std::string Cp1252ToUtf8(std::string_view bytes) {
  return HighToUtf8(bytes, kCp1252High);
}
std::string Cp437ToUtf8(std::string_view bytes) {
  return HighToUtf8(bytes, kCp437High);
}

std::string Utf8ToCp1252(std::string_view s) {
  return Utf8ToSingleByte(s, kCp1252High);
}
// Writes no terminator and returns the number of bytes stored. Text that does not fit is dropped,
// so a result equal to out.size() can mean that some was left over.
size_t Utf8ToCp1252(std::string_view utf8, std::span<char> out) {
  size_t n = 0;
  Utf8ToSingleBytes(utf8, kCp1252High, [&](char c) {
    // Tested before the store, so an empty span is never written to and simply yields 0.
    if (n == out.size()) return false;
    out[n++] = c;
    return true;
  });
  return n;
}

char32_t Cp1252CodePoint(char c) {
  const auto b = static_cast<uint8_t>(c);
  return b < 0x80 ? char32_t{b} : char32_t{kCp1252High[b - 0x80]};
}

std::string Utf8ToCp437(std::string_view s) {
  return Utf8ToSingleByte(s, kCp437High);
}

// Goes through UTF-8, so letters in both pages keep their identity while their byte changes: 0x81
// becomes 0xFC. Box-drawing characters have no Windows-1252 byte and become '?'.
std::string Cp437ToCp1252(std::string_view bytes) {
  return Utf8ToCp1252(Cp437ToUtf8(bytes));
}

// Replaces control characters with visible escapes and copies the rest byte for byte, without
// checking that it is valid UTF-8. Tabs stay, line feeds only on request, and a carriage return is
// always escaped.
std::string PrintableUtf8(std::string_view utf8, bool keep_line_feeds) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    char buf[8];
    if ((c < 0x20 && c != '\t' && !(c == '\n' && keep_line_feeds)) || c == 0x7F) {
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else if (c == 0xC2 && i + 1 < utf8.size() &&
               static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
      // U+0080 to U+009F: the C1 controls, CSI (U+009B) among them.
      std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned char>(utf8[i + 1]));
      out += buf;
      // Skip the second byte, which the escape already covers; otherwise it would be copied as a
      // lone continuation byte.
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace vl
