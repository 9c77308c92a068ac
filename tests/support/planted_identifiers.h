// Identifiers planted where a request's package carries them: in a DiagnosticFile as the
// collector leaves one at the advanced level (records, tables, a vendor-requested file), in an
// attached file and in the contact record, for the tests and pictures of the privacy review.
// Every value is distinct and longer than a short word, so that a search for it finds only it.
#pragma once

#include <string>

#include "core/privacy/package_review.h"
#include "core/request/support_request.h"

namespace vl::test {

namespace planted {
inline constexpr char kLogin[] = "vlplantlogin";
inline constexpr char kHome[] = "/home/vlplantlogin";
inline constexpr char kHost[] = "vlplanthost";
inline constexpr char kLabel[] = "VLPLANTLABEL";
inline constexpr char kDiskSerial[] = "WD-PLANT-7731";
inline constexpr char kMonitorSerial[] = "MON-PLANT-5150";
inline constexpr char kMac[] = "02:a1:b2:c3:d4:e5";
inline constexpr char kMacDigits[] = "02a1b2c3d4e5";  // in the interface's name
inline constexpr char kIp[] = "192.168.77.5";
inline constexpr char kEmail[] = "ada.plant@example.org";
inline constexpr char kPhone[] = "555-0177";
inline constexpr char kProductSerial[] = "LP4-PLANT-815";
inline constexpr char kSystemSerial[] = "SYS-PLANT-404";
inline constexpr char kAttachmentSerial[] = "BOX-PLANT-2468";
// The vendor-requested file the DiagnosticFile carries as section 82.
inline constexpr char kVendorFile[] = "/etc/vlplant.conf";
}  // namespace planted

// Every planted value, for a search that none is left.
const std::vector<std::string>& PlantedValues();

// A DiagnosticFile with the planted names in its records (a disk's and a monitor's serial
// number, an interface named after its hardware address, a record of unknown layout naming the
// home folder), its tables (the disk's serial number, the mount of a volume under the login
// name, the interface's hardware address, the machine's host name) and the vendor-requested file
// (a hardware and an IP address). False when a write failed.
bool MakePlantedDiagnosticFile(const std::string& path);

// A Problem Report by a sender with the planted e-mail address and phone number, for the planted
// product and system serial numbers, with the DiagnosticFile at `diagnostics` and, when
// `attachment_dir` is not empty, an attached file written there that names the host, the
// e-mail address and a serial number.
SupportRequest PlantedRequest(const std::string& diagnostics, const std::string& attachment_dir);

// The planted request with its files in `dir` (ending in '/'; its Data and Temp folders are
// made), its summary drawn from the planted DiagnosticFile, as the Letter View page has it.
SupportRequest PlantedRequestIn(const std::string& dir);

// The privacy review of the package the planted request in `dir` would make, with the planted
// host name known, as "What Is Sent..." opens it.
PackageReview PlantedReview(const std::string& dir);

}  // namespace vl::test
