/*
 * Runs a whole collection from Start to Finish with a shell script as the collector, and checks
 * what is left in the request and in the collected file. Start names the working file, saves the
 * exclusion string, notes the requested vendor files and runs the collector. Finish then judges
 * the reported success and, if the collection is good and a search was asked for, has the host
 * show the search. The vendor file found there is added to the collected file.
 */
#include "core/collection/collection_sequence.h"

#include <gtest/gtest.h>

#include "collection_rig.h"
#include "core/diagnostics/container.h"
#include "core/settings/profile.h"
#include "support/diagnostic_file.h"

namespace vl {
namespace {

// The window's side of the search: the places it is given, and a count of the searches shown.
class RecordingSearchHost : public VendorSearchHost {
 public:
  SearchPlaces Places() override { return places; }
  // The search runs to its end inside this call, because `progress` is a local that the search
  // uses by reference.
  void ShowSearch(const std::function<void(SearchProgress&)>& search) override {
    ++shown;
    SearchProgress progress;
    search(progress);
  }
  SearchPlaces places;
  int shown = 0;
};

// A request whose LaunchFile names one vendor file, app.ini, which lies in the Windows directory
// the search is given; the stand-in collector leaves a complete DiagnosticFile and reports
// `success`.
struct SequenceRig {
  // The script's target path is fixed here, while the rig's working file name is still set. The
  // body clears that name afterwards, so Start has to supply it again, and it must choose the same
  // name for the copied file to be found.
  explicit SequenceRig(const std::string& success)
      : does("COLLECTOR_DOES", "cp '" + rig.home.root() / "collected.QX_" + "' '" +
                                   rig.diagnostic_file() + "' && echo Success=" + success +
                                   " >> '" + rig.wqxdata_ini() + "'") {
    EXPECT_TRUE(MakeDirectories(rig.log()));
    EXPECT_TRUE(test::MakeDiagnosticFile(rig.home.root() / "collected.QX_"));
    rig.home.root().Write("vendor/app.ini", "[App]\nTrace=1\n");
    search.places.windows_directory = rig.home.root() / "vendor/";
    rig.request.collect.data_type = DataType::kCollect;
    rig.request.req.vendor_files = {"app.ini", "", "", "", ""};
    rig.request.dirs.working_diagnostic_file.clear();
  }
  test::CollectionRig rig;
  test::ScopedEnv log{"COLLECTOR_LOG", rig.log()};
  test::ScopedEnv does;
  RecordingSearchHost search;
  CollectionSequence sequence;
};

TEST(CollectionSequence, EachEndOfACollection) {
  struct Case {
    const char* what;
    const char* success;
    bool search_requested;
    bool collected;
    bool searched;
  } cases[] = {
      {"collected and searched", "1", true, true, true},
      {"collected, the search left out (/nv)", "1", false, true, false},
      {"not collected: no search", "0", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SequenceRig s(c.success);
    SupportRequest& request = s.rig.request;
    ASSERT_TRUE(s.sequence.Start(request, nullptr, s.rig.host));
    EXPECT_EQ(request.dirs.working_diagnostic_file, "VENDLINK.QX_");
    ASSERT_EQ(s.sequence.requested().size(), 1u) << "the LaunchFile's names, without a database";
    EXPECT_EQ(GetProfileText("Settings", "Exclusion", "(none)"), request.collect.exclusion)
        << "the exclusion string is saved before the collector runs";

    if (!c.collected) s.rig.host.script().Expect(std::string(kCollectionFailed));
    const CollectionEnd end =
        s.sequence.Finish(request, s.rig.host.prompter(), c.search_requested, s.search);
    EXPECT_EQ(end.collected, c.collected);
    EXPECT_EQ(end.searched, c.searched);
    EXPECT_EQ(s.search.shown, c.searched ? 1 : 0);
    EXPECT_TRUE(s.sequence.requested().empty()) << "nothing is kept for the next collection";
    EXPECT_EQ(request.collect.data_type, c.collected ? DataType::kCollect : DataType::kNone);
    // A successful search replaces the bare name with the full path of the file it found;
    // otherwise the name stays as the LaunchFile gave it.
    EXPECT_EQ(request.req.vendor_files[0],
              c.searched ? s.search.places.windows_directory + "app.ini" : "app.ini");
    if (c.collected) {
      EXPECT_EQ(FindSection(s.rig.diagnostic_file(), 82) >= 0, c.searched)
          << "the vendor's file goes into the collected file";
    }
    EXPECT_TRUE(s.rig.host.script().AllAnswered());
  }
}

}  // namespace
}  // namespace vl
