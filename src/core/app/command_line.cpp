/*
 * Parses the raw command line into a CommandLine. Switches are looked up in a lower-cased copy,
 * while LaunchFile names are cut from the raw text at the same offsets; this works because
 * lowering replaces single bytes and keeps the length.
 */
#include "core/app/command_line.h"

#include "core/platform/paths.h"

namespace vl {
namespace {

// The first place where `word` begins a word of `line`.
size_t FindSwitch(std::string_view line, std::string_view word) {
  // After a hit inside a word the search resumes one byte further on.
  for (size_t at = line.find(word); at != std::string_view::npos; at = line.find(word, at + 1))
    if (at == 0 || line[at - 1] == ' ') return at;
  return std::string_view::npos;
}

int16_t SupportIndexOf(std::string_view line) {
  size_t at = FindSwitch(line, "/s");
  if (at == std::string_view::npos) return 0;
  unsigned char letter = 'c';  // what "/s" without a readable letter means: "1 Year"
  if (line.substr(at, 3) == "/s:" && at + 3 < line.size())
    letter = static_cast<unsigned char>(line[at + 3]);
  // "/s:e" gives 4. Bytes from 'n' up, non-ASCII ones included because the type is unsigned, are
  // held at 13; bytes below 'a', such as digits, give 0.
  if (letter >= 'n') return 13;
  if (letter < 'a') return 0;
  return static_cast<int16_t>(letter - 'a');
}

}  // namespace

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

CommandLine ParseCommandLine(std::string_view raw, std::string_view start_directory,
                             const FileExistsFn& file_exists) {
  CommandLine cl;
  cl.text = LowerAscii(raw);
  const std::string_view line = cl.text;
  auto has = [&](std::string_view sw) { return FindSwitch(line, sw) != std::string_view::npos; };
  cl.no_collection = has("/nc");
  cl.no_vendor_files = has("/nv");
  cl.close_after_check = has("/cl");
  cl.support_index = SupportIndexOf(line);

  for (const LaunchSwitch& sw : kLaunchSwitches) {
    size_t at = FindSwitch(line, sw.text);
    if (at == std::string_view::npos) continue;
    size_t after = at + sw.text.size();
    if (after >= line.size() || line[after] == ' ') {
      // Only the reply check makes sense without a LaunchFile.
      if (sw.mode == kStartCheckReplies) cl.start_mode = sw.mode;
      continue;
    }
    // In "/r:ht:a.ini /nc" `after` is 5, `begin` 6 and `end` 11, so the name is "a.ini". With
    // nothing behind the separator `begin` equals the length, which substr accepts, and the empty
    // name is skipped.
    size_t begin = after + 1;  // past the separator, whatever it is (':' by custom)
    size_t end = std::min(line.find(' ', begin), line.size());
    std::string name(raw.substr(begin, end - begin));
    if (name.empty() || name.size() > kStartFileNameLimit) continue;
    if (name.front() != '/') name = JoinPath(start_directory, name);
    if (!file_exists(name)) continue;
    // Reached only when the file exists, so a rejected switch leaves an earlier accepted one in
    // force.
    cl.start_mode = sw.mode;
    cl.start_file = std::move(name);
  }
  return cl;
}

CommandLine ParseCommandLine(std::string_view raw, std::string_view start_directory) {
  return ParseCommandLine(raw, start_directory, [](const std::string& p) { return FileExists(p); });
}

}  // namespace vl
