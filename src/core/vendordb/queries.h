// The reads, and the two additions, that the rest of the program makes over vendors, products,
// warrdesc, phones, problems, probcode and question.
//
// Every operation first tests VendorDatabase::IsOpen() and, when the database is closed, gives
// the empty answer (0, empty text, empty list, false) without a message. Vendor and product
// numbers are signed 32-bit, 0 meaning "none". Product and vendor names are found through their
// sort keys: the searches here lower-case A to Z only (the keys that update files and
// AddProductToDB store use the character set's lower case, lower_case.h). The searches on a sort
// index (GetProductNumber, GetClosestProduct, GetVendorNoArray, GetProductNoArray,
// GetVendorFiles and the name search of AddVendorToDB) show "<operation> Error <code>\nCould not
// open table." when the store fails them; every other failure is silent.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/vendordb/vendor_database.h"

namespace vl {

// Field `field` of the row of table `table` whose field 1 is `key`; empty, or 0, when there is
// none. At most 99 characters of a text are read.
std::string GetRecordText(VendorDatabase& db, int table, int32_t key, int field);
int32_t GetRecordNumber(VendorDatabase& db, int table, int32_t key, int field);

int32_t GetVendorCount(VendorDatabase& db);
int32_t GetProductCount(VendorDatabase& db);
// Every Vendor Number in Vendor Sort order, every Products Idx in Product Sort order; true
// unless the database is closed or the store fails.
bool GetVendorNoArray(VendorDatabase& db, std::vector<int32_t>& vendors);
bool GetProductNoArray(VendorDatabase& db, std::vector<int32_t>& products);

// The product whose key equals the name's key; 0 when there is none or the name is empty.
int32_t GetProductNumber(VendorDatabase& db, std::string_view name);
// For typing ahead: the first product whose key is not less than the name's key, or the last
// product when every key is less; 0 when there are no products. Keys compare in the index's order
// (schema.h). One index seek, and a second one only when every key is less.
int32_t GetClosestProduct(VendorDatabase& db, std::string_view name);

// The product's name and its vendor's status (0 when the vendor is missing); false when there
// is no such product.
bool GetProductNameAndStatus(VendorDatabase& db, int32_t product, std::string& name,
                             int32_t& status);
// Empty and 0 when there is no such vendor (then false).
bool GetVendorNameAndStatus(VendorDatabase& db, int32_t vendor, std::string& name, int32_t& status);

// The number to dial about the product: its phones row's number, else that of phones row 1,
// else the vendor service's built-in number. True when the product names a phones row.
bool GetProductPhone(VendorDatabase& db, int32_t product, std::string& number);
// The Warranty Names of the product's warranty group in Warranty Index order; false when there
// is no such product.
bool GetServiceLevels(VendorDatabase& db, int32_t product, std::vector<std::string>& levels);
// The 14 symptom texts then the 3 question texts of a problems row (0 is taken as 1). Stops at
// the first number without a row and then answers false, keeping the texts found so far.
bool GetProblemList(VendorDatabase& db, int32_t problems_number, std::vector<std::string>& texts);
// Problem 1 to Problem 14 of the product's problems row (blanks as 0).
bool GetProblemCodes(VendorDatabase& db, int32_t product, std::vector<int32_t>& codes);
// The text of the first checked symptom of the named product; empty when none is checked or
// there is no such product.
std::string GetFirstSymptom(VendorDatabase& db, std::string_view product_name,
                            const std::array<bool, 14>& checked);
// The product's non-blank Collect File 1 to 5, in order; true when there is at least one.
bool GetVendorFiles(VendorDatabase& db, std::string_view product_name,
                    std::vector<std::string>& files);

// The vendor of that name, or a new one numbered from 45360 (status 7, "User Added"). A vendor
// the user added gets the new address. 0 when either text is empty or the store fails.
[[nodiscard]] int32_t AddVendorToDB(VendorDatabase& db, std::string_view name,
                                    std::string_view email);
// The product of that name under any vendor, or a new one under `vendor` numbered from 40000.
// 0 for an empty name, vendor 0 or a failure.
[[nodiscard]] int32_t AddProductToDB(VendorDatabase& db, int32_t vendor, std::string_view name);

}  // namespace vl
