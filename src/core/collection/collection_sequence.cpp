#include "core/collection/collection_sequence.h"

#include "core/collection/exclusion.h"
#include "core/settings/key_table.h"

namespace vl {

bool CollectionSequence::Start(SupportRequest& request, VendorDatabase* db, CollectorHost& host) {
  request.dirs.working_diagnostic_file = std::string(key::kWorkingDiagnosticFile);
  requested_ = PrepareRequestedFiles(request, db);
  (void)BuildExclusion(request, db);
  return RunCollector(request, host);
}

CollectionEnd CollectionSequence::Finish(SupportRequest& request, Prompter& prompter,
                                         bool search_requested_files, VendorSearchHost& search) {
  CollectionEnd end;
  end.collected = CheckCollectionSuccess(request, prompter);
  if (end.collected && search_requested_files && !requested_.empty()) {
    const SearchPlaces places = search.Places();
    search.ShowSearch(
        [&](SearchProgress& progress) { SearchRequestedFiles(requested_, places, progress); });
    StoreRequestedFiles(requested_, request);
    end.searched = true;
  }
  requested_.clear();
  return end;
}

}  // namespace vl
