#include "gui/app/program_services.h"

#include "core/diagnostics/container.h"
#include "core/vendordb/registrations.h"
#include "core/vendordb/vendor_database.h"
#include "gui/dialogs/open_replies_dialog.h"
#include "gui/options/options_dialog.h"
#include "gui/ui/text.h"

namespace vl::gui {

VendorDatabase* ProgramServices::OpenDatabase() const {
  VendorDatabase* db = database_ ? database_() : nullptr;
  return db && db->IsOpen() ? db : nullptr;
}

void ProgramServices::CompleteRegistration(const std::string& product, int16_t priority) {
  VendorDatabase* db = OpenDatabase();
  if (!db) return;
  // A product without a registration asks for nothing; a row that cannot be written is noted,
  // and the wizard goes on either way.
  Registration registration;
  if (FindRegistration(*db, product, {}, registration) &&
      !vl::CompleteRegistration(*db, product, priority))
    qWarning("the registration of \"%s\" could not be completed",
             qUtf8Printable(FromBytes(product)));
}

bool ProgramServices::HasSentRequests() {
  VendorDatabase* db = OpenDatabase();
  return db && vl::HasSentRequests(*db);
}

bool ProgramServices::HoldsRequestHeader(const std::string& path) {
  return FindSection(path, kDescriptionSection) >= 0;
}

void ProgramServices::OpenReplyList(QWidget* parent, const ProgramDirectories& dirs,
                                    Prompter& prompter) {
  OpenRepliesDialog dialog(dirs.reply, dirs.data, prompter, ReplyColumn::kDescription,
                           SortOrder::kAscending, {}, parent);
  dialog.exec();
}

bool ProgramServices::OpenOptions(QWidget* parent, OptionsPage page) {
  if (!request_ || !prompter_) return false;
  OptionsDialog dialog({*request_, *prompter_, OpenDatabase(), {}, {}}, parent);
  dialog.ShowPage(page);
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace vl::gui
