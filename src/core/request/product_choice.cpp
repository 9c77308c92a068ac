/*
 * Keeps the product, vendor and registration answers in request.req in step with the vendor
 * database. A look-up fills them from the typed product name, a refresh rereads the vendor and
 * picks the service level's text, and leaving the page writes a registration or a new product
 * back. The vendor code leads: name and address are read by it, so it has to be set before
 * ReadVendor runs.
 */
#include "core/request/product_choice.h"

#include "core/request/request_sections.h"
#include "core/vendordb/lower_case.h"
#include "core/vendordb/queries.h"
#include "core/vendordb/registrations.h"
#include "core/vendordb/schema.h"

namespace vl {
namespace {

std::string ProductName(VendorDatabase& db, int32_t product) {
  return GetRecordText(db, kProducts, product, field::kProductName);
}

void ReadVendor(SupportRequest& request, VendorDatabase& db) {
  RequestInfo& q = request.req;
  q.vendor = GetRecordText(db, kVendors, q.vendor_code, field::kVendorName);
  q.email = GetRecordText(db, kVendors, q.vendor_code, field::kVendorEmail);
}

}  // namespace

bool LookUpProduct(SupportRequest& request, VendorDatabase& db) {
  RequestInfo& q = request.req;
  Registration registration;
  registration.type_of_support = kDefaultPriority;
  registration.service_level = 0;
  // Without a registration the typed version and serial number stay. The value_or calls below
  // cover a registration that leaves either field empty.
  if (FindRegistration(db, q.product, q.version, registration)) {
    q.version = registration.version;
    q.serial_number = registration.serial_number;
  }
  q.priority = static_cast<int16_t>(registration.type_of_support.value_or(kDefaultPriority));
  q.support_status_idx = static_cast<int16_t>(registration.service_level.value_or(0));

  const int32_t product = GetClosestProduct(db, q.product);
  // The closest product may merely resemble the typed name, so it counts only when the whole name
  // matches apart from case.
  if (product != 0 && EqualIgnoringCase(ProductName(db, product), q.product)) {
    q.vendor_code = GetRecordNumber(db, kProducts, product, field::kProductVendor);
    ReadVendor(request, db);
    q.product_number = product;
    return true;
  }
  q.vendor_code = 0;
  q.vendor.clear();
  q.email.clear();
  // The number of the product found before would stand for a product the user no longer names.
  q.product_number = 0;
  return false;
}

std::vector<std::string> RefreshVendorAndLevels(SupportRequest& request, VendorDatabase& db,
                                                std::vector<std::string> shown) {
  RequestInfo& q = request.req;
  if (q.vendor_code != 0) ReadVendor(request, db);
  std::vector<std::string> levels;
  if (const int32_t product = GetProductNumber(db, q.product))
    GetServiceLevels(db, product, levels);
  if (levels.empty()) levels = std::move(shown);
  // With four levels, index 3 picks the fourth text and index 4 falls back to 0. With an empty
  // list any index becomes 0, so the list is not subscripted.
  if (q.support_status_idx < 0 || static_cast<size_t>(q.support_status_idx) >= levels.size())
    q.support_status_idx = 0;
  else
    q.support_status = levels[static_cast<size_t>(q.support_status_idx)];
  return levels;
}

void TakeVendor(SupportRequest& request, VendorDatabase& db, int32_t vendor) {
  request.req.vendor_code = vendor;
  ReadVendor(request, db);
}

bool ProductChoiceComplete(const SupportRequest& request) {
  const RequestType type = request.user.request_type;
  const bool needs_product = type != RequestType::kInformation && type != RequestType::kFeedback;
  // The vendor counts by its name, not its code: a code whose record gave no name does not let the
  // user go on.
  return !request.req.vendor.empty() && (!needs_product || !request.req.product.empty());
}

void ResetTypeAnswers(SupportRequest& request) {
  LoadProblemReport(request, {}, LoadFlag::kReset);
  LoadInformationRequest(request, {}, LoadFlag::kReset);
  LoadRegistrationRequest(request, {}, LoadFlag::kReset);
  request.how_to_comment.clear();
  request.feedback_comment.clear();
  LoadSendMethod(request, {});
  LoadCollectSettings(request, {});
}

void ClearProduct(SupportRequest& request) {
  RequestInfo& q = request.req;
  q.product.clear();
  q.version.clear();
  q.serial_number.clear();
  q.vendor.clear();
  q.email.clear();
  q.product_number = 0;
  q.vendor_code = 0;
}

bool LeaveProductChoice(SupportRequest& request, VendorDatabase& db, std::string_view shown_product,
                        bool& fields_changed) {
  RequestInfo& q = request.req;
  // This comparison minds case and the one further down does not: changing "Editor" to "EDITOR"
  // resets the type answers but looks up no phone number.
  if (q.product != shown_product) ResetTypeAnswers(request);
  if (q.product.empty()) return true;
  bool registered = true;
  // Without a version or a serial number no registration is due, and the result stays true.
  if (fields_changed && !q.version.empty() && !q.serial_number.empty()) {
    fields_changed = false;
    registered =
        SaveRegistration(db, q.product, q.version, q.serial_number, q.support_status_idx).ok();
  }
  int32_t product = GetProductNumber(db, q.product);
  if (!EqualIgnoringCase(q.product, shown_product)) {
    GetProductPhone(db, product, request.client.dial);
    request.problem.description.clear();  // the symptom page builds it again for this product
  }
  // A number whose record bears another name does not stand for this product, so the typed name is
  // added.
  if (product == 0 || !EqualIgnoringCase(ProductName(db, product), q.product))
    product = AddProductToDB(db, q.vendor_code, q.product);
  if (product != 0) q.product_number = product;
  return registered;
}

}  // namespace vl
