/*
** The upgrade control with a tester standing in for a conversion service:
** finding the server through the name server, protocol negotiation,
** subscriptions of both versions, triggers and their confirmations as a
** watcher and the record see them, and the databases kept before an
** upgrade with the record of the upgrade under way.
*/
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

#include "database_agent.h"
#include "database_client.h"
#include "platform_services.h"
#include "testkit.h"
#include "upgrade_control.h"
#include "upgrade_driver.h"
#include "upgrade_triggers.h"

using namespace testkit;
using namespace host;

namespace {

struct UpgradeControlTest : ::testing::Test {
  TempDir dir;
  std::unique_ptr<TestNode> node;
  std::unique_ptr<Tester> t;
  PROCESS server = 0;

  void boot(std::map<std::string, std::string> settings = {}) {
    NodeConfig config;
    config.settings = std::move(settings);
    node = std::make_unique<TestNode>(dir, config);
    t = std::make_unique<Tester>(*node);
    server = t->hunt_for(OSA_UPGRADE_CONTROL_PROC);
    ASSERT_NE(server, 0u);
  }

  void TearDown() override {
    t.reset();
    node.reset();
  }

  template <class Layout>
  Layout *receive_as(SIGSELECT number, OSTIME ms = 1000) {
    SIGNAL *sig = t->receive_w_tmo(ms, {number});
    if (sig == nullptr) return nullptr;
    auto *view = sig_view<Layout>(sig);
    EXPECT_NE(view, nullptr) << "signal 0x" << std::hex << number << " too short";
    if (view == nullptr) free_buf(&sig);
    return view;
  }

  template <class Layout>
  void drop(Layout *&layout) {
    SIGNAL *sig = reinterpret_cast<SIGNAL *>(layout);
    free_buf(&sig);
    layout = nullptr;
  }

  template <class Layout>
  void send_to_server(Layout *layout) {
    SIGNAL *sig = reinterpret_cast<SIGNAL *>(layout);
    send(&sig, server);
  }

  /* {signal number of the answer, version word} */
  std::pair<SIGSELECT, uint32_t> initiate(uint32_t a, uint32_t b, uint32_t c) {
    auto *req = make_signal<OsaUciInitiateServiceReq>(OSA_UCI_INITIATE_SERVICE_REQ);
    req->protocolVersion[0] = a;
    req->protocolVersion[1] = b;
    req->protocolVersion[2] = c;
    send_to_server(req);
    SIGNAL *answer = t->receive_w_tmo(1000, {OSA_UCI_INITIATE_SERVICE_CFM, OSA_UCI_INITIATE_SERVICE_REJ});
    if (answer == nullptr) return {0, 0};
    auto *view = sig_view<OsaUciInitiateServiceCfm>(answer);
    std::pair<SIGSELECT, uint32_t> result{answer->sig_no, view ? view->protocolVersion : 0xdead};
    free_buf(&answer);
    return result;
  }

  uint16_t subscribe(const char *client, bool version1 = false) {
    auto *req = make_signal<OsaUciSubscribeReq>(version1 ? OSA_UPI_UCI_SUBSCRIBE_REQ : OSA_UCI_SUBSCRIBE_REQ);
    strcpy(req->clientName, client);
    strcpy(req->lmIdentity, "CXC1234567_R1A");
    send_to_server(req);
    auto *cfm = receive_as<OsaUpiUciSubscribeCfm>(OSA_UPI_UCI_SUBSCRIBE_CFM);
    if (cfm == nullptr) return 0xffff;
    EXPECT_STREQ(cfm->clientName, client);
    uint16_t result = cfm->result;
    drop(cfm);
    return result;
  }

  std::string next_trigger() {
    SIGNAL *sig = t->receive_w_tmo(1000, {OSA_UPI_UCI_TRIGGER_IND});
    if (sig == nullptr) return "<none>";
    OSBUFSIZE size = sigsize(&sig);
    std::string name;
    if (size > 36) name.assign(reinterpret_cast<char *>(sig) + 36, strnlen(reinterpret_cast<char *>(sig) + 36, size - 36));
    free_buf(&sig);
    return name;
  }

  void begin_upgrade(const std::string &file);

  /* The tester connects to the database name, as a service does. */
  void connect_as(const char *database) {
    const VirtaDbApi &api = DatabaseService::api();
    api.dbiInit();
    api.dbiConnect(api.dbiGetClient(), database, nullptr, nullptr, nullptr, nullptr, 0, 0);
    SIGNAL *connected = t->receive_w_tmo(1000, {DBI_SIGNO});
    ASSERT_NE(connected, nullptr);
    api.dbiDispatch(api.dbiGetClient(), &connected);
  }

  /* The tester, a watcher, confirms the trigger and waits until the server
  ** has followed the confirmation (it does before it tells its watchers). */
  void confirm_followed(const char *trigger, uint16_t result, const char *text = "") {
    confirm(trigger, result, text);
    SIGNAL *told = t->receive_w_tmo(1000, {UC_CONFIRMATION_IND});
    ASSERT_NE(told, nullptr);
    free_buf(&told);
  }

  void confirm(const char *trigger, uint16_t result, const char *text) {
    auto *cfm = make_signal<OsaUciTriggerCfm>(OSA_UCI_TRIGGER_CFM);
    cfm->result = result;
    strcpy(cfm->triggerName, trigger);
    strcpy(cfm->text, text);
    send_to_server(cfm);
  }
};

TEST_F(UpgradeControlTest, TheServerIsFoundThroughItsPublicationAndReportsItsWithdrawal) {
  boot();
  const char *name = VIRTA_UPGRADE_CONTROL_SERVER;
  size_t length = strlen(name);
  SIGNAL *req = alloc(static_cast<OSBUFSIZE>(length + 24), NS_SUBSCRIBE_SIG_REQ);
  reinterpret_cast<uint32_t *>(req)[2] = static_cast<uint32_t>(length);
  memcpy(reinterpret_cast<char *>(req) + 16, name, length);
  memcpy(reinterpret_cast<char *>(req) + 16 + length, &VIRTA_UCI_SERVER_UP_IND, 4);
  send(&req, t->hunt_for("ose_ns"));
  SIGNAL *up = t->receive_w_tmo(1000, {VIRTA_UCI_SERVER_UP_IND});
  ASSERT_NE(up, nullptr);
  EXPECT_EQ(sender(&up), server);
  free_buf(&up);
  set_publication(*node, server, false);
  SIGNAL *gone = t->receive_w_tmo(1000, {VIRTA_UCI_UNPUBLISH_IND});
  ASSERT_NE(gone, nullptr);
  EXPECT_EQ(sender(&gone), server);
  free_buf(&gone);
}

TEST_F(UpgradeControlTest, NegotiationSelectsTheHighestCommonVersionOrRejects) {
  struct Case {
    std::map<std::string, std::string> settings;
    uint32_t offered[3];
    SIGSELECT answer;
    uint32_t version;
  } cases[] = {
      {{}, {2, 1, 1}, OSA_UCI_INITIATE_SERVICE_CFM, 2},
      {{}, {1, 1, 1}, OSA_UCI_INITIATE_SERVICE_CFM, 1},
      {{}, {1, 3, 2}, OSA_UCI_INITIATE_SERVICE_CFM, 2},
      {{}, {3, 4, 5}, OSA_UCI_INITIATE_SERVICE_REJ, 2},
      {{{"uc.versions", "1"}}, {2, 1, 1}, OSA_UCI_INITIATE_SERVICE_CFM, 1},
      {{{"uc.reject", "1"}}, {2, 1, 1}, OSA_UCI_INITIATE_SERVICE_REJ, 2},
  };
  for (const Case &k : cases) {
    boot(k.settings);
    auto [answer, version] = initiate(k.offered[0], k.offered[1], k.offered[2]);
    EXPECT_EQ(answer, k.answer) << k.offered[0] << k.offered[1] << k.offered[2];
    EXPECT_EQ(version, k.version) << k.offered[0] << k.offered[1] << k.offered[2];
    TearDown();
  }
}

TEST_F(UpgradeControlTest, TriggersReachSubscribersAndConfirmationsComeBackToTheWatcher) {
  boot();
  ASSERT_EQ(initiate(2, 1, 1).second, 2u);
  uc_watch(server);
  EXPECT_EQ(subscribe("MpSwAUE"), 0);
  auto *sub = receive_as<UcSubscriberInd>(UC_SUBSCRIBER_IND);
  ASSERT_NE(sub, nullptr);
  EXPECT_STREQ(sub->clientName, "MpSwAUE");
  EXPECT_STREQ(sub->lmIdentity, "CXC1234567_R1A");
  EXPECT_EQ(sub->protocolVersion, 2u);
  EXPECT_EQ(sub->pid, t->pid());
  drop(sub);

  EXPECT_EQ(uc_send_trigger(server, "MpSwAUE", "CONVERT"), 1u);
  EXPECT_EQ(next_trigger(), "CONVERT");
  confirm("CONVERT", 1, "Convert_X_1_to_X_2 failed: no table");
  auto *cfm = receive_as<UcConfirmationInd>(UC_CONFIRMATION_IND);
  ASSERT_NE(cfm, nullptr);
  EXPECT_STREQ(cfm->clientName, "MpSwAUE");
  EXPECT_STREQ(cfm->triggerName, "CONVERT");
  EXPECT_EQ(cfm->result, 1);
  EXPECT_STREQ(cfm->reason, "Convert_X_1_to_X_2 failed: no table");
  drop(cfm);

  std::string long_name(40, 'L');
  EXPECT_EQ(uc_send_trigger(server, "", long_name), 1u);
  EXPECT_EQ(next_trigger(), long_name);
  EXPECT_EQ(uc_send_trigger(server, "SomebodyElse", "FINISH"), 0u);
  EXPECT_EQ(t->receive_w_tmo(100, {OSA_UPI_UCI_TRIGGER_IND}), nullptr);

  auto record = UpgradeLog::of(*node)->confirmations();
  ASSERT_EQ(record.size(), 1u);
  EXPECT_EQ(record[0].client, "MpSwAUE");
  EXPECT_EQ(record[0].trigger, "CONVERT");
  EXPECT_EQ(record[0].result, 1);
  EXPECT_EQ(record[0].reason, "Convert_X_1_to_X_2 failed: no table");
}

/* No subscriber to send to is an answer of 0; a server that does not
** answer at all is none, so that a sender never takes it for "sent to
** nobody" and goes on. */
TEST_F(UpgradeControlTest, ASendThatTheServerNeverAnswersIsNoAnswerNotNobody) {
  boot();
  EXPECT_EQ(uc_send_trigger(server, "Nobody", "CONVERT"), std::optional<uint32_t>(0));
  PROCESS silent = node->start_platform_process("silent", [] {
    static const SIGSELECT any[] = {0};
    for (;;) {
      SIGNAL *sig = receive(any);
      free_buf(&sig);
    }
  });
  EXPECT_EQ(uc_send_trigger(silent, "", "CONVERT"), std::nullopt);
}

TEST_F(UpgradeControlTest, VersionOneSubscriptionsAndConfirmationsCarryTheClientName) {
  boot();
  EXPECT_EQ(subscribe("OldClient", true), 0);
  EXPECT_EQ(uc_send_trigger(server, "OldClient", "FINISH"), 1u);
  EXPECT_EQ(next_trigger(), "FINISH");
  uc_watch(server);
  auto *sub = receive_as<UcSubscriberInd>(UC_SUBSCRIBER_IND);
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->protocolVersion, 1u);
  drop(sub);
  auto *cfm = make_signal<OsaUpiUciTriggerCfm>(OSA_UPI_UCI_TRIGGER_CFM);
  strcpy(cfm->clientName, "OldClient");
  strcpy(cfm->triggerName, "FINISH");
  cfm->result = 0;
  send_to_server(cfm);
  auto *ind = receive_as<UcConfirmationInd>(UC_CONFIRMATION_IND);
  ASSERT_NE(ind, nullptr);
  EXPECT_STREQ(ind->clientName, "OldClient");
  EXPECT_STREQ(ind->triggerName, "FINISH");
  EXPECT_EQ(ind->result, 0);
  EXPECT_STREQ(ind->reason, "");
  EXPECT_EQ(ind->protocolVersion, 1u);
  drop(ind);
}

TEST_F(UpgradeControlTest, ShortSignalsAreTracedAndChangeNothing) {
  boot();
  uc_watch(server);
  for (SIGSELECT number : {OSA_UCI_INITIATE_SERVICE_REQ, OSA_UCI_SUBSCRIBE_REQ, OSA_UCI_TRIGGER_CFM,
                           OSA_UPI_UCI_TRIGGER_CFM, OSA_UCI_PROGRESS_IND}) {
    SIGNAL *sig = alloc(12, number);
    send(&sig, server);
  }
  SIGNAL *answer = t->receive_w_tmo(1000);
  EXPECT_EQ(answer, nullptr);
  if (answer != nullptr) free_buf(&answer);
  EXPECT_EQ(node->traces_with("is too short: ignored").size(), 5u);
  EXPECT_TRUE(UpgradeLog::of(*node)->confirmations().empty());
  EXPECT_TRUE(UpgradeLog::of(*node)->subscribers().empty());
}

TEST_F(UpgradeControlTest, RefusedOrDeadSubscribersGetNoTriggers) {
  boot({{"uc.subscribe_result", "1"}});
  EXPECT_EQ(subscribe("Refused"), 1);
  EXPECT_EQ(uc_send_trigger(server, "", "CONVERT"), 0u);

  node->set_setting("uc.subscribe_result", "0");
  PROCESS client = node->start_platform_process("client", [] {
    PROCESS uc = hunt_w_tmo(OSA_UPGRADE_CONTROL_PROC, 1000);
    auto *req = reinterpret_cast<OsaUciSubscribeReq *>(alloc(sizeof(OsaUciSubscribeReq), OSA_UCI_SUBSCRIBE_REQ));
    strcpy(req->clientName, "Mortal");
    SIGNAL *sig = reinterpret_cast<SIGNAL *>(req);
    send(&sig, uc);
    delay(1000000);
  });
  t->run_for(10);
  auto subscribers = UpgradeLog::of(*node)->subscribers();
  ASSERT_EQ(subscribers.size(), 1u);
  EXPECT_EQ(subscribers[0].client, "Mortal");
  kill_proc(client);
  EXPECT_EQ(uc_send_trigger(server, "", "CONVERT"), 0u);
}

/* ---- the databases kept before CONVERT ---- */

void sql(const std::string &file, const std::string &text) {
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, text.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << text;
  sqlite3_close(db);
}

/* The ids of table t, in order, as one text ("1 2 3"); "no database" when the file cannot be read. */
std::string ids_in(const std::string &file) {
  sqlite3 *db = nullptr;
  std::string ids = "no database";
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, "select group_concat(id, ' ') from (select id from t order by id)", -1, &stmt,
                           nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0) != nullptr)
      ids = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return ids;
}

void write_text_file(const std::string &file, const char *text) {
  FILE *f = fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs(text, f);
  fclose(f);
}

bool exists(const std::string &file) { return std::filesystem::exists(file); }

std::string read_text(const std::string &file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

/* Every database file is copied before the first trigger of an upgrade
** that changes tables reaches a subscriber, work a client was not yet told
** is done included; later triggers of that upgrade copy nothing and name
** the first copy again, until CONFIRMED ends the upgrade (its record stays,
** marked ended); the next upgrade keeps a new copy and never overwrites an
** earlier one. */
TEST_F(UpgradeControlTest, EveryDatabaseIsCopiedBesideItsFileBeforeCONVERTIsSent) {
  std::string config = dir.file("config.db"), absent = dir.file("absent.db");
  sql(config, "create table t (id integer primary key); insert into t values (1); insert into t values (2)");
  boot({{"db.default", config}, {"db.ose/other", absent}});
  ASSERT_EQ(subscribe("MpSwAUE"), 0);

  const VirtaDbApi &api = DatabaseService::api();
  api.dbiInit();
  DbiHandle connection = api.dbiConnect(api.dbiGetClient(), "ose/rtrdb", nullptr, nullptr, nullptr, nullptr, 0, 0);
  SIGNAL *connected = t->receive_w_tmo(1000, {DBI_SIGNO});
  ASSERT_NE(connected, nullptr);
  api.dbiDispatch(api.dbiGetClient(), &connected);
  api.dbiExecute(connection, "insert into t values (3)", nullptr, nullptr, 0); /* its completion is not dispatched */

  EXPECT_EQ(uc_send_trigger(server, "", "CONVERT"), 1u);
  std::string first = config + ".before-convert-1";
  EXPECT_EQ(ids_in(first), "1 2 3"); /* made before the trigger went out */
  EXPECT_EQ(next_trigger(), "CONVERT");
  EXPECT_EQ(node->traces_with("database " + config + " kept as " + first).size(), 1u);
  EXPECT_EQ(node->traces_with("database " + absent + " does not exist: nothing to keep").size(), 1u);
  EXPECT_FALSE(exists(absent));

  api.dbiExecute(connection, "insert into t values (4)", nullptr, nullptr, 0);
  EXPECT_EQ(uc_send_trigger(server, "", "FINISH"), 1u);
  EXPECT_EQ(next_trigger(), "FINISH");
  EXPECT_EQ(uc_send_trigger(server, "", "CONVERT"), 1u);
  EXPECT_EQ(next_trigger(), "CONVERT");
  EXPECT_EQ(ids_in(first), "1 2 3");
  EXPECT_FALSE(exists(config + ".before-convert-2"));
  EXPECT_EQ(read_text(config + ".upgrade"), "copy config.db.before-convert-1\nservices MpSwAUE\n");

  uc_watch(server); /* the server records and ends the upgrade before it tells its watchers of the confirmation */
  confirm_followed("CONVERT", 0); /* the tester's connection was open as it went out: it converted the database */
  const std::string converted = "copy config.db.before-convert-1\nservices MpSwAUE\nconverted MpSwAUE\nnames ose/rtrdb\n";
  EXPECT_EQ(read_text(config + ".upgrade"), converted);
  EXPECT_EQ(uc_send_trigger(server, "", "CONFIRMED"), 1u);
  EXPECT_EQ(next_trigger(), "CONFIRMED");
  confirm_followed("CONFIRMED", 0);
  ASSERT_EQ(UpgradeLog::of(*node)->ended().size(), 1u);
  EXPECT_EQ(UpgradeLog::of(*node)->ended()[0].copy, first);
  EXPECT_EQ(read_text(config + ".upgrade"), converted + "ended\n");
  EXPECT_TRUE(exists(first)); /* the copy stays */
  EXPECT_EQ(uc_send_trigger(server, "", "ZBTINITIATE"), 1u);
  EXPECT_EQ(next_trigger(), "ZBTINITIATE");
  EXPECT_EQ(ids_in(first), "1 2 3");
  EXPECT_EQ(ids_in(config + ".before-convert-2"), "1 2 3 4");
  EXPECT_FALSE(exists(config + ".before-convert-3"));

  auto backups = UpgradeLog::of(*node)->backups();
  ASSERT_EQ(backups.size(), 4u);
  EXPECT_EQ(backups[0].file, config);
  EXPECT_EQ(backups[0].copy, first);
  EXPECT_EQ(backups[0].error, "");
  EXPECT_FALSE(backups[0].earlier);
  for (size_t i : {1, 2}) {
    EXPECT_EQ(backups[i].copy, first);
    EXPECT_TRUE(backups[i].earlier);
  }
  EXPECT_EQ(backups[3].copy, config + ".before-convert-2");
  EXPECT_FALSE(backups[3].earlier);
}

TEST_F(UpgradeControlTest, NoCopyIsMadeWithoutASubscriberOrWhenSwitchedOff) {
  std::string config = dir.file("config.db");
  sql(config, "create table t (id integer primary key)");
  boot({{"db.default", config}});
  EXPECT_EQ(uc_send_trigger(server, "", "CONVERT"), 0u);
  node->set_setting("uc.backup", "0");
  ASSERT_EQ(subscribe("MpSwAUE"), 0);
  EXPECT_EQ(uc_send_trigger(server, "", "CONVERT"), 1u);
  EXPECT_EQ(next_trigger(), "CONVERT");
  EXPECT_FALSE(exists(config + ".before-convert-1"));
  EXPECT_TRUE(UpgradeLog::of(*node)->backups().empty());
}

/* A conversion that could not be undone is not started, nor is a FINISH. */
TEST_F(UpgradeControlTest, ACONVERTWhoseDatabaseCannotBeCopiedIsNotSent) {
  std::string garbage = dir.file("config.db");
  write_text_file(garbage, "no database in here\n");
  boot({{"db.default", garbage}});
  ASSERT_EQ(subscribe("MpSwAUE"), 0);
  EXPECT_EQ(uc_send_trigger(server, "", "CONVERT"), 0u);
  EXPECT_EQ(t->receive_w_tmo(100, {OSA_UPI_UCI_TRIGGER_IND}), nullptr);
  auto backups = UpgradeLog::of(*node)->backups();
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(backups[0].error, "cannot open " + garbage + ": file is not a database");
  EXPECT_FALSE(exists(backups[0].copy));
  EXPECT_EQ(node->traces_with("trigger CONVERT not sent: a database could not be kept").size(), 1u);
  EXPECT_EQ(uc_send_trigger(server, "", "FINISH"), 0u);
  EXPECT_EQ(uc_send_trigger(server, "", "CONFIRMED"), 1u); /* changes no table */
  EXPECT_EQ(next_trigger(), "CONFIRMED");
  EXPECT_FALSE(exists(garbage + ".upgrade"));
}

/* A database whose tables cannot be read (another program holds a lock
** on it past db.busy_timeout_ms) is no file without a marker of work under
** way: no copy is kept of it and the trigger is not sent, the cause
** named. */
TEST_F(UpgradeControlTest, ADatabaseWhoseTablesCannotBeReadIsNotKept) {
  std::string file = dir.file("config.db");
  sqlite3 *holder = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "pragma journal_mode=delete; create table SueStepUnderWay_x (a integer); "
                                 "begin exclusive; insert into SueStepUnderWay_x values (1)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  boot({{"db.default", file}, {"db.busy_timeout_ms", "50"}});
  ASSERT_EQ(subscribe("MpSwAUE"), 0);
  EXPECT_EQ(uc_send_trigger(server, "", "CONVERT"), 0u);
  auto backups = UpgradeLog::of(*node)->backups();
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(backups[0].error, "cannot open " + file + ": database is locked after 50 ms (another program holds a "
                              "lock on the file: a db_tool, an sqlite3 shell or a program in a transaction on it; once "
                              "it is done run again, or wait longer with --set db.busy_timeout_ms=MS)");
  EXPECT_FALSE(exists(file + ".before-convert-1"));
  sqlite3_exec(holder, "rollback", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
}

/* The tester, subscribed as MpSwAUE on a node whose database is file, has
** had the first trigger of an upgrade: the copy is kept and recorded. */
void UpgradeControlTest::begin_upgrade(const std::string &file) {
  sql(file, "create table t (id integer primary key)");
  boot({{"db.default", file}});
  ASSERT_EQ(subscribe("MpSwAUE"), 0);
  ASSERT_EQ(uc_send_trigger(server, "", "ZBTINITIATE"), 1u);
  ASSERT_EQ(next_trigger(), "ZBTINITIATE");
}

/* A CONFIRMED that a service answered with anything but 0 did not end the
** upgrade: its record stays under way, and the next CONFIRMED answered
** with 0 ends it. */
TEST_F(UpgradeControlTest, ACONFIRMEDNotAnsweredWithZeroLeavesTheUpgradeUnderWay) {
  std::string config = dir.file("config.db");
  ASSERT_NO_FATAL_FAILURE(begin_upgrade(config));
  uc_watch(server);
  ASSERT_NO_FATAL_FAILURE(connect_as("ose/rtrdb"));
  ASSERT_EQ(uc_send_trigger(server, "", "CONVERT"), 1u);
  ASSERT_EQ(next_trigger(), "CONVERT");
  ASSERT_NO_FATAL_FAILURE(confirm_followed("CONVERT", 0));
  const std::string under_way = "copy config.db.before-convert-1\nservices MpSwAUE\nconverted MpSwAUE\nnames ose/rtrdb\n";
  struct Case {
    uint16_t result;
    std::string record;
  } cases[] = {{1, under_way}, {2, under_way}, {0, under_way + "ended\n"}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.result);
    ASSERT_EQ(uc_send_trigger(server, "", "CONFIRMED"), 1u);
    ASSERT_EQ(next_trigger(), "CONFIRMED");
    confirm("CONFIRMED", k.result, k.result == 0 ? "" : "not finished");
    SIGNAL *told = t->receive_w_tmo(1000, {UC_CONFIRMATION_IND}); /* the record is written before it is told */
    ASSERT_NE(told, nullptr);
    free_buf(&told);
    EXPECT_EQ(read_text(config + ".upgrade"), k.record);
    EXPECT_EQ(UpgradeLog::of(*node)->ended().size(), k.result == 0 ? 1u : 0u);
  }
}

/* A stand-in for a conversion service in a process of its own: it
** subscribes as MpSwAUE, connects to the database before its trigger,
** during its run or never, and then confirms the trigger with 0, or dies
** in the middle of its run. */
enum class Connects { Before, During, Never };

void conversion_stand_in(Connects connects, bool dies, const char *client = "MpSwAUE", bool confirms = true) {
  const VirtaDbApi &api = DatabaseService::api();
  auto connect = [&api] {
    api.dbiInit();
    api.dbiConnect(api.dbiGetClient(), "ose/rtrdb", nullptr, nullptr, nullptr, nullptr, 0, 0);
    static const SIGSELECT done[] = {1, DBI_SIGNO};
    SIGNAL *connected = receive(done);
    api.dbiDispatch(api.dbiGetClient(), &connected);
  };
  if (connects == Connects::Before) connect();
  PROCESS uc = hunt_w_tmo(OSA_UPGRADE_CONTROL_PROC, 1000);
  auto *req = reinterpret_cast<OsaUciSubscribeReq *>(alloc(sizeof(OsaUciSubscribeReq), OSA_UCI_SUBSCRIBE_REQ));
  strcpy(req->clientName, client);
  SIGNAL *sig = reinterpret_cast<SIGNAL *>(req);
  send(&sig, uc);
  static const SIGSELECT trigger[] = {1, OSA_UPI_UCI_TRIGGER_IND};
  SIGNAL *in = receive(trigger);
  free_buf(&in);
  if (connects == Connects::During) connect();
  if (dies) kill_proc(current_process());
  static const SIGSELECT nothing[] = {1, 0x7FFFFFFF};
  if (!confirms) receive(nothing); /* until it is killed */
  auto *cfm = reinterpret_cast<OsaUciTriggerCfm *>(alloc(sizeof(OsaUciTriggerCfm), OSA_UCI_TRIGGER_CFM));
  strcpy(cfm->triggerName, "CONVERT");
  SIGNAL *out = reinterpret_cast<SIGNAL *>(cfm);
  send(&out, uc);
  receive(nothing);
}

/* A service has converted a database when it confirmed its CONVERT with 0
** and used the database in the run (a connection open when the trigger
** went out, or made since): one it never connected to, or a CONVERT it
** died in, leaves no "converted" in the record, and FINISH waits. */
TEST_F(UpgradeControlTest, AServiceHasConvertedOnlyADatabaseItUsedInARunItConfirmed) {
  struct Case {
    const char *name;
    Connects connects;
    bool dies;
    const char *converted; /* the record's line after the CONVERT */
  } cases[] = {
      {"connected before", Connects::Before, false, "converted MpSwAUE\nnames ose/rtrdb\n"},
      {"connected during", Connects::During, false, "converted MpSwAUE\nnames ose/rtrdb\n"},
      {"never connected", Connects::Never, false, ""},
      {"died during", Connects::During, true, ""},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    std::string config = dir.file(std::string(k.name) + ".db");
    sql(config, "create table t (id integer primary key)");
    boot({{"db.default", config}});
    uc_watch(server);
    PROCESS service =
        node->start_platform_process("service", [k] { conversion_stand_in(k.connects, k.dies); }, 22);
    attach(nullptr, service);
    auto *subscribed = receive_as<UcSubscriberInd>(UC_SUBSCRIBER_IND);
    ASSERT_NE(subscribed, nullptr);
    drop(subscribed);
    ASSERT_EQ(uc_send_trigger(server, "", "CONVERT"), 1u);
    SIGNAL *ended = t->receive_w_tmo(1000, {k.dies ? OS_ATTACH_SIG : UC_CONFIRMATION_IND});
    ASSERT_NE(ended, nullptr);
    free_buf(&ended);
    uc_send_trigger(server, "Nobody", "CONVERT"); /* answered once the server has followed the end of the run */
    EXPECT_EQ(read_text(config + ".upgrade"), "copy " + std::string(k.name) + ".db.before-convert-1\nservices "
                                              "MpSwAUE\n" + k.converted);
    TearDown();
  }
}

/* The round of a CONVERT closes when its last awaited subscriber dies: the
** service that confirmed it with 0 before converted the database (under
** the name it opened it as), the one that died did not. */
TEST_F(UpgradeControlTest, TheDeathOfTheLastAwaitedSubscriberClosesTheRound) {
  std::string config = dir.file("config.db");
  sql(config, "create table t (id integer primary key)");
  boot({{"db.default", config}});
  uc_watch(server);
  node->start_platform_process("confirming", [] { conversion_stand_in(Connects::During, false); }, 22);
  PROCESS silent = node->start_platform_process(
      "silent", [] { conversion_stand_in(Connects::During, false, "MpSwSysConstAUE", false); }, 22);
  attach(nullptr, silent);
  for (int i = 0; i < 2; i++) {
    auto *subscribed = receive_as<UcSubscriberInd>(UC_SUBSCRIBER_IND);
    ASSERT_NE(subscribed, nullptr);
    drop(subscribed);
  }
  ASSERT_EQ(uc_send_trigger(server, "", "CONVERT"), 2u);
  auto *confirmed = receive_as<UcConfirmationInd>(UC_CONFIRMATION_IND);
  ASSERT_NE(confirmed, nullptr);
  EXPECT_STREQ(confirmed->clientName, "MpSwAUE");
  drop(confirmed);
  EXPECT_EQ(read_text(config + ".upgrade"), "copy config.db.before-convert-1\nservices MpSwAUE MpSwSysConstAUE\n");
  kill_proc(silent);
  SIGNAL *ended = t->receive_w_tmo(1000, {OS_ATTACH_SIG});
  ASSERT_NE(ended, nullptr);
  free_buf(&ended);
  uc_send_trigger(server, "Nobody", "CONVERT"); /* answered once the server has followed the death */
  EXPECT_EQ(read_text(config + ".upgrade"), "copy config.db.before-convert-1\nservices MpSwAUE MpSwSysConstAUE\n"
                                            "converted MpSwAUE\nnames ose/rtrdb\n");
}

/* A copy that a trigger checked is not checked again while it stays as it
** was, but one changed since is: a copy overwritten in the middle of a run
** is no way back, and the trigger is not sent. */
TEST_F(UpgradeControlTest, AKeptCopyChangedSinceItWasCheckedIsCheckedAgain) {
  std::string config = dir.file("config.db"), copy = config + ".before-convert-1";
  ASSERT_NO_FATAL_FAILURE(begin_upgrade(config));
  ASSERT_EQ(uc_send_trigger(server, "", "CONVERT"), 1u); /* the copy as it was checked */
  ASSERT_EQ(next_trigger(), "CONVERT");
  write_text_file(copy, "no database in here\n");
  EXPECT_EQ(uc_send_trigger(server, "", "FINISH"), 0u);
  EXPECT_EQ(t->receive_w_tmo(100, {OSA_UPI_UCI_TRIGGER_IND}), nullptr);
  auto backups = UpgradeLog::of(*node)->backups();
  ASSERT_EQ(backups.size(), 3u);
  EXPECT_EQ(backups[2].error, "the copy " + copy + " kept when its upgrade began is unusable (cannot open " + copy +
                                  ": file is not a database): a restore from it would fail. If the database is as "
                                  "it was before the upgrade, move that copy and any other copies beside it away "
                                  "and remove " + config + ".upgrade to begin a new upgrade from it as it is");
}

/* CONFIRMED, however it was sent, ends the upgrade only of a file on which
** every service of the upgrade has its CONVERT confirmed with 0 and which
** the services opened in this run under the names they converted it under;
** any other stays under way, its record as it was. The file's record is
** written as an earlier run left it; the tester subscribes as MpSwAUE,
** opens a database name (or none) and confirms CONFIRMED with 0. */
TEST_F(UpgradeControlTest, CONFIRMEDEndsOnlyAConvertedFileTheServicesOpenedInThisRun) {
  const std::string converted = "copy file.db.before-convert-1\nservices MpSwAUE\nconverted MpSwAUE\nnames ose/rtrdb\n";
  struct Case {
    const char *name;
    std::string record;
    bool named_as_the_default; /* else ose/rtrdb opens another file, and the file is named "spare" */
    const char *opens;         /* the database name the tester connects to, "" none */
    bool ends;
  } cases[] = {
      {"converted and opened under its name", converted, true, "ose/rtrdb", true},
      {"its name opens another file", converted, false, "spare", false},
      {"not opened in this run", converted, true, "", false},
      {"one service's CONVERT failed",
       "copy file.db.before-convert-1\nservices MpSwAUE MpSwSysConstAUE\nconverted MpSwAUE\nnames ose/rtrdb\n", true,
       "ose/rtrdb", false},
      {"a spare whose CONVERT failed", "copy file.db.before-convert-1\nservices MpSwAUE MpSwSysConstAUE\n", false,
       "ose/rtrdb", false},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    TempDir here;
    const std::string file = here.file("file.db"), other = here.file("other.db");
    sql(file, "create table t (id integer primary key)");
    sql(other, "create table t (id integer primary key)");
    sql(file + ".before-convert-1", "create table t (id integer primary key)");
    write_text_file(file + ".upgrade", k.record.c_str());
    if (k.named_as_the_default) {
      boot({{"db.default", file}});
    } else {
      boot({{"db.default", other}, {"db.spare", file}});
    }
    ASSERT_EQ(subscribe("MpSwAUE"), 0);
    uc_watch(server);
    if (*k.opens != '\0') {
      ASSERT_NO_FATAL_FAILURE(connect_as(k.opens));
    }
    ASSERT_EQ(uc_send_trigger(server, "", "CONFIRMED"), 1u);
    ASSERT_EQ(next_trigger(), "CONFIRMED");
    ASSERT_NO_FATAL_FAILURE(confirm_followed("CONFIRMED", 0));
    EXPECT_EQ(read_text(file + ".upgrade"), k.ends ? k.record + "ended\n" : k.record);
    EXPECT_EQ(UpgradeLog::of(*node)->ended().size(), k.ends ? 1u : 0u);
    EXPECT_EQ(node->traces_with("upgrade of " + file + " not ended: ").size(), k.ends ? 0u : 1u);
    TearDown();
  }
}

/* A record that names a copy and no service (db_tool writes one after a
** restore) knows of no service that converted the file: FINISH and
** CONFIRMED that reach the server and are confirmed with 0 by a service
** that opened the file do not end its upgrade, whether FINISH fills in
** the services of its run first or CONFIRMED comes alone. */
TEST_F(UpgradeControlTest, ARecordThatNamesNoServiceIsNotEndedByFINISHAndCONFIRMED) {
  const std::vector<std::vector<const char *>> runs = {{"FINISH", "CONFIRMED"}, {"CONFIRMED"}};
  for (const std::vector<const char *> &triggers : runs) {
    SCOPED_TRACE(triggers.front());
    TempDir here;
    const std::string file = here.file("file.db");
    sql(file, "create table t (id integer primary key)");
    sql(file + ".before-convert-1", "create table t (id integer primary key)");
    write_text_file(file + ".upgrade", "copy file.db.before-convert-1\n");
    boot({{"db.default", file}});
    ASSERT_EQ(subscribe("MpSwAUE"), 0);
    uc_watch(server);
    ASSERT_NO_FATAL_FAILURE(connect_as("ose/rtrdb"));
    for (const char *trigger : triggers) {
      ASSERT_EQ(uc_send_trigger(server, "", trigger), 1u);
      ASSERT_EQ(next_trigger(), trigger);
      ASSERT_NO_FATAL_FAILURE(confirm_followed(trigger, 0));
    }
    EXPECT_EQ(read_text(file + ".upgrade").find("ended"), std::string::npos) << read_text(file + ".upgrade");
    EXPECT_TRUE(UpgradeLog::of(*node)->ended().empty());
    TearDown();
  }
}

}  // namespace

/* ---- the driver of the node program ---- */

/* A failure that halts the processor instead of confirming. */
constexpr uint16_t kHaltInstead = 0xFFFF;
/* Instead of confirming, the service opens the database and goes on
** working as far as anyone can tell: no confirmation comes. */
constexpr uint16_t kWorkOnSilently = 0xFFFD;

/* The service process connects to the database name, as a service does at
** a trigger. */
void connect_service(const char *database) {
  const VirtaDbApi &api = DatabaseService::api();
  api.dbiInit();
  api.dbiConnect(api.dbiGetClient(), database, nullptr, nullptr, nullptr, nullptr, 0, 0);
  static const SIGSELECT dbi[] = {1, DBI_SIGNO};
  SIGNAL *connected = receive(dbi);
  api.dbiDispatch(api.dbiGetClient(), &connected);
}

/* A conversion service in miniature: subscribes, confirms every trigger,
** failing the one it is told to fail, and answers 2 to a trigger that is
** none of the four it knows or is not its own (not_mine). */
void fake_service(const char *client, const char *failing, const char *not_mine = "", uint16_t failure = 1) {
  PROCESS uc = hunt_w_tmo(OSA_UPGRADE_CONTROL_PROC, 1000);
  auto *req = reinterpret_cast<OsaUciSubscribeReq *>(alloc(sizeof(OsaUciSubscribeReq), OSA_UCI_SUBSCRIBE_REQ));
  strcpy(req->clientName, client);
  SIGNAL *sig = reinterpret_cast<SIGNAL *>(req);
  send(&sig, uc);
  static const SIGSELECT any[] = {0};
  for (;;) {
    SIGNAL *in = receive(any);
    if (auto *ind = sig_view<OsaUpiUciTriggerInd>(in); ind != nullptr && in->sig_no == OSA_UPI_UCI_TRIGGER_IND) {
      auto *cfm = reinterpret_cast<OsaUciTriggerCfm *>(alloc(sizeof(OsaUciTriggerCfm), OSA_UCI_TRIGGER_CFM));
      snprintf(cfm->triggerName, sizeof cfm->triggerName, "%.31s", ind->triggerName);
      bool fail = strcmp(ind->triggerName, failing) == 0;
      bool known = trigger_word(ind->triggerName) != TriggerWord::Unknown;
      bool mine = *not_mine == '\0' || strncmp(ind->triggerName, not_mine, strlen(not_mine)) != 0;
      if (fail && failure == kHaltInstead) error(OSE_FATAL_RESTART);
      if (fail && failure == kWorkOnSilently) {
        connect_service("ose/rtrdb");
        SIGNAL *unsent = reinterpret_cast<SIGNAL *>(cfm);
        free_buf(&unsent);
        free_buf(&in);
        continue;
      }
      cfm->result = fail ? failure : known && mine ? 0 : 2;
      if (fail) strcpy(cfm->text, "step failed");
      SIGNAL *out = reinterpret_cast<SIGNAL *>(cfm);
      send(&out, uc);
    }
    free_buf(&in);
  }
}

std::string drive(TestNode &node, std::vector<std::string> triggers, int *status) {
  char *text = nullptr;
  size_t length = 0;
  FILE *out = open_memstream(&text, &length);
  UpgradeDrive d;
  d.triggers = std::move(triggers);
  d.timeout_ms = 60000;
  *status = drive_upgrade(node, d, out, out); /* one stream: the lines in the order they came */
  fclose(out);
  std::string result(text, length);
  free(text);
  return result;
}

/* Triggers that change tables reach one service at a time, the
** system-constants service last and not at all once a service before it
** failed; other triggers reach every service at once. A trigger that a
** service would leave unanswered in the state the run left it in is
** refused at once, and one that no service knows is named as such. */
TEST(UpgradeDriver, SendsTriggersInTurnPrintsEveryConfirmationAndStopsAfterAFailure) {
  const std::string converted = "confirmation client=MpSwAUE trigger=CONVERT result=0 reason=\"\"\n"
                                "confirmation client=MpSwSysConstAUE trigger=CONVERT result=0 reason=\"\"\n";
  const std::string finished = "confirmation client=MpSwAUE trigger=FINISH result=0 reason=\"\"\n"
                               "confirmation client=MpSwSysConstAUE trigger=FINISH result=0 reason=\"\"\n";
  struct Case {
    const char *failing; /* the trigger MpSwAUE fails */
    std::vector<std::string> triggers;
    int status;
    std::string printed; /* after the two subscriptions */
  } cases[] = {
      {"CONVERT", {"CONVERT", "FINISH"}, 1,
       "confirmation client=MpSwAUE trigger=CONVERT result=1 reason=\"step failed\"\n"
       "trigger CONVERT failed: no further triggers sent\n"},
      {"none", {"ZBTINITIATE", "CONVERT", "FINISH"}, 1,
       "confirmation client=MpSwAUE trigger=ZBTINITIATE result=0 reason=\"\"\n"
       "confirmation client=MpSwSysConstAUE trigger=ZBTINITIATE result=0 reason=\"\"\n" +
           converted +
           "trigger FINISH not sent: the services MpSwAUE, MpSwSysConstAUE confirmed CONVERT in this run and take no "
           "further trigger until the node starts again (next: FINISH and CONFIRMED in a run after it); no further "
           "triggers sent\n"},
      {"none", {"CONVERT", "CONVERT"}, 1,
       converted + "trigger CONVERT not sent: the services MpSwAUE, MpSwSysConstAUE confirmed CONVERT in this run "
                   "and take no further trigger until the node starts again (next: FINISH and CONFIRMED in a run "
                   "after it); no further triggers sent\n"},
      {"none", {"FINISH", "FINISH"}, 1,
       finished + "trigger FINISH not sent: the services MpSwAUE, MpSwSysConstAUE confirmed FINISH in this run and "
                  "take only CONFIRMED now; no further triggers sent\n"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(std::to_string(k.triggers.size()) + " triggers, failing " + k.failing);
    TempDir dir;
    TestNode node(dir);
    /* the system-constants service subscribes first: the order of delivery is not the order of subscription */
    node.start_platform_process("svc_b", [] { fake_service("MpSwSysConstAUE", "none"); }, 22);
    node.start_platform_process("svc_a", [failing = k.failing] { fake_service("MpSwAUE", failing); }, 22);
    int status = -1;
    std::string printed = drive(node, k.triggers, &status);
    EXPECT_EQ(status, k.status);
    std::string subscribed, after;
    std::stringstream in(printed);
    for (std::string line; std::getline(in, line);) (line.rfind("subscribed ", 0) == 0 ? subscribed : after) += line + "\n";
    EXPECT_EQ(std::count(subscribed.begin(), subscribed.end(), '\n'), 2) << printed;
    EXPECT_EQ(after, k.printed);
  }
}

/* A trigger no service knows is answered with 2 by each: the run says so
** and lists the triggers there are. */
TEST(UpgradeDriver, ATriggerNoServiceKnowsIsNamedWithTheKnownOnes) {
  TempDir dir;
  TestNode node(dir);
  node.start_platform_process("svc", [] { fake_service("MpSwAUE", "none"); }, 22);
  int status = -1;
  std::string printed = drive(node, {"CONVRT"}, &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(printed, "subscribed client=MpSwAUE version=2\n"
                     "confirmation client=MpSwAUE trigger=CONVRT result=2 reason=\"\"\n"
                     "no service knows trigger CONVRT: the triggers are ZBTINITIATE, CONVERT, FINISH and CONFIRMED\n");
}

/* A service that answers 2 ("not my trigger") while another took the
** trigger with 0 failed nothing: a run whose every trigger some service
** took ends with 0. A trigger that no service took still ends with 1. */
TEST(UpgradeDriver, ATriggerOneServiceTookAndAnotherDidNotKnowEndsWithZero) {
  struct Case {
    const char *not_vesmars; /* what MpSwAUE does not take; MpSwSysConstAUE never takes ZBTINITIATE */
    std::vector<std::string> triggers;
    int status;
    std::string printed;
  } cases[] = {
      {"", {"ZBTINITIATE", "CONVERT"}, 0,
       "confirmation client=MpSwAUE trigger=ZBTINITIATE result=0 reason=\"\"\n"
       "confirmation client=MpSwSysConstAUE trigger=ZBTINITIATE result=2 reason=\"\"\n"
       "confirmation client=MpSwAUE trigger=CONVERT result=0 reason=\"\"\n"
       "confirmation client=MpSwSysConstAUE trigger=CONVERT result=0 reason=\"\"\n"},
      {"ZBTINITIATE", {"ZBTINITIATE", "CONVERT"}, 1,
       "confirmation client=MpSwAUE trigger=ZBTINITIATE result=2 reason=\"\"\n"
       "confirmation client=MpSwSysConstAUE trigger=ZBTINITIATE result=2 reason=\"\"\n"
       "no service knows trigger ZBTINITIATE: the triggers are ZBTINITIATE, CONVERT, FINISH and CONFIRMED\n"
       "confirmation client=MpSwAUE trigger=CONVERT result=0 reason=\"\"\n"
       "confirmation client=MpSwSysConstAUE trigger=CONVERT result=0 reason=\"\"\n"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.not_vesmars);
    TempDir dir;
    TestNode node(dir);
    node.start_platform_process("svc_b", [] { fake_service("MpSwSysConstAUE", "none", "ZBTINITIATE"); }, 22);
    node.start_platform_process("svc_a", [k] { fake_service("MpSwAUE", "none", k.not_vesmars); }, 22);
    int status = -1;
    std::string printed = drive(node, k.triggers, &status);
    EXPECT_EQ(status, k.status);
    EXPECT_EQ(printed.substr(printed.find("confirmation ")), k.printed);
  }
}

/* The system-constants service has no ZBTINITIATE: it answers it with 2 in
** every state, so a ZBTINITIATE that the run refuses is refused for the
** traffic service alone, and the refusal names that service only. */
TEST(UpgradeDriver, ARefusedZBTINITIATENamesOnlyTheServiceThatWouldLeaveItUnanswered) {
  struct Case {
    std::vector<std::string> triggers;
    std::string printed;
  } cases[] = {
      {{"CONVERT", "ZBTINITIATE"},
       "confirmation client=MpSwAUE trigger=CONVERT result=0 reason=\"\"\n"
       "confirmation client=MpSwSysConstAUE trigger=CONVERT result=0 reason=\"\"\n"
       "trigger ZBTINITIATE not sent: the services MpSwAUE confirmed CONVERT in this run and take no further trigger "
       "until the node starts again (next: FINISH and CONFIRMED in a run after it); no further triggers sent\n"},
      {{"FINISH", "ZBTINITIATE"},
       "confirmation client=MpSwAUE trigger=FINISH result=0 reason=\"\"\n"
       "confirmation client=MpSwSysConstAUE trigger=FINISH result=0 reason=\"\"\n"
       "trigger ZBTINITIATE not sent: the services MpSwAUE confirmed FINISH in this run and take only CONFIRMED now; "
       "no further triggers sent\n"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.triggers.front());
    TempDir dir;
    TestNode node(dir);
    node.start_platform_process("svc_b", [] { fake_service("MpSwSysConstAUE", "none", "ZBTINITIATE"); }, 22);
    node.start_platform_process("svc_a", [] { fake_service("MpSwAUE", "none"); }, 22);
    int status = -1;
    std::string printed = drive(node, k.triggers, &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(printed.substr(printed.find("confirmation ")), k.printed);
  }
}

/* The triggers driven on a node whose every database name opens config.db
** in dir (one table), with the service as its one subscriber. */
std::string drive_on_one_database(TempDir &dir, void (*service)(), std::vector<std::string> triggers, int *status) {
  sql(dir.file("config.db"), "create table t (id integer primary key)");
  NodeConfig settings;
  settings.settings["db.default"] = dir.file("config.db");
  TestNode node(dir, settings);
  node.start_platform_process("svc", service, 22);
  return drive(node, std::move(triggers), status);
}

TEST(UpgradeDriver, PrintsEveryCopyWithItsRestoreCommandAndStopsWhenADatabaseCannotBeCopied) {
  TempDir dir;
  std::string config = dir.file("config.db");
  int status = -1;
  std::string printed = drive_on_one_database(dir, [] { fake_service("MpSwAUE", "none"); }, {"CONVERT"}, &status);
  EXPECT_EQ(status, 0);
  std::string copy = config + ".before-convert-1";
  EXPECT_NE(printed.find("database " + config + " kept as " + copy + "; restore it with: " + DB_TOOL + " " + config +
                         " --restore " + copy + "\n"),
            std::string::npos)
      << printed;

  TempDir dir2;
  std::string garbage = dir2.file("config.db");
  write_text_file(garbage, "no database in here\n");
  NodeConfig settings;
  settings.settings["db.default"] = garbage;
  TestNode broken(dir2, settings);
  broken.start_platform_process("svc", [] { fake_service("MpSwAUE", "none"); }, 22);
  printed = drive(broken, {"CONVERT", "FINISH"}, &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(printed, "subscribed client=MpSwAUE version=2\n"
                     "database " + garbage + " could not be kept: cannot open " + garbage + ": file is not a database\n"
                     "trigger CONVERT not sent: no further triggers sent\n"
                     "database " + garbage + ": could not be kept: cannot open " + garbage + ": file is not a "
                     "database; trigger CONVERT not sent\n");
  EXPECT_TRUE(UpgradeLog::of(broken)->confirmations().empty());
}

/* Only 0 is success and 2 "not my trigger": any other result fails the
** run (status 1), and a processor that halts while the driver waits for
** a confirmation ends it with 3, not with the status of the wait. */
TEST(UpgradeDriver, AResultOtherThanZeroOrTwoFailsTheRunAndAHaltEndsItWithThree) {
  struct Case {
    uint16_t result;
    int status;
    std::string printed;
  } cases[] = {
      {3, 1, "confirmation client=MpSwAUE trigger=CONFIRMED result=3 reason=\"step failed\"\n"},
      {65534, 1, "confirmation client=MpSwAUE trigger=CONFIRMED result=65534 reason=\"step failed\"\n"},
      {kHaltInstead, 3, ""},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.result);
    TempDir dir;
    TestNode node(dir);
    node.start_platform_process("svc", [k] { fake_service("MpSwAUE", "CONFIRMED", "", k.result); }, 22);
    int status = -1;
    std::string printed = drive(node, {"FINISH", "CONFIRMED"}, &status);
    EXPECT_EQ(status, k.status) << printed;
    std::string after = printed.substr(printed.find("trigger=FINISH result=0 reason=\"\"\n") + 34);
    EXPECT_EQ(after, k.printed);
  }
}

/* A trigger that changes tables and gets no confirmation within the
** time-out leaves a service that may still be at work on the database: the
** run's last line for the database says that it may be changed in part,
** with the restore of its copy and what to send again. */
TEST(UpgradeDriver, NoConfirmationOfATriggerThatChangesTablesGivesTheWayBack) {
  TempDir dir;
  std::string config = dir.file("config.db");
  int status = -1;
  std::string printed =
      drive_on_one_database(dir, [] { fake_service("MpSwAUE", "CONVERT", "", kWorkOnSilently); }, {"CONVERT"}, &status);
  EXPECT_EQ(status, 4);
  const std::string none = "no confirmation of CONVERT from 1 client(s) within 60000 ms (--timeout-ms; a large "
                           "database may need longer)";
  const std::string way = "; the database may be changed in part: restore it with " + std::string(DB_TOOL) + " " +
                          config + " --restore " + config + ".before-convert-1, then run CONVERT again (ZBTINITIATE "
                          "before it where the upgrade began with it or a service's reason names a table ZBTINITIATE "
                          "converts), then send again any table request sent since CONVERT (the restore undid it)";
  EXPECT_NE(printed.find(none + "\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("database " + config + ": " + none + way + "\n"), std::string::npos) << printed;
}

TEST(UpgradeDriver, AllConfirmedGivesZeroAndNoSubscriberGivesFour) {
  TempDir dir;
  TestNode empty(dir);
  int status = -1;
  EXPECT_EQ(drive(empty, {"CONVERT"}, &status), "no client subscribed for upgrade triggers\n");
  EXPECT_EQ(status, 4);

  TempDir dir2;
  TestNode node(dir2);
  node.start_platform_process("svc", [] { fake_service("MpSwAUE", "none"); }, 22);
  drive(node, {"FINISH", "CONFIRMED"}, &status);
  EXPECT_EQ(status, 0);
}

/* A subscriber that died leaves the upgrade control's list of subscribers:
** a driver run after it neither counts it among the services of the run nor
** names it. The system-constants service subscribes and dies before the
** run; the traffic service alone then begins an upgrade with ZBTINITIATE
** and carries it on with CONVERT, the upgrade's services MpSwAUE alone. */
TEST_F(UpgradeControlTest, ASubscriberThatDiedIsNeitherCountedNorNamedByALaterDriverRun) {
  std::string config = dir.file("config.db");
  sql(config, "create table t (id integer primary key)");
  boot({{"db.default", config}});
  uc_watch(server);
  PROCESS gone = node->start_platform_process("gone", [] { fake_service("MpSwSysConstAUE", "none"); }, 22);
  attach(nullptr, gone);
  auto *subscribed = receive_as<UcSubscriberInd>(UC_SUBSCRIBER_IND);
  ASSERT_NE(subscribed, nullptr);
  drop(subscribed);
  kill_proc(gone);
  SIGNAL *died = t->receive_w_tmo(1000, {OS_ATTACH_SIG});
  ASSERT_NE(died, nullptr);
  free_buf(&died);
  uc_send_trigger(server, "Nobody", "CONFIRMED"); /* answered once the server has followed the death */
  EXPECT_TRUE(UpgradeLog::of(*node)->subscribers().empty());
  t.reset(); /* the test thread drives from here on */

  node->start_platform_process("svc", [] { fake_service("MpSwAUE", "none"); }, 22);
  int status = -1;
  std::string printed = drive(*node, {"ZBTINITIATE", "CONVERT"}, &status);
  EXPECT_EQ(status, 0) << printed;
  EXPECT_EQ(printed.find("MpSwSysConstAUE"), std::string::npos) << printed;
  EXPECT_EQ(printed.rfind("subscribed "), 0u) << printed; /* the one subscriber counted */
  EXPECT_EQ(read_text(config + ".upgrade"), "copy config.db.before-convert-1\nservices MpSwAUE\n");
}
