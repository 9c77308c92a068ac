// modemsim: a Hayes-compatible modem on a pseudo-terminal, for tests and demonstrations. The
// program under test opens the terminal named by --link as its serial port; on ATD the simulator
// connects to --dial-to over TCP and carries the bytes both ways at the line's real rate, with
// noise and faults on request. Its parts: the line (line.h), the command interpreter (hayes.h),
// the dialling (dialling.h) and the modem that joins them (modem.h).
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "command_line.h"
#include "dialling.h"
#include "line.h"
#include "modem.h"

namespace {

volatile sig_atomic_t g_stop = 0;

void OnSignal(int) {
  g_stop = 1;
}

}  // namespace

int main(int argc, char** argv) {
  using vl::tools::ParseWholeNumber;
  vl::tools::CommandLine line(
      "modemsim",
      "--link PATH --dial-to HOST:PORT [--baud N] [--noise RATE] [--drop-after BYTES] [--busy] "
      "[--no-answer] [--no-dialtone] [--answer-at SPEED] [--seed N]",
      "A Hayes modem on a pseudo-terminal, dialling through to the Vendlink service.");
  std::string link, dial_to, baud, noise, drop_after, answer_at, seed;
  vl::modemsim::DialPlan plan;
  line.AddOption(nullptr, "--link", link, "PATH", "where the link to the pseudo-terminal is made");
  line.AddOption(nullptr, "--dial-to", dial_to, "HOST:PORT", "the vendor service ATD connects to");
  line.AddOption(nullptr, "--baud", baud, "N", "the line's rate in bit/s (else the terminal's)");
  line.AddOption(nullptr, "--noise", noise, "RATE",
                 "the share of bytes damaged on the line, 0 to 1");
  line.AddOption(nullptr, "--drop-after", drop_after, "BYTES", "hang up after this many bytes");
  line.AddFlag(nullptr, "--busy", plan.busy, "answer ATD with BUSY");
  line.AddFlag(nullptr, "--no-answer", plan.no_answer, "answer ATD with NO ANSWER after S7");
  line.AddFlag(nullptr, "--no-dialtone", plan.no_dialtone, "answer ATD with NO DIALTONE");
  line.AddOption(nullptr, "--answer-at", answer_at, "SPEED",
                 "hear commands only at this terminal speed");
  line.AddOption(nullptr, "--seed", seed, "N", "the seed of the noise, so that a run repeats");
  if (auto status = line.Parse(argc, argv)) return *status;

  vl::modemsim::LineFaults faults;
  long long number = 0;
  if (link.empty() || dial_to.empty()) return line.Usage("--link and --dial-to are needed");
  const auto colon = dial_to.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == dial_to.size())
    return line.Usage("--dial-to needs HOST:PORT");
  plan.host = dial_to.substr(0, colon);
  plan.port = dial_to.substr(colon + 1);
  if (!baud.empty()) {
    if (!ParseWholeNumber(baud, 1, 4000000, number)) return line.Usage("--baud takes bit/s");
    faults.baud = static_cast<int>(number);
  }
  if (!noise.empty()) {
    char* end = nullptr;
    faults.noise = std::strtod(noise.c_str(), &end);
    if (*end != '\0' || !(faults.noise >= 0 && faults.noise <= 1))
      return line.Usage("--noise is a rate from 0 to 1");
  }
  if (!drop_after.empty()) {
    if (!ParseWholeNumber(drop_after, 0, INT64_MAX, number))
      return line.Usage("--drop-after takes a number of bytes");
    faults.drop_after = number;
  }
  if (!answer_at.empty()) {
    if (!ParseWholeNumber(answer_at, 1, 4000000, number))
      return line.Usage("--answer-at takes bit/s");
    faults.answer_at = static_cast<int>(number);
  }
  if (!seed.empty()) {
    if (!ParseWholeNumber(seed, 0, UINT32_MAX, number))
      return line.Usage("--seed takes a number from 0 to 4294967295");
    faults.seed = static_cast<unsigned>(number);
  }

  vl::modemsim::PseudoTerminal terminal;
  std::string error;
  if (!terminal.Open(link, error)) return line.Fail(error);
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  std::fprintf(stderr, "modemsim: %s is %s\n", link.c_str(), terminal.device().c_str());
  vl::modemsim::Modem modem(terminal, plan, faults);
  return modem.Run(g_stop);
}
