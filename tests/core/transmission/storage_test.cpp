// The vendor service's records behind Storage, the same cases on SQLite in a state directory and
// on a real PostgreSQL; then what only the shared database has: its schema steps, several
// connections at once, a restart under an open connection, a SQLite state copied into it.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sys/stat.h>

#include <random>
#include <set>
#include <thread>

#include "core/platform/paths.h"
#include "core/transmission/session_crypto.h"
#include "service/storage/confirmation_numbers.h"
#include "service/storage/postgres_storage.h"
#include "service/storage/sqlite_storage.h"
#include "service/storage/state_files.h"
#include "support/pg_server.h"
#include "support/temp_home.h"

namespace vl::service {
namespace {

std::vector<uint8_t> Bytes(size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  std::vector<uint8_t> out(n);
  for (uint8_t& b : out)
    b = static_cast<uint8_t>(gen());
  return out;
}

std::string InstallationId(int n) {
  return std::string(31, '0') + static_cast<char>('0' + n);
}

Key32 KeyOf(int n) {
  Key32 k{};
  k.fill(static_cast<uint8_t>(n));
  return k;
}

// The number `text` spells; a test that gets none fails on the exception.
ConfirmationNumber Num(const std::string& text) {
  return ConfirmationNumber::Parse(text).value();
}

// All of a blob.
std::vector<uint8_t> ReadAll(Storage& s, BlobKind kind, const std::string& name) {
  const int64_t size = s.BlobSize(kind, name);
  std::vector<uint8_t> out(size < 0 ? 0 : static_cast<size_t>(size));
  if (size < 0 || !s.ReadBlob(kind, name, 0, out)) return {};
  return out;
}

enum class Backend { kSqlite, kPostgres };

// A fresh state on each backend: a state directory, and for PostgreSQL a server with a migrated
// database of its own.
class Records : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (GetParam() == Backend::kPostgres) {
      server_ = std::make_unique<test::PgServer>();
      ASSERT_TRUE(server_->ok()) << server_->error();
      url_ = server_->NewDatabase("records");
      ASSERT_FALSE(url_.empty());
      std::vector<int> applied;
      std::string error;
      ASSERT_TRUE(MigrateDatabase(url_, applied, error)) << error;
    }
    state_ = Open();
    ASSERT_TRUE(state_);
  }
  std::unique_ptr<Storage> Open() {
    std::string error;
    auto s = OpenStorage(dir_ / "state", url_, error);
    EXPECT_TRUE(s) << error;
    return s;
  }
  // A package received, at its incoming name.
  std::string Incoming(const std::vector<uint8_t>& bytes) {
    const std::string path = state_->IncomingPath();
    EXPECT_TRUE(WritePrivateFile(path, bytes).ok());
    return path;
  }
  std::string Add(Storage& s, int installation, const std::vector<uint8_t>& bytes,
                  const std::string& content, std::string* error_out = nullptr) {
    std::optional<ConfirmationNumber> confirmation;
    std::string error;
    const std::string incoming = Incoming(bytes);
    const bool ok = s.AddRequest(incoming, InstallationId(installation), 'P', 7, "REQ.PIF",
                                 static_cast<int64_t>(bytes.size()), content, confirmation, error);
    if (error_out) *error_out = error;
    ::unlink(incoming.c_str());
    return ok && confirmation ? confirmation->text() : std::string();
  }
  void Enrol(Storage& s, int n) { ASSERT_TRUE(s.AddInstallation(InstallationId(n), KeyOf(n))); }

  test::TempDir dir_;
  std::unique_ptr<test::PgServer> server_;
  std::string url_;
  std::unique_ptr<Storage> state_;
};

TEST_P(Records, InstallationsEnrolOnceAndAreFoundByTheirIdentity) {
  Storage& s = *state_;
  EXPECT_FALSE(s.FindInstallation(InstallationId(1)));
  EXPECT_FALSE(s.failed()) << "not found is not a failure";
  Enrol(s, 1);
  EXPECT_FALSE(s.AddInstallation(InstallationId(1), KeyOf(2))) << "the identity is taken";
  EXPECT_FALSE(s.failed());
  ASSERT_TRUE(s.FindInstallation(InstallationId(1)));
  EXPECT_EQ(*s.FindInstallation(InstallationId(1)), KeyOf(1));
  EXPECT_TRUE(s.NoteLogin(InstallationId(1)));
  // Through another connection, as through another node.
  EXPECT_EQ(*Open()->FindInstallation(InstallationId(1)), KeyOf(1));
}

TEST_P(Records, ARequestGetsTheNextNumberOfItsStemAndItsPackageWhole) {
  Storage& s = *state_;
  Enrol(s, 1);
  const auto first_bytes = Bytes(3000, 1), second_bytes = Bytes(700 * 1024, 2);
  const std::string incoming = Incoming(first_bytes);
  std::optional<ConfirmationNumber> first_number;
  std::string error;
  ASSERT_TRUE(
      s.AddRequest(incoming, InstallationId(1), 'P', 7, "REQ.PIF", 3000, "c1", first_number, error))
      << error;
  const std::string first(TextOf(first_number));
  EXPECT_FALSE(FileExists(incoming)) << "the package moved into the records";
  const std::string second = Add(s, 1, second_bytes, "c2");
  const std::string stem = ConfirmationStem('P', 7, std::time(nullptr));
  // Unless the day turned between the two.
  if (second.substr(0, 4) == first.substr(0, 4)) {
    EXPECT_EQ(first, TextOf(ConfirmationNumberOf(stem, 1)));
    EXPECT_EQ(second, TextOf(ConfirmationNumberOf(stem, 2)));
  }
  EXPECT_EQ(ReadAll(s, BlobKind::kPackage, first), first_bytes);
  EXPECT_EQ(ReadAll(s, BlobKind::kPackage, second), second_bytes);
  EXPECT_EQ(TextOf(s.FindRequestByContent(InstallationId(1), "c2")), second);
  EXPECT_FALSE(s.FindRequestByContent(InstallationId(2), "c2")) << "another installation's";
  // The same content again from the same installation is not a second request.
  EXPECT_EQ(Add(s, 1, first_bytes, "c1"), "");
  const auto rows = s.ListRequests();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].confirmation.text(), first);
  const auto row = s.FindRequest(Num(second));
  ASSERT_TRUE(row);
  EXPECT_EQ(row->installation, InstallationId(1));
  EXPECT_EQ(row->letter, 'P');
  EXPECT_EQ(row->vendor, 7);
  EXPECT_EQ(row->file_name, "REQ.PIF");
  EXPECT_EQ(row->size, 700 * 1024);
  EXPECT_FALSE(s.FindRequest(Num("6CVP0001.999")));
}

TEST_P(Records, APackageIsReadAtAnyOffsetAcrossItsChunks) {
  Storage& s = *state_;
  Enrol(s, 1);
  const auto bytes = Bytes(2 * kBlobChunk + 1000, 3);
  const std::string conf = Add(s, 1, bytes, "c");
  ASSERT_FALSE(conf.empty());
  EXPECT_EQ(s.BlobSize(BlobKind::kPackage, conf), static_cast<int64_t>(bytes.size()));
  struct Case {
    size_t offset, length;
  } cases[] = {{0, 1},
               {kBlobChunk - 10, 20},
               {kBlobChunk, kBlobChunk},
               {10, 2 * kBlobChunk + 990},
               {bytes.size() - 1, 1},
               {2 * kBlobChunk - 1, 1001}};
  for (const Case& c : cases) {
    std::vector<uint8_t> out(c.length);
    ASSERT_TRUE(s.ReadBlob(BlobKind::kPackage, conf, c.offset, out)) << c.offset;
    EXPECT_TRUE(std::equal(out.begin(), out.end(), bytes.begin() + static_cast<long>(c.offset)))
        << c.offset;
  }
  std::vector<uint8_t> beyond(2);
  EXPECT_FALSE(s.ReadBlob(BlobKind::kPackage, conf, bytes.size() - 1, beyond));
  for (const char* name : {"6CVP0001.999", "../service.key", ""})
    EXPECT_EQ(s.BlobSize(BlobKind::kPackage, name), -1) << name;
  EXPECT_EQ(s.BlobSize(BlobKind::kReply, "../../service.key"), -1);
}

TEST_P(Records, RepliesWaitOldestFirstAndAreDeliveredOnce) {
  Storage& s = *state_;
  Enrol(s, 1);
  const std::string text = Add(s, 1, Bytes(100, 4), "c");
  ASSERT_FALSE(text.empty());
  const ConfirmationNumber conf = Num(text);
  EXPECT_FALSE(s.WaitingReply(conf));
  int64_t ids[2] = {};
  for (int i = 0; i < 2; ++i) {
    const std::string staged = s.directory() + "replies/.new-" + std::to_string(i);
    std::string error;
    ASSERT_TRUE(
        WritePrivateFile(staged, Bytes(500 + static_cast<size_t>(i), 10 + static_cast<uint32_t>(i)))
            .ok());
    ASSERT_TRUE(s.AddReply(conf, staged, 1, "", "", ids[i], error)) << error;
    EXPECT_FALSE(FileExists(staged));
  }
  EXPECT_NE(ids[0], ids[1]);
  auto row = s.FindRequest(conf);
  EXPECT_EQ(row->replies, 2);
  EXPECT_EQ(row->waiting, 2);
  auto waiting = s.WaitingReply(conf);
  ASSERT_TRUE(waiting);
  EXPECT_EQ(waiting->id, ids[0]);
  EXPECT_EQ(ReadAll(s, BlobKind::kReply, std::to_string(ids[0])), Bytes(500, 10));
  // Marked through two connections at once: once only.
  auto other = Open();
  EXPECT_TRUE(s.MarkDelivered(ids[0]));
  EXPECT_TRUE(other->MarkDelivered(ids[0]));
  EXPECT_EQ(s.FindRequest(conf)->waiting, 1);
  EXPECT_EQ(other->WaitingReply(conf)->id, ids[1]);
  EXPECT_TRUE(s.MarkDelivered(ids[1]));
  EXPECT_FALSE(s.WaitingReply(conf));
  // The file of a reply stays, for the administrator.
  EXPECT_EQ(ReadAll(s, BlobKind::kReply, std::to_string(ids[1])), Bytes(501, 11));
}

TEST_P(Records, UpdateFilesAreFoundByNameRegardlessOfCaseTheLatestVersionFirst) {
  Storage& s = *state_;
  std::string error;
  const auto v1 = Bytes(1000, 5), v2 = Bytes(300 * 1024, 6);
  ASSERT_TRUE(s.PutUpdateBlob("PATCH.EXE", v1, error)) << error;
  ASSERT_TRUE(s.AddUpdates({{1, 1, "PATCH.EXE", false, "C:\\APP", 1000}}, error)) << error;
  ASSERT_TRUE(s.PutUpdateBlob("PATCH.EXE", v2, error)) << error;
  ASSERT_TRUE(s.AddUpdates(
      {{2, 1, "PATCH.EXE", false, "C:\\APP", 300 * 1024}, {2, 2, "notes.txt", true, "C:\\APP", 3}},
      error))
      << error;
  ASSERT_TRUE(s.PutUpdateBlob("notes.txt", Bytes(3, 7), error)) << error;
  const auto found = s.FindUpdate("patch.exe");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->version, 2);
  EXPECT_EQ(found->name, "PATCH.EXE");
  EXPECT_EQ(ReadAll(s, BlobKind::kUpdate, "PATCH.EXE"), v2) << "the file was replaced";
  EXPECT_TRUE(s.FindUpdate("NOTES.TXT")->append);
  EXPECT_FALSE(s.FindUpdate("other.exe"));
  EXPECT_EQ(s.BlobSize(BlobKind::kUpdate, "UPDATES.VER"), -1);
  const auto all = s.ListUpdates();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].version, 1);
  EXPECT_EQ(all[2].name, "notes.txt");
  EXPECT_FALSE(s.PutUpdateBlob("../escape", v1, error));
}

INSTANTIATE_TEST_SUITE_P(Backends, Records, ::testing::Values(Backend::kSqlite, Backend::kPostgres),
                         [](const ::testing::TestParamInfo<Backend>& backend) {
                           return backend.param == Backend::kSqlite ? "Sqlite" : "Postgres";
                         });

TEST(DatabaseUrl, APasswordNeverReachesAMessage) {
  const struct {
    const char* url;
    const char* shown;
  } cases[] = {
      {"postgresql://vendlink:s3cret@db.example.com/vendlink",
       "postgresql://vendlink:***@db.example.com/vendlink"},
      {"postgresql://vendlink@db.example.com/vendlink?password=s3cret&sslmode=verify-full",
       "postgresql://vendlink@db.example.com/vendlink?password=***&sslmode=verify-full"},
      {"postgresql:///vendlink?host=/run/postgresql",
       "postgresql:///vendlink?host=/run/postgresql"},
      {"postgresql://db.example.com:5432/vendlink", "postgresql://db.example.com:5432/vendlink"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RedactedUrl(c.url), c.shown);
}

// What only PostgreSQL has.
class SharedDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.ok()) << server_.error();
    url_ = server_.NewDatabase("shared");
    ASSERT_FALSE(url_.empty());
  }
  void Migrate() {
    std::vector<int> applied;
    std::string error;
    ASSERT_TRUE(MigrateDatabase(url_, applied, error)) << error;
  }
  std::unique_ptr<PostgresStorage> Open(std::string* error_out = nullptr) {
    std::string error;
    auto s = PostgresStorage::Open(dir_ / "state", url_, error);
    if (error_out) *error_out = error;
    return s;
  }
  // One statement on the database, its first value.
  std::string Sql(const std::string& sql) {
    PGconn* c = PQconnectdb(url_.c_str());
    PGresult* r = PQexec(c, sql.c_str());
    std::string out = PQntuples(r) > 0 ? PQgetvalue(r, 0, 0) : "";
    PQclear(r);
    PQfinish(c);
    return out;
  }

  test::TempDir dir_;
  test::PgServer server_;
  std::string url_;
};

TEST_F(SharedDatabase, AnUnmigratedOrNewerSchemaIsRefusedWithWhatToDo) {
  std::string error;
  EXPECT_FALSE(Open(&error));
  EXPECT_NE(error.find("has schema version 0; this vendlink-service uses version 2: run "
                       "vendlink-service migrate --database URL first"),
            std::string::npos)
      << error;
  Migrate();
  EXPECT_TRUE(Open(&error)) << error;
  Sql("INSERT INTO vendlink_schema(version, applied) VALUES (99, 0)");
  EXPECT_FALSE(Open(&error));
  EXPECT_NE(error.find("schema version 99"), std::string::npos) << error;
  std::vector<int> applied;
  EXPECT_FALSE(MigrateDatabase(url_, applied, error));
  EXPECT_NE(error.find("newer than this vendlink-service knows"), std::string::npos) << error;
}

TEST_F(SharedDatabase, MigrationsFromSeveralNodesAtOnceApplyEachStepOnce) {
  constexpr int kNodes = 4;
  std::vector<std::vector<int>> applied(kNodes);
  std::vector<std::string> errors(kNodes);
  std::vector<char> ok(kNodes, 0);
  std::vector<std::thread> nodes;
  for (int i = 0; i < kNodes; ++i)
    nodes.emplace_back([&, i] { ok[i] = MigrateDatabase(url_, applied[i], errors[i]); });
  for (auto& t : nodes)
    t.join();
  int steps = 0;
  for (int i = 0; i < kNodes; ++i) {
    EXPECT_TRUE(ok[i]) << errors[i];
    steps += static_cast<int>(applied[i].size());
  }
  EXPECT_EQ(steps, kPostgresSchema);
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM vendlink_schema"), std::to_string(kPostgresSchema));
  // And again: nothing to do.
  std::vector<int> again;
  std::string error;
  EXPECT_TRUE(MigrateDatabase(url_, again, error)) << error;
  EXPECT_TRUE(again.empty());
}

TEST_F(SharedDatabase, ConnectionsAtOnceGiveDistinctNumbersAndOneNumberPerPackage) {
  Migrate();
  ASSERT_TRUE(Open()->AddInstallation(InstallationId(1), KeyOf(1)));
  constexpr int kThreads = 8, kEach = 10;
  std::vector<std::vector<std::string>> numbers(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      auto s = Open();
      if (!s) return;
      for (int i = 0; i < kEach; ++i) {
        // Every thread sends the same packages: each content is stored once.
        const std::string content = "content-" + std::to_string(i);
        const std::string incoming = s->IncomingPath();
        std::string error;
        std::optional<ConfirmationNumber> conf;
        if (!WritePrivateFile(incoming, Bytes(2000, static_cast<uint32_t>(i))).ok()) return;
        if (s->AddRequest(incoming, InstallationId(1), 'P', 7, "REQ.PIF", 2000, content, conf,
                          error))
          numbers[t].push_back(conf->text());
        else if (auto earlier = s->FindRequestByContent(InstallationId(1), content))
          numbers[t].push_back(earlier->text());
        ::unlink(incoming.c_str());
      }
    });
  for (auto& t : threads)
    t.join();
  for (int t = 1; t < kThreads; ++t)
    EXPECT_EQ(numbers[t], numbers[0]) << "the same package, the same number";
  EXPECT_EQ(std::set<std::string>(numbers[0].begin(), numbers[0].end()).size(),
            static_cast<size_t>(kEach));
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM requests"), std::to_string(kEach));
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM blobs"), std::to_string(kEach))
      << "a package refused leaves no blob";
}

TEST_F(SharedDatabase, AConnectionCutByARestartFailsCleanlyAndComesBack) {
  Migrate();
  auto s = Open();
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->AddInstallation(InstallationId(1), KeyOf(1)));
  ASSERT_TRUE(server_.Stop());
  EXPECT_FALSE(s->FindInstallation(InstallationId(1)));
  EXPECT_TRUE(s->failed()) << "an unreachable database is not an unknown installation";
  EXPECT_FALSE(s->Reachable());
  ASSERT_TRUE(server_.Start());
  // Reconnects after its pause.
  bool back = false;
  for (int i = 0; i < 200 && !back; ++i) {
    back = s->FindInstallation(InstallationId(1)).has_value();
    if (!back) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(back);
  EXPECT_TRUE(s->Reachable());
}

TEST_F(SharedDatabase, ASqliteStateIsCopiedWholeIntoAnEmptyDatabase) {
  Migrate();
  std::string error;
  const std::string from = dir_ / "sqlite";
  {
    auto lite = SqliteStorage::Open(from, error);
    ASSERT_TRUE(lite) << error;
    ASSERT_TRUE(lite->AddInstallation(InstallationId(1), KeyOf(1)));
    for (int i = 0; i < 3; ++i) {
      const std::string incoming = lite->IncomingPath();
      ASSERT_TRUE(
          WritePrivateFile(incoming, Bytes(1000 + static_cast<size_t>(i), static_cast<uint32_t>(i)))
              .ok());
      std::optional<ConfirmationNumber> conf;
      ASSERT_TRUE(lite->AddRequest(incoming, InstallationId(1), 'H', 9, "Q.PIF", 1000 + i,
                                   "c" + std::to_string(i), conf, error))
          << error;
      ASSERT_TRUE(conf);
      const std::string staged = lite->directory() + "replies/.new";
      ASSERT_TRUE(WritePrivateFile(staged, Bytes(50, 100 + static_cast<uint32_t>(i))).ok());
      int64_t id = 0;
      ASSERT_TRUE(lite->AddReply(*conf, staged, 2, "", "", id, error)) << error;
      if (i == 0) {
        ASSERT_TRUE(lite->MarkDelivered(id));
      }
    }
    ASSERT_TRUE(lite->PutUpdateBlob("A.EXE", Bytes(10, 9), error));
    ASSERT_TRUE(lite->AddUpdates({{1, 1, "A.EXE", false, "C:\\", 10}}, error));
    ASSERT_TRUE(lite->PutUpdateBlob("UPDATES.VER", Bytes(20, 8), error));
  }
  CopyReport report;
  ASSERT_TRUE(CopySqliteState(from, url_, report, error)) << error;
  EXPECT_EQ(report.installations, 1u);
  EXPECT_EQ(report.requests, 3u);
  EXPECT_EQ(report.replies, 3u);
  EXPECT_EQ(report.update_rows, 1u);
  EXPECT_EQ(report.update_blobs, 2u);

  auto lite = SqliteStorage::Open(from, error);
  auto pg = Open();
  ASSERT_TRUE(lite && pg);
  EXPECT_EQ(*pg->FindInstallation(InstallationId(1)), KeyOf(1));
  const auto rows = lite->ListRequests();
  ASSERT_EQ(pg->ListRequests().size(), rows.size());
  for (const RequestRow& r : rows) {
    const auto copied = pg->FindRequest(r.confirmation);
    ASSERT_TRUE(copied) << r.confirmation.text();
    EXPECT_EQ(copied->received, r.received);
    EXPECT_EQ(copied->waiting, r.waiting);
    EXPECT_EQ(ReadAll(*pg, BlobKind::kPackage, r.confirmation.text()),
              ReadAll(*lite, BlobKind::kPackage, r.confirmation.text()));
    const auto reply = lite->WaitingReply(r.confirmation);
    if (reply) {
      EXPECT_EQ(ReadAll(*pg, BlobKind::kReply, std::to_string(reply->id)),
                ReadAll(*lite, BlobKind::kReply, std::to_string(reply->id)));
    }
  }
  EXPECT_EQ(ReadAll(*pg, BlobKind::kUpdate, "updates.ver"), Bytes(20, 8));
  // The numbers and the replies go on after those copied.
  const std::string incoming = pg->IncomingPath();
  ASSERT_TRUE(WritePrivateFile(incoming, Bytes(10, 1)).ok());
  std::optional<ConfirmationNumber> conf;
  ASSERT_TRUE(pg->AddRequest(incoming, InstallationId(1), 'H', 9, "Q.PIF", 10, "new", conf, error))
      << error;
  ASSERT_TRUE(conf);
  EXPECT_EQ(std::set<ConfirmationNumber>(
                {*conf, rows[0].confirmation, rows[1].confirmation, rows[2].confirmation})
                .size(),
            4u);
  const std::string staged = pg->directory() + "replies/.new";
  ASSERT_TRUE(WritePrivateFile(staged, Bytes(5, 1)).ok());
  int64_t id = 0;
  EXPECT_TRUE(pg->AddReply(*conf, staged, 1, "", "", id, error)) << error;
  EXPECT_EQ(id, 4);
  // Not twice into the same database.
  EXPECT_FALSE(CopySqliteState(from, url_, report, error));
  EXPECT_NE(error.find("holds records already"), std::string::npos) << error;
}

}  // namespace
}  // namespace vl::service
