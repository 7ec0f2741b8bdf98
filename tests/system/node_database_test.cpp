/*
** The node program and db_tool run as a user runs them, as child processes
** on real files: database paths that are missing, relative, unreadable or
** no database; the copy kept before CONVERT and its restore after a
** CONVERT that fails half way, a node killed half way through CONVERT, and
** a FINISH sent after a failed CONVERT; the trace file of several runs.
**
** A node is stopped half way with the database client's hooks: a statement
** that fails (db.fail_statements) or one where the node stops for good
** (db.hold_statements), which it announces on stderr before it is killed.
*/
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include "node_program.h"
#include "testkit.h"

using namespace testkit;
using namespace system_test;

namespace {

/* One statement of Vesmar's CONVERT on the sample database: the insert of
** the second row of the first new antenna-branch table, so that failing it
** leaves that table half written. */
const char kSecondAntennaBranchRow[] = "values (3,3,21124,21224)";
/* A statement well inside the CONVERT run: several new tables exist by then. */
const char kLaterTable[] = "create table SccRcRetProfileHandlerC_2";

/* A database in the layout of the previous software, made as the README's
** main job makes it, and the node program run on it with Vesmar. */
struct NodeDatabaseTest : ::testing::Test {
  TempDir dir;
  std::string db = dir.file("config.db");
  std::string trace = dir.file("node.trace");
  std::string before;

  void SetUp() override {
    Ran made = run({DB_TOOL, "--create", db, read_file(std::string(SOURCE_ROOT) + "/scripts/sample_database.sql")});
    ASSERT_EQ(made.status, 0) << made.err;
    before = database_image(db);
    ASSERT_FALSE(before.empty());
  }

  std::vector<std::string> node_args(const std::vector<std::string> &extra) {
    std::vector<std::string> args{NODE_PROGRAM, "--root", dir.path(), "--db", db, "--trace", trace,
                                  "--settle-ms", "200", "--timeout-ms", "120000", "--module", module_path("vesmar")};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
  Ran node(const std::vector<std::string> &extra) { return run(node_args(extra)); }

  Ran restore(const std::string &copy) { return run({DB_TOOL, db, "--restore", copy}); }

  void expect_as_before() {
    std::string now = database_image(db);
    EXPECT_TRUE(now == before) << "the database differs from the one before at " << first_difference(before, now);
  }
};

/* ---- database paths ---- */

/* Each run would convert, so a database that is refused shows by the run
** ending with status 2 before anything ran, where it used to convert a new
** empty database or wait out the time-out for a connection. */
TEST_F(NodeDatabaseTest, AMissingFolderOrAFileThatIsNoDatabaseEndsTheRunAtOnceWithTheReason) {
  std::string garbage = dir.file("garbage.db");
  write_file(garbage, "CREATE TABLE looks like SQL but is text\n");
  std::string absent = dir.file("absent.db"), no_folder = dir.file("nowhere/config.db");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--db", absent}, "node: database file " + absent + " does not exist (--create-db makes a new one)\n"},
      {{"--db", no_folder},
       "node: database file " + no_folder + ": its folder " + dir.file("nowhere") +
           " does not exist (--create-db makes a file, not its folder: mkdir -p makes it)\n"},
      {{"--db", no_folder, "--create-db"},
       "node: database file " + no_folder + ": its folder " + dir.file("nowhere") +
           " does not exist (--create-db makes a file, not its folder: mkdir -p makes it)\n"},
      {{"--db", garbage}, "node: cannot open " + garbage + ": file is not a database\n"},
      {{"--db", "ose/rtrdb=" + garbage, "--db", db}, "node: cannot open " + garbage + ": file is not a database\n"},
  };
  for (const Case &k : cases) {
    std::vector<std::string> args{NODE_PROGRAM, "--root", dir.path(), "--module", module_path("vesmar"),
                                  "--trigger", "CONVERT"};
    args.insert(args.end(), k.args.begin(), k.args.end());
    Ran r = run(args);
    EXPECT_EQ(r.status, 2) << k.message;
    EXPECT_EQ(r.err, k.message);
    EXPECT_EQ(r.out, "");
  }
  EXPECT_FALSE(exists(absent));
  EXPECT_FALSE(exists(dir.file("nowhere")));
  EXPECT_EQ(read_file(garbage), "CREATE TABLE looks like SQL but is text\n");
}

/* Permissions bind every user but root, so as root the node runs as nobody.
** That user must be able to run the programs and reach the test's folder:
** a build in root's home folder, or under a folder made by mktemp -d, is
** out of its reach, and then these cases cannot be tried here. Why they
** cannot ("" when they can), with a file of the folder to reach. */
std::string permission_cases_untried(uid_t user, const std::string &reachable) {
  if (user == kSameUser) return "";
  if (run({"/bin/true"}, "", user).status != 0) return "cannot run a program as user nobody here";
  for (const std::string &program : {std::string(NODE_PROGRAM), std::string(DB_TOOL), std::string(MAKE_NODE_DATABASE)})
    if (Ran probe = run({program, "--help"}, "", user); probe.status == 126 || probe.status == 127)
      return "user nobody cannot run " + program + " (status " + std::to_string(probe.status) +
             "): its folder is out of that user's reach; the permission cases need a user other than root, who "
             "passes every permission check";
  if (run({"/bin/cat", reachable}, "", user).status != 0)
    return "user nobody cannot reach " + reachable +
           ": the permission cases need a user other than root, who passes every permission check";
  return "";
}

TEST_F(NodeDatabaseTest, AReadOnlyOrUnreadableFileEndsTheRunAtOnceWithTheReason) {
  uid_t user = geteuid() == 0 ? kNobody : kSameUser;
  if (user != kSameUser) {
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  }
  std::string read_only = dir.file("read_only.db"), unreadable = dir.file("unreadable.db");
  ASSERT_EQ(run({DB_TOOL, "--create", read_only, "create table t (id integer)"}).status, 0);
  ASSERT_EQ(run({DB_TOOL, "--create", unreadable, "create table t (id integer)"}).status, 0);
  if (std::string why = permission_cases_untried(user, read_only); !why.empty()) GTEST_SKIP() << why;
  ASSERT_EQ(chmod(read_only.c_str(), 0444), 0);
  ASSERT_EQ(chmod(unreadable.c_str(), 0), 0);
  struct Case {
    std::string file;
    std::string message;
  } cases[] = {
      {read_only, "node: cannot open " + read_only + ": it is read-only (mode 0444; chmod u+w lets it be written)\n"},
      {unreadable, "node: cannot open " + unreadable + ": its mode lets no one read or write it (mode 0000; chmod "
                   "u+rw lets it be used)\n"},
  };
  for (const Case &k : cases) {
    Ran r = run({NODE_PROGRAM, "--root", dir.path(), "--module", module_path("vesmar"), "--db", k.file, "--trigger",
                 "CONVERT"},
                "", user);
    EXPECT_EQ(r.status, 2) << k.file;
    EXPECT_EQ(r.err, k.message);
  }
  Ran listed = run({DB_TOOL, read_only, "--tables"}, "", user); /* reading needs no more */
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.out, "t\n");
}

/* A folder that exists but that the user may not enter (the system answers
** "no such file" for what is in it), or may not write where a file is made
** in it or the copy before CONVERT is kept, is named with the reason by the
** node program, db_tool and make_node_database: neither taken for a missing
** folder nor left to SQLite's "unable to open database file". */
TEST_F(NodeDatabaseTest, AFolderTheUserMayNotEnterOrWriteIsNamedWithTheReason) {
  uid_t user = geteuid() == 0 ? kNobody : kSameUser;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  if (std::string why = permission_cases_untried(user, db); !why.empty()) GTEST_SKIP() << why;
  const std::string closed = dir.file("closed"), closed_db = closed + "/x.db";
  const std::string read_only = dir.file("read_only"), writable_db = read_only + "/config.db";
  for (const std::string &folder : {closed, read_only}) ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(run({MAKE_NODE_DATABASE, closed_db, "2"}).status, 0);
  ASSERT_EQ(rename(db.c_str(), writable_db.c_str()), 0);
  ASSERT_EQ(chmod(writable_db.c_str(), 0666), 0); /* the file may be written, its folder not */
  ASSERT_EQ(chmod(closed.c_str(), 0), 0);
  ASSERT_EQ(chmod(read_only.c_str(), 0555), 0);
  const std::string vesmar = module_path("vesmar");
  const std::string shut = "its folder " + closed + " cannot be entered by this user: permission denied";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message; /* on stderr */
  } cases[] = {
      {{NODE_PROGRAM, "--root", dir.path(), "--module", vesmar, "--db", closed_db, "--trigger", "CONVERT"}, 2,
       "node: database file " + closed_db + ": " + shut + "\n"},
      {{NODE_PROGRAM, "--root", dir.path(), "--module", vesmar, "--db", closed + "/sub/y.db", "--create-db"}, 2,
       "node: database file " + closed + "/sub/y.db: its folder " + closed + "/sub cannot be entered by this user: "
       "permission denied on " + closed + "\n"},
      {{NODE_PROGRAM, "--root", dir.path(), "--module", vesmar, "--trace", closed + "/node.trace"}, 2,
       "node: --trace " + closed + "/node.trace: " + shut + "\n"},
      {{NODE_PROGRAM, "--root", dir.path(), "--module", vesmar, "--db", read_only + "/new.db", "--create-db"}, 2,
       "node: database file " + read_only + "/new.db: its folder " + read_only + " cannot be written by this user: "
       "permission denied\n"},
      {{DB_TOOL, closed_db, "--tables"}, 2, "db_tool: database file " + closed_db + ": " + shut + "\n"},
      {{DB_TOOL, writable_db, "--restore", closed_db}, 2, "db_tool: " + closed_db + ": " + shut + ": nothing restored\n"},
      {{MAKE_NODE_DATABASE, closed + "/y.db", "2"}, 2,
       "make_node_database: database file " + closed + "/y.db: " + shut + ": nothing written\n"},
      {{MAKE_NODE_DATABASE, read_only + "/y.db", "2"}, 2,
       "make_node_database: database file " + read_only + "/y.db: its folder " + read_only + " cannot be written by "
       "this user: permission denied: nothing written\n"},
      /* the file may be written, but not the copy kept before CONVERT beside it */
      {{NODE_PROGRAM, "--root", dir.path(), "--module", vesmar, "--db", writable_db, "--settle-ms", "200",
        "--trigger", "CONVERT"},
       1,
       "database " + writable_db + " could not be kept: cannot write the copy " + writable_db + ".before-convert-1: "
       "its folder " + read_only + " cannot be written by this user: permission denied, and the copy needs it (it "
       "is written there whole, then renamed)\n"},
  };
  for (const Case &k : cases) {
    Ran r = run(k.args, "", user);
    EXPECT_EQ(r.status, k.status) << k.message << r.err;
    EXPECT_NE(r.err.find(k.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("unable to open"), std::string::npos) << r.err;
  }
  EXPECT_TRUE(database_image(writable_db) == before) << "the database is as it was";
  ASSERT_EQ(chmod(closed.c_str(), 0755), 0); /* so that the test's folder can be removed */
}

TEST_F(NodeDatabaseTest, ARelativeDatabasePathIsTakenFromTheWorkingDirectoryNotTheRoot) {
  TempDir work;
  ASSERT_EQ(rename(db.c_str(), work.file("config.db").c_str()), 0);
  std::vector<std::string> args{NODE_PROGRAM, "--root", dir.path(), "--settle-ms", "200", "--timeout-ms", "120000",
                                "--module", module_path("vesmar"), "--db", "config.db", "--trigger", "CONVERT"};
  Ran converted = run(args, work.path());
  EXPECT_EQ(converted.status, 0) << converted.out << converted.err;
  EXPECT_TRUE(has_table(work.file("config.db"), "SccRcAntennaBranch_2"));
  EXPECT_FALSE(exists(dir.file("config.db")));
  EXPECT_NE(converted.out.find("database " + work.file("config.db") + " kept as " + work.file("config.db") +
                               ".before-convert-1;"),
            std::string::npos)
      << converted.out;

  args[10] = "typo.db";
  Ran mistyped = run(args, work.path());
  EXPECT_EQ(mistyped.status, 2);
  EXPECT_EQ(mistyped.err, "node: database file " + work.file("typo.db") + " does not exist (--create-db makes a new one)\n");

  Ran created = run({NODE_PROGRAM, "--root", dir.path(), "--module", module_path("vesmar"), "--db", "new.db",
                     "--create-db", "--run-ms", "1"},
                    work.path());
  EXPECT_EQ(created.status, 0) << created.err;
  EXPECT_TRUE(exists(work.file("new.db")));
  EXPECT_FALSE(exists(dir.file("new.db")));
}

TEST_F(NodeDatabaseTest, DbToolRefusesAMissingFileUnlessToldToCreateIt) {
  std::string absent = dir.file("absent.db");
  std::string missing = "db_tool: database file " + absent + " does not exist (--create makes a new one)\n";
  for (const std::vector<std::string> &args : {std::vector<std::string>{DB_TOOL, absent, "--tables"},
                                               std::vector<std::string>{DB_TOOL, absent, "select 1"}}) {
    Ran r = run(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, missing);
  }
  EXPECT_FALSE(exists(absent));
  std::string garbage = dir.file("garbage.db");
  write_file(garbage, "not a database at all\n");
  Ran r = run({DB_TOOL, garbage, "--tables"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "db_tool: " + garbage + " is a file that is no database, record or copy: db_tool takes as FILE a "
                   "SQLite database, or nothing there (for --create or --restore to make); nothing run; if it is your "
                   "database, damaged so that SQLite no longer knows it, move it away and restore again\n");
  EXPECT_EQ(run({DB_TOOL, "--create", absent, "create table t (id integer)"}).status, 0);
  EXPECT_EQ(tables_of(absent), std::vector<std::string>{"t"});
}

/* ---- the copy kept before CONVERT ---- */

/* The failed step drops its half-written table, but the steps before it
** leave theirs, which block every rerun ("already exists"); the rerun belongs
** to the same upgrade, so it keeps no copy of the half-converted database and
** names the first copy again. One restore puts back the database as it was,
** and the conversion then runs through. */
TEST_F(NodeDatabaseTest, ACONVERTThatFailsHalfWayCostsOneRestore) {
  Ran failed = node({"--trigger", "CONVERT", "--set", std::string("db.fail_statements=") + kSecondAntennaBranchRow});
  EXPECT_EQ(failed.status, 1) << failed.out;
  EXPECT_NE(failed.out.find("confirmation client=MpSwAUE trigger=CONVERT result=1"), std::string::npos) << failed.out;
  std::string copy = copy_named_in(failed.out, db);
  EXPECT_EQ(copy, db + ".before-convert-1");
  EXPECT_FALSE(has_table(db, "SccRcAntennaBranch_1")); /* half written, then dropped with the failed step */
  EXPECT_NE(failed.err.find("trigger CONVERT failed: no further triggers sent; the database may be changed in part: "
                            "restore it with " + std::string(DB_TOOL) + " " + db +
                            " --restore " + copy + ", then " + kRedoConvert + "\n"),
            std::string::npos)
      << failed.err;

  Ran rerun = node({"--trigger", "CONVERT"});
  EXPECT_EQ(rerun.status, 1) << rerun.out;
  EXPECT_NE(read_file(trace).find("table SccRcResMgrC_1 already exists"), std::string::npos);
  EXPECT_EQ(copy_named_in(rerun.out, db), copy); /* the upgrade's copy, as it was */
  EXPECT_FALSE(exists(db + ".before-convert-2"));

  Ran restored = restore(copy);
  EXPECT_EQ(restored.status, 0) << restored.err;
  EXPECT_EQ(restored.out, db + " restored from " + copy + "\n");
  expect_as_before();

  Ran converted = node({"--trigger", "CONVERT"});
  EXPECT_EQ(converted.status, 0) << converted.out;
  EXPECT_TRUE(has_table(db, "SccRcAntennaBranch_2"));
  EXPECT_EQ(copy_named_in(converted.out, db), copy);
  EXPECT_FALSE(exists(db + ".before-convert-2"));
  /* the trace file kept every run */
  std::string traced = read_file(trace);
  EXPECT_EQ(count_of(traced, "---- run of process "), 3u);
  EXPECT_EQ(count_of(traced, "statement failed by the test hook"), 1u);
}

TEST_F(NodeDatabaseTest, ANodeKilledHalfWayThroughCONVERTCostsOneRestore) {
  Program converting(node_args({"--trigger", "CONVERT", "--set", std::string("db.hold_statements=") + kLaterTable}),
                     "", kSameUser, dir.path());
  ASSERT_TRUE(converting.await_stderr("database: statement held by the test hook: " + std::string(kLaterTable)))
      << converting.out << converting.err;
  converting.kill_hard();
  EXPECT_EQ(converting.wait(), 128 + SIGKILL);
  std::string copy = copy_named_in(converting.out, db);
  ASSERT_EQ(copy, db + ".before-convert-1") << converting.out;
  EXPECT_TRUE(has_table(db, "SccRcRetProfileHandlerC_1")); /* half converted */
  EXPECT_FALSE(has_table(db, "SccRcRetProfileHandlerC_2"));

  Ran restored = restore(copy);
  EXPECT_EQ(restored.status, 0) << restored.err;
  expect_as_before();
  EXPECT_FALSE(exists(db + "-wal") && read_file(db + "-wal").size() > 0);

  Ran converted = node({"--trigger", "CONVERT"});
  EXPECT_EQ(converted.status, 0) << converted.out;
}

/* FINISH drops the old tables, the half-converted ones' too: after a CONVERT
** that failed it is not sent at all, and the restore then puts back every
** row. */
TEST_F(NodeDatabaseTest, AFINISHAfterAFailedCONVERTIsNotSentAndTheRestoreLosesNothing) {
  Ran failed = node({"--trigger", "CONVERT", "--set", std::string("db.fail_statements=") + kSecondAntennaBranchRow});
  EXPECT_EQ(failed.status, 1) << failed.out;
  std::string copy = copy_named_in(failed.out, db);
  ASSERT_FALSE(copy.empty()) << failed.out;

  Ran finish = node({"--trigger", "FINISH"});
  EXPECT_EQ(finish.status, 1) << finish.out;
  EXPECT_NE(finish.err.find("trigger FINISH not sent: database " + db +
                            " has no confirmed CONVERT of MpSwAUE in the upgrade under way, and FINISH drops the "
                            "tables that CONVERT converts: where a CONVERT of it failed or was interrupted, restore the "
                            "copy it kept first (" + DB_TOOL + " " + db + " --restore " + copy + "); then " +
                            kRedoUpgrade +
                            "; no further triggers sent\n"),
            std::string::npos)
      << finish.err;
  EXPECT_EQ(finish.out.find("confirmation "), std::string::npos) << finish.out;
  EXPECT_TRUE(has_table(db, "LrsRcRfapAntennaBranch_3"));
  EXPECT_FALSE(exists(db + ".before-convert-2"));

  Ran restored = restore(copy);
  EXPECT_EQ(restored.status, 0) << restored.err;
  expect_as_before();
  Ran listed = run({DB_TOOL, db, "select * from LrsRcRfapAntennaBranch_3"});
  EXPECT_EQ(listed.out,
            "  theclientsuniqueid | antennaSupervisionThreshold | fqBandLowEdge | fqBandHighEdge\n"
            "  2 | 3 | 10562 | 10612\n"
            "  3 | 3 | 10562 | 10612\n");
}

TEST_F(NodeDatabaseTest, ARestoreFromSomethingThatIsNoCopyChangesNothing) {
  std::string garbage = dir.file("garbage.db");
  write_file(garbage, "no copy in here\n");
  struct Case {
    std::string copy;
    std::string message;
  } cases[] = {
      {dir.file("absent.db"), "db_tool: the copy " + dir.file("absent.db") +
                                  " does not exist: nothing restored; no copy lies beside " + db +
                                  " (the node names each copy it keeps)\n"},
      {garbage, "db_tool: cannot open " + garbage + ": file is not a database\n"},
  };
  for (const Case &k : cases) {
    Ran r = restore(k.copy);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, k.message);
  }
  expect_as_before();
}

}  // namespace
