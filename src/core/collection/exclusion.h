// The exclusion string a collection runs with: "/E:" and the test-area string of the request's
// collection level, with the areas the product's vendor asks for ("Vendor Collect" in the vendor
// database) merged in. A Custom collection keeps the string the user built (Collect Options).
//
// The levels, their fixed test-area strings and the marks are those of the collection options
// (core/settings/collect_options.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/platform/result.h"
#include "core/request/support_request.h"
#include "core/settings/collect_options.h"

namespace vl {

class VendorDatabase;

// The level's string merged with the vendor's: for each letter of `vendor_tests` (a letter is any
// character but "=" and "+"; the one after it is its mark when it is "=" or "+"), the letter and
// its old mark in `level_tests` are replaced by the letter and the new mark, or, when the level
// string lacks the letter, the letter and its mark are appended. A leading "/E:" of the vendor's
// text and blanks in it are passed over.
std::string MergeVendorTests(std::string_view level_tests, std::string_view vendor_tests);

// The exclusion string of `level` (0 to 2; a value that is no level counts as Default) with the
// vendor's areas merged, "/E:" in front.
std::string CollectionExclusion(CollectionLevel level, std::string_view vendor_tests);

// The product's "Vendor Collect" text; empty without a database or a product.
std::string VendorTests(VendorDatabase* db, const RequestInfo& req);

// The `Level` value the collector is told: "0", "1" or "2", and "1" for Custom.
std::string CollectorLevel(CollectionLevel level);

// BuildExclusion: sets the request's exclusion string (Custom leaves it as it is) and saves it to
// [Settings] `Exclusion` of the SettingsFile; a failure when the SettingsFile could not be
// written.
[[nodiscard]] Status BuildExclusion(SupportRequest& request, VendorDatabase* db);

}  // namespace vl
