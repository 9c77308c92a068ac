#include "hayes.h"

#include <cctype>
#include <cstdio>

namespace vl::modemsim {

void CommandInterpreter::Reset() {
  echo_ = true;
  verbose_ = true;
  quiet_ = false;
  s_.fill(0);
  s_[7] = 50;
  s_[12] = 50;
}

void CommandInterpreter::Result(ResultCode code, std::string_view text) {
  if (quiet_) return;
  if (verbose_) {
    host_.ToTerminal("\r\n");
    host_.ToTerminal(text);
    host_.ToTerminal("\r\n");
  } else {
    host_.ToTerminal(std::to_string(static_cast<int>(code)) + "\r");
  }
}

void CommandInterpreter::Connected(int rate) {
  char text[32];
  std::snprintf(text, sizeof text, "CONNECT %d", rate);
  Result(rate >= 9600 ? ResultCode::kConnectFast : ResultCode::kConnect, text);
}

void CommandInterpreter::Type(uint8_t c) {
  if (echo_) host_.ToTerminal(std::string(1, static_cast<char>(c)));
  if (c == '\r') {
    const std::string line = typed_;
    typed_.clear();
    Execute(line);
  } else if (c == 8 || c == 127) {
    if (!typed_.empty()) typed_.pop_back();
  } else if (c != '\n' && typed_.size() < 200) {
    typed_ += static_cast<char>(c);
  }
}

void CommandInterpreter::Execute(const std::string& raw) {
  std::string line;
  for (char c : raw)
    if (c != ' ') line += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (line.empty()) return;
  if (line.size() < 2 || line.substr(0, 2) != "AT") {
    Result(ResultCode::kError, "ERROR");
    return;
  }
  size_t i = 2;
  auto number = [&](int fallback) {
    if (i >= line.size() || !std::isdigit(static_cast<unsigned char>(line[i]))) return fallback;
    int v = 0;
    while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])))
      v = v * 10 + (line[i++] - '0');
    return v;
  };
  while (i < line.size()) {
    char c = line[i++];
    switch (c) {
      case 'E':
        echo_ = number(0) != 0;
        break;
      case 'V':
        verbose_ = number(0) != 0;
        break;
      case 'Q':
        quiet_ = number(0) != 0;
        break;
      case 'Z':
        number(0);
        host_.HangUp(false);
        Reset();
        break;
      case 'H':
        number(0);
        if (host_.InCall()) host_.HangUp(true);
        break;
      case 'I':
        number(0);
        host_.ToTerminal("\r\nVendlink modemsim\r\n");
        break;
      case 'O':
        number(0);
        if (!host_.InCall()) {
          Result(ResultCode::kNoCarrier, "NO CARRIER");
          return;
        }
        host_.GoOnline();
        return;
      case 'A':
        // Nobody calls in: there is nothing to answer.
        Result(ResultCode::kNoCarrier, "NO CARRIER");
        return;
      case 'D': {
        std::string dialled = line.substr(i);
        i = line.size();
        if (!dialled.empty() && dialled.back() == ';') break;  // stay in command mode
        if (auto refused = host_.Dial(dialled)) {
          Result(*refused, *refused == ResultCode::kBusy ? "BUSY" : "NO DIALTONE");
          return;
        }
        return;
      }
      case 'S': {
        int reg = number(-1);
        if (reg < 0 || reg >= static_cast<int>(s_.size())) {
          Result(ResultCode::kError, "ERROR");
          return;
        }
        if (i < line.size() && line[i] == '=') {
          ++i;
          s_[static_cast<size_t>(reg)] = number(0);
        } else if (i < line.size() && line[i] == '?') {
          ++i;
          char text[16];
          std::snprintf(text, sizeof text, "\r\n%03d\r\n", s_[static_cast<size_t>(reg)]);
          host_.ToTerminal(text);
        }
        break;
      }
      case '&':
        if (i < line.size() && line[i] == 'F') {
          ++i;
          number(0);
          Reset();
          break;
        }
        if (i >= line.size() || !std::isalpha(static_cast<unsigned char>(line[i]))) {
          Result(ResultCode::kError, "ERROR");
          return;
        }
        ++i;
        number(0);
        break;
      case '\\':
      case '%':
        if (i < line.size()) ++i;
        number(0);
        break;
      default:
        if (!std::isalpha(static_cast<unsigned char>(c))) {
          Result(ResultCode::kError, "ERROR");
          return;
        }
        number(0);
        break;
    }
  }
  Result(ResultCode::kOk, "OK");
}

void EscapeDetector::Feed(uint8_t b) {
  const int guard = modem_.guard_ms();
  if (b == '+' && (pluses_ > 0 ? MsSince(plus_at_) < guard : MsSince(last_byte_) >= guard)) {
    ++pluses_;
    plus_at_ = Clock::now();
  } else {
    pluses_ = 0;
  }
  last_byte_ = Clock::now();
}

bool EscapeDetector::Complete() {
  if (pluses_ != 3 || MsSince(plus_at_) < modem_.guard_ms()) return false;
  pluses_ = 0;
  return true;
}

}  // namespace vl::modemsim
