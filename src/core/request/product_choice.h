// The rules of the "Type of Request" page that do not depend on its window: finding the product's
// vendor and registration, the service levels a product offers, which answers go when the product
// or the request type changes, and what leaving the page stores in the vendor database.
//
// Each operation works on the SupportRequest as the page has last read its controls into it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/request/support_request.h"
#include "core/vendordb/vendor_database.h"

namespace vl {

// The "Type of Support" list as the page shows it, indexed by Priority.
inline constexpr std::array<std::string_view, 14> kTypeOfSupportChoices = {
    "30 Days",           "90 Days",       "1 Year",      "More than 1 Year",
    "Support Contract",  "OEM Supported", "Governement", "Multi-User",
    "Academic",          "International", "Downloaded",  "Evaluation",
    "Int'l Translation", "None"};
inline constexpr int16_t kDefaultPriority = 2;
static_assert(kTypeOfSupportChoices.size() == kTypesOfSupport.size());

// The "Service Level" list before any product has given levels of its own.
inline constexpr std::array<std::string_view, 4> kDefaultServiceLevels = {"Basic", "Standard",
                                                                          "Extended", "Premium"};

// The look-up after typing pauses and after "Select Product": the registration of the product
// and version gives version, serial number, type of support and service level; a product of that
// name (regardless of case) gives its vendor and number. True when the product was found: the
// vendor is then settled and "Select Vendor" has nothing to do.
bool LookUpProduct(SupportRequest& request, VendorDatabase& db);

// Rereads the vendor's name and address, and answers the service levels to offer: the product's
// own when it has any, else `shown`, the entries the list already has. A SupportStatusIdx beyond
// them becomes 0; one within them gives SupportStatus its text.
std::vector<std::string> RefreshVendorAndLevels(SupportRequest& request, VendorDatabase& db,
                                                std::vector<std::string> shown);

// Takes the vendor chosen in "Select Vendor" with its name and address.
void TakeVendor(SupportRequest& request, VendorDatabase& db, int32_t vendor);

// Next is allowed once there is a vendor and, except for information requests and feedback, a
// product.
bool ProductChoiceComplete(const SupportRequest& request);

// The answers that belong to one request type (problem report, How To and feedback comments,
// information and registration requests) and the send-method and collection settings go back to
// what a new request begins with.
void ResetTypeAnswers(SupportRequest& request);

// Product, version, serial number, vendor and their numbers emptied.
void ClearProduct(SupportRequest& request);

// Leaving the page. `shown_product` is the product name when the page was shown;
// `fields_changed` is the page's mark (version typed or a look-up done), cleared when a
// registration is stored. A changed product drops the type answers and takes its dial-up number;
// a product the database lacks is added under the chosen vendor. False when a registration was
// due and could not be stored (the page goes on: nothing is shown for it).
[[nodiscard]] bool LeaveProductChoice(SupportRequest& request, VendorDatabase& db,
                                      std::string_view shown_product, bool& fields_changed);

}  // namespace vl
