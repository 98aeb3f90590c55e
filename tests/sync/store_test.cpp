// One conformance suite for every termlink-sync database backend: SQLite on a
// temporary file and PostgreSQL on a throw-away server (pg_server.sh).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <limits>
#include <mutex>
#include <set>
#include <thread>

#include "schema.h"
#include "store.h"
#include "unit/test_folder.h"

namespace tlsync {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// A port nobody listens on right now.
int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    close(fd);
    return port;
}

int Script(const std::string& args) {
    return std::system(("'" TLSYNC_PG_SERVER "' " + args).c_str());
}

// The PostgreSQL server, started by the first test that needs it.
struct PgServer {
    std::filesystem::path dir;
    int port = 0;
    std::string Url() const {
        return "postgresql://postgres@127.0.0.1:" + std::to_string(port) + "/fleet";
    }
};

// Reads tables directly, to see what a backend really stored.
Rows Query(const std::string& url, const std::string& sql) {
    Rows rows;
    if (url.rfind("postgresql://", 0) == 0) {
        PGconn* c = PQconnectdb(url.c_str());
        PQsetNoticeProcessor(
            c, [](void*, const char*) {}, nullptr);
        PGresult* r = PQexec(c, sql.c_str());
        EXPECT_NE(PQresultStatus(r), PGRES_FATAL_ERROR) << PQerrorMessage(c);
        for (int i = 0; i < PQntuples(r); ++i) {
            rows.emplace_back();
            for (int j = 0; j < PQnfields(r); ++j)
                rows.back().emplace_back(PQgetvalue(r, i, j), PQgetlength(r, i, j));
        }
        PQclear(r);
        PQfinish(c);
        return rows;
    }
    sqlite3* db = nullptr;
    sqlite3_open(url.substr(7).c_str(), &db);
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    while (st && sqlite3_step(st) == SQLITE_ROW) {
        rows.emplace_back();
        for (int j = 0; j < sqlite3_column_count(st); ++j) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, j));
            rows.back().emplace_back(text ? std::string(text, sqlite3_column_bytes(st, j)) : "");
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

// Punch `i` of a day: user i % 7 at second i.
Punch P(int i) {
    char time[32];
    std::snprintf(time, sizeof time, "2026-01-01 %02d:%02d:%02d", i / 3600 % 24, i / 60 % 60,
                  i % 60);
    return {std::to_string(i % 7), time, 0, 1, 0};
}

std::vector<Punch> Punches(int from, int to) {
    std::vector<Punch> out;
    for (int i = from; i < to; ++i) out.push_back(P(i));
    return out;
}

Download Full(const std::string& terminal, const std::string& serial,
              std::vector<Punch> punches = {}) {
    Download d;
    d.terminal = terminal;
    d.serial = serial;
    d.punches = std::move(punches);
    d.full = true;
    return d;
}

class StoreTest : public ::testing::TestWithParam<std::string> {
  protected:
    static void TearDownTestSuite() {
        if (pg_ && pg_->port) Script("stop '" + pg_->dir.string() + "'");
        if (pg_) std::filesystem::remove_all(pg_->dir);
        pg_.reset();
    }

    void SetUp() override {
        if (GetParam() == "postgresql") {
            if (!pg_) StartPostgres();
            ASSERT_TRUE(pg_ && pg_->port) << "no PostgreSQL server";
            url_ = pg_->Url();
            Query(url_, "DROP TABLE IF EXISTS terminals, punches, users");
        } else {
            dir_ = MakeTestFolder("tlsync-store-");
            ASSERT_FALSE(dir_.empty());
            url_ = "sqlite:" + (dir_ / "sync.db").string();
        }
    }
    void TearDown() override {
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }

    static void StartPostgres() {
        pg_ = std::make_unique<PgServer>();
        pg_->dir = MakeTestFolder("tlsync-pg-");
        for (int attempt = 0; attempt < 3; ++attempt) {
            const int port = FreePort();
            if (Script("start '" + pg_->dir.string() + "' " + std::to_string(port)) == 0) {
                pg_->port = port;
                return;
            }
            Script("stop '" + pg_->dir.string() + "'");
            std::filesystem::remove_all(pg_->dir / "data");
        }
    }

    std::unique_ptr<Store> Open() {
        auto store = OpenStore(url_);
        store->Prepare();
        return store;
    }
    Rows Sql(const std::string& sql) { return Query(url_, sql); }

    // Claims the named terminal (whatever its last success) and returns the
    // claim's token.
    static long long Lease(Store& s, const std::string& name) {
        std::vector<std::string> others;
        for (const auto& e : s.Fleet())
            if (e.name != name) others.push_back(e.name);
        auto c = s.ClaimNext("w", 60000, std::numeric_limits<Millis>::max(), others);
        EXPECT_TRUE(c) << "cannot claim " << name;
        return c ? c->token : -1;
    }

    static TerminalStatus StatusOf(Store& s, const std::string& name) {
        for (auto& t : s.Status())
            if (t.name == name) return t;
        ADD_FAILURE() << "no status for " << name;
        return {};
    }

    static inline std::unique_ptr<PgServer> pg_;
    std::filesystem::path dir_;
    std::string url_;
};

TEST_P(StoreTest, PunchesAreStoredOnceAndOnlyNewOnesCount) {
    auto s = Open();
    s->AddTerminals({{"t1", "udp:10.0.0.1", 0}});
    std::vector<Punch> overlapping = Punches(2, 5);
    overlapping.push_back(P(4));  // twice in one batch
    const struct {
        std::vector<Punch> punches;
        long long added;
    } commits[] = {
        {Punches(0, 3), 3}, {Punches(0, 3), 0}, {overlapping, 2}, {Punches(0, 12001), 11996}};
    long long total = 0;
    for (const auto& c : commits) {
        auto r = s->Commit(Lease(*s, "t1"), Full("t1", "SN1", c.punches), false);
        EXPECT_FALSE(r.serialChanged);
        EXPECT_EQ(r.added, c.added) << c.punches.size() << " punches";
        total += c.added;
    }
    EXPECT_EQ(Sql("SELECT count(*) FROM punches")[0][0], std::to_string(total));
    EXPECT_EQ(StatusOf(*s, "t1").punches, total);
    // The stored row carries the punch's fields, its serial and terminal.
    EXPECT_EQ(Sql("SELECT serial, user_id, punch_time, state, verify, work_code, terminal FROM "
                  "punches WHERE punch_time = '2026-01-01 00:00:04'"),
              (Rows{{"SN1", "4", "2026-01-01 00:00:04", "0", "1", "0", "t1"}}));
}

TEST_P(StoreTest, AnotherSerialIsRefusedUntilRebind) {
    auto s = Open();
    s->AddTerminals({{"t1", "udp:a", 0}});
    const auto claim = s->ClaimNext("w", 60000, s->Now() + 1, {});
    ASSERT_TRUE(claim);
    EXPECT_EQ(s->Commit(claim->token, Full("t1", "SN1", Punches(0, 1)), true).added, 1);

    Download other = Full("t1", "SN2", Punches(1, 3));
    other.usersRead = true;
    other.users = {{"1", "Ann", 0, ""}};
    auto r = s->Commit(claim->token, other, false);
    EXPECT_TRUE(r.serialChanged);
    EXPECT_EQ(r.boundSerial, "SN1");
    EXPECT_EQ(r.added, 0);
    auto st = StatusOf(*s, "t1");
    EXPECT_EQ(st.serial, "SN1");
    EXPECT_EQ(st.punches, 1);
    EXPECT_EQ(st.users, 0);
    EXPECT_EQ(st.leaseOwner, "w");  // nothing changed, the lease neither
    EXPECT_EQ(Sql("SELECT count(*) FROM punches")[0][0], "1");
    EXPECT_EQ(Sql("SELECT count(*) FROM users")[0][0], "0");

    EXPECT_FALSE(s->Rebind("nobody"));
    EXPECT_TRUE(s->Rebind("t1"));
    r = s->Commit(claim->token, other, false);
    EXPECT_FALSE(r.serialChanged);
    EXPECT_EQ(r.added, 2);
    st = StatusOf(*s, "t1");
    EXPECT_EQ(st.serial, "SN2");
    EXPECT_EQ(st.users, 1);
    EXPECT_EQ(st.leaseOwner, "");

    // A second name for a serial already bound is refused with the owner's name.
    s->AddTerminals({{"t2", "udp:c", 0}});
    r = s->Commit(Lease(*s, "t2"), Full("t2", "SN2", Punches(5, 6)), false);
    EXPECT_EQ(r.takenBy, "t1");
    EXPECT_EQ(r.added, 0);
    EXPECT_EQ(StatusOf(*s, "t2").serial, "");

    // Adding a known terminal again changes how it is reached, not its state.
    s->AddTerminals({{"t1", "tcp:b:4370", 7}});
    EXPECT_EQ(s->Fleet()[0].connection, "tcp:b:4370");
    EXPECT_EQ(s->Fleet()[0].key, 7);
    EXPECT_EQ(StatusOf(*s, "t1").serial, "SN2");
    EXPECT_EQ(StatusOf(*s, "t1").punches, 3);
}

TEST_P(StoreTest, ConcurrentClaimsNeverShareATerminal) {
    constexpr int kWorkers = 4, kTerminals = 40;
    std::vector<std::unique_ptr<Store>> stores(kWorkers);
    {
        // Several processes starting at once all prepare the tables.
        std::vector<std::thread> threads;
        for (int w = 0; w < kWorkers; ++w)
            threads.emplace_back([&, w] {
                try {
                    stores[w] = Open();
                } catch (const StoreError& e) {
                    ADD_FAILURE() << e.what();
                }
            });
        for (auto& t : threads) t.join();
    }
    for (auto& s : stores) ASSERT_TRUE(s);
    std::vector<FleetEntry> fleet;
    for (int i = 0; i < kTerminals; ++i) fleet.push_back({"t" + std::to_string(i), "udp:x", 0});
    stores[0]->AddTerminals(fleet);
    const Millis since = stores[0]->Now() + 1;

    std::mutex mutex;
    std::multiset<std::string> claimed;
    std::vector<std::thread> threads;
    for (int w = 0; w < kWorkers; ++w)
        threads.emplace_back([&, w] {
            const std::string owner = "w" + std::to_string(w);
            try {
                while (auto c = stores[w]->ClaimNext(owner, 60000, since, {})) {
                    std::lock_guard<std::mutex> lock(mutex);
                    claimed.insert(c->entry.name);
                }
            } catch (const StoreError& e) {
                ADD_FAILURE() << owner << ": " << e.what();
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(claimed.size(), static_cast<std::size_t>(kTerminals));
    EXPECT_EQ(std::set<std::string>(claimed.begin(), claimed.end()).size(), claimed.size());
}

TEST_P(StoreTest, ExpiredLeaseGoesToAnotherOwnerUnexpiredDoesNot) {
    auto a = Open();
    auto b = Open();
    const auto clock = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    EXPECT_NEAR(static_cast<double>(a->Now()), static_cast<double>(clock), 60000.0);
    a->AddTerminals({{"long", "udp:a", 0}, {"short", "udp:b", 0}});
    const Millis since = a->Now() + 1;
    EXPECT_EQ(a->ClaimNext("A", 60000, since, {})->entry.name, "long");
    const auto aShort = a->ClaimNext("A", 50, since, {});
    EXPECT_EQ(aShort->entry.name, "short");
    EXPECT_EQ(StatusOf(*a, "long").leaseOwner, "A");
    EXPECT_TRUE(StatusOf(*a, "long").leaseUntil.has_value());
    std::this_thread::sleep_for(std::chrono::milliseconds(120));

    auto c = b->ClaimNext("B", 60000, since, {});
    ASSERT_TRUE(c);
    EXPECT_EQ(c->entry.name, "short");
    EXPECT_FALSE(b->ClaimNext("B", 60000, since, {}));
    EXPECT_FALSE(a->Renew("short", aShort->token, 60000));
    EXPECT_TRUE(b->Renew("short", c->token, 60000));
    a->Release("short", aShort->token);  // not A's any more: no effect
    EXPECT_EQ(StatusOf(*a, "short").leaseOwner, "B");
    b->Release("short", c->token);
    EXPECT_EQ(StatusOf(*a, "short").leaseOwner, "");
    EXPECT_FALSE(StatusOf(*a, "short").leaseUntil.has_value());
}

// A worker whose lease ran out and was claimed again (a download that
// stalled longer than its lease) must not store, extend, end or mark what
// is now another claim's.
TEST_P(StoreTest, AStaleClaimIsRefusedEverything) {
    auto a = Open();
    auto b = Open();
    a->AddTerminals({{"t1", "udp:a", 0}});
    const Millis since = a->Now() + 1;
    const auto stale = a->ClaimNext("A", -1, since, {});  // a lease already run out
    const auto current = b->ClaimNext("B", 60000, since, {});
    ASSERT_TRUE(stale && current);
    EXPECT_NE(stale->token, current->token);

    const auto r = a->Commit(stale->token, Full("t1", "SN1", Punches(0, 3)), false);
    EXPECT_TRUE(r.leaseLost);
    EXPECT_EQ(r.added, 0);
    EXPECT_FALSE(a->Renew("t1", stale->token, 60000));
    a->Release("t1", stale->token);
    a->Fail(stale->token, "t1", "late failure", true, 60000);
    auto st = StatusOf(*a, "t1");
    EXPECT_EQ(st.leaseOwner, "B");
    EXPECT_EQ(st.failures, 0);
    EXPECT_EQ(st.lastError, "");
    EXPECT_EQ(st.serial, "");
    EXPECT_EQ(Sql("SELECT count(*) FROM punches")[0][0], "0");

    // The current claim works; once released it cannot be renewed.
    EXPECT_TRUE(b->Renew("t1", current->token, 60000));
    EXPECT_EQ(b->Commit(current->token, Full("t1", "SN1", Punches(0, 3)), true).added, 3);
    b->Release("t1", current->token);
    EXPECT_EQ(StatusOf(*a, "t1").leaseOwner, "");
    EXPECT_FALSE(b->Renew("t1", current->token, 60000));
}

// Tables created before claims had tokens gain the column.
TEST_P(StoreTest, OlderTablesGainTheLeaseToken) {
    std::string old = kTables[0];
    const std::size_t column = old.find(",\n    lease_token");
    ASSERT_NE(column, std::string::npos);
    old.erase(column, old.rfind(')') - column);
    Sql(old);
    Sql("INSERT INTO terminals (name, connection) VALUES ('t1', 'udp:a')");
    auto s = Open();
    const auto c = s->ClaimNext("w", 60000, s->Now() + 1, {});
    ASSERT_TRUE(c);
    EXPECT_EQ(s->Commit(c->token, Full("t1", "SN1", Punches(0, 2)), false).added, 2);
    Open();  // preparing again changes nothing
}

// The serial number as the store keeps it is the one the terminal reports,
// whatever its bytes: a code-page serial must not look changed.
TEST_P(StoreTest, ABoundSerialMatchesTheReportedOneInAnyEncoding) {
    auto s = Open();
    s->AddTerminals({{"t1", "udp:a", 0}});
    const std::string serial = "S<b>\"'&\xE9z";
    EXPECT_EQ(s->Commit(Lease(*s, "t1"), Full("t1", serial, Punches(0, 1)), false).added, 1);
    const auto c = s->ClaimNext("w", 60000, std::numeric_limits<Millis>::max(), {});
    ASSERT_TRUE(c);
    EXPECT_TRUE(s->SameSerial(c->serial, serial));
    EXPECT_FALSE(s->SameSerial(c->serial, "S<b>\"'&z"));
    const auto r = s->Commit(c->token, Full("t1", serial, Punches(1, 2)), false);
    EXPECT_FALSE(r.serialChanged);
    EXPECT_EQ(r.added, 1);
}

TEST_P(StoreTest, FailureBacksOffAndSuccessClearsIt) {
    auto s = Open();
    s->AddTerminals({{"t1", "udp:a", 0}, {"t2", "udp:b", 0}});
    const Millis since = s->Now();  // a commit in this very millisecond counts as done
    const auto first = s->ClaimNext("w", 60000, since, {});
    EXPECT_EQ(first->entry.name, "t1");
    s->Fail(first->token, "t1", "no answer", false, 60000);
    auto st = StatusOf(*s, "t1");
    EXPECT_EQ(st.failures, 1);
    EXPECT_EQ(st.lastError, "no answer");
    EXPECT_FALSE(st.lastContact.has_value());
    EXPECT_EQ(st.leaseOwner, "");
    EXPECT_FALSE(s->ClaimNext("w", 60000, since, {"t2"}));  // t1 is backing off

    s->Fail(first->token, "t1", "refused", true, -1);  // back-off already over
    auto c = s->ClaimNext("w", 60000, since, {"t2"});
    ASSERT_TRUE(c);
    EXPECT_EQ(c->entry.name, "t1");
    EXPECT_EQ(c->failures, 2);
    EXPECT_TRUE(StatusOf(*s, "t1").lastContact.has_value());

    s->Commit(c->token, Full("t1", "SN1"), false);
    st = StatusOf(*s, "t1");
    EXPECT_EQ(st.failures, 0);
    EXPECT_EQ(st.lastError, "");
    EXPECT_TRUE(st.lastSuccess.has_value());
    EXPECT_EQ(st.leaseOwner, "");
    EXPECT_EQ(s->ClaimNext("w", 60000, since, {"t2"}), std::nullopt);  // done since `since`
}

TEST_P(StoreTest, OutstandingCountsOnlyCompleteDownloads) {
    auto s = Open();
    s->AddTerminals({{"t1", "udp:a", 0}, {"t2", "udp:b", 0}, {"t3", "udp:c", 0}});
    const Millis since = s->Now();
    s->Commit(Lease(*s, "t1"), Full("t1", "SN1"), false);
    Download events = Full("t3", "SN3", Punches(0, 2));
    events.full = false;  // real-time events only
    s->Commit(Lease(*s, "t3"), events, false);
    EXPECT_FALSE(StatusOf(*s, "t3").lastSuccess.has_value());
    EXPECT_TRUE(StatusOf(*s, "t3").lastContact.has_value());

    EXPECT_EQ(s->Outstanding(since, {}), (std::vector<std::string>{"t2", "t3"}));
    EXPECT_EQ(s->Outstanding(since, {"t3"}), (std::vector<std::string>{"t2"}));
    EXPECT_EQ(s->ClaimNext("w", 60000, since, {"t2"})->entry.name, "t3");
    EXPECT_FALSE(s->ClaimNext("w", 60000, since, {"t2"}));
    // Leased terminals are still outstanding; an older cut-off has none.
    EXPECT_EQ(s->Outstanding(since, {}), (std::vector<std::string>{"t2", "t3"}));
    EXPECT_EQ(s->Outstanding(since - 86400000, {"t2", "t3"}), std::vector<std::string>{});
}

TEST_P(StoreTest, UsersAreReplacedWhenRead) {
    auto s = Open();
    s->AddTerminals({{"t1", "udp:a", 0}});
    const struct {
        bool read;
        std::vector<UserRow> users;
        Rows stored;
    } steps[] = {
        {true,
         {{"1", "Ann", 1, "Sales"}, {"2", "Bob", 0, ""}},
         {{"1", "Ann", "1", "Sales"}, {"2", "Bob", "0", ""}}},
        {false, {}, {{"1", "Ann", "1", "Sales"}, {"2", "Bob", "0", ""}}},
        {true,
         {{"2", "Bobby", 2, "Ops"}, {"3", "Cy", 0, ""}},
         {{"2", "Bobby", "2", "Ops"}, {"3", "Cy", "0", ""}}},
    };
    for (const auto& step : steps) {
        Download d = Full("t1", "SN1");
        d.usersRead = step.read;
        d.users = step.users;
        s->Commit(Lease(*s, "t1"), d, false);
        EXPECT_EQ(Sql("SELECT user_id, name, department, department_name FROM users "
                      "WHERE serial = 'SN1' AND terminal = 't1' ORDER BY user_id"),
                  step.stored);
        EXPECT_EQ(StatusOf(*s, "t1").users, static_cast<long long>(step.stored.size()));
    }
}

TEST_P(StoreTest, TextsRoundTripByteForByte) {
    const std::vector<std::string> texts = {
        "O'Brien \"quoted\"", "a,b",      "{braces}",
        "back\\slash",        "NULL",     " blank ",
        "Zoë 张三",           "\"{,}'\\", "x;DROP TABLE punches;--"};
    auto s = Open();
    std::vector<FleetEntry> fleet;
    for (const auto& t : texts) fleet.push_back({t, "tcp:" + t, 1});
    s->AddTerminals(fleet);
    std::vector<std::string> sorted = texts;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::string> names;
    for (const auto& e : s->Fleet()) {
        names.push_back(e.name);
        EXPECT_EQ(e.connection, "tcp:" + e.name);
    }
    EXPECT_EQ(names, sorted);

    // Every name but one skipped: the one left is the one claimed.
    const Millis since = s->Now() + 1;
    for (const auto& pick : texts) {
        std::vector<std::string> skip;
        for (const auto& t : texts)
            if (t != pick) skip.push_back(t);
        EXPECT_EQ(s->Outstanding(since, skip), std::vector<std::string>{pick});
        auto c = s->ClaimNext("w", 60000, since, skip);
        ASSERT_TRUE(c) << pick;
        EXPECT_EQ(c->entry.name, pick);
        Download d = Full(pick, pick, {{pick, "2026-01-01 08:00:00", 0, 0, 0}});
        d.usersRead = true;
        d.users = {{pick, pick, 0, pick}};
        EXPECT_EQ(s->Commit(c->token, d, false).added, 1) << pick;
        EXPECT_EQ(StatusOf(*s, pick).serial, pick);
    }
    Rows stored =
        Sql("SELECT p.user_id, u.name, u.department_name, u.terminal, p.terminal, "
            "p.serial FROM punches p JOIN users u ON u.serial = p.serial AND "
            "u.user_id = p.user_id");
    ASSERT_EQ(stored.size(), texts.size());
    for (const auto& row : stored) EXPECT_EQ(row, std::vector<std::string>(6, row[0]));

    // A terminal's 8-bit code page is not always UTF-8: such an ID is still
    // stored, and its punches still find the user.
    Download d = Full("a,b", "a,b", {{"\xE9\xFF", "2026-01-02 08:00:00", 0, 0, 0}});
    d.usersRead = true;
    d.users = {{"\xE9\xFF", "Zoë", 0, ""}};
    EXPECT_EQ(s->Commit(Lease(*s, "a,b"), d, false).added, 1);
    EXPECT_EQ(Sql("SELECT u.name FROM punches p JOIN users u ON u.serial = p.serial AND "
                  "u.user_id = p.user_id WHERE p.punch_time = '2026-01-02 08:00:00'"),
              (Rows{{"Zoë"}}));
}

TEST_P(StoreTest, BrokenConnectionThrowsAndTheNextCallReconnects) {
    if (GetParam() != "postgresql") GTEST_SKIP() << "a file has no connection to lose";
    auto s = Open();
    s->AddTerminals({{"t1", "udp:a", 0}});
    Sql("SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity "
        "WHERE datname = 'fleet' AND pid <> pg_backend_pid()");
    EXPECT_THROW(s->Fleet(), StoreError);
    EXPECT_EQ(s->Fleet().size(), 1u);
}

// Another session holds a lock the store's statement needs: the statement
// gives up (the server's lock timeout) instead of waiting for ever, and the
// connection is usable afterwards.
TEST_P(StoreTest, ALockHeldElsewhereEndsTheWait) {
    if (GetParam() != "postgresql") GTEST_SKIP() << "SQLite waits its busy timeout";
    auto s = Open();
    s->AddTerminals({{"t1", "udp:a", 0}});
    PGconn* holder = PQconnectdb(url_.c_str());
    PQclear(PQexec(holder, "BEGIN"));
    PQclear(PQexec(holder, "LOCK TABLE terminals IN ACCESS EXCLUSIVE MODE"));
    auto blocked = std::async(std::launch::async, [&] {
        try {
            s->Fleet();
            return std::string("no error");
        } catch (const StoreError& e) {
            return std::string(e.what());
        }
    });
    // Bounds only a hang: the server ends the wait well before.
    const bool ended = blocked.wait_for(std::chrono::minutes(3)) == std::future_status::ready;
    PQclear(PQexec(holder, "ROLLBACK"));
    PQfinish(holder);
    ASSERT_TRUE(ended);
    EXPECT_NE(blocked.get().find("lock timeout"), std::string::npos);
    EXPECT_EQ(s->Fleet().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Backends, StoreTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

TEST(PostgresStore, ErrorsNameTheDatabaseWithoutItsPassword) {
    const std::string port = std::to_string(FreePort());
    try {
        OpenStore("postgresql://sync:secret@127.0.0.1:" + port +
                  "/fleet?password=secret&connect_timeout=5");
        FAIL() << "connected to a closed port";
    } catch (const StoreError& e) {
        const std::string message = e.what();
        EXPECT_EQ(
            message.rfind("postgresql://sync@127.0.0.1:" + port + "/fleet?connect_timeout=5: ", 0),
            0u)
            << message;
        EXPECT_EQ(message.find("secret"), std::string::npos) << message;
    }
}

// A server that takes the connection and never answers (a half-open or
// hung server): connecting gives up instead of waiting for ever.
TEST(PostgresStore, ASilentServerEndsTheConnectionAttempt) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(fd, 4), 0);  // the kernel accepts; nobody ever answers
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    const std::string url =
        "postgresql://sync@127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/fleet";
    auto attempt = std::async(std::launch::async, [url] {
        try {
            OpenStore(url);
            return std::string("connected");
        } catch (const StoreError& e) {
            return std::string(e.what());
        }
    });
    // Bounds only a hang: the connect timeout ends the attempt well before.
    const bool ended = attempt.wait_for(std::chrono::minutes(3)) == std::future_status::ready;
    close(fd);
    ASSERT_TRUE(ended);
    EXPECT_EQ(attempt.get().rfind(url + ": ", 0), 0u);
}

int OpenDescriptors() {
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

// A SQLite file that opens but is no database: the constructor fails after
// opening, and what it opened is closed.
TEST(SqliteStore, AFailedOpenKeepsNoDescriptor) {
    const auto dir = MakeTestFolder("tlsync-store-");
    ASSERT_FALSE(dir.empty());
    const auto path = dir / "not-a-database.db";
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        for (int i = 0; i < 64; ++i) std::fputs("this is not a SQLite database file\n", f);
        std::fclose(f);
    }
    const int before = OpenDescriptors();
    for (int i = 0; i < 8; ++i) EXPECT_THROW(OpenStore("sqlite:" + path.string()), StoreError);
    EXPECT_EQ(OpenDescriptors(), before);
    // Without `create`, a file that is not there is an error and stays absent.
    EXPECT_THROW(OpenStore("sqlite:" + (dir / "nosuch.db").string(), false), StoreError);
    EXPECT_FALSE(std::filesystem::exists(dir / "nosuch.db"));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tlsync
