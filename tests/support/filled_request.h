// A SupportRequest with every field the request file carries filled in, for the request tests.
#pragma once

#include "core/request/support_request.h"
#include "support/test_person.h"

namespace vl::test {

// Fills one request with values for all the kinds of request at once; `request_type` only sets the
// type field and selects nothing else. A test can therefore write any type and see which parts
// come back.
inline SupportRequest FilledRequest(RequestType request_type) {
  SupportRequest r;
  PersonalInfo& u = r.user;
  // This assignment replaces the whole struct, so the type and the choices below must be set after
  // it.
  u = TestPerson();
  u.request_type = request_type;
  // Away from the reset values, so that a field read back as its default shows.
  u.pref_contact = 1;
  u.register_user = 0;
  u.can_use_info = 1;

  RequestInfo& q = r.req;
  q.vendor_code = 45361;  // a user-added vendor: beyond 16 bits
  q.vendor = "Northwind Systems";
  q.email = "support@northwind.example";
  q.attention = "Second-level support";
  q.product = "NetWidget";
  q.version = "2.1";
  q.serial_number = "NW-1234";
  q.sys_make = "Acme";
  q.sys_model = "PC-486";
  q.sys_serial_number = "A-77";
  q.priority = 4;
  q.support_status_idx = 1;
  q.support_status = "Gold";
  q.is_collect_attached = 0;
  // The empty second place lies between two names, so a reader that closes gaps would give a
  // different list.
  q.vendor_files = {"AUTOEXEC.BAT", "", "WIN.INI", "", ""};
  q.user_files = {"", "", "", "", ""};

  r.problem.symptoms[0] = r.problem.symptoms[3] = r.problem.symptoms[13] = true;
  r.problem.symptom_lines = {"Will not start", "Crashes on save", "Printer output garbled"};
  // The line break inside the text has to survive being stored and read back.
  r.problem.description = "It fails\r\nat once.";
  r.information.topics[1] = r.information.topics[6] = true;
  r.information.description = "Send the price list.";
  RegistrationRequest& g = r.registration;
  // These five choices all differ, so two swapped fields show up in a comparison.
  g.type_of_business = 3;
  g.your_occupation = 5;
  g.pcs_supported = 2;
  g.where_heard = 6;
  g.where_purchased = 8;
  g.multi_user = 1;
  g.reseller_info = 0;
  g.investor_info = 1;
  g.include_diags = 0;
  g.comment = "Happy so far.";
  r.how_to_comment = "How do I print\r\nlabels?";
  r.feedback_comment = "The manual is good.";

  CollectSettings& c = r.collect;
  c.exclusion = "/E:M+G";
  c.description = "After the crash";
  c.vesa = 1;
  c.cache = 1;
  c.intell_mode = 0;
  c.data_type = DataType::kCollect;
  c.collect_time_out = 30;
  c.collect_status = CollectStatus::kFinished;
  c.cache_size = 4;
  c.collect_type = 1;
  c.method = CollectionLevel::kAdvanced;
  // Each entry carries its own index, "S0", "S1" and so on, so one that is shifted or lost can be
  // told from its neighbours.
  for (size_t i = 0; i < r.summary.size(); ++i)
    r.summary[i] = "S" + std::to_string(i);
  return r;
}

}  // namespace vl::test
