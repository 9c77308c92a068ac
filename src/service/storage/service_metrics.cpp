/*
 * Counts events and storage times in atomics shared by the whole process and writes them out as
 * Prometheus text. The Count and Observe methods add to one static Counters object, and Text reads
 * it without stopping them, so one text can mix values from slightly different moments. Storage
 * times are kept per bucket and summed up only when the text is made. The counters start at zero
 * with the process.
 */
#include "service/storage/service_metrics.h"

#include <array>
#include <atomic>
#include <cstdio>

namespace vl::service {
namespace {

// Storage calls by how long they took: the upper bounds of the histogram's buckets.
constexpr std::array<int64_t, 11> kBucketsUs = {500,   1000,   2500,   5000,    10000,  25000,
                                                50000, 100000, 250000, 1000000, 5000000};
// Codes 1 to 15 have a slot each. Code 0 and codes from 16 up share slot 0, which Text does not
// print.
constexpr int kErrorCodes = 16;

// The last slot of buckets, one more than there are bounds, takes the calls slower than the
// highest bound.
struct Counters {
  std::atomic<uint64_t> requests{0}, replies{0}, refused{0};
  std::array<std::atomic<uint64_t>, 3> sessions{};
  std::array<std::atomic<uint64_t>, kErrorCodes> errors{};
  std::array<std::atomic<uint64_t>, kBucketsUs.size() + 1> buckets{};
  std::atomic<uint64_t> storage_us{0};
};

// A function-local static is built once on first use, even when several threads arrive together.
Counters& The() {
  static Counters counters;
  return counters;
}

// Labels come with their braces, or as an empty string for none. snprintf cuts a line that would
// not fit buf, so names and labels must stay short.
void Line(std::string& out, const char* name, const char* labels, uint64_t value) {
  char buf[256];
  std::snprintf(buf, sizeof buf, "%s%s %llu\n", name, labels,
                static_cast<unsigned long long>(value));
  out += buf;
}

}  // namespace

void ServiceMetrics::CountRequest() {
  ++The().requests;
}

void ServiceMetrics::CountReplyDelivered() {
  ++The().replies;
}

void ServiceMetrics::CountSession(LinkKind link) {
  // The enum value is the index, so the order of LinkKind must match the links array in Text.
  ++The().sessions[static_cast<size_t>(link)];
}

void ServiceMetrics::CountRefusedPeer() {
  ++The().refused;
}

void ServiceMetrics::CountError(uint16_t code) {
  ++The().errors[code < kErrorCodes ? code : 0];
}

void ServiceMetrics::ObserveStorage(std::chrono::steady_clock::duration took) {
  const int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(took).count();
  Counters& c = The();
  size_t i = 0;
  // Bounds are inclusive, as Prometheus expects of le: 500 us lands in slot 0, 700 us in slot 1,
  // and 6000000 us passes all 11 bounds into slot 11.
  while (i < kBucketsUs.size() && us > kBucketsUs[i])
    ++i;
  ++c.buckets[i];
  c.storage_us += static_cast<uint64_t>(us < 0 ? 0 : us);
}

std::string ServiceMetrics::Text(bool database_up) {
  Counters& c = The();
  std::string out;
  out +=
      "# HELP vendlink_database_up Whether the node reaches its records (1) or not (0).\n"
      "# TYPE vendlink_database_up gauge\n";
  Line(out, "vendlink_database_up", "", database_up ? 1 : 0);
  out +=
      "# HELP vendlink_requests_total Requests stored, each with a new confirmation number.\n"
      "# TYPE vendlink_requests_total counter\n";
  Line(out, "vendlink_requests_total", "", c.requests);
  out +=
      "# HELP vendlink_replies_delivered_total Replies marked delivered to their installation.\n"
      "# TYPE vendlink_replies_delivered_total counter\n";
  Line(out, "vendlink_replies_delivered_total", "", c.replies);
  out +=
      "# HELP vendlink_sessions_total Sessions begun, by link.\n"
      "# TYPE vendlink_sessions_total counter\n";
  const char* links[] = {"{link=\"tcp\"}", "{link=\"spool\"}", "{link=\"http\"}"};
  for (size_t i = 0; i < 3; ++i)
    Line(out, "vendlink_sessions_total", links[i], c.sessions[i]);
  out +=
      "# HELP vendlink_refused_peers_total Connections refused by the limits on peers.\n"
      "# TYPE vendlink_refused_peers_total counter\n";
  Line(out, "vendlink_refused_peers_total", "", c.refused);
  out +=
      "# HELP vendlink_errors_total Error messages sent to clients, by protocol error code.\n"
      "# TYPE vendlink_errors_total counter\n";
  for (int code = 1; code < kErrorCodes; ++code) {
    const uint64_t n = c.errors[static_cast<size_t>(code)];
    // Codes not seen yet are left out instead of shown as 0.
    if (n == 0) continue;
    const std::string labels = "{code=\"" + std::to_string(code) + "\"}";
    Line(out, "vendlink_errors_total", labels.c_str(), n);
  }
  out +=
      "# HELP vendlink_storage_seconds Time of each statement of the records.\n"
      "# TYPE vendlink_storage_seconds histogram\n";
  // Prometheus buckets are cumulative: slots holding 4, 2 and 1 are printed as 4, 6 and 7.
  uint64_t cumulative = 0;
  for (size_t i = 0; i <= kBucketsUs.size(); ++i) {
    cumulative += c.buckets[i];
    char le[64];
    if (i < kBucketsUs.size())
      std::snprintf(le, sizeof le, "{le=\"%g\"}", static_cast<double>(kBucketsUs[i]) / 1e6);
    else
      std::snprintf(le, sizeof le, "{le=\"+Inf\"}");
    Line(out, "vendlink_storage_seconds_bucket", le, cumulative);
  }
  char sum[64];
  std::snprintf(sum, sizeof sum, "vendlink_storage_seconds_sum %.6f\n",
                static_cast<double>(c.storage_us.load()) / 1e6);
  out += sum;
  // The count reuses the loop's total, so it equals the +Inf bucket even while other threads add
  // calls.
  Line(out, "vendlink_storage_seconds_count", "", cumulative);
  return out;
}

}  // namespace vl::service
