// The one place where each request page is made.
#pragma once

#include <memory>

#include "gui/pages/request_page.h"

namespace vl::gui {

// Makes the page of `info`.
std::unique_ptr<RequestPage> CreateRequestPage(const PageInfo& info, SupportRequest& request,
                                               PageHost& wizard);
// A placeholder for every page: for tests of the wizard's own rules, which need pages that let
// Next pass.
std::unique_ptr<RequestPage> CreatePlaceholderPage(const PageInfo& info, SupportRequest& request,
                                                   PageHost& wizard);
using PageFactory = std::unique_ptr<RequestPage> (*)(const PageInfo&, SupportRequest&, PageHost&);

}  // namespace vl::gui
