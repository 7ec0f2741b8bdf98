/*
** The node program and db_tool used as a careless user and a failing
** machine would use them, on a generated node database, each as a process
** of its own: triggers in the wrong order, one upgrade over several runs
** and reruns, two node programs on one database, a node killed half way
** through the copy it keeps, a database cut short, another program holding
** the database's lock, misspelled db_tool options and option numbers out
** of range; an upgrade whose services change between runs, a restore
** killed half way, a kept copy emptied, a record lost, a database reached
** through a link or under two names, paths that need quoting.
**
** Points of a run are reached with test hooks that announce themselves on
** stderr and stop there for good (db.hold_statements, uc.hold_copy), and
** locks are let go when the node says it waits for them: nothing depends
** on timing.
*/
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>

#include "node_program.h"
#include "testkit.h"

using namespace testkit;
using namespace system_test;

namespace {

/* A statement of Vesmar's CONVERT on the generated database, well inside the run. */
const char kLaterTable[] = "create table SccRcRetProfileHandlerC_2";

struct NodeDatabaseSafetyTest : ::testing::Test {
  TempDir dir;
  std::string db = dir.file("config.db");
  std::string before;

  void SetUp() override {
    Ran made = run({MAKE_NODE_DATABASE, db, "5"});
    ASSERT_EQ(made.status, 0) << made.err;
    before = database_image(db);
    ASSERT_FALSE(before.empty());
  }

  std::vector<std::string> node_args(const std::vector<std::string> &extra, const std::string &file = "") {
    std::vector<std::string> args{NODE_PROGRAM, "--root", dir.path(), "--db", file.empty() ? db : file,
                                  "--trace", dir.file("node.trace"), "--settle-ms", "200", "--timeout-ms", "120000",
                                  "--module", module_path("vesmar"), "--module", module_path("qolden")};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
  Ran node(const std::vector<std::string> &extra) { return run(node_args(extra)); }
  /* A node with the given services (module names) alone. */
  Ran node_with(const std::vector<std::string> &modules, const std::string &file,
                const std::vector<std::string> &extra) {
    std::vector<std::string> args{NODE_PROGRAM, "--root", dir.path(), "--db", file, "--trace", dir.file("node.trace"),
                                  "--settle-ms", "200", "--timeout-ms", "120000"};
    for (const std::string &m : modules) args.insert(args.end(), {"--module", module_path(m)});
    args.insert(args.end(), extra.begin(), extra.end());
    return run(args);
  }
  Ran restore(const std::string &copy) { return run({DB_TOOL, db, "--restore", copy}); }

  std::string copy(int n) const { return db + ".before-convert-" + std::to_string(n); }
  std::string record() const { return db + ".upgrade"; }

  void expect_as_before() {
    std::string now = database_image(db);
    EXPECT_TRUE(now == before) << "the database differs from the one before at " << first_difference(before, now);
  }
};

/* ---- the order of the triggers and the copy of an upgrade ---- */

/* FINISH drops the tables CONVERT reads: on a database never converted it
** would drop them unconverted, and both services would confirm 0. */
TEST_F(NodeDatabaseSafetyTest, AFINISHBeforeAnyCONVERTIsNotSentAndChangesNothing) {
  Ran finish = node({"--trigger", "FINISH", "--trigger", "CONFIRMED"});
  EXPECT_EQ(finish.status, 1) << finish.out;
  EXPECT_NE(finish.out.find("trigger FINISH not sent: database " + db +
                            " has no confirmed CONVERT in an upgrade under way, and FINISH drops the tables that "
                            "CONVERT converts; no further triggers sent\n"),
            std::string::npos)
      << finish.out;
  EXPECT_EQ(finish.out.find("confirmation "), std::string::npos) << finish.out;
  expect_as_before();
  EXPECT_FALSE(exists(copy(1))); /* a trigger not sent keeps nothing */
  EXPECT_FALSE(exists(record()));
}

/* The copy is kept before the first trigger that changes tables, whichever
** it is, and named again by every later trigger of the upgrade, in later
** runs too, reruns after a kill and a restore included; CONFIRMED ends the
** upgrade (its record stays, marked ended) and leaves the copy, and the
** next upgrade keeps a new one. */
TEST_F(NodeDatabaseSafetyTest, AnUpgradeKeepsOneCopyFromItsFirstTriggerUntilCONFIRMED) {
  Ran zbt = node({"--trigger", "ZBTINITIATE"});
  EXPECT_EQ(copy_named_in(zbt.out, db), copy(1)) << zbt.out;
  EXPECT_EQ(database_image(copy(1)), before);
  EXPECT_EQ(read_file(record()), "copy config.db.before-convert-1\nservices MpSwAUE MpSwSysConstAUE\n");

  Program killed(node_args({"--trigger", "CONVERT", "--set", std::string("db.hold_statements=") + kLaterTable}), "",
                 kSameUser, dir.path());
  ASSERT_TRUE(killed.await_stderr("database: statement held by the test hook: ")) << killed.out << killed.err;
  killed.kill_hard();
  killed.wait();
  EXPECT_EQ(copy_named_in(killed.out, db), copy(1)) << killed.out;

  Ran rerun = node({"--trigger", "CONVERT"}); /* fails at its first step on the half-converted database */
  EXPECT_EQ(rerun.status, 1) << rerun.out;
  EXPECT_EQ(copy_named_in(rerun.out, db), copy(1)) << rerun.out;
  EXPECT_FALSE(exists(copy(2)));

  Ran restored = restore(copy(1));
  EXPECT_EQ(restored.status, 0) << restored.err;
  expect_as_before();
  Ran converted = node({"--trigger", "CONVERT"});
  EXPECT_EQ(converted.status, 0) << converted.out;
  EXPECT_EQ(copy_named_in(converted.out, db), copy(1));
  EXPECT_EQ(read_file(record()), "copy config.db.before-convert-1\nservices MpSwAUE MpSwSysConstAUE\n"
                                 "converted MpSwAUE MpSwSysConstAUE\n");

  Ran finished = node({"--trigger", "FINISH", "--trigger", "CONFIRMED"});
  EXPECT_EQ(finished.status, 0) << finished.out;
  EXPECT_EQ(copy_named_in(finished.out, db), copy(1));
  EXPECT_NE(finished.out.find("database " + db + ": upgrade confirmed; its copy " + copy(1) + " stays until removed\n"),
            std::string::npos)
      << finished.out;
  EXPECT_EQ(read_file(record()), "copy config.db.before-convert-1\nservices MpSwAUE MpSwSysConstAUE\n"
                                 "converted MpSwAUE MpSwSysConstAUE\nended\n");
  EXPECT_EQ(database_image(copy(1)), before);
  EXPECT_FALSE(exists(copy(2)));

  std::string upgraded = database_image(db);
  Ran next = node({"--trigger", "ZBTINITIATE"});
  EXPECT_EQ(copy_named_in(next.out, db), copy(2)) << next.out;
  EXPECT_EQ(database_image(copy(2)), upgraded);
}

/* A copy is whole or absent: a node killed half way through it leaves
** nothing under the copy's name and no record, db_tool refuses what it
** left, and the next run writes the copy whole. A 0-byte copy, as an
** interrupted copy of an older version left it, is refused too. */
TEST_F(NodeDatabaseSafetyTest, ANodeKilledHalfWayThroughTheCopyLeavesNoCopyToRestore) {
  Program copying(node_args({"--trigger", "CONVERT", "--set", "uc.hold_copy=1"}), "", kSameUser, dir.path());
  ASSERT_TRUE(copying.await_stderr("upgrade control: copy to " + copy(1) + ".partial held by the test hook\n"))
      << copying.out << copying.err;
  copying.kill_hard();
  EXPECT_EQ(copying.wait(), 128 + SIGKILL);
  EXPECT_FALSE(exists(copy(1)));
  EXPECT_FALSE(exists(record()));
  expect_as_before();

  Ran partial = restore(copy(1) + ".partial");
  EXPECT_EQ(partial.status, 2) << partial.out;
  expect_as_before();

  write_file(dir.file("empty.db"), "");
  Ran empty = restore(dir.file("empty.db"));
  EXPECT_EQ(empty.status, 2);
  EXPECT_EQ(empty.err, "db_tool: " + dir.file("empty.db") + " is an empty file, no copy of a database: not restored\n");
  expect_as_before();

  Ran converted = node({"--trigger", "CONVERT"});
  EXPECT_EQ(converted.status, 0) << converted.out;
  EXPECT_EQ(copy_named_in(converted.out, db), copy(1));
  EXPECT_EQ(database_image(copy(1)), before);
  EXPECT_FALSE(exists(copy(1) + ".partial"));
  EXPECT_FALSE(exists(copy(1) + ".partial-journal"));
}

/* ---- the state of an upgrade: its services, its record, its copy ---- */

/* Every run of an upgrade has the services of its first trigger, and FINISH
** goes only when each of them has its CONVERT confirmed: otherwise FINISH
** would drop the tables of a service that never converted them. The run
** names the service, sends nothing, changes nothing and ends with 1. */
TEST_F(NodeDatabaseSafetyTest, FINISHGoesOnlyToTheServicesThatConvertedInTheUpgrade) {
  const std::vector<std::string> both{"vesmar", "qolden"}, vesmar{"vesmar"}, qolden{"qolden"};
  struct Case {
    std::string name;
    std::vector<std::string> converting, fail, finishing;
    std::string refusal; /* after "trigger FINISH not sent: " with DB for the file */
  } cases[] = {
      {"joins", qolden, {}, both,
       "the upgrade under way of database DB began with the services MpSwSysConstAUE, this run has MpSwAUE, "
       "MpSwSysConstAUE (MpSwAUE not part of it); every run of an upgrade has the services of its first trigger"},
      {"leaves", both, {}, vesmar,
       "the upgrade under way of database DB began with the services MpSwAUE, MpSwSysConstAUE, this run has "
       "MpSwAUE (MpSwSysConstAUE missing); every run of an upgrade has the services of its first trigger"},
      {"failed", both, {"--set", std::string("db.fail_statements=") + kLaterTable}, both,
       "database DB has no confirmed CONVERT of MpSwAUE in the upgrade under way, and FINISH drops the tables that "
       "CONVERT converts"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    std::string file = dir.file(k.name + ".db");
    ASSERT_EQ(run({MAKE_NODE_DATABASE, file, "5"}).status, 0);
    std::vector<std::string> convert{"--trigger", "CONVERT"};
    convert.insert(convert.end(), k.fail.begin(), k.fail.end());
    node_with(k.converting, file, convert);
    std::string converted = database_image(file), record = read_file(file + ".upgrade");

    Ran finish = node_with(k.finishing, file, {"--trigger", "FINISH", "--trigger", "CONFIRMED"});
    EXPECT_EQ(finish.status, 1) << finish.out;
    std::string refusal = k.refusal;
    refusal.replace(refusal.find("DB"), 2, file);
    EXPECT_NE(finish.out.find("trigger FINISH not sent: " + refusal + "; no further triggers sent\n"),
              std::string::npos)
        << finish.out;
    EXPECT_EQ(finish.out.find("confirmation "), std::string::npos) << finish.out;
    EXPECT_TRUE(database_image(file) == converted);
    EXPECT_EQ(read_file(file + ".upgrade"), record);
  }
}

/* The services take CONFIRMED only after a FINISH of the same run; without
** one nobody would answer it, so it is refused at once. */
TEST_F(NodeDatabaseSafetyTest, CONFIRMEDWithoutAFINISHBeforeItInTheRunIsRefusedAtOnce) {
  const std::string refusal = "trigger CONFIRMED not sent: CONFIRMED goes after a FINISH of the same run (the "
                              "services take it only then); no further triggers sent\n";
  Ran converted = node({"--trigger", "CONVERT", "--trigger", "CONFIRMED"});
  EXPECT_EQ(converted.status, 1) << converted.out;
  EXPECT_EQ(count_of(converted.out, "trigger=CONVERT result=0"), 2u) << converted.out;
  EXPECT_NE(converted.out.find(refusal), std::string::npos) << converted.out;
  std::string recorded = read_file(record());

  Ran alone = node({"--trigger", "CONFIRMED"});
  EXPECT_EQ(alone.status, 1) << alone.out;
  EXPECT_NE(alone.out.find(refusal), std::string::npos) << alone.out;
  EXPECT_EQ(alone.out.find("confirmation "), std::string::npos) << alone.out;
  EXPECT_EQ(read_file(record()), recorded); /* the upgrade goes on */
}

/* A restore puts back the database from before the upgrade and marks it
** unconverted in the record of the file itself, reached through a symbolic
** link too: FINISH then waits for a new CONVERT. */
TEST_F(NodeDatabaseSafetyTest, AfterARestoreFINISHWaitsForANewCONVERT) {
  std::string link = dir.file("link.db");
  ASSERT_EQ(symlink(db.c_str(), link.c_str()), 0);
  for (const std::string &name : {db, link}) {
    SCOPED_TRACE(name);
    Ran converted = node({"--trigger", "CONVERT"});
    EXPECT_EQ(converted.status, 0) << converted.out;
    Ran restored = run({DB_TOOL, name, "--restore", copy(1)});
    EXPECT_EQ(restored.status, 0) << restored.err;
    expect_as_before();
    EXPECT_EQ(read_file(record()), "copy config.db.before-convert-1\nservices MpSwAUE MpSwSysConstAUE\n");
    EXPECT_FALSE(exists(link + ".upgrade"));

    Ran finish = node({"--trigger", "FINISH"});
    EXPECT_EQ(finish.status, 1) << finish.out;
    EXPECT_NE(finish.out.find("trigger FINISH not sent: database " + db + " has no confirmed CONVERT of MpSwAUE, "
                              "MpSwSysConstAUE in the upgrade under way, and FINISH drops the tables that CONVERT "
                              "converts; no further triggers sent\n"),
              std::string::npos)
        << finish.out;
    expect_as_before();
  }
}

/* The record says unconverted before the database is written: a restore
** killed there leaves a converted database that FINISH still waits with,
** and costs a second restore. */
TEST_F(NodeDatabaseSafetyTest, ARestoreKilledBeforeItWritesTheDatabaseLeavesItMarkedUnconverted) {
  ASSERT_EQ(node({"--trigger", "CONVERT"}).status, 0);
  std::string converted = database_image(db);
  setenv("DB_TOOL_HOLD_RESTORE", "1", 1);
  Program restoring({DB_TOOL, db, "--restore", copy(1)});
  unsetenv("DB_TOOL_HOLD_RESTORE");
  ASSERT_TRUE(restoring.await_stderr("db_tool: restore held by the test hook before the database is written\n"))
      << restoring.err;
  restoring.kill_hard();
  restoring.wait();
  EXPECT_EQ(read_file(record()), "copy config.db.before-convert-1\nservices MpSwAUE MpSwSysConstAUE\n");

  Ran finish = node({"--trigger", "FINISH"});
  EXPECT_EQ(finish.status, 1) << finish.out;
  EXPECT_EQ(finish.out.find("confirmation "), std::string::npos) << finish.out;
  EXPECT_TRUE(database_image(db) == converted);
  EXPECT_EQ(restore(copy(1)).status, 0);
  expect_as_before();
}

/* A trigger that relies on the copy kept when the upgrade began checks it
** first, as a restore would: an emptied or overwritten copy is no way back,
** so the trigger is not sent. */
TEST_F(NodeDatabaseSafetyTest, AKeptCopyThatIsNoLongerUsableIsNotReliedOn) {
  ASSERT_EQ(node({"--trigger", "CONVERT"}).status, 0);
  std::string converted = database_image(db);
  struct Case {
    std::string content, why;
  } cases[] = {
      {"", copy(1) + " is an empty file, no copy of a database"},
      {"hello", "cannot open " + copy(1) + ": file is not a database"},
  };
  for (const Case &k : cases) {
    write_file(copy(1), k.content);
    Ran finish = node({"--trigger", "FINISH", "--trigger", "CONFIRMED"});
    EXPECT_EQ(finish.status, 1) << finish.out;
    EXPECT_NE(finish.out.find("database " + db + " could not be kept: the copy " + copy(1) +
                              " kept when its upgrade began is unusable (" + k.why +
                              "): a restore from it would fail. If the database is as it was before the upgrade, "
                              "move that copy and any other copies beside it away and remove " + record() +
                              " to begin a new upgrade from it as it is\ntrigger FINISH not sent: no further "
                              "triggers sent\n"),
              std::string::npos)
        << finish.out;
    EXPECT_EQ(finish.out.find("confirmation "), std::string::npos) << finish.out;
    EXPECT_TRUE(database_image(db) == converted);
  }
}

/* Copies beside a database without a readable record mean an upgrade whose
** state was lost, on a database that may be half converted: no second copy
** is kept of it, the run names the copies and the restore, and the restore
** writes the record anew. */
TEST_F(NodeDatabaseSafetyTest, ALostOrUnreadableRecordNeverMakesASecondCopyOfAHalfConvertedDatabase) {
  Program killed(node_args({"--trigger", "CONVERT", "--set", std::string("db.hold_statements=") + kLaterTable}), "",
                 kSameUser, dir.path());
  ASSERT_TRUE(killed.await_stderr("database: statement held by the test hook: ")) << killed.out << killed.err;
  killed.kill_hard();
  killed.wait();
  std::string half = database_image(db);
  const std::string restore_line = "Copies beside it: " + copy(1) +
                                   ". Restore the one kept when that upgrade began (the oldest, unless an upgrade "
                                   "ended after it was kept): db_tool " + db + " --restore " + copy(1) + "; ";
  struct Case {
    std::string name, record; /* the record left ("" none) */
    std::string why;
  } cases[] = {
      {"garbage", "\x01\x7f garbage\n",
       "its upgrade record " + record() + " cannot be read (it holds a line it should not: \"\x01\x7f garbage\")"},
      {"removed", "", "copies of it lie beside it, but " + record() + ", the record of their upgrade, is gone"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    if (k.record.empty()) unlink(record().c_str());
    else write_file(record(), k.record);
    Ran again = node({"--trigger", "CONVERT"});
    EXPECT_EQ(again.status, 1) << again.out;
    EXPECT_NE(again.out.find("database " + db + " could not be kept: " + k.why +
                             "; an upgrade that did not end may have converted it in part. " + restore_line),
              std::string::npos)
        << again.out;
    EXPECT_EQ(again.out.find("confirmation "), std::string::npos) << again.out;
    EXPECT_FALSE(exists(copy(2)));
    EXPECT_TRUE(database_image(db) == half);
  }

  EXPECT_EQ(restore(copy(1)).status, 0);
  EXPECT_EQ(read_file(record()), "copy config.db.before-convert-1\n");
  Ran converted = node({"--trigger", "CONVERT"});
  EXPECT_EQ(converted.status, 0) << converted.out;
  EXPECT_EQ(copy_named_in(converted.out, db), copy(1));
  EXPECT_FALSE(exists(copy(2)));
}

/* The printed restore command quotes what the shell would take apart, so
** that it works pasted as it stands. */
TEST_F(NodeDatabaseSafetyTest, TheRestoreLineCanBePastedAsItStands) {
  std::string folder = dir.file("my db's $HOME `x`");
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  std::string odd = folder + "/con fig.db";
  write_file(odd, read_file(db));
  Ran converted = run(node_args({"--trigger", "CONVERT"}, odd));
  EXPECT_EQ(converted.status, 0) << converted.out << converted.err;
  std::string quoted = "'" + dir.path() + "/my db'\\''s $HOME `x`/con fig.db'";
  std::string command = "db_tool " + quoted + " --restore " + quoted.substr(0, quoted.size() - 1) +
                        ".before-convert-1'";
  EXPECT_NE(converted.out.find("database " + odd + " kept as " + odd + ".before-convert-1; restore it with: " +
                               command + "\n"),
            std::string::npos)
      << converted.out;
  Ran pasted = run({"/bin/sh", "-c", std::string(DB_TOOL) + command.substr(strlen("db_tool"))});
  EXPECT_EQ(pasted.status, 0) << pasted.err;
  EXPECT_TRUE(database_image(odd) == before);
}

/* SQLite's journal and write-ahead log follow the name: a database with
** two names can be damaged through them, so it is refused before anything
** runs, under either name, by the node program and db_tool alike. */
TEST_F(NodeDatabaseSafetyTest, ADatabaseWithSeveralNamesIsRefusedBeforeAnythingRuns) {
  std::string hard = dir.file("hard.db"), saved = dir.file("saved.db");
  ASSERT_EQ(link(db.c_str(), hard.c_str()), 0);
  write_file(saved, read_file(db));
  auto refusal = [](const std::string &name) {
    return "database " + name + " has 2 names (hard links): SQLite's journal and write-ahead log follow the name, "
           "so a database reached under several names can be damaged through them; keep one name (remove the "
           "other links) and use that\n";
  };
  struct Case {
    std::vector<std::string> args;
    std::string name, program;
  } cases[] = {
      {node_args({"--trigger", "CONVERT"}), db, "node"},
      {node_args({"--trigger", "CONVERT"}, hard), hard, "node"},
      {{DB_TOOL, hard, "--counts"}, hard, "db_tool"},
      {{DB_TOOL, db, "--restore", saved}, db, "db_tool"},
  };
  for (const Case &k : cases) {
    Ran r = run(k.args);
    EXPECT_EQ(r.status, 2) << k.name;
    EXPECT_EQ(r.err, k.program + ": " + refusal(k.name));
    EXPECT_EQ(r.out, "");
  }
  expect_as_before();
  EXPECT_FALSE(exists(copy(1)));
}

/* ---- one node per database ---- */

/* The second node ends before it does anything, however the file is
** named; db_tool does not restore under the first one's hands. Once the
** first is killed, its lock is gone with it. */
TEST_F(NodeDatabaseSafetyTest, ASecondNodeOnTheSameDatabaseEndsAtStartAndARestoreWaitsForTheFirst) {
  Program first(node_args({"--trigger", "CONVERT", "--set", std::string("db.hold_statements=") + kLaterTable}), "",
                kSameUser, dir.path());
  ASSERT_TRUE(first.await_stderr("database: statement held by the test hook: ")) << first.out << first.err;

  std::string link = dir.file("same.db");
  ASSERT_EQ(symlink(db.c_str(), link.c_str()), 0);
  for (const std::string &file : {db, link}) {
    Ran second = run(node_args({"--trigger", "CONVERT"}, file));
    EXPECT_EQ(second.status, 2) << file;
    EXPECT_EQ(second.err, "node: database " + file + " is in use by another node program (one node per database)\n");
    EXPECT_EQ(second.out, "");
  }
  EXPECT_FALSE(exists(copy(2)));
  Ran refused = restore(copy(1));
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err, "db_tool: database " + db + " is in use by a node program: end it before the restore\n");
  EXPECT_TRUE(has_table(db, "SccRcRetProfileHandlerC_1"));

  first.kill_hard();
  first.wait();
  Ran restored = restore(copy(1));
  EXPECT_EQ(restored.status, 0) << restored.err;
  expect_as_before();
  Ran converted = node({"--trigger", "CONVERT"});
  EXPECT_EQ(converted.status, 0) << converted.out << converted.err;
}

/* ---- damaged files ---- */

TEST_F(NodeDatabaseSafetyTest, ADamagedDatabaseIsRefusedBeforeAnythingRunsAndARestoreReplacesIt) {
  std::string saved = dir.file("saved.db");
  write_file(saved, read_file(db));
  std::string whole = read_file(db);
  std::string cut = whole.substr(0, whole.size() - 1000);
  write_file(db, cut);

  Ran refused = node({"--trigger", "CONVERT"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err.rfind("node: database " + db + " is damaged: ", 0), 0u) << refused.err;
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(read_file(db), cut);
  EXPECT_FALSE(exists(copy(1)));

  /* exactly when a restore is needed: a damaged file, or one that is no database */
  for (const std::string &damaged : {cut, std::string("no database in here\n")}) {
    write_file(db, damaged);
    Ran restored = restore(saved);
    EXPECT_EQ(restored.status, 0) << restored.err;
    expect_as_before();
  }
}

TEST_F(NodeDatabaseSafetyTest, AnEmptyFileIsAnEmptyDatabaseAndTheRunGoesOn) {
  write_file(db, "");
  Ran r = node({"--run-ms", "1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "node: database " + db + " holds no tables\n");
}

/* ---- a database locked by another program ---- */

/* The connect waits for the lock as every statement does, and says so; a
** writer's lock (which SQLite's own wait does not cover when the journal
** mode changes) and a reader's alike. The lock goes once the node has said
** it waits. */
TEST_F(NodeDatabaseSafetyTest, TheConnectWaitsForALockAnotherProgramHolds) {
  for (const char *hold : {"begin immediate", "begin; select count(*) from sqlite_master"}) {
    SCOPED_TRACE(hold);
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, hold, nullptr, nullptr, nullptr), SQLITE_OK);
    Program converting(node_args({"--trigger", "CONVERT", "--set", "db.busy_timeout_ms=600000"}), "", kSameUser,
                       dir.path());
    bool waited = converting.await_stderr("database: " + db + " is locked by another connection: waiting up to 600000 ms\n");
    sqlite3_exec(other, "commit", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_TRUE(waited) << converting.err;
    EXPECT_EQ(converting.wait(), 0) << converting.out << converting.err;
    EXPECT_NE(converting.out.find("confirmation client=MpSwAUE trigger=CONVERT result=0"), std::string::npos);
    ASSERT_EQ(restore(copy(1)).status, 0);
    ASSERT_EQ(run({DB_TOOL, db, "pragma journal_mode = delete"}).status, 0); /* as it was made */
  }
}

/* The checks before the run wait for a lock as long as the setting says,
** longer than the default of 5 s too: the node must still be waiting well
** after that, and go on once the lock goes. */
TEST_F(NodeDatabaseSafetyTest, TheChecksBeforeTheRunWaitAsLongAsTheSettingSays) {
  sqlite3 *other = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "begin exclusive", nullptr, nullptr, nullptr), SQLITE_OK);
  Program converting(node_args({"--trigger", "CONVERT", "--set", "db.busy_timeout_ms=600000"}), "", kSameUser,
                     dir.path());
  bool waiting = converting.await_stderr("node: " + db + " is locked by another program: waiting up to 600000 ms\n");
  bool ended = waiting && converting.ends_within(6000);
  sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_TRUE(waiting) << converting.err;
  EXPECT_FALSE(ended) << converting.err;
  EXPECT_EQ(converting.wait(), 0) << converting.out << converting.err;
}

/* A lock held longer than the node waits makes the connect fail: the
** service never confirms, so the run ends at once with the cause rather
** than waiting out its time-out. */
TEST_F(NodeDatabaseSafetyTest, AConnectThatFailsEndsTheRunAtOnceWithTheCause) {
  sqlite3 *other = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "begin immediate", nullptr, nullptr, nullptr), SQLITE_OK);
  Ran r = run(node_args({"--trigger", "CONVERT", "--trigger", "FINISH", "--set", "db.busy_timeout_ms=100",
                         "--timeout-ms", "2147483647"}));
  sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_NE(r.out.find("database failure: connect to ose/rtrdb failed: cannot prepare " + db +
                       ": database is locked; no further triggers sent\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("confirmation "), std::string::npos) << r.out;
  expect_as_before();
}

/* ---- wrong words ---- */

TEST_F(NodeDatabaseSafetyTest, DbToolRefusesAMisspelledOptionInsteadOfRunningItAsSQL) {
  const std::vector<std::string> cases[] = {
      {"--count"}, {"--table"}, {"--Restore", copy(1)}, {"--tables", "--count"}, {"--restore", "--counts"},
      {"--restore=" + copy(1)}, {"--tables=1"},
  };
  for (const auto &words : cases) {
    std::vector<std::string> args{DB_TOOL, db};
    args.insert(args.end(), words.begin(), words.end());
    Ran r = run(args);
    EXPECT_EQ(r.status, 2) << words[0];
    EXPECT_NE(r.err.find("usage: db_tool"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  expect_as_before();
  Ran commented = run({DB_TOOL, db, "-- a comment first\nselect count(*) from BcNmSysConstHandlerC_1"});
  EXPECT_EQ(commented.status, 0) << commented.err;
  EXPECT_EQ(commented.out, "  count(*)\n  1\n");
}

TEST_F(NodeDatabaseSafetyTest, EveryNumericOptionAndSettingRefusesWhatItDoesNotTake) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--settle-ms", "-1"}, "--settle-ms takes a whole number from 0 to 2147483647, not \"-1\""},
      {{"--timeout-ms", "4294967296"}, "--timeout-ms takes a whole number from 1 to 2147483647, not \"4294967296\""},
      {{"--timeout-ms", "0"}, "--timeout-ms takes a whole number from 1 to 2147483647, not \"0\""},
      {{"--run-ms", "1e3"}, "--run-ms takes a whole number from 0 to 2147483647, not \"1e3\""},
      {{"--shell-wait-ms", " 5"}, "--shell-wait-ms takes a whole number from 0 to 2147483647, not \" 5\""},
      {{"--trace-mask", "Vesmar=0x100000000"}, "--trace-mask takes a whole number from 0 to 4294967295, not \"0x100000000\""},
      {{"--link", "cpuB=listen:65536"}, "--link takes a whole number from 0 to 65535, not \"65536\""},
      {{"--set", "db.busy_timeout_ms=-5"}, "db.busy_timeout_ms takes a whole number from 0 to 2147483647, not \"-5\""},
      {{"--settle-ms", "0x10"}, "--settle-ms takes a whole number from 0 to 2147483647, not \"0x10\""},
      {{"--set", "db.busy_timeout_ms=0x10"}, "db.busy_timeout_ms takes a whole number from 0 to 2147483647, not \"0x10\""},
      {{"--set", "db.busy_timout_ms=100"},
       "--set db.busy_timout_ms: no service or stand-in reads this setting (a database file is named with --db "
       "NAME=FILE) (node --help lists the settings)"},
      {{"--set", "uc.bakup=0"},
       "--set uc.bakup: no service or stand-in reads this setting (node --help lists the settings)"},
  };
  for (const Case &k : cases) {
    std::vector<std::string> args = k.args;
    args.insert(args.end(), {"--trigger", "CONVERT"});
    Ran r = node(args);
    EXPECT_EQ(r.status, 2) << k.message;
    EXPECT_EQ(r.err, "node: " + k.message + "\n");
    EXPECT_EQ(r.out, "");
  }
  expect_as_before();
  EXPECT_FALSE(exists(copy(1)));
}

}  // namespace
