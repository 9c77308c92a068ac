/*
 * Fills a request from the data another program left for a direct start, and looks up in the
 * database what that data does not carry. ApplyLaunchFile makes every check that can fail before
 * its first write to the request, which is how a false return leaves it untouched. After that, a
 * problem report gets its symptoms marked, and the registration, phone number and service level
 * follow, none of which can stop the start.
 */
#include "core/request/launch_start.h"

#include <algorithm>

#include "core/vendordb/queries.h"
#include "core/vendordb/registrations.h"
#include "core/vendordb/schema.h"

namespace vl {
namespace {

constexpr int kMaxLaunchSymptoms = 8;  // as many as the symptom page lets the user check

RequestType RequestTypeOfMode(StartMode mode) {
  switch (mode) {
    case kStartHowTo:
      return RequestType::kHowTo;
    case kStartProblemReport:
      return RequestType::kProblemReport;
    case kStartRegistration:
      return RequestType::kRegistration;
    case kStartFeedback:
      return RequestType::kFeedback;
    default:
      return RequestType::kInformation;
  }
}

// The codes name symptoms by their problem codes; each marks the product's symptom that carries
// it, up to the page's limit. The lines are the labels of the marked symptoms, in box order.
void MarkLaunchSymptoms(ProblemReport& problem, VendorDatabase& db, int32_t product,
                        const std::vector<int16_t>& launch_codes) {
  // The position of a code in this list is the index of its box in `symptoms`.
  std::vector<int32_t> codes;
  GetProblemCodes(db, product, codes);
  int marked = 0;
  for (int16_t wanted : launch_codes) {
    if (wanted == 0) continue;
    auto at = std::find(codes.begin(), codes.end(), wanted);
    if (at == codes.end()) continue;
    bool& flag = problem.symptoms.at(static_cast<size_t>(at - codes.begin()));
    // A box already checked does not count towards the limit: codes 12, 12, 7 mark two boxes, not
    // three.
    if (flag) continue;
    // Reached only by a code that would check one more box, so exactly eight new marks are
    // allowed.
    if (marked == kMaxLaunchSymptoms) break;
    flag = true;
    ++marked;
  }
  std::vector<std::string> labels;
  GetProblemList(db, GetRecordNumber(db, kProducts, product, field::kProblemsNumber), labels);
  problem.symptom_lines.clear();
  // A marked box without a label still gets an empty line, so the lines stay in step with the
  // marked boxes.
  for (size_t i = 0; i < problem.symptoms.size(); ++i)
    if (problem.symptoms[i]) problem.symptom_lines.push_back(i < labels.size() ? labels[i] : "");
}

}  // namespace

bool ApplyLaunchFile(SupportRequest& request, VendorDatabase& db, StartMode mode,
                     const LaunchFlags& flags, bool* registration_saved) {
  const LaunchData& launch = request.launch;
  int32_t product = GetProductNumber(db, launch.product_name);
  // New checks that return false belong here or just below, ahead of the first assignment to the
  // request.
  if (product == 0 || launch.version.empty() || launch.serial_number.empty()) return false;
  int32_t vendor = GetRecordNumber(db, kProducts, product, field::kProductVendor);
  if (vendor == 0) return false;

  RequestInfo& req = request.req;
  req.product_number = product;
  req.vendor_code = vendor;
  req.vendor = GetRecordText(db, kVendors, vendor, field::kVendorName);
  req.email = GetRecordText(db, kVendors, vendor, field::kVendorEmail);
  req.product = launch.product_name;
  req.version = launch.version;
  req.serial_number = launch.serial_number;
  request.how_to_comment.clear();

  request.user.request_type = RequestTypeOfMode(mode);
  if (mode == kStartProblemReport) {
    request.problem.description = launch.message;
    MarkLaunchSymptoms(request.problem, db, product, launch.problem_codes);
  } else if (mode == kStartRegistration) {
    request.registration.include_diags = flags.no_collection ? 0 : 1;
    req.priority = flags.support_index;
  }
  // Either flag alone is enough to leave the vendor's files out.
  if (!flags.no_collection && !flags.no_vendor_files) req.vendor_files = launch.attached_files;

  const bool saved =
      SaveRegistration(db, req.product, req.version, req.serial_number, req.support_status_idx)
          .ok();
  if (registration_saved) *registration_saved = saved;
  GetProductPhone(db, product, request.client.dial);
  std::vector<std::string> levels;
  // Without any service level, the support status already in the request stays.
  if (GetServiceLevels(db, product, levels) && !levels.empty()) {
    req.support_status_idx = 0;
    req.support_status = levels.front();
  }
  return true;
}

}  // namespace vl
