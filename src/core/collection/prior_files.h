// DiagnosticFiles collected earlier that a new request may carry instead of a new collection: the
// packages of problem reports and registrations in the Data directory that hold a collection.
//
// A usable prior file is a regular file in the Data directory that is not the working
// DiagnosticFile, whose name's fourth character is "P" or "R", that is larger than 20000 bytes
// and holds section 61 (written by the collector). One that also holds section 1 (the header with
// the description and the collection date) can be chosen from the list.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "core/request/support_request.h"

namespace vl {

inline constexpr int64_t kMinPriorFileSize = 20000;  // a usable file is larger

struct PriorFile {
  std::string name;
  std::string path;
  std::timespec modified{};
  bool has_header = false;                         // section 1
  std::string date;                                // the collection date, as a date text
  std::optional<ConfirmationNumber> confirmation;  // the name, unless the package was not sent
  std::string description;                         // stored in the file
};

// Every usable prior file of `data_directory`, without `working_file` (compared ignoring case),
// newest first by modification time; files of the same time keep the directory's order.
std::vector<PriorFile> ListPriorFiles(const std::string& data_directory,
                                      std::string_view working_file);

// True when one of them holds the header too, so that the user can choose one.
bool HasChoosablePriorFile(const std::string& data_directory, std::string_view working_file);

// The text the page shows for a chosen file: confirmation, a tab, description.
std::string PriorFileDescription(const PriorFile& file);

// What the System Diagnostic page offers and shows for a request.
struct DiagnosticChoice {
  DataType data_type = DataType::kCollect;
  bool prior_choosable = false;  // a prior file can be chosen from the list
};
// A previous file that can no longer be read gives way to a new collection, without a word, as
// does a previous file when none can be chosen and a number that is none of the three.
DiagnosticChoice SettleDiagnosticChoice(const SupportRequest& request);

}  // namespace vl
