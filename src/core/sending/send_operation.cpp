/*
 * Takes one transmission from the first question to its outcome: a cancelled question steps the
 * wizard back, and anything later ends in a SendOutcome that the host shows. The reason for a
 * failure travels through Text in CLIENT.INI, not through return values: Send empties it first,
 * and the explanation is read back from it after the run. RunState carries the run's other
 * results, which Send copies into the outcome. Both checks come before SetRunning(true), so
 * cancelling one leaves no running state to undo.
 */
#include "core/sending/send_operation.h"

#include <unistd.h>

#include "core/request/outbox.h"
#include "core/request/request_sections.h"
#include "core/settings/key_table.h"
#include "core/settings/send_method_options.h"
#include "core/transmission/client_session.h"
#include "core/vendordb/queries.h"

namespace vl {
namespace {

void WriteText(std::string_view text, const RunServices& services) {
  // A CLIENT.INI that cannot be written keeps its old Text; the run goes on all the same.
  static_cast<void>(SaveClientText(std::string(text), services.client_ini));
}

// The advisory before an international call; false when the user cancelled it.
bool PassAdvisory(const SupportRequest& request, SendHost& host, const RunServices& services) {
  if (request.req.priority != kInternationalSupport ||
      request.send.send_method != SendMethod::kModem)
    return true;
  if (GetProfileNumber(key::kUserInfo, key::kHideIntlWarn, 0, services.settings_file) != 0)
    return true;
  const std::optional<bool> hide = host.ShowAdvisory();
  // Tests the optional itself, not the bool in it: an empty one means cancelled, while a contained
  // false means go on and keep showing the advisory. Returning here also leaves the stored setting
  // as it was.
  if (!hide) return false;
  static_cast<void>(PutProfileText(key::kUserInfo, key::kHideIntlWarn, *hide ? "1" : "0",
                                   services.settings_file));
  return true;
}

// The options each method needs, asked for until the method stays; false when cancelled.
bool PassOptionsCheck(SupportRequest& request, SendHost& host, const RunServices& services) {
  SendMethod method = SendMethod::kModem;
  // The dialog can change the method, and each method has its own settings. If the user switches
  // from modem to LAN there, a second pass saves LAN and asks for what LAN needs; the loop ends
  // when a pass leaves the method as it found it.
  do {
    method = request.send.send_method;
    static_cast<void>(SaveSendMethod(request, services.settings_file));
    if (host.OpenOptionsBeforeSend() == SendHost::OptionsAnswer::kCancelled) {
      WriteText(kTextCancelled, services);
      return false;
    }
  } while (request.send.send_method != method);
  return true;
}

// The detail of a failed build's message, which names the step and the file.
std::string BuildFailureText(const Status& built) {
  // Keeps what follows the first blank line: "A\n\nB" gives "B". A message without one is used
  // whole.
  const std::string& message = built.message();
  const size_t gap = message.find("\n\n");
  return gap == std::string::npos ? message : message.substr(gap + 2);
}

}  // namespace

std::string FailureExplanation(std::string_view text, SendMethod send_method) {
  std::string out(text);
  // The texts added below begin with their own CR LF, so this one leaves a blank line after the
  // explanation.
  out += "\r\n";
  if (send_method == SendMethod::kModem) out += kCheckPhoneLineText;
  out += kExplainFailureHint;
  return out;
}

std::string OutboxNotice(const std::vector<WaitingOutcome>& waiting) {
  std::string sent;
  std::vector<std::string> lines;
  // An empty confirmation marks a request that still waits. Sent ones gather in a single sentence
  // that goes first whatever the input order: A sent, B waiting, C sent gives one line naming A
  // and C, then one for B.
  for (const WaitingOutcome& w : waiting) {
    if (w.confirmation.empty()) {
      lines.push_back(w.name + " still waits in the outbox: " + w.error);
    } else {
      sent += sent.empty() ? "Sent from the outbox: " : ", ";
      sent += w.name + " as confirmation number " + w.confirmation;
    }
  }
  if (!sent.empty()) lines.insert(lines.begin(), sent + ".");
  std::string notice;
  for (const std::string& line : lines)
    notice += (notice.empty() ? "" : "\r\n") + line;
  return notice;
}

void Send(SupportRequest& request, SendHost& host, RunServices& services, PackageHooks& hooks,
          const SendSettings& settings) {
  host.MarkSendPage();
  WriteText({}, services);
  if (!PassAdvisory(request, host, services) || !PassOptionsCheck(request, host, services)) {
    host.StepBack();
    return;
  }

  host.SetRunning(true);
  StatusWindow& status = host.status_window();
  // Read only after the options check has settled the method; the run and the phone line hint of a
  // failure both go by this copy.
  const SendMethod method = request.send.send_method;
  status.Reset();
  status.ShowMethod(method);
  int result = 0;
  // A failed build skips the run and leaves result at 0, so it ends on the same failure path as a
  // failed connection.
  bool built = true;
  RunState state;
  if (!settings.check_run) {
    // A waiting request sent now (its package is the request's) goes now, not again later.
    state.sent_directly = WaitingPackageOf(request);
    std::string excerpt;
    if (request.user.request_type == RequestType::kProblemReport && services.database)
      excerpt = GetFirstSymptom(*services.database, request.req.product, request.problem.symptoms);
    host.BusyCursor(true);
    const Status package =
        BuildRequestPackage(request, request.dirs.temp, excerpt, hooks, services.clock);
    host.BusyCursor(false);
    if (package) {
      ::unlink(request.dirs.WorkingDiagnosticPath().c_str());
    } else {
      built = false;
      services.prompter.Info(package.message());
      WriteText(BuildFailureText(package), services);
    }
  }
  state.check_run = settings.check_run;
  // Points at the host's own vector, so the outcome page and the quit test at the end see the same
  // replies.
  state.received = &host.received_replies();
  if (built) {
    if (method == SendMethod::kModem) {
      result = ModemTransmission(request, status, services, state);
    } else if (method == SendMethod::kLan) {
      result = LanTransmission(request, status, services, state);
    } else if (method == SendMethod::kInternet) {
      result = InternetTransmission(request, status, services, state);
    } else {
      WriteText(kTextNoSendMethod, services);
    }
  }
  host.SetRunning(false);

  SendOutcome outcome;
  outcome.success = result != 0;
  outcome.check_run = settings.check_run;
  outcome.update_received = state.update_received;
  outcome.update_notice = state.update_notice;
  outcome.outbox_notice = OutboxNotice(state.waiting);
  if (outcome.success) {
    request.user.register_user = 0;
    if (!settings.check_run) outcome.confirmation = request.user.confirmation;
  } else {
    outcome.explanation = FailureExplanation(
        GetProfileText(key::kClient, key::kText, "", services.client_ini), method);
    if (!outcome.update_notice.empty()) outcome.explanation += "\r\n\r\n" + outcome.update_notice;
    if (!outcome.outbox_notice.empty()) outcome.explanation += "\r\n\r\n" + outcome.outbox_notice;
  }
  host.ShowOutcome(outcome);
  // A check that did not get through stays on the Failed page: quitting would hide it.
  if (settings.check_run && settings.close_after_check && outcome.success &&
      state.received->empty())
    host.Quit();
}

}  // namespace vl
