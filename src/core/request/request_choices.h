// The fixed choices behind the request's numeric answers, in index order: what the pages offer
// and what a reader of a request file turns the numbers back into (ChoiceText).
#pragma once

#include <array>
#include <string_view>

#include "core/request/support_request.h"

namespace vl {

// PrefContact.
inline constexpr std::array<std::string_view, 5> kContactMethods = {"Vendlink", "Email", "Phone",
                                                                    "FAX", "Postal Service"};

// The information topics, in the order of InformationRequest::topics.
inline constexpr std::array<std::string_view, kInformationTopicCount> kInformationTopics = {
    "Product Upgrades",          "Basic Product Info",
    "Pricing and Ordering",      "Employment",
    "Reseller Information",      "Investor Information",
    "Remove from Mailing List",  "Have Sales Person Call",
    "International Information", "Multiple-User Licensing"};

// The registration questionnaire's lists.
inline constexpr auto kTypeofBusinessAnswers = std::to_array<std::string_view>({
    "Non-Business Use",
    "Small Business (100 or less employees)",
    "Medium Business (1000 or less employees)",
    "Large Corporation (more than 1000 employees)",
    "Government",
    "PC Maintenance Service",
    "PC Manufacturer",
    "Software Publisher",
    "PC/Software Reseller",
    "Other",
});
inline constexpr auto kYourOccupationAnswers = std::to_array<std::string_view>({
    "Individual User",
    "PC Consultant",
    "IS/MIS/DP Management",
    "PC/Software Support Staff",
    "Programmer/Analyst",
    "PC Engineer",
    "PC/Software Sales",
    "Other Management",
    "Other Non-Management",
});
inline constexpr auto kPCsSupportedAnswers =
    std::to_array<std::string_view>({"Only My Own", "2-5", "6-25", "26-100", "More than 100"});
inline constexpr auto kWhereHeardAnswers =
    std::to_array<std::string_view>({"Magazine Ad", "Other Ad", "Product Review", "Store Display",
                                     "Friend", "Internet", "Nowhere"});
inline constexpr auto kWherePurchasedAnswers = std::to_array<std::string_view>({
    "Purchased Retail",
    "Direct Mail/Response",
    "Hardware or software vendor",
    "Corvantide Web site or BBS",
    "Vendor's Web site or BBS",
    "Downloaded from the Internet",
    "Was pre-loaded on my PC",
    "Installed by new software",
    "Installed by new hardware",
});

}  // namespace vl
