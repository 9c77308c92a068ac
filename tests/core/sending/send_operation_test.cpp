// Send as the wizard runs it: the advisory, the options check, the transfer file in Temp, the run
// and what the outcome page is given; against a real vendlink-service.
#include "core/sending/send_operation.h"

#include <gtest/gtest.h>

#include "core/diagnostics/container.h"
#include "core/platform/atomic_file.h"
#include "core/request/outbox.h"
#include "core/request/previous_requests.h"
#include "core/settings/key_table.h"
#include "core/settings/send_method_options.h"
#include "core/transmission/client_session.h"
#include "sending_fixture.h"
#include "support/confirmation_numbers.h"
#include "support/dir_listing.h"
#include "support/test_person.h"

namespace vl::test {
namespace {

// Send() is run whole, with a host that writes down each callback as a word and keeps the last
// outcome, so a test can compare the order of the steps as well as their result. SendTest prepares
// a small "How To" request for the LAN and Run() passes it on with the host, the services and the
// hooks. Tests steer a run through the host's advisory and in_options, the pump's callbacks or the
// state of the service, then look at the outcome, the files in Temp and Data and the service's
// inbox. request_, the settings and the host outlast a run, so calls has to be cleared before a
// second run whose steps are compared from the start.
struct Host : SendHost {
  explicit Host(StatusWindow& s) : status(s) {}
  StatusWindow& status_window() override { return status; }
  void MarkSendPage() override { calls.push_back("mark"); }
  // No value means the advisory was cancelled, and Send steps back; true also stores HideIntlWarn,
  // so that it is not shown again.
  std::optional<bool> ShowAdvisory() override {
    calls.push_back("advisory");
    return advisory;
  }
  // Without a callback set by the test the options page counts as not needed, and the send goes
  // straight on.
  OptionsAnswer OpenOptionsBeforeSend() override {
    calls.push_back("options");
    return in_options ? in_options() : OptionsAnswer::kNotNeeded;
  }
  void SetRunning(bool running) override { calls.push_back(running ? "running" : "over"); }
  void StepBack() override { calls.push_back("back"); }
  void ShowOutcome(const SendOutcome& o) override {
    calls.push_back(o.success ? "success" : "failed");
    outcome = o;
  }
  void Quit() override { calls.push_back("quit"); }
  // Handed out by reference: the run puts the replies it fetches into this vector, where the tests
  // count them.
  std::vector<ReplyRecord>& received_replies() override { return replies; }

  StatusWindow& status;
  std::vector<std::string> calls;
  std::optional<bool> advisory = false;
  std::function<OptionsAnswer()> in_options;
  SendOutcome outcome;
  std::vector<ReplyRecord> replies;
};

using Calls = std::vector<std::string>;

class SendTest : public SendingTest {
 protected:
  // The LAN needs no modem process, so only the tests that call StartModem() depend on one.
  SendTest() {
    request_.user = TestPerson();
    request_.user.request_type = RequestType::kHowTo;
    request_.how_to_comment = "How do I print?";
    request_.req.serial_number = "NW-1";
    request_.collect.data_type = DataType::kNone;
    request_.send.send_method = SendMethod::kLan;
    dir_.Write("Data/LETTERVW.RP_", "Dear Northwind,\r\n");
  }
  // The default settings are an ordinary send; a check for replies sets check_run.
  void Run(SendSettings settings = {}) { Send(request_, host_, services_, hooks_, settings); }
  std::vector<std::string> TransferFiles() const { return NamesIn(request_.dirs.temp); }
  // Gives "?" when the section cannot be read, so that a comparison fails with a visible value.
  std::string Description(const std::string& package) const {
    std::array<uint8_t, kDescriptionRecordSize> record{};
    if (!ReadSection(package, kDescriptionSection, record)) return "?";
    return std::string(reinterpret_cast<const char*>(record.data()));
  }

  // status_ belongs to the base and is therefore constructed before the host takes its reference.
  Host host_{status_};
  PackageHooks hooks_;
};

TEST_F(SendTest, ASendBuildsTheTransferFileAndShowsTheConfirmationNumber) {
  dir_.Write("Data/VENDLINK.QX_", "working");
  Run();
  // No "advisory" between "mark" and "options", as this request goes by LAN.
  EXPECT_EQ(host_.calls, (Calls{"mark", "options", "running", "over", "success"}));
  ASSERT_EQ(TransferFiles().size(), 1u);
  EXPECT_EQ(request_.package_path, request_.dirs.temp + TransferFiles()[0]);
  EXPECT_EQ(TransferFiles()[0][3], 'H');
  EXPECT_FALSE(FileExists(request_.dirs.data + "VENDLINK.QX_"));
  EXPECT_EQ(host_.outcome.confirmation, request_.user.confirmation);
  EXPECT_EQ(Inbox(), std::vector<std::string>{std::string(TextOf(host_.outcome.confirmation))});
  EXPECT_FALSE(host_.outcome.check_run);
  // Cleared by a run that succeeds; after a failed send it is 1.
  EXPECT_EQ(request_.user.register_user, 0);
  // The fixture set kNone; a successful send leaves kPrevious behind.
  EXPECT_EQ(request_.collect.data_type, DataType::kPrevious);
  // The method used is written to the settings, under a key named like its section.
  EXPECT_EQ(GetProfileText(key::kSendMethod, key::kSendMethod, "", settings_file()), "2");
}

TEST_F(SendTest, ASentRequestListsAsSentAndReopensAsARepeatRequest) {
  Run();
  ASSERT_TRUE(host_.outcome.success) << host_.outcome.explanation;
  const std::string conf(TextOf(host_.outcome.confirmation));
  // The service's number keeps the package names' form: the type letter fourth, no '-' fifth.
  ASSERT_EQ(conf.size(), 12u);
  EXPECT_EQ(conf[3], 'H');
  EXPECT_NE(conf[4], '-');
  const std::vector<PreviousRequest> listed =
      ListPreviousRequests(request_.dirs.data, request_.dirs.working_diagnostic_file);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].name, conf);
  EXPECT_EQ(std::string(TextOf(listed[0].confirmation)), conf) << "listed as sent";
  EXPECT_EQ(listed[0].request, "\"How To\" Request");
  // The copy is stripped of its number and its repeat mark, so the values checked below can only
  // come from reading the package.
  SupportRequest reopened = request_;
  reopened.user.confirmation.reset();
  reopened.req.repeat_request = 0;
  ASSERT_EQ(ReadPreviousRequest(reopened, db_, listed[0].path, false), ReopenResult::kOpened);
  EXPECT_EQ(std::string(TextOf(reopened.user.confirmation)), conf);
  EXPECT_EQ(reopened.req.repeat_request, 1);
}

TEST_F(SendTest, AnUpdateRefusedIsToldOnTheOutcomePage) {
  Publish(3, {{"tech.txt", "genuine notes"}});
  // Replaced behind the service's back after publishing. Both texts are 13 characters long, so the
  // size cannot give the change away; only the content differs.
  ASSERT_TRUE(WriteFileAtomically(service_.state() + "updates/tech.txt", "forged notes!"));
  Run();
  // The refused update does not spoil the send: the request has gone, and the notice stands beside
  // the success.
  EXPECT_TRUE(host_.outcome.success) << host_.outcome.explanation;
  EXPECT_FALSE(host_.outcome.update_received);
  EXPECT_EQ(host_.outcome.update_notice,
            RefusedUpdateNotice(3, FormatText(kRefusedFileWhy, "tech.txt")));
  // The same update is still on offer, but the second outcome carries no notice.
  Run();
  EXPECT_EQ(host_.outcome.update_notice, "") << "told once";
}

class EveryType : public SendTest {
 protected:
  // Each of the five request types sent by `method`.
  void SendEachType(SendMethod method) {
    // The texts set below belong to the other request types; setting them all once lets the loop
    // change nothing but the type.
    request_.send.send_method = method;
    request_.information.description = "Prices, please.";
    request_.feedback_comment = "Works well.";
    request_.registration.include_diags = 0;
    for (RequestType type : kRequestTypeList) {
      request_.user.request_type = type;
      // Emptied each time, so that a success left by the type before cannot pass for this one's.
      host_.outcome = {};
      Run();
      ASSERT_TRUE(host_.outcome.success) << StoredNumber(type) << ": " << host_.outcome.explanation;
      const std::string conf(TextOf(host_.outcome.confirmation));
      EXPECT_EQ(conf[3], RequestTypeLetter(type)) << conf;
      EXPECT_TRUE(InInbox(conf)) << conf;
      EXPECT_TRUE(FileExists(request_.dirs.data + conf)) << conf;
    }
    // One for each type, so none was sent twice.
    EXPECT_EQ(Inbox().size(), 5u);
  }
};

TEST_F(EveryType, GoesByModem) {
  // Has to run before the first send, which dials at once.
  StartModem();
  SendEachType(SendMethod::kModem);
}

TEST_F(EveryType, GoesByLan) {
  SendEachType(SendMethod::kLan);
}

TEST_F(SendTest, ACheckForRepliesBuildsNoTransferFileAndShowsNoNumber) {
  const std::string earlier = SendEarlierRequest(kNorthwind);
  PostReply(earlier, "closed");
  request_.user.confirmation = test::Conf(earlier);
  Run({.check_run = true});
  EXPECT_TRUE(host_.outcome.success);
  EXPECT_TRUE(host_.outcome.check_run);
  EXPECT_EQ(TextOf(host_.outcome.confirmation), "");
  // A check takes another path than a send: nothing is packed into Temp, and the inbox below still
  // holds only the earlier request.
  EXPECT_EQ(TransferFiles(), std::vector<std::string>{});
  EXPECT_EQ(Inbox().size(), 1u);
  EXPECT_EQ(host_.replies.size(), 1u);
  EXPECT_EQ(request_.user.register_user, 0);
}

TEST_F(SendTest, ARequestSentLaterGoesWithTheNextCheckForReplies) {
  ASSERT_TRUE(SendLater(request_, "", hooks_));
  const std::string waiting = request_.package_name;
  // A '-' in fifth place marks a name given on this side; the service's numbers have another
  // character there.
  EXPECT_EQ(waiting[4], '-');
  EXPECT_EQ(CountWaiting(request_.dirs.data), 1u);
  EXPECT_TRUE(Inbox().empty()) << "nothing goes before a connection";

  Run({.check_run = true});
  ASSERT_TRUE(host_.outcome.success) << host_.outcome.explanation;
  ASSERT_EQ(Inbox().size(), 1u);
  // A check has no number of its own to show, so the waiting request's is taken from the inbox.
  const std::string conf = Inbox()[0];
  EXPECT_EQ(conf[3], 'H');
  EXPECT_EQ(host_.outcome.outbox_notice,
            "Sent from the outbox: " + waiting + " as confirmation number " + conf + ".");
  EXPECT_EQ(CountWaiting(request_.dirs.data), 0u);
  // The package is now kept under its confirmation number instead of its waiting name.
  EXPECT_FALSE(FileExists(request_.dirs.data + waiting));
  EXPECT_TRUE(FileExists(request_.dirs.data + conf));
}

TEST_F(SendTest, ARequestSentLaterAndThenSentNowGoesOnce) {
  ASSERT_TRUE(SendLater(request_, "", hooks_));
  const std::string waiting = request_.package_name;
  Run();
  ASSERT_TRUE(host_.outcome.success) << host_.outcome.explanation;
  EXPECT_EQ(Inbox(), std::vector<std::string>{std::string(TextOf(host_.outcome.confirmation))});
  // The request went as the run's own, not from the outbox, so there is nothing to tell here.
  EXPECT_EQ(host_.outcome.outbox_notice, "");
  // Leaving the outbox does not delete the package: the entry goes, the file in Data stays.
  EXPECT_EQ(CountWaiting(request_.dirs.data), 0u) << "it went now";
  EXPECT_TRUE(FileExists(request_.dirs.data + waiting)) << "kept as a saved request";
}

TEST_F(SendTest, ARequestSentLaterTwiceWaitsOnce) {
  ASSERT_TRUE(SendLater(request_, "", hooks_));
  const std::string first = request_.package_name;
  ASSERT_TRUE(SendLater(request_, "", hooks_));
  const std::vector<WaitingRequest> waiting = LoadOutbox(request_.dirs.data);
  ASSERT_EQ(waiting.size(), 1u);
  // The second call builds a package under a new name and puts it in the first one's place in the
  // outbox.
  EXPECT_NE(waiting[0].name, first);
  EXPECT_EQ(waiting[0].name, request_.package_name);
  EXPECT_TRUE(FileExists(request_.dirs.data + first)) << "kept as a saved request";
}

TEST_F(SendTest, AFailedRunSaysWhatStillWaitsInTheOutbox) {
  ASSERT_TRUE(SendLater(request_, "", hooks_));
  const std::string waiting = request_.package_name;
  request_.send.send_method = SendMethod::kModem;
  StartModem();
  // Stopped only after the modem is set up, so the run can dial but finds nobody to answer.
  service_.Stop();
  Run({.check_run = true});
  // The call never got through: the check fails with the line's reason, nothing was tried.
  ASSERT_FALSE(host_.outcome.success);
  EXPECT_EQ(host_.outcome.explanation.substr(0, kTextNoCarrier.size()), kTextNoCarrier);
  EXPECT_EQ(CountWaiting(request_.dirs.data), 1u);
  EXPECT_EQ(host_.outcome.outbox_notice, "");
  // An attempt counts only when the request itself was tried; a call that fails before that leaves
  // the count at 0.
  EXPECT_EQ(LoadOutbox(request_.dirs.data).at(0).attempts, 0);
  EXPECT_TRUE(FileExists(request_.dirs.data + waiting));
}

TEST_F(SendTest, ACheckForRepliesThatDoesNotGetThroughEndsOnTheFailedPage) {
  SendEarlierRequest(kNorthwind);
  request_.send.send_method = SendMethod::kModem;
  StartModem();
  service_.Stop();
  Run({.check_run = true});
  EXPECT_EQ(host_.calls.back(), "failed");
  // The two extra characters are the line break, which shows that the reason stands on a line of
  // its own.
  EXPECT_EQ(host_.outcome.explanation.substr(0, kTextNoCarrier.size() + 2),
            std::string(kTextNoCarrier) + "\r\n");
  // Started to close after the check, the program stays to show the failure.
  host_.calls.clear();
  Run({.check_run = true, .close_after_check = true});
  EXPECT_EQ(host_.calls.back(), "failed");
}

TEST_F(SendTest, ACheckStartedToCloseAfterwardsQuitsOnlyWithoutReplies) {
  // No request has been sent yet, so there are no replies and the program may quit without showing
  // a page.
  Run({.check_run = true, .close_after_check = true});
  EXPECT_EQ(host_.calls.back(), "quit");

  host_.calls.clear();
  const std::string earlier = SendEarlierRequest(kNorthwind);
  PostReply(earlier, "closed");
  Run({.check_run = true, .close_after_check = true});
  // With a reply to show, the same settings end on the outcome page.
  EXPECT_EQ(host_.calls.back(), "success");
}

TEST_F(SendTest, AFailedSendThenARetryBuildsTheNextNumberedName) {
  request_.send.send_method = SendMethod::kModem;
  StartModem({"--busy"});
  // Expected before each run, because the prompt appears during it.
  prompter_.Expect(std::string(kNotSentMessage));
  Run();
  EXPECT_FALSE(host_.outcome.success);
  EXPECT_EQ(host_.outcome.explanation,
            "Vendlink was not able to send your request sucessfully.  The line is busy. Please "
            "try again later.\r\n\r\nCheck the phone line and make sure it is connected properly "
            "to the modem.\r\n\r\nPress the \"Explain Failure\" button for additional information "
            "about resolving this problem.");
  EXPECT_EQ(request_.user.register_user, 1);
  // Kept here because the next run overwrites package_path.
  const std::string first = request_.package_path;

  prompter_.Expect(std::string(kNotSentMessage));
  Run();
  const std::vector<std::string> files = TransferFiles();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(first, request_.dirs.temp + files[0]);
  EXPECT_EQ(request_.package_path, request_.dirs.temp + files[1]);
  // The first five characters agree and the next three count up: the first file, 001, is still in
  // Temp after the failure, so the retry becomes 002.
  EXPECT_EQ(files[0].substr(0, 5), files[1].substr(0, 5));
  EXPECT_EQ(files[0].substr(5, 3), "001");
  EXPECT_EQ(files[1].substr(5, 3), "002");
  EXPECT_EQ(TextOf(request_.user.confirmation), "");
}

TEST_F(SendTest, TheDescriptionOfARegistrationNamesTheUser) {
  request_.user.request_type = RequestType::kRegistration;
  request_.user.first_name = "First";
  request_.user.last_name = "Last";
  request_.req.product = "X";
  request_.req.serial_number = "1";
  request_.registration.include_diags = 0;
  Run();
  ASSERT_TRUE(host_.outcome.success);
  // Product "X", serial number "1" and the two names, in that order; the copy archived in Data has
  // to carry the same text.
  EXPECT_EQ(Description(request_.package_path), "X: 1; First Last");
  EXPECT_EQ(Description(request_.dirs.data + std::string(TextOf(host_.outcome.confirmation))),
            "X: 1; First Last");
}

TEST_F(SendTest, CancellingTheAdvisoryMakesNoTransferFile) {
  request_.send.send_method = SendMethod::kModem;
  request_.req.priority = kInternationalSupport;
  host_.advisory = std::nullopt;
  Run();
  // The advisory comes before the options and before any package is built, so cancelling it has
  // nothing to undo.
  EXPECT_EQ(host_.calls, (Calls{"mark", "advisory", "back"}));
  EXPECT_EQ(TransferFiles(), std::vector<std::string>{});
  EXPECT_EQ(request_.package_path, "");
  // "none" is only the default passed in; getting it back shows that the key was not written.
  EXPECT_EQ(GetProfileText(key::kUserInfo, key::kHideIntlWarn, "none", settings_file()), "none");
}

TEST_F(SendTest, TheAdvisoryComesOnlyForAnInternationalModemCallUntilHidden) {
  StartModem();
  request_.send.send_method = SendMethod::kModem;
  request_.req.priority = kInternationalSupport;
  host_.advisory = true;
  Run();
  // Entry 0 is "mark", so entry 1 tells whether the advisory or the options came next.
  EXPECT_EQ(host_.calls[1], "advisory");
  EXPECT_TRUE(host_.outcome.success) << host_.outcome.explanation;
  EXPECT_EQ(GetProfileText(key::kUserInfo, key::kHideIntlWarn, "", settings_file()), "1");

  // HideIntlWarn is now stored as 1, so even the international modem call goes straight to the
  // options.
  for (SendMethod method : {SendMethod::kModem, SendMethod::kLan}) {
    host_.calls.clear();
    request_.send.send_method = method;
    Run();
    EXPECT_EQ(host_.calls[1], "options") << StoredNumber(method);
  }
  host_.calls.clear();
  request_.req.priority = 2;
  ASSERT_TRUE(PutProfileText(key::kUserInfo, key::kHideIntlWarn, "0", settings_file()));
  Run();
  EXPECT_EQ(host_.calls[1], "options");
}

TEST_F(SendTest, TheOptionsAreAskedForUntilTheMethodStaysAndACancelEndsTheRun) {
  int asked = 0;
  // The first answer changes LAN to modem and the second changes it back; each change makes Send
  // ask again. The third changes nothing but cancels, so three questions are counted and the run
  // steps back.
  host_.in_options = [&] {
    if (++asked == 1) request_.send.send_method = SendMethod::kModem;
    if (asked == 2) request_.send.send_method = SendMethod::kLan;
    return asked < 3 ? SendHost::OptionsAnswer::kAccepted : SendHost::OptionsAnswer::kCancelled;
  };
  Run();
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(host_.calls, (Calls{"mark", "options", "options", "options", "back"}));
  EXPECT_EQ(Text(), "Canceled by User.");
  EXPECT_EQ(TransferFiles(), std::vector<std::string>{});
}

TEST_F(SendTest, AStoredMethodThatIsNoneOfTheThreeFails) {
  // 3 matches none of the methods, as a damaged or foreign settings file might hold.
  request_.send.send_method = FromStoredNumber<SendMethod>(3);
  Run();
  EXPECT_FALSE(host_.outcome.success);
  EXPECT_EQ(host_.outcome.explanation,
            std::string(kTextNoSendMethod) + "\r\n" + std::string(kExplainFailureHint));
  EXPECT_TRUE(Inbox().empty());
}

TEST_F(SendTest, TheFailureOfACancelledRunSaysSo) {
  // Cancels at the first wait of the run; the check keeps later waits from doing it again.
  pump_.on_wait = [&] {
    if (!status_.cancelled()) status_.Cancel();
  };
  Run();
  EXPECT_FALSE(host_.outcome.success);
  // 19 characters: the 17 of the sentence and its line break, leaving out whatever hint follows.
  EXPECT_EQ(host_.outcome.explanation.substr(0, 19), "Canceled by User.\r\n");
  EXPECT_TRUE(Inbox().empty());
}

}  // namespace
}  // namespace vl::test
