#include "gui/app/program_services.h"

#include "core/diagnostics/container.h"
#include "core/vendordb/registrations.h"
#include "core/vendordb/vendor_database.h"
#include "gui/dialogs/open_replies_dialog.h"

namespace vl::gui {

VendorDatabase* ProgramServices::OpenDatabase() const {
  VendorDatabase* db = database_ ? database_() : nullptr;
  return db && db->IsOpen() ? db : nullptr;
}

void ProgramServices::CompleteRegistration(const std::string& product, int16_t priority) {
  if (VendorDatabase* db = OpenDatabase()) vl::CompleteRegistration(*db, product, priority);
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

}  // namespace vl::gui
