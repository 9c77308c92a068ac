/*
 * Renders the pages of the options dialog, the custom settings and the technical support window as
 * named pictures. The option pages are filled from one made-up request, built anew for each shot,
 * so no shot can change what another shows. Grab does the showing and capturing for all of them.
 * OptionsShots lists every picture twice, first in the normal font and then in a large one.
 */
#include "options_shots.h"

#include <QApplication>

#include "core/platform/paths.h"
#include "core/settings/collect_options.h"
#include "core/settings/send_method_options.h"
#include "gui/options/about_page.h"
#include "gui/options/custom_settings_dialog.h"
#include "gui/options/options_dialog.h"

namespace vl::gui {
namespace {

class SilentPrompter : public Prompter {
 public:
  PromptAnswer Show(const Prompt&) override { return PromptAnswer::kOk; }
};

// A request with settings worth looking at, in the screenshot program's own home.
SupportRequest Request() {
  SupportRequest request;
  // The directory must end in a separator, since the folder names are appended to it directly.
  const std::string home = ModuleDirectory();
  request.dirs.main = home;
  request.dirs.data = home + "Data";
  request.dirs.reply = home + "Reply";
  // The custom level goes with the exclusion string below, which the custom settings shot shows as
  // well.
  request.collect.method = CollectionLevel::kCustom;
  request.collect.description = "Sound card after the update";
  request.collect.exclusion = "/E:M+G=C=9A+5=7+B+J=8D=N=3I=H=6=E=K=2=OL";
  request.client.port = 2;
  request.client.baud = 65311;
  request.client.dial = "1-800-555-0142";
  request.client.external = "9";
  request.client.call_wait = "*70";
  request.send.send_method = SendMethod::kLan;
  request.send.send_dir = "/srv/vendlink/outbox";
  request.send.reply_dir = "/srv/vendlink/replies";
  request.send.ip_address = "vendlink.northwind.example";
  request.send.ftp_dir = "/vendlink";
  return request;
}

QPixmap Grab(QWidget& widget) {
  widget.show();
  // Lets the pending layout and paint events run, so the widget has its final size when it is
  // grabbed.
  QApplication::processEvents();
  QPixmap shot = widget.grab();
  widget.close();
  return shot;
}

QPixmap Options(OptionsPage page, SendMethod method = SendMethod::kLan) {
  SupportRequest request = Request();
  // Replaces the LAN method of the sample request, so the same settings can be shown for the
  // Internet method too.
  request.send.send_method = method;
  SilentPrompter prompter;
  // The request and the prompter are declared before the dialog, so both are still there when it
  // is destroyed.
  OptionsDialog dialog({request, prompter, nullptr, {}, {}});
  dialog.ShowPage(page);
  return Grab(dialog);
}

QPixmap CustomSettings() {
  SilentPrompter prompter;
  CustomSettingsDialog dialog(Request().collect.exclusion, prompter, {});
  return Grab(dialog);
}

QPixmap TechnicalSupport() {
  TechnicalSupportDialog dialog(JoinPath(SharedDataDirectory(), "main/tech.txt"));
  return Grab(dialog);
}

}  // namespace

std::vector<NamedShot> OptionsShots() {
  using Render = QPixmap (*)();
  // The lambdas capture nothing and so convert to plain function pointers like the two named
  // functions. The eight entries give sixteen shots.
  const std::pair<const char*, Render> kShots[] = {
      {"options_collect", [] { return Options(OptionsPage::kCollectOptions); }},
      {"options_modem", [] { return Options(OptionsPage::kModemOptions); }},
      {"options_send_method", [] { return Options(OptionsPage::kSendMethod); }},
      {"options_send_method_internet",
       [] { return Options(OptionsPage::kSendMethod, SendMethod::kInternet); }},
      {"options_versions", [] { return Options(OptionsPage::kVersions); }},
      {"options_about", [] { return Options(OptionsPage::kAbout); }},
      {"custom_settings", CustomSettings},
      {"technical_support", TechnicalSupport},
  };
  std::vector<NamedShot> shots;
  for (const auto& [name, render] : kShots)
    shots.push_back({name, render});
  // By value, not as a binding: clang 14 cannot capture a structured binding.
  for (const auto& shot : kShots) {
    // Captured by value, because the table is local and gone by the time the shot is rendered.
    const Render render = shot.second;
    shots.push_back(
        {std::string(shot.first) + "_large_font", [render] { return LargeFont(render); }});
  }
  return shots;
}

}  // namespace vl::gui
