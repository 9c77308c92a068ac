#include "gui/options/send_method_page.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/request/request_sections.h"
#include "core/settings/key_table.h"
#include "core/settings/profile.h"
#include "core/settings/send_method_options.h"
#include "gui/ui/text.h"

namespace vl::gui {

SendMethodPage::SendMethodPage(SupportRequest& request, Prompter& prompter,
                               DirectoryChooser choose_directory, QWidget* parent)
    : OptionsSheetPage(OptionsPage::kSendMethod, QStringLiteral("Send Method"), kHelpSendMethod,
                       parent),
      request_(request),
      prompter_(prompter),
      choose_directory_(std::move(choose_directory)) {
  setObjectName(QStringLiteral("SendMethodPage"));
  const int line = fontMetrics().height();

  modem_ = new QRadioButton(QStringLiteral("Send using &Modem"), this);
  modem_->setObjectName(QStringLiteral("SendByModem"));
  internet_ = new QRadioButton(QStringLiteral("Send using &Internet"), this);
  internet_->setObjectName(QStringLiteral("SendByInternet"));
  lan_ = new QRadioButton(QStringLiteral("Send using &LAN"), this);
  lan_->setObjectName(QStringLiteral("SendByLan"));
  connect(modem_, &QRadioButton::clicked, this, &SendMethodPage::ChooseModem);
  connect(internet_, &QRadioButton::clicked, this, &SendMethodPage::ChooseInternet);
  connect(lan_, &QRadioButton::clicked, this, &SendMethodPage::ChooseLan);

  auto* internet = new QGroupBox(QStringLiteral("Internet Settings"), this);
  internet_settings_ = internet;
  auto* internet_grid = new QGridLayout(internet);
  ip_address_ = new QLineEdit(internet);
  ip_address_->setObjectName(QStringLiteral("IPAddress"));
  ip_address_->setMaxLength(static_cast<int>(kIpAddressLimit));
  ip_address_->setPlaceholderText(QStringLiteral("vendlink.example.com"));
  ftp_dir_ = new QLineEdit(internet);
  ftp_dir_->setObjectName(QStringLiteral("FTPDir"));
  ftp_dir_->setPlaceholderText(FromBytes(kDefaultServicePath));
  auto* ip_label = new QLabel(QStringLiteral("IP A&ddress:"), internet);
  ip_label->setBuddy(ip_address_);
  auto* dir_label = new QLabel(QStringLiteral("Direc&tory:"), internet);
  dir_label->setBuddy(ftp_dir_);
  internet_grid->addWidget(ip_label, 0, 0);
  internet_grid->addWidget(ip_address_, 0, 1);
  internet_grid->addWidget(dir_label, 1, 0);
  internet_grid->addWidget(ftp_dir_, 1, 1);

  auto* lan = new QGroupBox(QStringLiteral("LAN Settings"), this);
  auto* lan_grid = new QGridLayout(lan);
  send_ = MakeDirectoryRow("SendDir", QStringLiteral("&Send Directory:"), lan);
  reply_ = MakeDirectoryRow("ReplyDir", QStringLiteral("R&eply Directory:"), lan);
  send_.browse->setText(QStringLiteral("&Browse..."));
  reply_.browse->setText(QStringLiteral("Bro&wse..."));
  int row = 0;
  for (const DirectoryRow& r : {send_, reply_}) {
    lan_grid->addWidget(r.label, row, 0);
    lan_grid->addWidget(r.field, row, 1);
    lan_grid->addWidget(r.browse, row, 2);
    ++row;
  }
  connect(send_.browse, &QPushButton::clicked, this,
          [this] { Browse(send_, QStringLiteral("Send Directory"), key::kSendDir); });
  connect(reply_.browse, &QPushButton::clicked, this,
          [this] { Browse(reply_, QStringLiteral("Reply Directory"), key::kReplyDir); });

  auto* methods = new QVBoxLayout;
  for (QRadioButton* r : {modem_, internet_, lan_})
    methods->addWidget(r);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(line, line, line, line);
  layout->setSpacing(line);
  layout->addLayout(methods);
  layout->addWidget(internet);
  layout->addWidget(lan);
  layout->addStretch(1);
  EnableLan(false);
  EnableInternet(false);
  WatchForChanges();
}

// Creates the three widgets of a row without placing them; the parent owns them and the caller
// adds them to its grid. The buddy link makes the label's & shortcut lead to the field.
SendMethodPage::DirectoryRow SendMethodPage::MakeDirectoryRow(const char* name,
                                                              const QString& label,
                                                              QWidget* parent) {
  DirectoryRow row{new QLabel(label, parent), new QLineEdit(parent), new QPushButton(parent)};
  row.field->setObjectName(QString::fromLatin1(name));
  row.browse->setObjectName(QStringLiteral("Browse") + QString::fromLatin1(name));
  // Otherwise the button would take over Enter from the dialog's OK button while it has the focus.
  row.browse->setAutoDefault(false);
  row.label->setBuddy(row.field);
  return row;
}

void SendMethodPage::Fill() {
  const SendMethodSettings& s = request_.send;
  method_ = s.send_method;
  ip_address_->setText(FromBytes(s.ip_address));
  ftp_dir_->setText(FromBytes(s.ftp_dir));
  send_.field->setText(FromPath(s.send_dir));
  reply_.field->setText(FromPath(s.reply_dir));
  modem_->setChecked(method_ == SendMethod::kModem);
  lan_->setChecked(method_ == SendMethod::kLan);
  EnableLan(method_ == SendMethod::kLan);
  EnableInternet(false);
  if (method_ == SendMethod::kInternet) ChooseInternet();
}

// Only the enabled state changes. The directories stay in their fields, so switching to Modem and
// back to LAN loses nothing.
void SendMethodPage::EnableLan(bool enabled) {
  for (const DirectoryRow& r : {send_, reply_}) {
    r.label->setEnabled(enabled);
    r.field->setEnabled(enabled);
    r.browse->setEnabled(enabled);
  }
}

void SendMethodPage::EnableInternet(bool enabled) {
  internet_settings_->setEnabled(enabled);
}

void SendMethodPage::ChooseModem() {
  method_ = SendMethod::kModem;
  EnableLan(false);
  EnableInternet(false);
}

void SendMethodPage::ChooseLan() {
  method_ = SendMethod::kLan;
  EnableLan(true);
  EnableInternet(false);
}

void SendMethodPage::ChooseInternet() {
  method_ = SendMethod::kInternet;
  internet_->setChecked(true);
  EnableLan(false);
  EnableInternet(true);
  // The path the vendor service answers under unless the vendor names another, in plain sight.
  if (ftp_dir_->text().isEmpty()) ftp_dir_->setText(FromBytes(kDefaultServicePath));
}

// Starts in the directory already in the field, or in the main directory when the field is empty.
// A cancelled dialog answers an empty text and changes nothing.
void SendMethodPage::Browse(DirectoryRow& row, const QString& title, std::string_view key) {
  const QString start =
      row.field->text().isEmpty() ? FromPath(request_.dirs.main) : row.field->text();
  const QString chosen = choose_directory_ ? choose_directory_(this, title, start)
                                           : QFileDialog::getExistingDirectory(this, title, start);
  if (chosen.isEmpty()) return;
  row.field->setText(chosen);
  // Setting the text from code sends no textEdited, so the change has to be reported here.
  emit Changed();
  // On failure the user is warned but the field keeps the chosen directory, and Store can still
  // save it later.
  if (!PutProfileText(key::kSendMethodSection, key, ToPath(chosen), request_.settings_file))
    prompter_.Warning(CouldNotSaveMessage(ProfilePath(request_.settings_file)));
}

bool SendMethodPage::Refuse(Refusal& refusal) {
  // Only the fields the user can edit are checked.
  if (method_ == SendMethod::kInternet) {
    const std::string address = ToBytes(ip_address_->text());
    const std::string directory = ToBytes(ftp_dir_->text());
    if (const InternetAddressCheck check = CheckInternetAddress(address);
        check != InternetAddressCheck::kOk) {
      refusal.message = InternetAddressMessage(check, address);
      refusal.field = ip_address_;
      return true;
    }
    if (const InternetDirectoryCheck check = CheckInternetDirectory(directory);
        check != InternetDirectoryCheck::kOk) {
      refusal.message = InternetDirectoryMessage(check, directory);
      refusal.field = ftp_dir_;
      return true;
    }
    return false;
  }
  if (method_ != SendMethod::kLan) return false;
  const std::pair<const DirectoryRow*, const std::string*> rows[] = {
      {&send_, &request_.dirs.data}, {&reply_, &request_.dirs.reply}};
  for (const auto& [row, own] : rows) {
    const LanDirectoryCheck check = CheckLanDirectory(ToPath(row->field->text()), *own);
    if (check == LanDirectoryCheck::kOk) continue;
    refusal.message = LanDirectoryMessage(check, ToBytes(row->field->text()));
    refusal.field = row->field;
    return true;
  }
  return false;
}

// Saves the fields of every method, not only the chosen one, so LAN directories survive while
// Modem is in use. The request is updated before the file is written and keeps the new values if
// that fails.
std::string SendMethodPage::Store() {
  SendMethodSettings& s = request_.send;
  s.send_method = method_;
  s.ip_address = ToBytes(ip_address_->text());
  s.ftp_dir = ToBytes(ftp_dir_->text());
  s.send_dir = ToPath(send_.field->text());
  s.reply_dir = ToPath(reply_.field->text());
  return SaveSendMethod(request_, {}) ? std::string() : ProfilePath(request_.settings_file);
}

}  // namespace vl::gui
