// What vlpkg's commands share about files: a package is recognised before anything is done with
// it, an output never replaces a file unasked, and text from a package is made safe for a
// terminal. Every function that can fail prints its message ("vlpkg: …") itself.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/diagnostics/container.h"
#include "core/diagnostics/lzss.h"
#include "core/platform/regular_file.h"
#include "core/platform/staged_file.h"

namespace vl::vlpkg {

// "FILE: no such file", "FILE: is a directory", "FILE: permission denied", ...
std::string Problem(const std::string& path, const FileError& error);

struct Package {
  std::string path;
  int64_t size = 0;
  ContainerHead head;
};

// Recognises `path` as a diagnostic file before a command acts on it: a regular file of at least
// the 2754-byte head, the preamble's "Scrutex PRO Data File" and "XKV" tag, and a section
// directory whose used entries all carry the LZSS method. False after "FILE: no such file" or
// "not a diagnostic file: FILE (why)".
bool OpenPackage(const std::string& path, Package& out);

// Why the section of `entry` cannot be read whole, or "" when it can: its stored bytes lie in the
// head or past the end of the file, or its stream ends before its length.
std::string SectionDamage(const Package& package, const SectionEntry& entry);

// An output file named on the command line. "-" is standard output. Anything else is written
// under a temporary name and takes its name at Commit; an existing file is replaced only with
// --force, and never when it is one of the inputs. A signal that ends vlpkg meanwhile (Ctrl+C)
// removes the temporary file first.
class Output {
 public:
  Output() = default;
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  // False after a message.
  bool Open(const std::string& name, bool force, const std::vector<std::string>& inputs);
  bool is_stdout() const { return !file_; }
  int fd() const { return file_ ? file_->fd() : 1; }
  const std::string& name() const { return name_; }
  bool Write(std::span<const uint8_t> bytes);
  // False after a message; without a Commit the file is left as it was.
  bool Commit();

 private:
  std::string name_;
  std::unique_ptr<StagedFile> file_;
};

// Passes decoded bytes on to an output and counts them.
class OutputSink : public LzssSink {
 public:
  explicit OutputSink(Output& out) : out_(out) {}
  bool Write(std::span<const uint8_t> bytes) override {
    count += bytes.size();
    return out_.Write(bytes);
  }
  uint64_t count = 0;

 private:
  Output& out_;
};

// Whether an output may be written to `name`: not a directory, not one of `inputs`, and with
// `force` only when it exists. False after a message.
bool MayWrite(const std::string& name, bool force, const std::vector<std::string>& inputs);

// UTF-8 text with every control character shown as an escape ("\x1B", "\u009B"), so that text from
// a package cannot drive the terminal it is printed on. Tabs stay, and line feeds when
// `keep_line_feeds` (text laid out in lines).
std::string Printable(std::string_view utf8, bool keep_line_feeds = false);

// JSON with its keys in the order they were set, as the reports list them.
using Json = nlohmann::ordered_json;
// `json` on one line (or indented by `indent`); a name that is no valid UTF-8 (a path from the
// command line) has its bad bytes replaced rather than making the output no JSON.
std::string JsonText(const Json& json, int indent = -1);

// Text from the command line (UTF-8) in the OEM code page of section 1; a character without a
// CP437 form becomes '?'.
std::string Utf8ToCp437(std::string_view utf8);

}  // namespace vl::vlpkg
