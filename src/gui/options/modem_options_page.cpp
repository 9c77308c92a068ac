/*
 * Moves the dialing settings between the request's client settings and a form of lists and text
 * fields. Fill turns the settings into a ModemChoice and shows it; Store builds a ModemChoice from
 * the controls, puts it back into the request and saves the client file. Port, speed and dialing
 * method travel as list indexes, so the order in which list entries are added is part of the
 * contract between the two. Fill also leaves the product's number in product_number_ for Store, so
 * Store expects Fill to have run.
 */
#include "gui/options/modem_options_page.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include "core/settings/client_settings.h"
#include "core/settings/modem_options.h"
#include "core/vendordb/queries.h"
#include "core/vendordb/vendor_database.h"
#include "gui/ui/text.h"

namespace vl::gui {
namespace {

// The length is passed along because a string_view need not end in a zero byte.
QString Latin(std::string_view text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

QComboBox* List(const char* object_name, QWidget* parent) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(QString::fromLatin1(object_name));
  return combo;
}

}  // namespace

// The request is held by reference and the database by pointer, so both must outlive the page. The
// database may be null; Fill then works without a product number.
ModemOptionsPage::ModemOptionsPage(SupportRequest& request, VendorDatabase* database,
                                   QWidget* parent)
    : OptionsSheetPage(OptionsPage::kModemOptions, QStringLiteral("Modem Options"),
                       kHelpModemOptions, parent),
      request_(request),
      database_(database) {
  setObjectName(QStringLiteral("ModemOptionsPage"));
  const int line = fontMetrics().height();

  port_ = List("Port", this);
  speed_ = List("Speed", this);
  // Entries go in unsorted, in table order: the index in the list is the index stored in
  // ModemChoice::speed.
  for (const SpeedChoice& s : kSpeedChoices)
    speed_->addItem(Latin(s.label));
  dialing_ = List("DialingMethod", this);
  for (std::string_view method : kDialingMethods)
    dialing_->addItem(Latin(method));

  auto* modem = new QFormLayout;
  modem->addRow(QStringLiteral("&Port:"), port_);
  modem->addRow(QStringLiteral("Maximum &Speed:"), speed_);
  modem->addRow(QStringLiteral("&Dialing Method:"), dialing_);
  init_ = Field("Init", QStringLiteral("&Initialization String:"), modem);

  auto* phone_box = new QGroupBox(QStringLiteral("Phone &Number"), this);
  phone_ = List("Phone", phone_box);
  // The number can be typed as well as picked. NoInsert keeps a typed number out of the list when
  // Enter is pressed, so Store reads the text rather than an index.
  phone_->setEditable(true);
  phone_->setInsertPolicy(QComboBox::NoInsert);
  auto* phone_layout = new QVBoxLayout(phone_box);
  phone_layout->addWidget(phone_);

  auto* dialing = new QFormLayout;
  external_ = Field("External", QStringLiteral("For an &outside line, dial:"), dialing);
  call_wait_ = Field("CallWait", QStringLiteral("To disable call &waiting, dial:"), dialing);
  intl_prefix_ = Field("IntlPrefix", QStringLiteral("International Dialing P&refix:"), dialing);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(line, line, line, line);
  layout->setSpacing(line);
  layout->addLayout(modem);
  layout->addWidget(phone_box);
  layout->addLayout(dialing);
  layout->addStretch(1);
  // Has to follow the last control, since it connects only the controls that exist when it runs.
  WatchForChanges();
}

// The edit belongs to the page, not to the form, which only arranges it. Adding the row with a
// text label also makes the edit the label's buddy, so the & shortcut in the label leads to it.
QLineEdit* ModemOptionsPage::Field(const char* object_name, const QString& label,
                                   QFormLayout* form) {
  auto* edit = new QLineEdit(this);
  edit->setObjectName(QString::fromLatin1(object_name));
  form->addRow(label, edit);
  return edit;
}

void ModemOptionsPage::Fill() {
  // The ports this machine has names for, each with the device it stands for.
  const int highest = HighestComPort();
  // Auto takes index 0, so COMn sits at index n. With a highest port of 3 the list has four
  // entries, and index 2 is COM2.
  port_->clear();
  port_->addItem(Latin(kAutoPort));
  for (int n = 1; n <= highest; ++n)
    port_->addItem(QStringLiteral("COM%1  (%2)").arg(n).arg(FromPath(ComPortDevice(n))));

  // Emptied first, so that without an open database the choice below is made with an empty product
  // number.
  product_number_.clear();
  if (database_ && database_->IsOpen())
    GetProductPhone(*database_, request_.req.product_number, product_number_);
  const ModemChoice c = ModemChoiceOf(request_.client, highest, product_number_);
  call_wait_->setText(FromBytes(c.call_wait));
  init_->setText(FromBytes(c.init));
  external_->setText(FromBytes(c.external));
  intl_prefix_->setText(FromBytes(c.intl_prefix));
  // Setting an index from code does not send activated, so filling the page does not report a
  // change.
  speed_->setCurrentIndex(c.speed);
  port_->setCurrentIndex(c.port);
  dialing_->setCurrentIndex(c.dialing_method);

  // The product's number first; the number stored before stays in the list, so that a number of
  // the user's own is one choice away.
  phone_->clear();
  // Equal numbers are listed once, and empty ones not at all; with both empty the list has no
  // entries.
  if (!product_number_.empty()) phone_->addItem(FromBytes(product_number_));
  if (!request_.client.dial.empty() && request_.client.dial != product_number_)
    phone_->addItem(FromBytes(request_.client.dial));
  // A number that is not in the list gives -1 and is shown as edited text only, without becoming
  // an entry.
  const int entry = phone_->findText(FromBytes(c.dial), Qt::MatchExactly);
  if (entry >= 0)
    phone_->setCurrentIndex(entry);
  else
    phone_->setEditText(FromBytes(c.dial));
}

std::string ModemOptionsPage::Store() {
  ModemChoice c;
  c.call_wait = ToBytes(call_wait_->text());
  c.init = ToBytes(init_->text());
  c.external = ToBytes(external_->text());
  c.intl_prefix = ToBytes(intl_prefix_->text());
  c.speed = speed_->currentIndex();
  // A list with nothing selected answers -1; the port then becomes 0, which is Auto, and the
  // dialing method becomes the first one.
  c.port = port_->currentIndex() < 0 ? 0 : port_->currentIndex();
  c.dialing_method = dialing_->currentIndex() < 0 ? 0 : dialing_->currentIndex();
  c.dial = ToBytes(phone_->currentText());
  // The request takes the new values before the file is written, so they stay in memory even when
  // saving fails and the path is returned for the dialog's warning.
  StoreModemChoice(c, product_number_, request_.client);
  const std::string path = ClientIniPath();
  return SaveClientSettings(request_.client, path) ? std::string() : path;
}

}  // namespace vl::gui
