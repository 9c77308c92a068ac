// Requests of every type as a user fills them in, for the letter and report tests.
#pragma once

#include <string>

#include "core/request/support_request.h"

namespace vl::test {

// Builds a request in two steps: the sender, vendor and product are the same for every type, then
// the switch fills in just the part that belongs to `request_type`. The parts of the other types
// keep their defaults, so text from them in a letter would be a fault of the code under test.
inline SupportRequest LetterRequest(RequestType request_type) {
  SupportRequest r;
  PersonalInfo& u = r.user;
  u.first_name = "Grace";
  u.last_name = "Hopper";
  u.company = "Harbour Software Ltd";
  u.address_1 = "14 Quay Street";
  u.address_2 = "Unit 3";
  u.city = "Portsmouth";
  u.state = "Hampshire";
  u.zip_code = "PO1 2AB";
  u.country = "England";
  u.phone = "555-0142";
  u.fax = "555-0143";
  u.email = "grace@harbour.example";
  u.request_type = request_type;
  u.pref_contact = 1;
  u.can_use_info = 1;

  // The attention line and the system make, model and serial number are not set here and stay at
  // their defaults.
  RequestInfo& q = r.req;
  q.vendor_code = 7;
  q.vendor = "Northwind Peripherals";
  q.email = "support@northwind.example";
  q.product = "LaserPro 4";
  q.version = "1.2";
  q.serial_number = "LP4-000815";
  q.priority = 1;
  q.support_status = "Gold Line";

  switch (request_type) {
    case RequestType::kProblemReport:
      // Two symptoms are ticked, at indexes 0 and 4, and two free lines are added beside them.
      r.problem.symptoms[0] = r.problem.symptoms[4] = true;
      r.problem.symptom_lines = {"Paper jams", "Prints blank pages"};
      r.problem.description =
          "Since the driver update every second page comes out blank.\r\nThe self-test page "
          "prints fine.";
      // The paths are only text in the request; no such files are created here. The gap at the
      // second place means that code listing the files must skip empty entries rather than stop at
      // the first.
      q.user_files = {"/home/grace/printer.log", "", "/home/grace/win.ini", "", ""};
      q.vendor_files = {"/etc/printcap", "", "", "", ""};
      r.package_path = "/home/grace/Data/VENDLINK.QX_";
      r.collect.exclusion = "/E:M=G=C=9A+5=7=B=J=8D=N3IH=6=K=E=2=OL";
      r.collect.method = CollectionLevel::kMinimum;
      r.collect.collect_type = 2;
      // Only the named summary entries are set, and the rest keep their defaults. The two spaces
      // in the CPU text and the inch marks in the floppy texts are part of the data, so expected
      // output must match them exactly.
      r.summary[kSummaryCpu] = "Intel 80486DX2,  66 MHz";
      r.summary[kSummaryNpu] = "Intel 80487";
      r.summary[kSummaryMemory] = "16 MB Memory";
      r.summary[kSummaryFloppy1] = "1.44M(3 1/2\") Floppy";
      r.summary[kSummaryFloppy2] = "1.2M(5 1/4\") Floppy";
      r.summary[kSummaryHardDrive1] = "540 MB Hard Drive";
      r.summary[kSummaryMouse] = "Mouse";
      r.summary[kSummarySound] = "Sound Blaster";
      r.summary[kSummaryModem] = "Modem/FAX";
      break;
    case RequestType::kHowTo:
      r.how_to_comment = "How do I print on both sides of the paper?";
      break;
    case RequestType::kInformation:
      r.information.topics[2] = r.information.topics[3] = true;  // pricing, employment
      r.information.description = "Please send a price list for the 4 series.";
      break;
    case RequestType::kFeedback:
      // Two lines joined by CR LF, so the output of a multi-line comment is exercised here too.
      r.feedback_comment = "The new manual is much clearer.\r\nThank you.";
      break;
    case RequestType::kRegistration:
      r.registration.type_of_business = 1;
      r.registration.your_occupation = 3;
      r.registration.pcs_supported = 2;
      r.registration.where_heard = 2;
      // Zero is set explicitly here, while `reseller_info` and `include_diags` are left at their
      // defaults.
      r.registration.where_purchased = 0;
      r.registration.multi_user = 1;
      r.registration.investor_info = 1;
      r.registration.comment = "Bought with the office move.";
      // Registration is the one type here that changes `data_type`; the others keep the default.
      r.collect.data_type = DataType::kNone;
      break;
    // Any other type gets just the common sender, vendor and product fields.
    default:
      break;
  }
  return r;
}

}  // namespace vl::test
