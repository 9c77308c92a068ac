/*
 * Reads a tool's words through CLI11 and tells help, version and wrong use in one common form. The
 * Add calls bind the tool's variables to options and words of app_, and note usage texts and word
 * limits under the pointer of the command they belong to. Parse fills those variables, picks
 * command_ and returns a status when the tool should end; Help writes its text from the same
 * notes. A command is added before its options, all of it before Parse, and the bound variables
 * must live until Parse has returned.
 */
#include "command_line.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdio>

namespace vl::tools {
namespace {

// The column the descriptions start in; a longer left side puts its description on the next line.
constexpr size_t kColumn = 38;

// The widest line the help makes, where it can.
constexpr size_t kWidth = 98;

// `text` broken at spaces into lines that fit kWidth after `margin` columns, its later lines under
// its second word: "serve [--tcp HOST:PORT] ..." goes on under "[--tcp".
std::vector<std::string> Wrapped(const std::string& text, size_t margin) {
  std::vector<std::string> lines;
  const size_t first_space = text.find(' ');
  // The indent reaches the second word: in "serve [--tcp ..." the space is at 5, so later lines
  // start with 6 blanks. Text without a space gets none.
  const std::string indent(first_space == std::string::npos ? 0 : first_space + 1, ' ');
  // Words end at spaces outside brackets: "[--tcp HOST:PORT]" stays whole.
  std::vector<std::string> words(1);
  int depth = 0;
  for (char c : text) {
    depth += c == '[' ? 1 : c == ']' ? -1 : 0;
    if (c == ' ' && depth <= 0)
      words.emplace_back();
    else
      words.back() += c;
  }
  std::string line;
  for (const std::string& word : words) {
    // A line that holds only the indent takes its word whatever the width, so a long word overruns
    // kWidth instead of leaving an empty line. The 1 is the space before the word: with margin 7
    // and 80 characters so far, a word of 10 makes 98 and fits, one of 11 goes to the next line.
    if (!line.empty() && line != indent && margin + line.size() + 1 + word.size() > kWidth) {
      lines.push_back(line);
      line = indent;
    }
    if (!line.empty() && line != indent) line += ' ';
    line += word;
  }
  // Pushed even when empty, so the result has at least one line, which AddEntry's lefts.back()
  // needs.
  lines.push_back(line);
  return lines;
}

// "  LEFT   description", the description's own lines under one another.
void AddEntry(std::string& out, const std::string& left, std::string_view description) {
  const std::vector<std::string> lefts = Wrapped(left, 2);
  for (size_t i = 0; i + 1 < lefts.size(); ++i)
    out += "  " + lefts[i] + "\n";
  std::string line = "  " + lefts.back();
  if (description.empty()) {
    out += line + "\n";
    return;
  }
  // At least one blank must stand before the column: a left side of 37 characters, its two leading
  // blanks included, keeps its description beside it, one of 38 does not.
  if (line.size() + 1 > kColumn) {
    out += line + "\n";
    line.clear();
  }
  // Each line of the description, broken at spaces to fit beside the column.
  size_t at = 0;
  while (at <= description.size()) {
    size_t end = description.find('\n', at);
    if (end == std::string_view::npos) end = description.size();
    std::string_view rest = description.substr(at, end - at);
    at = end + 1;
    do {
      size_t cut = rest.size();
      if (kColumn + rest.size() > kWidth) {
        // 60 columns are left for the text. It is cut at the last space up to index 60; a first
        // word longer than that runs on to its own end.
        cut = rest.rfind(' ', kWidth - kColumn);
        if (cut == std::string_view::npos || cut == 0) cut = rest.find(' ');
        if (cut == std::string_view::npos) cut = rest.size();
      }
      line.resize(kColumn, ' ');
      out += line + std::string(rest.substr(0, cut)) + "\n";
      line.clear();
      // The space at the cut goes too. min covers the last piece, where cut + 1 is past the end
      // and remove_prefix would be undefined.
      rest.remove_prefix(std::min(rest.size(), cut + 1));
    } while (!rest.empty());
  }
}

// Hide marks an option by an empty group, which is what is tested here; the catch-all words of
// AddCommand and AddWords are positional and stay out too.
bool IsShown(const CLI::Option* option) {
  return option->nonpositional() && !option->get_group().empty();
}

// "--state DIR", "-v, --verbose".
std::string OptionLeft(const CLI::Option* option) {
  std::string names;
  for (const std::string& s : option->get_snames())
    names += (names.empty() ? "-" : ", -") + s;
  for (const std::string& l : option->get_lnames())
    names += (names.empty() ? "--" : ", --") + l;
  const std::string type = option->get_type_name();
  if (option->get_items_expected_max() > 0 && !type.empty()) names += " " + type;
  return names;
}

// The option's name as a wrong use names it: its long name.
std::string OptionName(const CLI::Option* option) {
  if (!option->get_lnames().empty()) return "--" + option->get_lnames().front();
  if (!option->get_snames().empty()) return "-" + option->get_snames().front();
  return option->get_name();
}

}  // namespace

CommandLine::CommandLine(std::string name, std::string synopsis, std::string description)
    : name_(std::move(name)),
      program_(name_),
      synopsis_(std::move(synopsis)),
      description_(std::move(description)),
      app_(std::make_unique<CLI::App>(description_, name_)) {
  // Before any command is added: each takes the program's help flag.
  app_->set_help_flag("-h,--help", "this text");
  // The name is read when the version is asked for, so a later SetProgramName counts. This lambda
  // and the formatter hold `this`, so the object must stay where it was made.
  app_->set_version_flag(
      "--version", [this] { return program_ + " " + VENDLINK_VERSION_TEXT; }, "the version");
  // Words the tool does not know are told in its own words (Parse), not as CLI11's errors.
  app_->allow_extras();
  // An option given twice counts as given last, as in most tools.
  app_->option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app_->formatter_fn(
      [this](const CLI::App* app, const std::string&, CLI::AppFormatMode) { return Help(app); });
}

// Defined here because unique_ptr needs the whole CLI::App to delete it, and the header only
// declares it.
CommandLine::~CommandLine() = default;

CLI::App& CommandLine::Owner(Command* command) {
  return command ? *command : *app_;
}

void CommandLine::AddOption(Command* command, const std::string& names, std::string& value,
                            const std::string& type, const std::string& description) {
  Owner(command).add_option(names, value, description)->type_name(type);
}

void CommandLine::AddFlag(Command* command, const std::string& names, bool& value,
                          const std::string& description) {
  Owner(command).add_flag(names, value, description);
}

void CommandLine::AddRepeated(Command* command, const std::string& names,
                              std::vector<std::string>& values, const std::string& type,
                              const std::string& description) {
  // Without allow_extra_args(false) a vector option would go on taking words: "--attach A B" would
  // swallow B.
  Owner(command).add_option(names, values, description)->type_name(type)->allow_extra_args(false);
}

void CommandLine::AddValues(Command* command, const std::string& names,
                            std::vector<std::string>& values, int count, const std::string& type,
                            const std::string& description) {
  Owner(command)
      .add_option(names, values, description)
      ->type_name(type)
      ->expected(count)
      ->allow_extra_args(false);
}

void CommandLine::Hide(Command* command, const std::string& name) {
  Owner(command).get_option(name)->group("");
}

Command* CommandLine::AddCommand(const std::string& command, std::string usage,
                                 std::string summary) {
  // The first command brings a hidden catch-all for words that match no command; Parse reads
  // unknown_command_ to name the first of them.
  if (commands_.empty()) app_->add_option("command", unknown_command_)->group("")->expected(0, -1);
  CLI::App* sub = app_->add_subcommand(command, summary);
  // The program's own options may follow the command.
  sub->fallthrough();
  sub->allow_extras();
  commands_[sub] = {std::move(usage), std::move(summary)};
  // commands_ is sorted by pointer, so the order for the help is kept apart.
  command_order_.push_back(sub);
  return sub;
}

// CLI11 is told to take any number of words; Parse compares the count with `least` and `most`, so
// that the message is the tool's own.
void CommandLine::AddWords(Command* command, std::vector<std::string>& words, size_t least,
                           size_t most) {
  CLI::App* app = &Owner(command);
  app->add_option("words", words)->group("")->expected(0, -1);
  words_[app] = {&words, least, most};
}

std::string CommandLine::UsageOf(const CLI::App* command) const {
  if (!command) return program_ + " " + synopsis_;
  const std::string& usage = commands_.at(command).usage;
  return program_ + " " + command->get_name() + (usage.empty() ? "" : " " + usage);
}

std::string CommandLine::Help(const CLI::App* command) const {
  // CLI11's formatter passes the program's own app, which has no entry in commands_: at() would
  // throw.
  if (command == app_.get()) command = nullptr;
  std::string out;
  const char* prefix = "usage: ";
  for (const std::string& line : Wrapped(UsageOf(command), 7)) {
    out += prefix + line + "\n";
    prefix = "       ";
  }
  if (!command) {
    out += "       " + program_ + (commands_.empty() ? "" : " COMMAND") + " --help | " + program_ +
           " --version\n" + description_ + "\n";
  } else {
    out += commands_.at(command).summary + "\n";
  }
  if (!command && !commands_.empty()) {
    out += "\ncommands:\n";
    for (const CLI::App* c : command_order_) {
      const Entry& entry = commands_.at(c);
      AddEntry(out, c->get_name() + (entry.usage.empty() ? "" : " " + entry.usage), entry.summary);
    }
  }
  // The command's own options, then the program's.
  std::vector<const CLI::Option*> shown;
  std::vector<const CLI::Option*> last;
  // Help and version flags are set aside in `last`, to come after the other options. A command's
  // own copy of the help flag is skipped, since the program's is shown for it.
  auto collect = [&](const CLI::App& app) {
    for (const CLI::Option* o : app.get_options(IsShown)) {
      if (o == app.get_help_ptr() || o == app.get_version_ptr()) {
        // A command's help names the program's --help only: --version may be the command's own.
        if (&app == app_.get() && (!command || o == app.get_help_ptr())) last.push_back(o);
        continue;
      }
      shown.push_back(o);
    }
  };
  if (command) collect(*command);
  collect(*app_);
  shown.insert(shown.end(), last.begin(), last.end());
  out += "\noptions:\n";
  for (const CLI::Option* o : shown)
    AddEntry(out, OptionLeft(o), o->get_description());
  out += "\n";
  if (!command) out += notes_;
  out += exit_status_ + "\n";
  return out;
}

int CommandLine::TellWrongUse(std::string_view problem, const CLI::App* command) const {
  std::string where = command ? "(usage: " + UsageOf(command) + ")" : "(" + program_ + " --help)";
  std::fprintf(stderr, "%s: %.*s %s\n", name_.c_str(), static_cast<int>(problem.size()),
               problem.data(), where.c_str());
  return kExitUsage;
}

int CommandLine::Usage(std::string_view problem) const {
  return TellWrongUse(problem, command_);
}

int CommandLine::Fail(std::string_view message) const {
  std::fprintf(stderr, "%s: %.*s\n", name_.c_str(), static_cast<int>(message.size()),
               message.data());
  return kExitFailed;
}

// The checks go from help and CLI11's errors through unknown options to a missing or unknown
// command, and at last to the number of words. The order decides the message: "NAME --bogus" alone
// is told as an unknown option, not as "no command".
std::optional<int> CommandLine::Parse(int argc, const char* const* argv) {
  if (!commands_.empty() && argc < 2) {
    std::fputs(Help(nullptr).c_str(), stderr);
    return kExitUsage;
  }
  if (!commands_.empty() && argc >= 2 && std::string_view(argv[1]) == "help") {
    std::fputs(Help(nullptr).c_str(), stdout);
    return kExitOk;
  }
  try {
    app_->parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const std::vector<CLI::App*> chosen = app_->get_subcommands();
    const CLI::App* command = chosen.empty() ? nullptr : chosen.front();
    // Help and version requests are ParseErrors in CLI11 as well, so they are sorted out before
    // the real errors and end with kExitOk.
    if (dynamic_cast<const CLI::CallForHelp*>(&e)) {
      std::fputs(Help(command).c_str(), stdout);
      return kExitOk;
    }
    if (dynamic_cast<const CLI::CallForVersion*>(&e)) {
      std::printf("%s\n", e.what());
      return kExitOk;
    }
    // "--text: 1 required FILE missing": an option without its value.
    const std::string what = e.what();
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&e)) {
      // The part before the colon, "--text" in the example, is looked up in the command and then
      // in the program, whose options may follow a command.
      const std::string option_name = what.substr(0, what.find(':'));
      const CLI::App& owner = command ? *command : *app_;
      const CLI::Option* option = owner.get_option_no_throw(option_name);
      if (!option) option = app_->get_option_no_throw(option_name);
      if (option) {
        const std::string type = option->get_type_name();
        return TellWrongUse(OptionName(option) + " needs " + (type.empty() ? "a value" : type),
                            command);
      }
    }
    return TellWrongUse(what, command);
  }
  const std::vector<CLI::App*> chosen = app_->get_subcommands();
  command_ = chosen.empty() ? nullptr : chosen.front();
  // What no option or command took, in the order given.
  for (const std::string& word : app_->remaining(true))
    if (word.size() > 1 && word[0] == '-' && word != "--")
      return TellWrongUse("unknown option " + word, command_);
  if (!commands_.empty() && !command_) {
    if (unknown_command_.empty()) return TellWrongUse("no command", nullptr);
    std::fprintf(stderr, "%s: unknown command \"%s\" (%s --help lists them)\n", name_.c_str(),
                 unknown_command_.front().c_str(), program_.c_str());
    return kExitUsage;
  }
  // A word the command had no room for falls through to the program's.
  if (!unknown_command_.empty() || !app_->remaining(true).empty())
    return TellWrongUse("too many arguments", command_);
  const CLI::App* owner = command_ ? command_ : app_.get();
  if (auto it = words_.find(owner); it != words_.end()) {
    const Words& w = it->second;
    if (w.words->size() < w.least) return TellWrongUse("missing arguments", command_);
    if (w.words->size() > w.most) return TellWrongUse("too many arguments", command_);
  }
  return std::nullopt;
}

bool CommandLine::Given(const std::string& name) const {
  // command_ is null before Parse or without a command, and is passed over. A variable's default
  // does not count: count() is above 0 only for an option read from the words.
  const CLI::App* apps[] = {command_, app_.get()};
  for (const CLI::App* app : apps) {
    if (!app) continue;
    if (const CLI::Option* o = app->get_option_no_throw(name); o && o->count() > 0) return true;
  }
  return false;
}

bool ParseWholeNumber(std::string_view text, long long least, long long most, long long& value) {
  const char* end = text.data() + text.size();
  long long v = 0;
  // from_chars takes no leading blank or plus sign and stops at the first character that does not
  // belong to the number: "12x" leaves ptr before end and fails, as does a number too large for
  // long long, through ec. `value` is written only on success.
  auto [ptr, ec] = std::from_chars(text.data(), end, v);
  if (text.empty() || ec != std::errc() || ptr != end || v < least || v > most) return false;
  value = v;
  return true;
}

}  // namespace vl::tools
