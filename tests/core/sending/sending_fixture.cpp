/*
 * Builds a throwaway installation next to a running service, so that tests can send by modem, LAN
 * or Internet and then look at both ends. The constructor writes the vendor database and the
 * settings files, then fills request_, services_ and state_, which the three transmission calls
 * share. StartModem and UseTransferFile add what a given test needs on top. Inbox, PostReply and
 * Publish act on the service through its admin commands, while Text and Dbase read back what a run
 * left in the settings files.
 */
#include "sending_fixture.h"

#include <unistd.h>

#include <sstream>

#include "core/platform/atomic_file.h"
#include "core/settings/key_table.h"
#include "core/settings/profile.h"
#include "core/transmission/package_check.h"
#include "support/confirmation_numbers.h"

namespace vl::test {

// The members are built in the order of their declaration, so both environment variables are set
// before service_ starts. An empty `service_args` adds no arguments.
SendingTest::SendingTest(int session_timeout_s, const ServiceArgs& service_args)
    : windir_env_("VENDLINK_WINDIR", dir_.path() + "windir/"),
      home_env_("VENDLINK_HOME", dir_.path()),
      service_(dir_, session_timeout_s,
               service_args ? service_args(dir_) : std::vector<std::string>{}),
      services_(prompter_, pump_) {
  services_.database = &db_;
  // The phone lines open with the vendor codes as plain text, so 7 and 8 must stay equal to
  // kNorthwind and kSouthwind.
  OpenWith({{"vendors", VendorLine(kNorthwind, "Northwind Systems", "help@northwind.example", 3) +
                            VendorLine(kSouthwind, "Southwind Software", "", 3)},
            {"phones", "7,\"Northwind support\",\"555-0107\"\n8,\"Southwind\",\"555-0108\"\n"}});
  ProgramDirectories& d = request_.dirs;
  d.main = main_dir();
  d.program = main_dir();
  d.data = main_dir() + "Data/";
  d.pif_files = main_dir() + "PIF/";
  d.reply = main_dir() + "Reply/";
  d.update = main_dir() + "Update/";
  d.temp = main_dir() + "Data/TEMP/";
  d.working_diagnostic_file = "VENDLINK.QX_";
  for (const std::string* dir : {&d.data, &d.pif_files, &d.reply, &d.update, &d.temp})
    EXPECT_TRUE(MakeDirectories(*dir));
  EXPECT_TRUE(MakeDirectories(windir()));
  request_.settings_file = settings_file();
  request_.request_file = main_dir() + "VENDLINK.REQ";
  request_.req.vendor_code = kNorthwind;
  request_.req.vendor = "Northwind Systems";
  request_.req.product = "NetWidget";
  request_.send.send_dir = service_.send_dir();
  request_.send.reply_dir = service_.reply_dir();
  // The file repeats the directories of request_.dirs for code that reads them from the settings,
  // and its COM1 entry points at link(), where StartModem puts the simulator.
  dir_.Write("windir/VENDLINK.INI",
             "[Directories]\nMain=" + d.main + "\nData=" + d.data + "\nReply=" + d.reply +
                 "\nTemp=" + d.temp + "\nUpdate=" + d.update +
                 "\n[SendMethod]\nSendDir=" + service_.send_dir() +
                 "\nReplyDir=" + service_.reply_dir() + "\n[Ports]\nCOM1=" + link() + "\n");
  dir_.Write("CLIENT.INI", "[Client]\nDial=555-0100\nPort=COM1\nBaud=65315\nInit=ATS12=5\n");
  // This reads the file just written, so the two steps can't be swapped.
  request_.client = LoadClientSettings(client_ini(), 4);

  services_.timed_question = &question_;
  services_.client_ini = client_ini();
  services_.settings_file = settings_file();
  // A key that can't be read or parsed leaves services_.service_key at its default, without
  // failing the test here.
  const Result<std::string> key_text = ReadWholeFile(service_.state() + "service-key.pub");
  Key32 key{};
  if (key_text && ParsePublicKeyText(*key_text, key)) services_.service_key = key;
  services_.transfer = TestOptions(dir_);
  // Detection and transfer must look for port locks in the same directory, or one would miss a
  // lock the other holds.
  services_.detection.lock_directory = services_.transfer.lock_directory;
  state_.received = &received_;
}

// Members go in reverse order, so the simulator is gone before the service whose port it was
// given.
SendingTest::~SendingTest() = default;

void SendingTest::StartModem(std::vector<std::string> extra) {
  extra.insert(extra.begin(), {"--baud", "115200"});
  // The modem before goes first: it takes its link with it.
  modem_.reset();
  modem_ = std::make_unique<ModemSim>(dir_, link(), service_.port(), extra);
}

// The package name is fixed, so one left by an earlier call in the same test is removed first.
void SendingTest::UseTransferFile(size_t size) {
  ::unlink((request_.dirs.temp + "6AVP-001.007").c_str());
  request_.package_path = MakePackage(request_.dirs.temp, "6AVP-001.007", size);
  request_.collect.prev_collect_descr = "NetWidget: NW-1; It fails";
  dir_.Write("Data/LETTERVW.RP_", "Dear Northwind,\r\nit fails.\r\n");
}

std::vector<std::string> SendingTest::Inbox() const {
  std::string out;
  service_.Admin({"inbox"}, &out);
  std::vector<std::string> numbers;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    const std::string first = line.substr(0, line.find(' '));
    // Past "No requests." and the heading, each line opens with a number.
    if (first.find('.') != std::string::npos && ConfirmationNumber::Parse(first))
      numbers.push_back(first);
  }
  return numbers;
}

// The admin command takes the reply as a file. A failed ASSERT leaves only this helper, and the
// test itself runs on with the failure recorded.
void SendingTest::PostReply(const std::string& confirmation, const std::string& status,
                            const std::string& text) const {
  const std::string file = dir_.path() + "answer-" + confirmation + ".txt";
  ASSERT_TRUE(WriteFileAtomically(file, text));
  std::string err;
  ASSERT_EQ(
      service_.Admin({"reply", confirmation, "--text", file, "--status", status}, nullptr, &err), 0)
      << err;
}

void SendingTest::Publish(int version,
                          const std::vector<std::pair<std::string, std::string>>& files,
                          const std::string& destination) const {
  std::vector<std::string> args{"publish-update", "--version", std::to_string(version)};
  for (const auto& [name, content] : files) {
    // "+vendors.004" in version 4 is written to publish/4/vendors.004, and the plus moves to the
    // front of the argument: "+<source>=Update". A name must not be empty, since front() needs a
    // character.
    const bool append = name.front() == '+';
    const std::string plain = append ? name.substr(1) : name;
    const std::string source = dir_.path() + "publish/" + std::to_string(version) + "/" + plain;
    ASSERT_TRUE(MakeDirectories(dir_.path() + "publish/" + std::to_string(version)));
    ASSERT_TRUE(WriteFileAtomically(source, content));
    args.push_back((append ? "+" : "") + source + "=" + destination);
  }
  std::string err;
  ASSERT_EQ(service_.Admin(args, nullptr, &err), 0) << err;
}

std::string SendingTest::SendEarlierRequest(int32_t vendor, const Clock& when) {
  // The seed lives on across calls and tests of the process: the first package gets 101, the next
  // 102, so no two are made from the same one.
  static int seed = 100;
  const std::string package = MakePackage(dir_.path(), "6AVP-009.007", 2000, ++seed);
  TransferClient client(TestOptions(dir_));
  client.HcSetProgramIni(client_ini());
  client.HcSetCallerIni(settings_file());
  uint32_t handle = 0;
  std::array<char, kConfirmationBufferSize> conf{};
  // The file is sent only after a successful login. A failure of either returns an empty number
  // and logs nothing in the database.
  if (!client.HcInitiateLogin(nullptr, "", 0, {}, &handle) ||
      !client.HcSendFile(handle, 'P', package, static_cast<uint16_t>(vendor), conf)) {
    ADD_FAILURE() << "the earlier request was not sent: " << client.last_failure();
    return {};
  }
  client.HcLogout(&handle);
  std::string number(conf.data());
  EXPECT_TRUE(RecordSent(db_, test::Conf(number), vendor, when));
  return number;
}

// Both readers go to the file at each call, so they see what the last run wrote; a missing entry
// gives "" here and 0 in Dbase.
std::string SendingTest::Text() const {
  return GetProfileText(key::kClient, key::kText, "", client_ini());
}

int SendingTest::Dbase() const {
  return GetProfileNumber(key::kVersions, key::kDbase, 0, settings_file());
}

}  // namespace vl::test
