// What a node of the service counts for its operator, served as /metrics in the Prometheus text
// format (docs/operations.md says what each means). Process-wide counters that any thread adds
// to without a lock; the text is made from them when asked.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace vl::service {

enum class LinkKind { kTcp, kSpool, kHttp };

class ServiceMetrics {
 public:
  static void CountRequest();         // a confirmation number given (a new request stored)
  static void CountReplyDelivered();  // a reply marked delivered
  static void CountSession(LinkKind link);
  static void CountRefusedPeer();         // a connection refused before its session began
  static void CountError(uint16_t code);  // an error message sent, by its protocol code
  static void ObserveStorage(std::chrono::steady_clock::duration took);
  // The exposition; `database_up` as the node's view of its records.
  static std::string Text(bool database_up);
};

}  // namespace vl::service
