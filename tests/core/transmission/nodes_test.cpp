// Several nodes of the service on one real PostgreSQL, each a real process serving plain HTTP on
// loopback: what one node takes the others know, a node killed with SIGKILL in the middle of a
// load loses nothing, a database restarted under load neither, and a node started before its
// database waits for it.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "core/platform/atomic_file.h"
#include "core/platform/paths.h"
#include "core/transmission/client_session.h"
#include "https_fixture.h"
#include "support/pg_server.h"

namespace vl::test {
namespace {

// GET on a node's listener; → the status, the body in `body`.
long HttpGet(const std::string& url, std::string* body = nullptr) {
  CURL* curl = curl_easy_init();
  std::string out;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 10000L);
  curl_easy_setopt(
      curl, CURLOPT_WRITEFUNCTION, +[](char* p, size_t s, size_t n, void* to) {
        static_cast<std::string*>(to)->append(p, s * n);
        return s * n;
      });
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &out);
  long status = 0;
  if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  if (body) *body = out;
  return status;
}

class Nodes : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.ok()) << server_.error();
    url_ = server_.NewDatabase("nodes");
    ASSERT_FALSE(url_.empty());
    std::string out, err;
    ASSERT_EQ(RunProgram({VENDLINK_SERVICE_PATH, "migrate", "--database", url_}, &out, &err), 0)
        << err;
    EXPECT_EQ(out, "Schema version 1 applied.\nSchema version 2 applied.\n");
  }
  // Node `i`, with the key of node 0 (which makes it): one service, whichever node answers.
  HttpsService& Start(size_t i) {
    while (roots_.size() <= i)
      roots_.push_back(std::make_unique<TempDir>());
    const TempDir& root = *roots_[i];
    if (i > 0) {
      const Result<std::string> key =
          ReadWholeFile(nodes_.at(0)->service().state() + "service.key");
      EXPECT_TRUE(key);
      EXPECT_TRUE(MakeDirectories(root / "service"));
      ::chmod((root / "service").c_str(), 0700);
      const Status written = WriteFileAtomically(root / "service/service.key", key.value_or(""));
      EXPECT_TRUE(written) << written.message();
    }
    if (nodes_.size() <= i) nodes_.resize(i + 1);
    // All the clients come from 127.0.0.1, as from one proxy.
    nodes_[i] = std::make_unique<HttpsService>(
        root, TestCa::Issued{}, std::vector<std::string>{"--database", url_, "--per-address", "48"},
        true);
    return *nodes_[i];
  }
  HttpTestOptions Options(size_t node) const {
    HttpTestOptions o;
    o.base = "http://127.0.0.1:" + std::to_string(nodes_.at(node)->port()) + "/vendlink";
    o.tries = 2;
    o.timeout_ms = 10000;
    return o;
  }
  std::string Operator(size_t node, const std::string& path, long* status = nullptr) {
    std::string body;
    const long s =
        HttpGet("http://127.0.0.1:" + std::to_string(nodes_.at(node)->port()) + path, &body);
    if (status) *status = s;
    return body;
  }
  // The administrator's inbox through node `node`, as JSON.
  nlohmann::json Inbox(size_t node) {
    std::string out, err;
    EXPECT_EQ(nodes_.at(node)->service().Admin({"inbox", "--json", "--database", url_}, &out, &err),
              0)
        << err;
    return nlohmann::json::parse(out, nullptr, false);
  }
  // Sends `package` as `identity`, through the nodes in turn from `first` until one gives a
  // number: what a client behind a load balancer sees. Bounded in time.
  std::string SendAnywhere(const InstallationIdentity& identity, const std::string& package,
                           size_t first, std::atomic<int>* failures = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (int attempt = 0; std::chrono::steady_clock::now() < deadline; ++attempt) {
      const size_t node = (first + static_cast<size_t>(attempt)) % nodes_.size();
      if (!through_ && !nodes_[node]) continue;
      std::string error;
      const std::string number =
          SendOverHttps(through_ ? through_(first) : Options(node), identity, package, &error);
      if (!number.empty()) return number;
      if (failures) ++*failures;
      std::this_thread::sleep_for(std::chrono::milliseconds(50 * std::min(attempt + 1, 10)));
    }
    return {};
  }
  // Each client sends its own package through node (client % nodes) first; `midway` runs once
  // when a third of them have their number. Checks that each got a number, all distinct, and
  // that the records hold exactly one request per package and no blob that nothing names.
  void Load(int clients, const std::function<void()>& midway) {
    std::vector<InstallationIdentity> identities;
    std::vector<std::string> packages;
    for (int c = 0; c < clients; ++c) {
      const std::string dir = packages_ / ("client" + std::to_string(c));
      identities.push_back(MakeIdentity(dir));
      packages.push_back(MakePackage(dir, "6AVP-001.007", 3000 + static_cast<size_t>(c),
                                     static_cast<uint32_t>(c + 1)));
    }
    std::vector<std::string> numbers(static_cast<size_t>(clients));
    std::atomic<int> done{0}, failures{0};
    std::atomic<bool> fired{false};
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
      threads.emplace_back([&, c] {
        const auto i = static_cast<size_t>(c);
        numbers[i] = SendAnywhere(identities[i], packages[i], i, &failures);
        if (++done >= clients / 3 && !fired.exchange(true)) midway();
      });
    for (auto& t : threads)
      t.join();
    std::set<std::string> distinct;
    for (int c = 0; c < clients; ++c) {
      EXPECT_FALSE(numbers[static_cast<size_t>(c)].empty()) << "client " << c;
      distinct.insert(numbers[static_cast<size_t>(c)]);
    }
    EXPECT_EQ(distinct.size(), static_cast<size_t>(clients));
    const nlohmann::json inbox = Inbox(0);
    ASSERT_TRUE(inbox.is_array());
    EXPECT_EQ(inbox.size(), static_cast<size_t>(clients)) << "one request per package";
    std::set<std::string> listed;
    for (const auto& row : inbox)
      listed.insert(row["confirmation"].get<std::string>());
    EXPECT_EQ(listed, distinct);
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM blobs"), std::to_string(clients)) << "no half request";
    std::printf("%d clients, %d sends tried again\n", clients, failures.load());
  }
  std::string Sql(const std::string& sql) {
    std::string out;
    RunProgram({"/usr/bin/psql", "-XAtq", "-d", url_, "-c", sql}, &out);
    while (!out.empty() && out.back() == '\n')
      out.pop_back();
    return out;
  }

  PgServer server_;
  std::string url_;
  TempDir packages_;
  // The way of client N to the service when not straight to the nodes.
  std::function<HttpTestOptions(size_t client)> through_;
  std::vector<std::unique_ptr<TempDir>> roots_;
  std::vector<std::unique_ptr<HttpsService>> nodes_;
};

TEST_F(Nodes, ARequestSentThroughOneNodeIsRepliedToAndFetchedThroughTheOther) {
  Start(0);
  Start(1);
  const InstallationIdentity identity = MakeIdentity(packages_ / "client");
  const std::string package = MakePackage(packages_ / "client", "6AVP-001.007", 5000, 7);
  std::string error;
  const std::string number = SendOverHttps(Options(0), identity, package, &error);
  ASSERT_FALSE(number.empty()) << error;
  // The same package again through the other node: the same number.
  EXPECT_EQ(SendOverHttps(Options(1), identity, package, &error), number) << error;

  const nlohmann::json inbox = Inbox(1);
  ASSERT_EQ(inbox.size(), 1u);
  EXPECT_EQ(inbox[0]["confirmation"], number);
  std::string out, err;
  EXPECT_EQ(nodes_[1]->service().Admin({"show", number, "--database", url_}, &out, &err), 0) << err;
  EXPECT_NE(out.find("Confirmation: " + number), std::string::npos) << out;
  packages_.Write("answer.txt", "Fixed in the next release.\r\n");
  ASSERT_EQ(
      nodes_[1]->service().Admin(
          {"reply", number, "--text", packages_ / "answer.txt", "--database", url_}, &out, &err),
      0)
      << err;

  // Fetched through the node that did not take the request, once.
  {
    HttpTestChannel channel(Options(1));
    ClientSession session(channel, identity, {});
    ASSERT_TRUE(session.Login(error)) << error;
    uint32_t size = 0;
    ASSERT_TRUE(session.Check('C', number, 7, size, error)) << error;
    EXPECT_GT(size, 0u);
    std::vector<uint8_t> reply;
    ASSERT_TRUE(session.Get(
        'C', number, 7,
        [&](std::span<const uint8_t> piece) {
          reply.insert(reply.end(), piece.begin(), piece.end());
          return true;
        },
        {}, error))
        << error;
    EXPECT_EQ(reply.size(), size);
    ASSERT_TRUE(session.Taken('C', number, error)) << error;
    session.Bye();
  }
  {
    HttpTestChannel channel(Options(0));
    ClientSession session(channel, identity, {});
    ASSERT_TRUE(session.Login(error)) << error;
    uint32_t size = 1;
    ASSERT_TRUE(session.Check('C', number, 7, size, error)) << error;
    EXPECT_EQ(size, 0u) << "delivered once, whichever node is asked";
    session.Bye();
  }

  // The operator's view of each node.
  long status = 0;
  EXPECT_EQ(Operator(0, "/healthz", &status), "ok\n");
  EXPECT_EQ(status, 200);
  const std::string metrics = Operator(0, "/metrics", &status);
  EXPECT_EQ(status, 200);
  EXPECT_NE(metrics.find("vendlink_requests_total 1\n"), std::string::npos) << metrics;
  EXPECT_NE(metrics.find("vendlink_sessions_total{link=\"http\"} 2\n"), std::string::npos);
  EXPECT_NE(metrics.find("vendlink_storage_seconds_count "), std::string::npos);
  EXPECT_NE(Operator(1, "/metrics").find("vendlink_replies_delivered_total 1\n"),
            std::string::npos);
  ASSERT_TRUE(server_.Stop());
  Operator(0, "/healthz", &status);
  EXPECT_EQ(status, 503);
  EXPECT_NE(Operator(0, "/metrics").find("vendlink_database_up 0\n"), std::string::npos);
  ASSERT_TRUE(server_.Start());
}

// 150 clients at once, each with its own package, over three nodes of which one is killed once a
// third have their number. (300 pass as well, in about twice the time; 150 leave the other tests
// of a loaded 2-core machine their share.)
TEST_F(Nodes, ANodeKilledInTheMiddleOfALoadLosesNoRequestAndDuplicatesNone) {
  for (size_t i = 0; i < 3; ++i)
    Start(i);
  Load(150, [&] { ::kill(nodes_[1]->service().pid(), SIGKILL); });
}

TEST_F(Nodes, ThreeNodesBehindTheShippedNginxSiteLoseNothingWhenOneDies) {
  if (!FileExists("/usr/sbin/nginx"))
    GTEST_SKIP() << "nginx is not installed (scripts/setup installs nginx-light)";
  for (size_t i = 0; i < 3; ++i)
    Start(i);
  const TestCa ca(packages_ / "ca", "Vendlink Test CA");
  const TestCa::Issued cert = ca.Issue("server", "localhost", 30, 1);
  const char* source = std::getenv("VENDLINK_SOURCE_DIR");
  ASSERT_TRUE(source);
  std::string site = ReadText(std::string(source) + "/packaging/nginx/vendlink-service-nodes.conf");
  for (size_t i = 0; i < 3; ++i)
    ASSERT_TRUE(ReplaceAll(site, "127.0.0.1:808" + std::to_string(i + 1),
                           "127.0.0.1:" + std::to_string(nodes_[i]->port())));
  TestNginx nginx(packages_ / "nginx/", site, cert);
  ASSERT_TRUE(nginx.ok()) << nginx.Log();
  // Each client from an address of its own, which nginx keeps to one node.
  through_ = [&](size_t client) {
    HttpTestOptions o;
    o.base = "https://localhost:" + std::to_string(nginx.port()) + "/vendlink";
    o.ca_file = ca.certificate();
    o.from = "127.30." + std::to_string(client / 250) + "." + std::to_string(client % 250 + 1);
    o.tries = 2;
    o.timeout_ms = 10000;
    return o;
  };
  Load(60, [&] { ::kill(nodes_[1]->service().pid(), SIGKILL); });
  for (size_t i : {0, 2})
    EXPECT_EQ(Operator(i, "/metrics").find("vendlink_sessions_total{link=\"http\"} 0\n"),
              std::string::npos)
        << "nginx spread the clients over the nodes";
  EXPECT_EQ(nginx.Stop(), 0);
}

TEST_F(Nodes, ADatabaseRestartedUnderLoadLosesNothing) {
  Start(0);
  Start(1);
  Load(40, [&] {
    EXPECT_TRUE(server_.Stop());
    EXPECT_TRUE(server_.Start());
  });
}

TEST_F(Nodes, ANodeStartedBeforeItsDatabaseWaitsForIt) {
  ASSERT_TRUE(server_.Stop());
  TempDir root;
  Process node({VENDLINK_SERVICE_PATH, "serve", "--state", root / "state", "--database", url_,
                "--http", "127.0.0.1:0", "--https-port-file", root / "port"},
               root / "service.log");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (ReadText(root / "service.log").find("waiting for the database") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_NE(ReadText(root / "service.log").find("waiting for the database"), std::string::npos);
  EXPECT_FALSE(FileExists(root / "port")) << "no listener before the database";
  ASSERT_TRUE(server_.Start());
  // Its pauses grow to 5 s: it listens within one of them.
  ASSERT_TRUE(WaitForPath(root / "port", 30000)) << ReadText(root / "service.log");
  std::string port;
  while ((port = ReadText(root / "port")).empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  HttpTestOptions o;
  o.base = "http://127.0.0.1:" + std::to_string(std::atoi(port.c_str())) + "/vendlink";
  const InstallationIdentity identity = MakeIdentity(packages_ / "client");
  std::string error;
  EXPECT_FALSE(
      SendOverHttps(o, identity, MakePackage(packages_ / "client", "6AVP-001.007", 3000, 3), &error)
          .empty())
      << error;
  EXPECT_EQ(node.Stop(), 0);
}

TEST_F(Nodes, AnUnmigratedDatabaseIsRefusedWithAMessageToMigrate) {
  const std::string other = server_.NewDatabase("empty");
  TempDir root;
  std::string out, err;
  EXPECT_EQ(RunProgram({VENDLINK_SERVICE_PATH, "serve", "--state", root / "state", "--database",
                        other, "--http", "127.0.0.1:0"},
                       &out, &err),
            1);
  EXPECT_NE(err.find("run vendlink-service migrate --database URL first"), std::string::npos)
      << err;
}

}  // namespace
}  // namespace vl::test
