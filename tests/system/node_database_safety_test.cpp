/*
** The node program and db_tool used as a careless user and a failing
** machine would use them, on a generated node database, each as a process
** of its own: triggers in the wrong order, one upgrade over several runs
** and reruns, two node programs on one database, a node killed half way
** through the copy it keeps, a database cut short, another program holding
** the database's lock, misspelled db_tool options and option numbers out
** of range; an upgrade whose services change between runs, a restore
** killed half way, a kept copy emptied, a record lost or unwritable, a
** database reached through a link or under two names, paths that need
** quoting; the services given in either order, and random whole upgrades
** over all of that.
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
#include <random>

#include "node_database_generator.h"
#include "node_program.h"
#include "testkit.h"

using namespace testkit;
using namespace system_test;

namespace {

/* A statement of Vesmar's CONVERT on the generated database, well inside the run. */
const char kLaterTable[] = "create table SccRcRetProfileHandlerC_2";
/* The first table Vesmar's CONVERT creates: failing it leaves nothing converted. */
const char kFirstTable[] = "create table SccRcResMgrC_1";
/* The system constants of the generated database once converted: 1000 to 1009 alone. */
const char kKeptConstants[] = "1000:5,1001:1,1002:0,1003:2,1004:60,1005:1,1006:abc,1007:7,1008:0,1009:1";

/* The rows a query gives, one line each, columns joined by "|". */
std::string rows_of(const std::string &file, const std::string &sql) {
  std::string text;
  sqlite3 *db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK)
      while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int i = 0; i < sqlite3_column_count(stmt); i++) {
          const unsigned char *cell = sqlite3_column_text(stmt, i);
          text += (i == 0 ? "" : "|") + std::string(cell ? reinterpret_cast<const char *>(cell) : "NULL");
        }
        text += "\n";
      }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return text;
}

/* Every table with its rows, in name and key order: what a database holds,
** whatever pages a history of failed steps left free. */
std::string contents_of(const std::string &file) {
  std::string text;
  for (const std::string &table : tables_of(file))
    text += "table " + table + "\n" + rows_of(file, "select * from \"" + table + "\" order by 1");
  return text;
}

/* What a CONVERT that converted the chQualOffset of the HS scheduler table
** and the system constants as one clean CONVERT does left. */
void expect_converted_as_one_clean_convert(const std::string &file) {
  EXPECT_EQ(rows_of(file, "select distinct chqualoffset from ChcHschMgrC_13"), "12\n");
  EXPECT_EQ(rows_of(file, "select systemconstants from BcNmSysConstHandlerC_1"), std::string(kKeptConstants) + "\n");
}

/* What to do after a restore of a file whose upgrade's CONVERT did not
** hold, as the node says it. */
std::string convert_anew(const std::string &file, const std::string &copy) {
  return "where a CONVERT of it failed or was interrupted, restore the copy it kept first (" + std::string(DB_TOOL) +
         " " + file + " --restore " + copy + "); then " + kRedoUpgrade;
}

/* What a run said, on either stream: refusals and failures are looked for
** wherever the program writes them. */
std::string said(const Ran &r) { return r.out + r.err; }

struct NodeDatabaseSafetyTest : SeededDatabaseTest {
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

  std::string record() const { return db + ".upgrade"; }

  /* A CONVERT with these options ends with status 2 before anything runs,
  ** the message alone on stderr. */
  void expect_refused_at_start(std::vector<std::string> args, const std::string &message) {
    args.insert(args.end(), {"--trigger", "CONVERT"});
    Ran r = node(args);
    EXPECT_EQ(r.status, 2) << message;
    EXPECT_EQ(r.err, "node: " + message + "\n");
    EXPECT_EQ(r.out, "");
  }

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
  EXPECT_NE(finish.err.find("trigger FINISH not sent: database " + db +
                            " has no confirmed CONVERT in an upgrade under way, and FINISH drops the tables that "
                            "CONVERT converts: run CONVERT first, then FINISH and CONFIRMED in a run after it; no "
                            "further triggers sent\n"),
            std::string::npos)
      << finish.err;
  EXPECT_EQ(finish.out.find("confirmation "), std::string::npos) << finish.out;
  expect_as_before();
  EXPECT_FALSE(exists(copy(1))); /* a trigger not sent keeps nothing */
  EXPECT_FALSE(exists(record()));
}

/* The last line of a text ("" for none). */
std::string last_line(const std::string &text) {
  std::string trimmed = !text.empty() && text.back() == '\n' ? text.substr(0, text.size() - 1) : text;
  size_t newline = trimmed.rfind('\n');
  return newline == std::string::npos ? trimmed : trimmed.substr(newline + 1);
}

/* A run of triggers ends with one line per database that says what the run
** did to it and what to send next: on stdout when the run did what it was
** asked, on stderr when not, the other stream then saying nothing of that
** database's outcome. One upgrade, run after run, on one database: each
** row is a run of the node, in order. */
TEST_F(NodeDatabaseSafetyTest, TheRunEndsWithWhatItDidToEachDatabaseAndWhatIsNext) {
  const std::string restore_line = std::string(DB_TOOL) + " " + db + " --restore " + copy(1);
  struct Case {
    std::string name;
    std::vector<std::string> args;
    int status;
    std::string out_last, err_last; /* the last line of each stream; "*" for any */
    bool restore_after = false;     /* the copy is put back after the run */
  } cases[] = {
      {"finish_first", {"--trigger", "FINISH"}, 1, "*",
       "database " + db + ": trigger FINISH not sent: database " + db + " has no confirmed CONVERT in an upgrade "
       "under way, and FINISH drops the tables that CONVERT converts: run CONVERT first, then FINISH and CONFIRMED "
       "in a run after it"},
      {"zbtinitiate", {"--trigger", "ZBTINITIATE"}, 0, "database " + db + ": ZBTINITIATE confirmed; next: CONVERT",
       ""},
      {"convert_fails", {"--trigger", "CONVERT", "--set", std::string("db.fail_statements=") + kLaterTable}, 1, "*",
       "SEE BELOW", true},
      {"convert", {"--trigger", "ZBTINITIATE", "--trigger", "CONVERT"}, 0,
       "database " + db + ": CONVERT confirmed; next: FINISH and CONFIRMED in a run after it", ""},
      {"finish_alone", {"--trigger", "FINISH"}, 0,
       "database " + db + ": FINISH confirmed; next: FINISH and CONFIRMED in a run of their own (CONFIRMED goes only "
       "after a FINISH of the same run)",
       ""},
      {"confirmed", {"--trigger", "FINISH", "--trigger", "CONFIRMED"}, 0, "database " + db + ": upgrade confirmed; its copy " + copy(1) + " stays until removed", ""},
      /* a node that keeps no records has no upgrade to end: the trigger is what it did */
      {"no_records", {"--set", "uc.backup=0", "--trigger", "FINISH", "--trigger", "CONFIRMED"}, 0,
       "database " + db + ": CONFIRMED confirmed", ""},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    Ran r = node(k.args);
    EXPECT_EQ(r.status, k.status) << r.out << r.err;
    if (k.out_last != "*") {
      EXPECT_EQ(last_line(r.out), k.out_last) << r.out;
    }
    if (k.name == "convert_fails") {
      /* the service's own reason as it stands, the database's own words that it does not give (a full disk shows
      ** here as "database or disk is full"), then the way back for this database */
      std::string line = last_line(r.err);
      EXPECT_EQ(line.rfind("database " + db + ": CONVERT failed: MpSwAUE confirmed it with 1 (\"Execution error: Data "
                           "converison failure for database table SccRcRetProfileHandlerC_1 to "
                           "SccRcRetProfileHandlerC_2, "
                           "Error writing database.\"); the database said: statement failed by the test hook (create "
                           "table SccRcRetProfileHandlerC_2 ",
                           0),
                0u)
          << r.err;
      const std::string way_back =
          "; the database may be changed in part: restore it with " + restore_line + ", then " + kRedoConvert;
      EXPECT_NE(line.find(way_back), std::string::npos) << line;
      EXPECT_EQ(line.size() - line.find(way_back), way_back.size()) << line;
    } else {
      EXPECT_EQ(last_line(r.err), k.err_last) << r.err;
    }
    /* the outcome is said once, on one stream */
    const std::string outcome = "\ndatabase " + db + ": ";
    EXPECT_EQ(count_of("\n" + r.out, outcome) + count_of("\n" + r.err, outcome), 1u) << r.out << r.err;
    if (k.restore_after) {
      ASSERT_EQ(restore(copy(1)).status, 0);
    }
  }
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
                                 "converted MpSwAUE MpSwSysConstAUE\nnames ose/rtrdb\n");

  Ran finished = node({"--trigger", "FINISH", "--trigger", "CONFIRMED"});
  EXPECT_EQ(finished.status, 0) << finished.out;
  EXPECT_EQ(copy_named_in(finished.out, db), copy(1));
  EXPECT_NE(finished.out.find("database " + db + ": upgrade confirmed; its copy " + copy(1) + " stays until removed\n"),
            std::string::npos)
      << finished.out;
  EXPECT_EQ(read_file(record()), "copy config.db.before-convert-1\nservices MpSwAUE MpSwSysConstAUE\n"
                                 "converted MpSwAUE MpSwSysConstAUE\nnames ose/rtrdb\nended\n");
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

/* Vesmar's CONVERT reads the constant chQualOffset (136) that Qolden's
** CONVERT removes from the system constants: a trigger that changes tables
** reaches the system-constants service last, and not at all after a
** service before it failed, so the value is the database's own (12, not
** the default 14) whichever order the modules are given in, with
** ZBTINITIATE in the same run, and after a CONVERT that failed for Vesmar
** alone (its rerun finds the constants as they were). */
TEST_F(NodeDatabaseSafetyTest, AConvertedValueDoesNotDependOnWhichServiceRunsFirst) {
  const std::vector<std::string> qolden_first{"qolden", "vesmar"}, vesmar_first{"vesmar", "qolden"};
  const std::string fail_first_step = std::string("db.fail_statements=") + kFirstTable;
  struct Run {
    std::vector<std::string> modules, args;
    int status;
  };
  struct Case {
    std::string name;
    std::vector<Run> runs;
  } cases[] = {
      {"qolden_first", {{qolden_first, {"--trigger", "CONVERT"}, 0}}},
      /* Qolden answers ZBTINITIATE with 2 (not its trigger) while Vesmar takes it: no failure */
      {"zbtinitiate", {{vesmar_first, {"--trigger", "ZBTINITIATE", "--trigger", "CONVERT"}, 0}}},
      {"rerun", {{qolden_first, {"--trigger", "CONVERT", "--set", fail_first_step}, 1},
                 {qolden_first, {"--trigger", "CONVERT"}, 0}}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    std::string file = dir.file(k.name + ".db");
    ASSERT_EQ(run({MAKE_NODE_DATABASE, file, "5"}).status, 0);
    for (const Run &r : k.runs) {
      Ran ran = node_with(r.modules, file, r.args);
      EXPECT_EQ(ran.status, r.status) << ran.out;
      if (r.status == 1 && k.name == "rerun") {
        EXPECT_EQ(ran.out.find("client=MpSwSysConstAUE trigger=CONVERT"), std::string::npos) << ran.out;
      }
    }
    expect_converted_as_one_clean_convert(file);
    Ran finished = node_with(qolden_first, file, {"--trigger", "FINISH", "--trigger", "CONFIRMED"});
    EXPECT_EQ(finished.status, 0) << finished.out;
    EXPECT_NE(finished.out.find(": upgrade confirmed;"), std::string::npos) << finished.out;
  }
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
    int converts = 1;    /* CONVERT runs: a second one goes to the file put back by hand, and fails for Vesmar */
  } cases[] = {
      {"joins", qolden, {}, both,
       "the upgrade under way of database DB began with the services MpSwSysConstAUE, this run has MpSwAUE, "
       "MpSwSysConstAUE (MpSwAUE not part of it); every run of an upgrade has the services of its first trigger"},
      {"leaves", both, {}, vesmar,
       "the upgrade under way of database DB began with the services MpSwAUE, MpSwSysConstAUE, this run has "
       "MpSwAUE (MpSwSysConstAUE missing); every run of an upgrade has the services of its first trigger"},
      /* Qolden gets no CONVERT after Vesmar failed it */
      {"failed", both, {"--set", std::string("db.fail_statements=") + kLaterTable}, both,
       "database DB has no confirmed CONVERT of MpSwAUE, MpSwSysConstAUE in the upgrade under way, and FINISH drops "
       "the tables that CONVERT converts"},
      {"failed_later", both, {}, both,
       "database DB has no confirmed CONVERT of MpSwAUE in the upgrade under way, and FINISH drops the tables that "
       "CONVERT converts",
       2},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    std::string file = dir.file(k.name + ".db");
    ASSERT_EQ(run({MAKE_NODE_DATABASE, file, "5"}).status, 0);
    std::vector<std::string> convert{"--trigger", "CONVERT"};
    convert.insert(convert.end(), k.fail.begin(), k.fail.end());
    for (int i = 0; i < k.converts; i++) {
      if (i > 0) { /* a converted file takes no CONVERT: this one is put back by hand, and Vesmar fails */
        write_file(file, read_file(file + ".before-convert-1"));
        convert.insert(convert.end(), {"--set", std::string("db.fail_statements=") + kLaterTable});
      }
      node_with(k.converting, file, convert);
    }
    std::string converted = database_image(file), record = read_file(file + ".upgrade");

    Ran finish = node_with(k.finishing, file, {"--trigger", "FINISH", "--trigger", "CONFIRMED"});
    EXPECT_EQ(finish.status, 1) << finish.out;
    std::string refusal = k.refusal;
    refusal.replace(refusal.find("DB"), 2, file);
    EXPECT_NE(finish.err.find("trigger FINISH not sent: " + refusal + ": "), std::string::npos) /* then the way out */
        << finish.err;
    EXPECT_EQ(finish.out.find("confirmation "), std::string::npos) << finish.out;
    EXPECT_TRUE(database_image(file) == converted);
    EXPECT_EQ(read_file(file + ".upgrade"), record);
  }
}

/* A service takes nothing after its confirmed CONVERT until it starts
** again, and CONFIRMED only after a FINISH of the same run: a trigger it
** would leave unanswered is refused at once, instead of waiting out the
** time-out, and the upgrade goes on in the next run. */
TEST_F(NodeDatabaseSafetyTest, ATriggerTheServicesWouldLeaveUnansweredIsRefusedAtOnce) {
  const std::string after_convert = "the services MpSwAUE, MpSwSysConstAUE confirmed CONVERT in this run and take no "
                                    "further trigger until the node starts again (next: FINISH and CONFIRMED in a run "
                                    "after it)";
  const std::string before_finish = "CONFIRMED goes after a FINISH of the same run (the services take it only then)";
  struct Case {
    std::vector<std::string> triggers;
    std::string refused, reason;
  } cases[] = {
      {{"CONVERT", "CONFIRMED"}, "CONFIRMED", before_finish},
      {{"CONVERT", "CONVERT"}, "CONVERT", after_convert},
      {{"CONVERT", "FINISHED"}, "FINISHED", after_convert}, /* taken as FINISH */
      {{"CONFIRMED"}, "CONFIRMED", before_finish},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.triggers[0] + " then " + k.refused);
    std::vector<std::string> args;
    for (const std::string &t : k.triggers) args.insert(args.end(), {"--trigger", t});
    std::string recorded = exists(record()) ? read_file(record()) : "";
    Ran r = node(args);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.err.find("trigger " + k.refused + " not sent: " + k.reason + "; no further triggers sent\n"),
              std::string::npos)
        << r.err;
    if (k.triggers.size() == 1) {
      EXPECT_EQ(r.out.find("confirmation "), std::string::npos) << r.out;
      EXPECT_EQ(read_file(record()), recorded); /* the upgrade goes on */
    }
    if (k.triggers[0] == "CONVERT") {
      ASSERT_EQ(restore(copy(1)).status, 0);
    }
  }
  Ran finished = node({"--trigger", "CONVERT"});
  EXPECT_EQ(finished.status, 0) << finished.out;
  finished = node({"--trigger", "FINISH", "--trigger", "CONFIRMED"});
  EXPECT_EQ(finished.status, 0) << finished.out;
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
    EXPECT_NE(finish.err.find("trigger FINISH not sent: database " + db + " has no confirmed CONVERT of MpSwAUE, "
                              "MpSwSysConstAUE in the upgrade under way, and FINISH drops the tables that CONVERT "
                              "converts: where a CONVERT of it failed or was interrupted, restore the copy it kept "
                              "first ("),
              std::string::npos)
        << finish.err;
    expect_as_before();
  }
}

/* "converted" names only the databases the services used: a second
** database named on the run, which no service connects to, gets a copy
** and a record but no CONVERT. FINISH on it alone is refused and changes
** nothing; the run that names both, as the CONVERT did, ends the upgrade
** of the first alone: the second, never converted, is left as it was, its
** upgrade under way, and the run says so. */
TEST_F(NodeDatabaseSafetyTest, OnlyTheDatabasesTheServicesUsedAreConverted) {
  std::string spare = dir.file("spare.db");
  write_file(spare, read_file(db));
  auto with_spare = [&](const std::vector<std::string> &triggers) {
    std::vector<std::string> args = node_args(triggers);
    args.insert(args.begin() + 5, {"--db", "spare=" + spare}); /* after --db FILE */
    return run(args);
  };
  Ran converted = with_spare({"--trigger", "CONVERT"});
  EXPECT_EQ(converted.status, 0) << converted.out;
  EXPECT_EQ(copy_named_in(converted.out, spare), spare + ".before-convert-1") << converted.out;
  EXPECT_EQ(read_file(record()), "copy config.db.before-convert-1\nservices MpSwAUE MpSwSysConstAUE\n"
                                 "converted MpSwAUE MpSwSysConstAUE\nnames ose/rtrdb\n");
  EXPECT_EQ(read_file(spare + ".upgrade"), "copy spare.db.before-convert-1\nservices MpSwAUE MpSwSysConstAUE\n");
  EXPECT_TRUE(database_image(spare) == before);
  /* the end lines claim no more than happened: the spare is as it was, its copy and record are named */
  EXPECT_NE(converted.out.find("database " + db + ": CONVERT confirmed; next: "), std::string::npos) << converted.out;
  EXPECT_EQ(converted.out.find("database " + spare + ": CONVERT confirmed"), std::string::npos) << converted.out;
  EXPECT_NE(converted.out.find("database " + spare + ": no service opened it in this run, so it is as it was; the "
                               "upgrade under way on it keeps its copy " + spare + ".before-convert-1 and its record " +
                               spare + ".upgrade until a run whose services open it goes on with it (--db NAME=" +
                               spare + ", with the database name the services connect to)\n"),
            std::string::npos)
      << converted.out;

  Ran alone = node_with({"vesmar", "qolden"}, spare, {"--trigger", "FINISH", "--trigger", "CONFIRMED"});
  EXPECT_EQ(alone.status, 1) << alone.out;
  EXPECT_NE(said(alone).find("trigger FINISH not sent: database " + spare + " has no confirmed CONVERT of MpSwAUE, "
                             "MpSwSysConstAUE in the upgrade under way, and FINISH drops the tables that CONVERT "
                             "converts: where a CONVERT of it failed or was interrupted, restore the copy it kept "
                             "first ("),
            std::string::npos)
      << said(alone);
  EXPECT_EQ(alone.out.find("confirmation "), std::string::npos) << alone.out;
  EXPECT_TRUE(database_image(spare) == before);

  Ran both = with_spare({"--trigger", "FINISH", "--trigger", "CONFIRMED"});
  EXPECT_EQ(both.status, 0) << both.out;
  EXPECT_NE(both.out.find("database " + db + ": upgrade confirmed;"), std::string::npos) << both.out;
  EXPECT_EQ(both.out.find("database " + spare + ": upgrade confirmed"), std::string::npos) << both.out;
  EXPECT_EQ(both.err, "database " + spare + ": upgrade not ended, still under way: database " + spare +
                          " has no confirmed CONVERT of MpSwAUE, MpSwSysConstAUE in its upgrade under way: " +
                          convert_anew(spare, spare + ".before-convert-1") + "\n");
  EXPECT_TRUE(database_image(spare) == before);
  EXPECT_EQ(read_file(spare + ".upgrade"), "copy spare.db.before-convert-1\nservices MpSwAUE MpSwSysConstAUE\n");
}

/* ZBTINITIATE converts a table of an older layout into the first version
** of a chain that CONVERT carries on, and reads the system constant 139
** that Qolden's CONVERT removes: after the upgrade's CONVERT it is refused
** at once, saying why and what to do, and nothing changes. The advice
** followed gives a clean upgrade. */
TEST_F(NodeDatabaseSafetyTest, ZBTINITIATEAfterTheUpgradesCONVERTIsRefusedAtOnce) {
  ASSERT_EQ(node({"--trigger", "CONVERT"}).status, 0);
  std::string converted = database_image(db), recorded = read_file(record());
  Ran late = node({"--trigger", "ZBTINITIATE", "--trigger", "FINISH"});
  EXPECT_EQ(late.status, 1) << late.out;
  EXPECT_NE(said(late).find("trigger ZBTINITIATE not sent: database " + db + " has a confirmed CONVERT of MpSwAUE, "
                            "MpSwSysConstAUE in the upgrade under way, and ZBTINITIATE goes before CONVERT: CONVERT "
                            "has passed by the tables ZBTINITIATE converts, so what it made now would never be "
                            "converted, and the CONVERT of MpSwSysConstAUE has removed the system constant 139 that "
                            "ZBTINITIATE reads; to run it, restore the copy kept when the upgrade began (" + DB_TOOL +
                            " " + db + " --restore " + copy(1) + "), then run ZBTINITIATE and CONVERT again, then send "
                            "again any table request sent since CONVERT (the restore undid it); no further triggers sent\n"),
            std::string::npos)
      << said(late);
  EXPECT_EQ(late.out.find("confirmation "), std::string::npos) << late.out;
  EXPECT_TRUE(database_image(db) == converted);
  EXPECT_EQ(read_file(record()), recorded);

  ASSERT_EQ(restore(copy(1)).status, 0);
  Ran again = node({"--trigger", "ZBTINITIATE", "--trigger", "CONVERT"});
  EXPECT_EQ(again.status, 0) << again.out;
  expect_converted_as_one_clean_convert(db);
  Ran finished = node({"--trigger", "FINISH", "--trigger", "CONFIRMED"});
  EXPECT_EQ(finished.status, 0) << finished.out;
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
    EXPECT_NE(finish.err.find("database " + db + " could not be kept: the copy " + copy(1) +
                              " kept when its upgrade began is unusable (" + k.why +
                              "): a restore from it would fail. If the database is as it was before the upgrade, "
                              "move that copy and any other copies beside it away and remove " + record() +
                              " to begin a new upgrade from it as it is\ntrigger FINISH not sent: no further "
                              "triggers sent\n"),
              std::string::npos)
        << finish.err;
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
                                   ". If the latest upgrade did not end, restore the one kept when it began (the "
                                   "latest copy): " + std::string(DB_TOOL) + " " + db + " --restore " + copy(1) + "; ";
  struct Case {
    std::string name, record; /* the record left ("" none) */
    std::string why;
  } cases[] = {
      {"garbage", "\x01\x7f garbage\n",
       "its upgrade record " + record() + " cannot be read (it holds a line it should not: \"\x01\x7f garbage\")"},
      {"no copy named", "services MpSwAUE MpSwSysConstAUE\nconverted MpSwAUE MpSwSysConstAUE\n",
       "its upgrade record " + record() + " cannot be read (it names no copy)"},
      {"removed", "", "copies of it lie beside it, but " + record() + ", the record of their upgrade, is gone"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    if (k.record.empty()) unlink(record().c_str());
    else write_file(record(), k.record);
    for (const char *trigger : {"CONVERT", "FINISH"}) {
      Ran again = node({"--trigger", trigger});
      EXPECT_EQ(again.status, 1) << again.out;
      EXPECT_NE(again.err.find("database " + db + " could not be kept: " + k.why +
                               "; an upgrade that did not end may have converted it in part. " + restore_line),
                std::string::npos)
          << again.err;
      EXPECT_EQ(again.out.find("confirmation "), std::string::npos) << again.out;
    }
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

/* Each upgrade keeps one copy, at its start, numbered after the highest
** present: with the record lost, the latest copy is the one of the upgrade
** that may not have ended, and the advice restores that one, not an older
** copy that would undo what was changed since. */
TEST_F(NodeDatabaseSafetyTest, WithTheRecordLostTheAdviceRestoresTheLatestUpgradesCopy) {
  ASSERT_EQ(node({"--trigger", "CONVERT"}).status, 0);
  ASSERT_EQ(node({"--trigger", "FINISH", "--trigger", "CONFIRMED"}).status, 0);
  ASSERT_EQ(run({DB_TOOL, db, "create table users_change (id integer primary key)"}).status, 0);
  std::string changed = contents_of(db);
  ASSERT_EQ(copy_named_in(node({"--trigger", "ZBTINITIATE"}).out, db), copy(2));
  unlink(record().c_str());

  Ran refused = node({"--trigger", "CONVERT"});
  EXPECT_EQ(refused.status, 1) << refused.out;
  EXPECT_NE(refused.err.find("Copies beside it: " + copy(1) + ", " + copy(2) +
                             ". If the latest upgrade did not end, restore the one kept when it began (the latest "
                             "copy): " + std::string(DB_TOOL) + " " + db + " --restore " + copy(2) + "; "),
            std::string::npos)
      << refused.err;
  ASSERT_EQ(restore(copy(2)).status, 0);
  EXPECT_EQ(contents_of(db), changed);
  ASSERT_EQ(node({"--trigger", "CONVERT"}).status, 0);
  ASSERT_EQ(node({"--trigger", "FINISH", "--trigger", "CONFIRMED"}).status, 0);
  EXPECT_TRUE(has_table(db, "users_change"));

  unlink(copy(1).c_str()); /* the next copy still comes after copy 2 */
  EXPECT_EQ(copy_named_in(node({"--trigger", "ZBTINITIATE"}).out, db), copy(3));
  EXPECT_FALSE(exists(copy(1)));
}

/* A write of the upgrade's record that fails is never passed over: the run
** stops there with status 1 and a line that names the record, the cause and
** what to do, for the services a restore left unknown, the services that
** converted, and the end of the upgrade (which, unrecorded, would have the
** next upgrade take this one's copy for its own). The record cannot be
** written while a folder stands where its new text is first written. */
TEST_F(NodeDatabaseSafetyTest, ARecordThatCannotBeWrittenStopsTheRunSayingWhatToDo) {
  const std::string blocked = "its upgrade record " + record() + " cannot be written (" + record() +
                              ".partial: Is a directory)";
  const std::string unblock = "remove the folder " + record() + ".partial, then ";
  struct Case {
    std::string name;
    std::vector<std::string> before, triggers; /* after a restore: triggers before the record is blocked, then with it */
    std::string said;
  } cases[] = {
      {"services", {}, {"--trigger", "CONVERT"},
       "database " + db + " could not be kept: " + blocked + "; " + unblock + "run again\n"
       "trigger CONVERT not sent: no further triggers sent\n"},
      {"converted", {"--trigger", "ZBTINITIATE"}, {"--trigger", "CONVERT"},
       "database " + db + ": " + blocked + ", so it does not say which services converted the database; " +
           unblock + "restore it with " + DB_TOOL + " " + db + " --restore " + copy(1) + ", then " + kRedoConvert +
           "; no further triggers sent\n"},
      {"ended", {"--trigger", "CONVERT"}, {"--trigger", "FINISH", "--trigger", "CONFIRMED"},
       "database " + db + ": " + blocked + ", so the upgrade is not marked ended and the next upgrade would take " +
           copy(1) + " for its own; " + unblock + "mark it ended: echo ended >> " + record() +
           "; no further triggers sent\n"},
  };
  ASSERT_EQ(copy_named_in(node({"--trigger", "ZBTINITIATE"}).out, db), copy(1));
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    if (k.before.empty()) unlink(record().c_str()); /* the restore then writes a record that names no services */
    ASSERT_EQ(restore(copy(1)).status, 0);
    if (!k.before.empty()) node(k.before);
    std::string recorded = read_file(record());
    ASSERT_EQ(mkdir((record() + ".partial").c_str(), 0700), 0);
    Ran r = node(k.triggers);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.err.find(k.said), std::string::npos) << r.err;
    /* one way on: the run's last line is the failure, and no end line claims a trigger confirmed */
    EXPECT_EQ(r.out.find("database " + db + ": "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(" confirmed; next: "), std::string::npos) << r.out;
    EXPECT_EQ(last_line(r.err).rfind("database " + db + ": ", 0), 0u) << r.err;
    if (k.name != "services") {
      const std::string failure = k.said.substr(0, k.said.find("; no further triggers sent"));
      EXPECT_EQ(last_line(r.err), failure) << r.err;
    }
    EXPECT_EQ(read_file(record()), recorded);
    rmdir((record() + ".partial").c_str());
  }
  /* the advice of the last case, followed: the next upgrade keeps a copy of its own */
  std::ofstream(record(), std::ios::app) << "ended\n";
  EXPECT_EQ(copy_named_in(node({"--trigger", "ZBTINITIATE"}).out, db), copy(2));
}

/* The record of a new upgrade that cannot be written keeps no copy (an
** upgrade not recorded keeps none: the next run would find copies without a
** record); the line names the path that failed and what to do, and done,
** the next run goes on. */
TEST_F(NodeDatabaseSafetyTest, ANewUpgradeWhoseRecordCannotBeWrittenKeepsNoCopyAndSaysWhatToDo) {
  std::string partial = record() + ".partial";
  ASSERT_EQ(mkdir(partial.c_str(), 0700), 0);
  Ran r = node({"--trigger", "CONVERT"});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(said(r).find("database " + db + " could not be kept: its upgrade record " + record() +
                         " cannot be written (" + partial + ": Is a directory), so no copy is kept; remove the "
                         "folder " + partial + ", then run again\n"),
            std::string::npos)
      << said(r);
  EXPECT_NE(said(r).find("trigger CONVERT not sent: no further triggers sent\n"), std::string::npos) << said(r);
  EXPECT_EQ(r.out.find("confirmation "), std::string::npos) << r.out;
  EXPECT_FALSE(exists(copy(1)));
  EXPECT_FALSE(exists(record()));
  expect_as_before();

  ASSERT_EQ(rmdir(partial.c_str()), 0);
  Ran followed = node({"--trigger", "CONVERT"});
  EXPECT_EQ(followed.status, 0) << followed.out;
  EXPECT_EQ(copy_named_in(followed.out, db), copy(1)) << followed.out;
}

/* A record that cannot be written after Vesmar's turn of CONVERT stops the
** run there: Qolden's turn is not sent, so the constants Vesmar reads stay
** as they were, and the advised restore and CONVERT give a clean upgrade. */
TEST_F(NodeDatabaseSafetyTest, ARecordThatCannotBeWrittenStopsTheTurnsThatFollow) {
  ASSERT_EQ(node({"--trigger", "ZBTINITIATE"}).status, 0); /* the record names the services: nothing more to write */
  const std::string constants_sql = "select systemconstants from BcNmSysConstHandlerC_1";
  std::string constants = rows_of(db, constants_sql), partial = record() + ".partial";
  ASSERT_EQ(mkdir(partial.c_str(), 0700), 0);
  Ran r = node({"--trigger", "CONVERT"});
  rmdir(partial.c_str());
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("confirmation client=MpSwAUE trigger=CONVERT result=0 "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("client=MpSwSysConstAUE trigger=CONVERT"), std::string::npos) << r.out;
  EXPECT_EQ(count_of(said(r), " cannot be written ("), 2u) << said(r); /* where it failed, and the last line */
  EXPECT_EQ(rows_of(db, constants_sql), constants);

  ASSERT_EQ(restore(copy(1)).status, 0);
  Ran converted = node({"--trigger", "CONVERT"});
  EXPECT_EQ(converted.status, 0) << converted.out;
  expect_converted_as_one_clean_convert(db);
}

/* A record saved by an editor with CRLF line ends, or with blank lines and
** blanks about its words, is read as the lines it holds: the upgrade goes
** on to its end. */
TEST_F(NodeDatabaseSafetyTest, ARecordWithBlankLinesOrCRLFLineEndsIsReadAsItsLines) {
  struct Case {
    std::string name, record; /* with F for the file's name */
  } cases[] = {
      {"crlf", "copy F.before-convert-1\r\nservices MpSwAUE MpSwSysConstAUE\r\nconverted MpSwAUE MpSwSysConstAUE\r\n"},
      {"blank", "\ncopy F.before-convert-1\n\n  services MpSwAUE MpSwSysConstAUE \n \t\nconverted MpSwAUE "
                "MpSwSysConstAUE\n\n"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    std::string file = dir.file(k.name + ".db"), text = k.record;
    write_file(file, read_file(db));
    ASSERT_EQ(node_with({"vesmar", "qolden"}, file, {"--trigger", "CONVERT"}).status, 0);
    text.replace(text.find('F'), 1, k.name + ".db");
    write_file(file + ".upgrade", text);
    Ran finished = node_with({"vesmar", "qolden"}, file, {"--trigger", "FINISH", "--trigger", "CONFIRMED"});
    EXPECT_EQ(finished.status, 0) << said(finished);
    EXPECT_EQ(copy_named_in(finished.out, file), file + ".before-convert-1") << finished.out;
    EXPECT_EQ(read_file(file + ".upgrade"), "copy " + k.name + ".db.before-convert-1\nservices MpSwAUE "
                                            "MpSwSysConstAUE\nconverted MpSwAUE MpSwSysConstAUE\nended\n");
  }
}

/* The copy of an upgrade that ended is no way back: a restore from it would
** undo the upgrade and every change made since. A record that cannot be
** read but says its upgrade ended gets advice without a restore. */
TEST_F(NodeDatabaseSafetyTest, NoAdviceRestoresTheCopyOfAnUpgradeThatEnded) {
  ASSERT_EQ(node({"--trigger", "CONVERT"}).status, 0);
  ASSERT_EQ(node({"--trigger", "FINISH", "--trigger", "CONFIRMED"}).status, 0);
  std::ofstream(record(), std::ios::app) << "hello\n";
  Ran r = node({"--trigger", "ZBTINITIATE"});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(said(r).find("database " + db + " could not be kept: its upgrade record " + record() +
                         " cannot be read (it holds a line it should not: \"hello\"); it says its upgrade ended, so "
                         "no copy beside it (" + copy(1) + ") is a way back: a restore would undo the upgrade and "
                         "every change made since. If the database is as it should be, remove the record, move the "
                         "copies away and run again\n"),
            std::string::npos)
      << said(r);
  EXPECT_EQ(said(r).find("--restore"), std::string::npos) << said(r);
  EXPECT_FALSE(exists(copy(2)));
}

/* The services open the file a database name maps to in each run: with
** the names of two databases swapped since CONVERT, FINISH would reach the
** other file and CONFIRMED end the upgrade of one never finished. FINISH is
** refused, naming the name and its file; given that file again, the
** upgrade ends as a clean one, and the other database is left as it was. */
TEST_F(NodeDatabaseSafetyTest, FINISHGoesToTheFileItsDatabaseNameOpenedAtCONVERT) {
  std::string other = dir.file("other.db");
  ASSERT_EQ(run({MAKE_NODE_DATABASE, other, "3"}).status, 0);
  std::string other_before = contents_of(other);
  ASSERT_EQ(node({"--db", "spare=" + other, "--trigger", "CONVERT"}).status, 0);
  std::string converted = database_image(db);

  Ran swapped = node_with({"vesmar", "qolden"}, other,
                          {"--db", "spare=" + db, "--trigger", "FINISH", "--trigger", "CONFIRMED"});
  EXPECT_EQ(swapped.status, 1) << swapped.out;
  const std::string refusal = "trigger FINISH not sent: database " + db + " was converted in its upgrade under the "
                              "database name ose/rtrdb, which this run opens as " + other + ": the services would "
                              "finish that file, not this one; give the name its file again (--db ose/rtrdb=" + db +
                              ")";
  /* the refusal as it happens, then as the outcome of each database */
  EXPECT_EQ(swapped.err, refusal + "; no further triggers sent\ndatabase " + db + ": " + refusal + "\ndatabase " +
                             other + ": " + refusal + "\n");
  EXPECT_TRUE(database_image(db) == converted);
  EXPECT_EQ(contents_of(other), other_before);
  EXPECT_EQ(read_file(record()), "copy config.db.before-convert-1\nservices MpSwAUE MpSwSysConstAUE\n"
                                 "converted MpSwAUE MpSwSysConstAUE\nnames ose/rtrdb\n");

  Ran advised = node_with({"vesmar", "qolden"}, other,
                          {"--db", "ose/rtrdb=" + db, "--trigger", "FINISH", "--trigger", "CONFIRMED"});
  EXPECT_EQ(advised.status, 0) << advised.out << advised.err;
  EXPECT_NE(advised.out.find("database " + db + ": upgrade confirmed;"), std::string::npos) << advised.out;
  std::string clean = dir.file("clean.db");
  write_file(clean, read_file(copy(1)));
  ASSERT_EQ(node_with({"vesmar", "qolden"}, clean, {"--trigger", "CONVERT"}).status, 0);
  ASSERT_EQ(node_with({"vesmar", "qolden"}, clean, {"--trigger", "FINISH", "--trigger", "CONFIRMED"}).status, 0);
  EXPECT_EQ(contents_of(db), contents_of(clean));
  EXPECT_EQ(contents_of(other), other_before);
}

/* A spare named beside the database, its own CONVERT failed in an earlier
** run: FINISH and CONFIRMED end the upgrade of the database alone. The
** spare is never reported confirmed nor marked ended: the run says its
** upgrade is still under way and how to end it, and that ends it as a
** clean upgrade. */
TEST_F(NodeDatabaseSafetyTest, ASpareWhoseCONVERTFailedIsNeverReportedConfirmed) {
  const std::vector<std::string> both{"vesmar", "qolden"};
  const std::string spare = dir.file("spare.db"), spare_copy = spare + ".before-convert-1";
  ASSERT_EQ(run({MAKE_NODE_DATABASE, spare, "5"}).status, 0);
  Ran failed = node_with(both, "ose/rtrdb=" + spare,
                         {"--set", std::string("db.fail_statements=") + kLaterTable, "--trigger", "CONVERT"});
  ASSERT_EQ(failed.status, 1) << failed.out << failed.err;
  const std::string half_converted = contents_of(spare);
  ASSERT_EQ(node_with(both, "ose/rtrdb=" + db, {"--db", "spare=" + spare, "--trigger", "CONVERT"}).status, 0);

  Ran finished = node_with(both, "ose/rtrdb=" + db,
                           {"--db", "spare=" + spare, "--trigger", "FINISH", "--trigger", "CONFIRMED"});
  EXPECT_EQ(finished.status, 0) << finished.out << finished.err;
  EXPECT_NE(finished.out.find("database " + db + ": upgrade confirmed;"), std::string::npos) << finished.out;
  EXPECT_EQ(said(finished).find("database " + spare + ": upgrade confirmed"), std::string::npos) << finished.out;
  EXPECT_EQ(finished.err, "database " + spare + ": upgrade not ended, still under way: database " + spare +
                              " has no confirmed CONVERT of MpSwAUE, MpSwSysConstAUE in its upgrade under way: " +
                              convert_anew(spare, spare_copy) + "\n");
  EXPECT_EQ(read_file(spare + ".upgrade"), "copy spare.db.before-convert-1\nservices MpSwAUE MpSwSysConstAUE\n");
  EXPECT_EQ(contents_of(spare), half_converted);

  ASSERT_EQ(run({DB_TOOL, spare, "--restore", spare_copy}).status, 0);
  ASSERT_EQ(node_with(both, spare, {"--trigger", "CONVERT"}).status, 0);
  Ran advised = node_with(both, spare, {"--trigger", "FINISH", "--trigger", "CONFIRMED"});
  EXPECT_EQ(advised.status, 0) << advised.out << advised.err;
  EXPECT_NE(advised.out.find("database " + spare + ": upgrade confirmed;"), std::string::npos) << advised.out;
  EXPECT_EQ(contents_of(spare), contents_of(db));
}

/* FINISH is refused before anything is sent where a converted file's
** database name opens no file in the run, naming the name; and where two
** files were converted under one name in different runs and both are
** named, the refusal gives the way out (each file's FINISH in a run of its
** own) instead of sending the user from one file to the other. Followed,
** it ends both upgrades. */
TEST_F(NodeDatabaseSafetyTest, AFINISHThatWouldMissAConvertedFileIsRefusedWithTheWayOut) {
  const std::vector<std::string> both{"vesmar", "qolden"};
  const std::string other = dir.file("other.db");
  ASSERT_EQ(run({MAKE_NODE_DATABASE, other, "5"}).status, 0);
  ASSERT_EQ(node_with(both, db, {"--trigger", "CONVERT"}).status, 0);
  ASSERT_EQ(node_with(both, other, {"--trigger", "CONVERT"}).status, 0);
  const std::string converted = contents_of(db), other_converted = contents_of(other);
  const std::string refused = "trigger FINISH not sent: database " + db + " was converted in its upgrade under the "
                              "database name ose/rtrdb, which this run opens as ";
  struct Case {
    std::string name;
    std::vector<std::string> databases;
    std::string refusal;
    std::vector<std::string> files; /* the databases of the run, each with the refusal as its outcome */
  } cases[] = {
      {"its name opens no file", {"--db", "spare=" + db},
       refused + "no file: the services would finish no file; give the name its file again (--db ose/rtrdb=" + db +
           ")",
       {db}},
      {"two files converted under one name", {"--db", "ose/rtrdb=" + other, "--db", "spare=" + db},
       refused + other + ": the services would finish that file, not this one; " + other + " was converted under "
           "that name too, in another run: FINISH each file in a run of its own, with the name given to it and the "
           "other file not named (--db ose/rtrdb=" + db + ", then --db ose/rtrdb=" + other + ")",
       {db, other}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<std::string> args{NODE_PROGRAM, "--root", dir.path(), "--settle-ms", "200", "--timeout-ms", "120000",
                                  "--module", module_path("vesmar"), "--module", module_path("qolden")};
    args.insert(args.end(), k.databases.begin(), k.databases.end());
    args.insert(args.end(), {"--trigger", "FINISH", "--trigger", "CONFIRMED"});
    Ran r = run(args);
    EXPECT_EQ(r.status, 1) << r.out;
    std::string err = k.refusal + "; no further triggers sent\n";
    for (const std::string &file : k.files) err += "database " + file + ": " + k.refusal + "\n";
    EXPECT_EQ(r.err, err);
    EXPECT_EQ(r.out.find("confirmation "), std::string::npos) << r.out;
    EXPECT_EQ(contents_of(db), converted);
    EXPECT_EQ(contents_of(other), other_converted);
  }
  for (const std::string &file : {db, other}) {
    Ran alone = node_with(both, "ose/rtrdb=" + file, {"--trigger", "FINISH", "--trigger", "CONFIRMED"});
    EXPECT_EQ(alone.status, 0) << alone.out << alone.err;
    EXPECT_NE(alone.out.find("database " + file + ": upgrade confirmed;"), std::string::npos) << alone.out;
  }
  EXPECT_EQ(contents_of(db), contents_of(other));
}

/* A kept copy is the way back of its database's upgrade, never a database
** to run on or to write anew; another program's file (tables, but none a
** service converts) is no node database. Each is refused with status 2
** before anything runs, and stays as it was. */
TEST_F(NodeDatabaseSafetyTest, AKeptCopyOrAnotherProgramsFileIsNoDatabaseToRunOn) {
  ASSERT_EQ(node({"--trigger", "CONVERT"}).status, 0);
  std::string customers = dir.file("customers.db");
  ASSERT_EQ(run({DB_TOOL, "--create", customers, "create table customers(id integer, name text)",
                 "insert into customers values (1, 'one')"}).status, 0);
  std::string customers_before = database_image(customers);
  struct Case {
    std::vector<std::string> command;
    std::string err;
  } cases[] = {
      {node_args({"--trigger", "CONVERT"}, copy(1)),
       "node: " + copy(1) + " is the copy kept when the upgrade under way of database " + db + " began (" + record() +
           " names it): it is that upgrade's way back, no database to run on; name " + db + " with --db\n"},
      {{MAKE_NODE_DATABASE, copy(1), "3"},
       "make_node_database: " + copy(1) + " is the copy kept when the upgrade under way of database " + db +
           " began (" + record() + " names it): it is that upgrade's way back; name another FILE: not written\n"},
      {node_args({"--trigger", "CONVERT"}, customers),
       "node: database " + customers + " holds no table of the node (it holds customers): it is another program's "
       "file, to which the services would add their tables; name the node's database with --db\n"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.err);
    Ran r = run(k.command);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, k.err);
    EXPECT_EQ(r.out, "");
  }
  EXPECT_TRUE(database_image(copy(1)) == before);
  EXPECT_FALSE(exists(copy(1) + ".before-convert-1"));
  EXPECT_TRUE(database_image(customers) == customers_before);
  EXPECT_FALSE(exists(customers + ".before-convert-1"));

  /* the copy gone: its name is still no file to make, by --create-db or db_tool --create */
  const std::string moved = dir.file("moved.db");
  ASSERT_EQ(rename(copy(1).c_str(), moved.c_str()), 0);
  const std::string gone = copy(1) + " is the name of the copy kept when the upgrade under way of database " + db +
                           " began (" + record() + " names it), and that copy is gone: a file made under its name "
                           "would be taken for it";
  Ran created = run(node_args({"--create-db", "--trigger", "CONVERT"}, copy(1)));
  EXPECT_EQ(created.status, 2);
  EXPECT_EQ(created.err, "node: " + gone + ", no database to run on; name " + db + " with --db\n");
  Ran made = run({DB_TOOL, "--create", copy(1), "create table t (a integer)"});
  EXPECT_EQ(made.status, 2);
  EXPECT_EQ(made.err, "db_tool: " + gone + "; no statement run: name another FILE\n");
  EXPECT_FALSE(exists(copy(1))) << "an empty file was left under the copy's name";
}

/* The copy of an upgrade that ended would undo it and every change since:
** db_tool restores it only when --undo-ended-upgrade asks for that, and
** the upgrade that kept it is then under way again, so that it ends as a
** clean one. */
TEST_F(NodeDatabaseSafetyTest, ARestoreOfAnEndedUpgradesCopyNeedsItsOption) {
  ASSERT_EQ(node({"--trigger", "CONVERT"}).status, 0);
  ASSERT_EQ(node({"--trigger", "FINISH", "--trigger", "CONFIRMED"}).status, 0);
  std::string upgraded = contents_of(db);
  Ran refused = restore(copy(1));
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err, "db_tool: the upgrade of " + db + " that kept " + copy(1) + " ended (its record " + record() +
                         " says so): a restore would undo that upgrade and every change made to the database since; "
                         "nothing restored. To undo them all the same: " + DB_TOOL + " " + db + " --restore " +
                         copy(1) + " --undo-ended-upgrade\n");
  EXPECT_EQ(contents_of(db), upgraded);

  Ran undone = run({DB_TOOL, db, "--restore", copy(1), "--undo-ended-upgrade"});
  EXPECT_EQ(undone.status, 0) << undone.err;
  expect_as_before();
  EXPECT_EQ(read_file(record()), "copy config.db.before-convert-1\n");
  ASSERT_EQ(node({"--trigger", "CONVERT"}).status, 0);
  Ran ended = node({"--trigger", "FINISH", "--trigger", "CONFIRMED"});
  EXPECT_EQ(ended.status, 0) << ended.out << ended.err;
  EXPECT_EQ(contents_of(db), upgraded);
  EXPECT_FALSE(exists(copy(2)));
}

/* The node reads --db as the system does: a symbolic link in the path is
** followed before "..", so a/x/../config.db with a/x a link to b/inner is
** b/config.db, whose record, copy and lock are the ones used. */
TEST_F(NodeDatabaseSafetyTest, TheNodeOpensTheFileItsPathNames) {
  for (const char *folder : {"a", "b", "b/inner"}) ASSERT_EQ(mkdir(dir.file(folder).c_str(), 0700), 0);
  ASSERT_EQ(symlink(dir.file("b/inner").c_str(), dir.file("a/x").c_str()), 0);
  write_file(dir.file("a/config.db"), read_file(db));
  write_file(dir.file("b/config.db"), read_file(db));
  Ran converted = run(node_args({"--trigger", "CONVERT"}, "a/x/../config.db"), dir.path());
  EXPECT_EQ(converted.status, 0) << converted.out << converted.err;
  std::string real = dir.file("b/config.db");
  EXPECT_EQ(copy_named_in(converted.out, real), real + ".before-convert-1") << converted.out;
  EXPECT_TRUE(has_table(real, "SccRcResMgrC_1"));
  EXPECT_TRUE(exists(real + ".upgrade"));
  EXPECT_TRUE(database_image(dir.file("a/config.db")) == before);
  EXPECT_FALSE(exists(dir.file("a/config.db.upgrade")));
}

/* The printed restore command names db_tool by the path it was built at
** and quotes what the shell would take apart, so that it works pasted as
** it stands, in any folder. */
TEST_F(NodeDatabaseSafetyTest, TheRestoreLineCanBePastedAsItStands) {
  std::string folder = dir.file("my db's $HOME `x`");
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  std::string odd = folder + "/con fig.db";
  write_file(odd, read_file(db));
  Ran converted = run(node_args({"--trigger", "CONVERT"}, odd));
  EXPECT_EQ(converted.status, 0) << converted.out << converted.err;
  std::string quoted = "'" + dir.path() + "/my db'\\''s $HOME `x`/con fig.db'";
  std::string command = std::string(DB_TOOL) + " " + quoted + " --restore " + quoted.substr(0, quoted.size() - 1) +
                        ".before-convert-1'";
  EXPECT_NE(converted.out.find("database " + odd + " kept as " + odd + ".before-convert-1; restore it with: " +
                               command + "\n"),
            std::string::npos)
      << converted.out;
  Ran pasted = run({"/bin/sh", "-c", "cd / && " + command});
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
  auto refusal = [](const std::string &name, const std::string &other) {
    return "database " + name + " has 2 names (hard links): SQLite's journal and write-ahead log follow the name, "
           "so a database reached under several names can be damaged through them; its other names beside it: " +
           other + ": keep one name (remove the other links) and use that\n";
  };
  struct Case {
    std::vector<std::string> args;
    std::string name, other, program;
  } cases[] = {
      {node_args({"--trigger", "CONVERT"}), db, hard, "node"},
      {node_args({"--trigger", "CONVERT"}, hard), hard, db, "node"},
      {{DB_TOOL, hard, "--counts"}, hard, db, "db_tool"},
      {{DB_TOOL, db, "--restore", saved}, db, hard, "db_tool"},
  };
  for (const Case &k : cases) {
    Ran r = run(k.args);
    EXPECT_EQ(r.status, 2) << k.name;
    EXPECT_EQ(r.err, k.program + ": " + refusal(k.name, k.other));
    EXPECT_EQ(r.out, "");
  }
  expect_as_before();
  EXPECT_FALSE(exists(copy(1)));
}

/* A second name of the copy an upgrade kept is refused naming the copy and
** its database, and says which name goes: the link, never the copy's own
** name, which its record gives. A link in another folder is said to be
** there, with the command that finds it. */
TEST_F(NodeDatabaseSafetyTest, ASecondNameOfTheKeptCopyIsRefusedNamingTheCopy) {
  ASSERT_EQ(node({"--trigger", "CONVERT"}).status, 0);
  const std::string mine = dir.file("mine.db"), elsewhere = dir.file("elsewhere");
  ASSERT_EQ(link(copy(1).c_str(), mine.c_str()), 0);
  const std::string kept = "it is " + copy(1) + ", the copy kept when the upgrade under way of database " + db +
                           " began (" + record() + " names it): keep that name and remove ";
  Ran r = run({DB_TOOL, mine, "--counts"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "db_tool: database " + mine + " has 2 names (hard links): SQLite's journal and write-ahead log "
                   "follow the name, so a database reached under several names can be damaged through them; " + kept +
                   "this one (rm " + mine + "); to work on the copy, copy it (cp " + copy(1) + " NEW.db)\n");
  r = run({DB_TOOL, copy(1), "--counts"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find(kept + "the other links to it (a copy goes by the name its record gives)\n"), std::string::npos)
      << r.err;
  ASSERT_EQ(unlink(mine.c_str()), 0);
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
  ASSERT_EQ(link(db.c_str(), (elsewhere + "/other.db").c_str()), 0);
  r = run({DB_TOOL, db, "--counts"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("its other names lie outside its folder (find / -xdev -samefile " + db + " lists them)"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(exists(copy(1)));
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
    /* the link is followed: the message names the file itself */
    EXPECT_EQ(second.err, "node: database " + db + " is in use by another node program (one node per database)\n");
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

/* make_node_database never writes anew a database that a node holds, nor
** one in an upgrade (its record or its copies beside it, which would then
** describe another database): status 2, saying why, and the database and
** what lies beside it stay as they were. */
TEST_F(NodeDatabaseSafetyTest, MakeNodeDatabaseRefusesADatabaseInUseOrInAnUpgrade) {
  Program holding(node_args({"--trigger", "CONVERT", "--set", std::string("db.hold_statements=") + kLaterTable}), "",
                  kSameUser, dir.path());
  ASSERT_TRUE(holding.await_stderr("database: statement held by the test hook: ")) << holding.out << holding.err;
  Ran held = run({MAKE_NODE_DATABASE, db, "5"});
  EXPECT_EQ(held.status, 2);
  EXPECT_EQ(held.err, "make_node_database: database " + db + " is in use by a node program: end it, or name another "
                      "FILE: not written\n");
  holding.kill_hard();
  holding.wait();
  std::string half = database_image(db);
  struct Case {
    std::string name, beside;
  } cases[] = {{"record", record() + ", " + copy(1)}, {"copies", copy(1)}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    if (k.name == "copies") unlink(record().c_str());
    Ran refused = run({MAKE_NODE_DATABASE, db, "5"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "make_node_database: database " + db + " has the record or copies of an upgrade beside "
                           "it (" + k.beside + "), which would then describe another database; move them away with "
                           "it, or name another FILE: not written\n");
    EXPECT_TRUE(database_image(db) == half);
    EXPECT_TRUE(database_image(copy(1)) == before);
  }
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

  /* exactly when a restore is needed: a damaged file, or one that is no database any more, moved away first
  ** (a file that is no database is no FILE of db_tool: it may be the user's notes, named by mistake) */
  for (const std::string &damaged : {cut, std::string("no database in here\n")}) {
    write_file(db, damaged);
    Ran restored = restore(saved);
    if (damaged != cut) {
      EXPECT_EQ(restored.status, 2);
      EXPECT_NE(restored.err.find("nothing restored; if it is your database, damaged so that SQLite no longer knows "
                                  "it, move it away and restore again"),
                std::string::npos)
          << restored.err;
      EXPECT_EQ(read_file(db), damaged);
      std::filesystem::rename(db, db + ".damaged");
      restored = restore(saved);
    }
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
  EXPECT_NE(r.err.find("database failure: connect to ose/rtrdb failed: cannot prepare " + db +
                       ": database is locked after 100 ms (another program holds a lock on the file: a db_tool, an "
                       "sqlite3 shell or a program in a transaction on it; once it is done run again, or wait longer "
                       "with --set db.busy_timeout_ms=MS); no further triggers sent\n"),
            std::string::npos)
      << r.err;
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
      {{"--set", "uc.subscribe_result=1,2"}, "uc.subscribe_result takes a whole number from 0 to 65535, not \"1,2\""},
      {{"--set", "uc.bakup=0"},
       "--set uc.bakup: no service or stand-in reads this setting (node --help lists the settings)"},
  };
  for (const Case &k : cases) expect_refused_at_start(k.args, k.message);
  expect_as_before();
  EXPECT_FALSE(exists(copy(1)));
}

/* Each database name has one file: a second --db for a name, two --db
** without a name among them, would silently replace the first, and the
** upgrade would go to a file the user did not mean. */
TEST_F(NodeDatabaseSafetyTest, ADatabaseNameGivenTwoFilesIsRefusedBeforeAnythingRuns) {
  std::string other = dir.file("other.db");
  write_file(other, read_file(db));
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--db", other},
       "--db FILE is given twice (" + db + " and " + other + "): one file stands for every database not named; name "
       "the others with --db NAME=FILE"},
      {{"--db", "spare=" + db, "--db", "spare=" + other},
       "--db gives database spare two files (" + db + " and " + other + "): each database has one"},
  };
  for (const Case &k : cases) expect_refused_at_start(k.args, k.message);
  expect_as_before();
  EXPECT_FALSE(exists(copy(1)));
  EXPECT_FALSE(exists(other + ".before-convert-1"));
}

/* ---- what FINISH drops ---- */

/* A node database of 5 rows per family, the HS-scheduler node table in the
** layout that ZBTINITIATE converts where asked (make_node_database writes
** the usual one; the generator it is built on writes the other). */
void make_database(const std::string &file, bool zbt_initiate_node_table) {
  if (!zbt_initiate_node_table) {
    Ran made = run({MAKE_NODE_DATABASE, file, "5"});
    ASSERT_EQ(made.status, 0) << made.err;
    return;
  }
  std::string error;
  ASSERT_TRUE(node_db::write_node_database(file, 5, error, {.zbtInitiateNodeTable = true})) << error;
}

/* The database written anew over the file, as a user who makes it again
** elsewhere and moves it into place. */
void write_anew(const std::string &file, bool zbt_initiate_node_table) {
  std::string made = file + ".anew";
  ASSERT_NO_FATAL_FAILURE(make_database(made, zbt_initiate_node_table));
  ASSERT_EQ(rename(made.c_str(), file.c_str()), 0);
}

/* The triggers that convert a database of that shape: ZBTINITIATE first
** where its node table is in the layout ZBTINITIATE converts. */
std::vector<std::string> converting_triggers(bool zbt_initiate_node_table) {
  if (zbt_initiate_node_table) return {"--trigger", "ZBTINITIATE", "--trigger", "CONVERT"};
  return {"--trigger", "CONVERT"};
}

/* Each service confirmed CONVERT with 0, and Vesmar ZBTINITIATE where the
** triggers held it (Qolden does not take it). */
void expect_converted(const Ran &r, const std::vector<std::string> &triggers) {
  EXPECT_NE(r.out.find("confirmation client=MpSwAUE trigger=CONVERT result=0"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("confirmation client=MpSwSysConstAUE trigger=CONVERT result=0"), std::string::npos) << r.out;
  if (std::find(triggers.begin(), triggers.end(), "ZBTINITIATE") != triggers.end()) {
    EXPECT_NE(r.out.find("confirmation client=MpSwAUE trigger=ZBTINITIATE result=0"), std::string::npos) << r.out;
  }
}

/* After a confirmed CONVERT the file no longer holds what CONVERT made, or
** never held all of it: the copy kept before the upgrade put back with a
** plain copy, the database written anew, a node table in the layout that
** ZBTINITIATE converts (which CONVERT does not read). The record still
** says converted, so FINISH is sent; Vesmar finds in the database itself
** old tables with rows that no newer version holds, drops nothing and
** names the first of them with what to do, which then ends the upgrade
** as a clean one. ZBTINITIATE and CONVERT in one run are such a clean
** upgrade: the node table ends in its newest version, its maximum
** scheduled rate from system constant 139 (100 units of 32). */
TEST_F(NodeDatabaseSafetyTest, FINISHDropsNothingWhoseRowsNoNewerTableHolds) {
  struct Case {
    std::string name;
    bool zbt_initiate_node_table;
    std::vector<std::string> converting;
    std::string change; /* after the conversion: "cp" the kept copy back, or write the database "anew" */
    std::string table;  /* the table FINISH names, "" for a clean upgrade */
    std::string of_zbtinitiate; /* what the reason says of a table ZBTINITIATE converts */
  } cases[] = {
      {"copy_put_back_by_cp", false, {"--trigger", "CONVERT"}, "cp", "LrsRcRfAccessResMgrC_9", ""},
      {"written_anew", false, {"--trigger", "CONVERT"}, "anew", "LrsRcRfAccessResMgrC_9", ""},
      {"node_table_zbtinitiate_converts", true, {"--trigger", "CONVERT"}, "", "BcLrsHschZbtMgrC_3",
       ", which ZBTINITIATE converts,"},
      {"zbtinitiate_and_convert", true, {"--trigger", "ZBTINITIATE", "--trigger", "CONVERT"}, "", "", ""},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    std::string file = dir.file(k.name + ".db"), kept = file + ".before-convert-1";
    ASSERT_NO_FATAL_FAILURE(make_database(file, k.zbt_initiate_node_table));
    const std::vector<std::string> both{"vesmar", "qolden"};
    expect_converted(node_with(both, file, k.converting), k.converting);
    if (k.change == "cp") write_file(file, read_file(kept));
    if (k.change == "anew") {
      ASSERT_NO_FATAL_FAILURE(write_anew(file, k.zbt_initiate_node_table));
    }

    std::string changed = database_image(file);
    Ran finish = node_with(both, file, {"--trigger", "FINISH", "--trigger", "CONFIRMED"});
    if (k.table.empty()) {
      EXPECT_EQ(finish.status, 0) << finish.out;
      EXPECT_NE(finish.out.find("database " + file + ": upgrade confirmed;"), std::string::npos) << finish.out;
      EXPECT_EQ(rows_of(file, "select eulmaxallowedschrate from ChcHschZbtMgrC_17"), "3200\n");
      EXPECT_FALSE(has_table(file, "BcLrsHschZbtMgrC_3"));
      continue;
    }
    EXPECT_EQ(finish.status, 1) << finish.out;
    EXPECT_NE(finish.out.find("confirmation client=MpSwAUE trigger=FINISH result=1 reason=\"FINISH drops nothing: "
                              "table " + k.table + k.of_zbtinitiate + " holds rows that no newer version of it holds "
                              "(not converted, or the database was replaced since)\"\n"),
              std::string::npos)
        << finish.out;
    EXPECT_EQ(finish.out.find("client=MpSwSysConstAUE trigger=FINISH"), std::string::npos) << finish.out;
    EXPECT_EQ(finish.out.find("upgrade confirmed"), std::string::npos) << finish.out;
    /* the node's line after the reason leaves ZBTINITIATE to it, and names the requests the restore undoes */
    EXPECT_NE(finish.err.find(" --restore " + kept + ", then " + kRedoUpgrade + "\n"),
              std::string::npos)
        << finish.err;
    EXPECT_TRUE(database_image(file) == changed) << "FINISH changed the database";

    /* what the reason says to do ends the upgrade */
    ASSERT_EQ(run({DB_TOOL, file, "--restore", kept}).status, 0);
    const std::vector<std::string> redo = converting_triggers(k.zbt_initiate_node_table);
    expect_converted(node_with(both, file, redo), redo);
    Ran finished = node_with(both, file, {"--trigger", "FINISH", "--trigger", "CONFIRMED"});
    EXPECT_EQ(finished.status, 0) << finished.out;
    EXPECT_NE(finished.out.find("database " + file + ": upgrade confirmed;"), std::string::npos) << finished.out;
  }
}

/* The device management rows in the table of the older layout, on a node
** without the device table of version 2: CONVERT then leaves them as they
** are, only SET_DEVICE_DATA carries them on, and FINISH drops them. */
void leave_device_management_to_its_request(const std::string &file) {
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db,
                         "create table EqcNehDevMgtData_1 (theclientsuniqueid integer primary key, resType integer);"
                         "insert into EqcNehDevMgtData_1 select theclientsuniqueid, resType from ecdevmgtdata_2;"
                         "drop table ecdevmgtdata_2;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
}

/* The HS cell parameter chain's versions after version 1 dropped by hand
** after CONVERT: version 1 then holds rows that no newer version holds. */
void drop_newer_hs_cell_versions(const std::string &file) {
  std::string sql = "drop table if exists ChcRrhHsCellParamData_2_tmp;";
  for (int version = 2; version <= 16; version++)
    sql += "drop table if exists ChcRrhHsCellParamData_" + std::to_string(version) + ";";
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

/* The statement at which a CONVERT is killed: the first insert into its
** last carrier table, which the step has just created. */
const char kFirstCarrierInsert[] = "insert into SccRcCarrier_12 (";
/* The second of the three rows CREATE_SA 3 inserts (sector antenna
** 0x58000001): a request cut half way, its first row written. */
const char kSecondSectorAntenna[] = "insert into EcNprSectorAntennaData_1 (theclientsuniqueid) values (1476395009)";

/* Starts a CONVERT that stops at the statement and kills it there. */
void kill_convert_at(const std::vector<std::string> &args, const char *statement, const std::string &tmpdir) {
  std::vector<std::string> held = args;
  held.insert(held.end(), {"--set", std::string("db.hold_statements=") + statement, "--trigger", "CONVERT"});
  Program killed(held, "", kSameUser, tmpdir);
  ASSERT_TRUE(killed.await_stderr(std::string("database: statement held by the test hook: ") + statement))
      << killed.out << killed.err;
  killed.kill_hard();
  EXPECT_EQ(killed.wait(), 128 + SIGKILL);
}

/* Puts back a copy the user kept, as a user who turned the node's copy off
** does: the database's log of the killed node goes with it. */
void put_back_own_copy(const std::string &file, const std::string &image) {
  for (const char *suffix : {"-wal", "-shm"}) std::filesystem::remove(file + suffix);
  write_file(file, image);
}

/* With the copy turned off, a CONVERT killed at the first insert into a
** table its step created leaves that table empty beside the older one
** that holds the rows, and no record. The step is still marked under way
** in the database, so FINISH drops nothing and says so; the user's own
** copy put back, the upgrade ends as a clean one. */
TEST_F(NodeDatabaseSafetyTest, AConvertKilledWithoutACopyLeavesNothingFINISHTakesForConverted) {
  const std::string own = read_file(db), clean = dir.file("clean.db");
  write_file(clean, own);
  const std::vector<std::string> both{"vesmar", "qolden"};
  ASSERT_EQ(node_with(both, clean, {"--trigger", "CONVERT"}).status, 0);
  ASSERT_EQ(node_with(both, clean, {"--trigger", "FINISH", "--trigger", "CONFIRMED"}).status, 0);

  ASSERT_NO_FATAL_FAILURE(kill_convert_at(node_args({"--set", "uc.backup=0"}), kFirstCarrierInsert, dir.path()));
  EXPECT_EQ(rows_of(db, "select count(*) from SccRcCarrier_11"), "5\n");
  EXPECT_EQ(rows_of(db, "select count(*) from SccRcCarrier_12"), "0\n");
  EXPECT_FALSE(exists(record()));
  const std::string killed = contents_of(db);
  Ran finish = node({"--set", "uc.backup=0", "--trigger", "FINISH"});
  EXPECT_EQ(finish.status, 1) << finish.out;
  EXPECT_NE(finish.out.find("confirmation client=MpSwAUE trigger=FINISH result=1 reason=\"FINISH drops nothing: step "
                            "Convert_SccRcCarrier_11_to_SccRcCarrier_12 did not end (the node stopped, or a write "
                            "failed, while it wrote its tables)\"\n"),
            std::string::npos)
      << finish.out;
  EXPECT_NE(finish.err.find("the node kept no copy of it (uc.backup=0): " + kOwnCopy + ", then " + kRedoUpgrade),
            std::string::npos)
      << finish.err;
  EXPECT_TRUE(contents_of(db) == killed) << "FINISH changed the database";

  put_back_own_copy(db, own);
  Ran converted = node({"--set", "uc.backup=0", "--trigger", "CONVERT"});
  EXPECT_EQ(converted.status, 0) << converted.out;
  Ran upgraded = node({"--set", "uc.backup=0", "--trigger", "FINISH", "--trigger", "CONFIRMED"});
  EXPECT_EQ(upgraded.status, 0) << upgraded.out;
  EXPECT_TRUE(contents_of(db) == contents_of(clean)) << "not what a clean upgrade gives";
}

/* The device management table is converted only along with the device
** table of version 2; a node without that table keeps its management rows
** in the old table after CONVERT, and only SET_DEVICE_DATA carries them on.
** FINISH drops it by design, as it drops the device table of version 2
** that only SET_OUTPUTPOWER carries on: the upgrade ends. */
TEST_F(NodeDatabaseSafetyTest, ATableThatCONVERTMayLeaveAsItWasDoesNotKeepTheUpgradeFromEnding) {
  const std::string file = dir.file("devices.db");
  sqlite3 *made = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &made), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(made,
                         "create table EqcNehDeviceData_2 (theclientsuniqueid integer primary key, admstate integer, "
                         "normalstate integer, devicestatus integer, parentfroid integer);"
                         "insert into EqcNehDeviceData_2 values (851969, 1, 1, 0, 786433);"
                         "create table EqcNehDevMgtData_1 (theclientsuniqueid integer primary key, resType integer);"
                         "insert into EqcNehDevMgtData_1 values (851969, 3);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(made);
  const std::vector<std::string> both{"vesmar", "qolden"};
  Ran converted = node_with(both, file, {"--trigger", "CONVERT"});
  EXPECT_EQ(converted.status, 0) << converted.out;
  EXPECT_EQ(rows_of(file, "select * from EqcNehDevMgtData_1"), "851969|3\n");
  Ran finished = node_with(both, file, {"--trigger", "FINISH", "--trigger", "CONFIRMED"});
  EXPECT_EQ(finished.status, 0) << finished.out;
  EXPECT_NE(finished.out.find("database " + file + ": upgrade confirmed;"), std::string::npos) << finished.out;
  EXPECT_FALSE(has_table(file, "EqcNehDevMgtData_1"));
  EXPECT_FALSE(has_table(file, "EqcNehDeviceData_2"));
}

/* ---- random whole upgrades ---- */

/* One random upgrade of a generated database per seed, its node table in
** the usual layout or in the one ZBTINITIATE converts, over runs of one to
** three random triggers, the services in either order, a statement that
** fails in Vesmar's CONVERT (at its first step or well inside it) or in
** Qolden's, a record that cannot be written, a second database named on
** some runs and some runs on that one, the names swapped (an upgraded
** database named as the node's, the first as its spare) and the kept copy
** named as the database (refused, the copy as it was); and between runs,
** now and then the restore that a failed run advises, the latest copy put
** back with a plain copy, or the database written anew; now and then, on
** the database as it was, a CONVERT killed at a table's first insert with
** the copy turned off (FINISH then drops nothing, and the user puts back
** his own copy) or, after CONVERT, the HS cell chain's versions after
** version 1 dropped by hand (FINISH drops nothing); now and then the kept
** copy given to db_tool to write (the two files swapped, SQL on it:
** refused, both as they were), and, with the copy turned off, a node
** killed in a step, in Qolden's update or half way through a request,
** then FINISH or CONVERT with the copy on or off (refused, nothing changed,
** no copy kept of the half-converted file); once, after a confirmed
** CONVERT, FINISH and CONFIRMED with a spare whose CONVERT failed named
** beside the database (the spare's upgrade never ends); now and then every
** writer aimed at the database, its record and its copy (the node's control
** socket and trace file, the generator, db_tool's restore and SQL), a
** record copied from another database, CONVERT again in a later run after
** every service confirmed it, and, on the database as it was, a CONVERT
** with the copy off followed by FINISH and CONVERT with it on (each
** refused before anything is sent or kept, every file as it was); and on
** some seeds device management rows that only a request carries on (FINISH
** drops them by design). After every run, on the database
** the services used: a run that ends with 0 had every confirmation 0 and
** passed nothing over, a record that could not be written never ends with
** 0, the chQualOffset Vesmar converted is the database's own (12) whenever
** its table is there, a FINISH that Vesmar confirmed left the tables of
** one clean upgrade, and an upgrade that ends "confirmed" holds exactly
** what one clean upgrade gives (CONVERT, or ZBTINITIATE and CONVERT, then
** FINISH and CONFIRMED). A seed that did not end its upgrade ends it as a
** user would: restore, convert, FINISH and CONFIRMED. */
struct RandomUpgradeTest : NodeDatabaseSafetyTest, ::testing::WithParamInterface<unsigned> {
  /* The tables one clean upgrade of the seed's database leaves. */
  std::vector<std::string> clean_tables;

  /* Every confirmation of a run had result 0, but for Qolden's 2 to
  ** ZBTINITIATE (not its trigger), which Vesmar takes. */
  static bool all_confirmed(const std::string &out) {
    return count_of(out, "confirmation ") ==
           count_of(out, " result=0 ") + count_of(out, "client=MpSwSysConstAUE trigger=ZBTINITIATE result=2 ");
  }
  std::string blocked_record(const std::string &file) const { return file + ".upgrade.partial"; }

  void check_run(const std::string &file, const Ran &r, const std::string &upgraded) {
    if (r.status == 0) {
      EXPECT_TRUE(all_confirmed(r.out)) << r.out;
      EXPECT_EQ(r.out.find(" not sent"), std::string::npos) << r.out;
    }
    if (r.out.find("cannot be written") != std::string::npos) {
      EXPECT_NE(r.status, 0) << r.out;
    }
    if (has_table(file, "ChcHschMgrC_13")) {
      EXPECT_EQ(rows_of(file, "select distinct chqualoffset from ChcHschMgrC_13"), "12\n") << r.out;
    }
    if (r.out.find("confirmation client=MpSwAUE trigger=FINISH result=0") != std::string::npos) {
      EXPECT_EQ(tables_of(file), clean_tables) << r.out;
    }
    if (r.out.find("database " + file + ": upgrade confirmed;") != std::string::npos) {
      EXPECT_EQ(contents_of(file), upgraded) << r.out;
    }
  }

  /* Whether the record beside the file says its upgrade has not ended: its
  ** copy is then the way back (one of an ended upgrade is no restore). */
  static bool under_way(const std::string &file) {
    return exists(file + ".upgrade") && read_file(file + ".upgrade").find("ended") == std::string::npos;
  }

  /* A spare made from base whose CONVERT failed in a run of its own, then
  ** named beside the file in a run of FINISH and CONFIRMED: whatever that
  ** run does to the file, the spare's upgrade is never ended nor reported
  ** confirmed. */
  Ran finish_beside_a_failed_spare(const std::string &file, const std::string &base) {
    const std::vector<std::string> both{"vesmar", "qolden"};
    const std::string spare = dir.file("failed_spare.db");
    write_file(spare, read_file(base));
    Ran failed = node_with(both, "ose/rtrdb=" + spare,
                           {"--set", std::string("db.fail_statements=") + kLaterTable, "--trigger", "CONVERT"});
    EXPECT_EQ(failed.status, 1) << failed.out << failed.err;
    Ran r = node_with(both, file, {"--db", "spare=" + spare, "--trigger", "FINISH", "--trigger", "CONFIRMED"});
    EXPECT_EQ(said(r).find("database " + spare + ": upgrade confirmed"), std::string::npos) << r.out;
    EXPECT_TRUE(under_way(spare)) << read_file(spare + ".upgrade");
    return r;
  }

  /* The copy the record beside the file names, "" when there is none. */
  static std::string copy_the_record_names(const std::string &file) {
    const std::string record = exists(file + ".upgrade") ? read_file(file + ".upgrade") : "";
    if (record.rfind("copy ", 0) != 0) return "";
    const std::string name = record.substr(5, record.find('\n') - 5);
    const std::string copy = std::filesystem::path(file).parent_path().string() + "/" + name;
    return exists(copy) ? copy : "";
  }

  /* The newest copy kept beside the file, "" when there is none. */
  static std::string latest_copy(const std::string &file) {
    std::string latest;
    for (int n = 1; exists(file + ".before-convert-" + std::to_string(n)); n++)
      latest = file + ".before-convert-" + std::to_string(n);
    return latest;
  }

  /* The bytes of the file, its record and its latest copy, to show that nothing wrote them. */
  static std::vector<std::string> upgrade_files(const std::string &file) {
    const std::string record = file + ".upgrade", copy = latest_copy(file);
    return {database_image(file), exists(record) ? read_file(record) : "", copy.empty() ? "" : database_image(copy),
            copy};
  }

  /* Every writer aimed at the database, its record and its latest copy
  ** (the node's control socket and trace file, the generator, db_tool's
  ** restore and SQL on the record and copy): each refused with 2 before it
  ** starts, every file as it was. */
  void aim_every_writer_at(const std::string &file, const std::string &moves) {
    std::vector<std::string> targets{file};
    if (exists(file + ".upgrade")) targets.push_back(file + ".upgrade");
    if (const std::string copy = latest_copy(file); !copy.empty()) targets.push_back(copy);
    for (const std::string &target : targets) {
      std::vector<std::pair<std::string, std::vector<std::string>>> writers{
          {"node --control", {NODE_PROGRAM, "--root", dir.path(), "--module", module_path("vesmar"), "--control",
                              target, "--run-ms", "100"}},
          {"node --trace", {NODE_PROGRAM, "--root", dir.path(), "--db", file, "--module", module_path("vesmar"),
                            "--trace", target, "--run-ms", "100"}},
          {"make_node_database", {MAKE_NODE_DATABASE, target, "3"}}};
      if (target != file) {
        writers.push_back({"db_tool --restore", {DB_TOOL, target, "--restore", db, "--not-the-kept-copy"}});
        writers.push_back({"db_tool SQL", {DB_TOOL, target, "delete from BcNmSysConstHandlerC_1"}});
      }
      for (const auto &[what, writer] : writers) {
        const std::vector<std::string> before = upgrade_files(file);
        Ran r = run(writer);
        EXPECT_EQ(r.status, 2) << what << " aimed at " << target << ": " << r.out << r.err << moves;
        EXPECT_TRUE(upgrade_files(file) == before) << what << " aimed at " << target << " wrote a file" << moves;
      }
    }
  }

  /* A record copied from another database (one that names that database's
  ** copy) is not this file's: a CONVERT is refused before anything is sent
  ** or kept, every file as it was; the user then puts his own record back. */
  std::string with_another_databases_record(const std::string &file, const std::string &other) {
    const std::string record = file + ".upgrade";
    const bool had_record = exists(record);
    const std::string own = had_record ? read_file(record) : "";
    write_file(record, read_file(other + ".upgrade"));
    const std::vector<std::string> before = upgrade_files(file);
    Ran r = node_with({"vesmar", "qolden"}, file, {"--trigger", "CONVERT"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(r.out.find("confirmation "), std::string::npos) << "a trigger went out: " << r.out;
    EXPECT_TRUE(upgrade_files(file) == before) << "a file was written or a copy kept";
    if (had_record) write_file(record, own);
    else std::filesystem::remove(record);
    return "a record copied from " + other + ", then CONVERT";
  }

  /* CONVERT with the copy off, then FINISH and CONFIRMED with it on, then
  ** CONVERT with it on: both refused before anything is sent or kept, the
  ** converted file as it was; the user then puts back his own copy. */
  void convert_with_the_copy_off_then_on(const std::string &file) {
    const std::string own = read_file(file);
    Ran off = node_with({"vesmar", "qolden"}, file, {"--set", "uc.backup=0", "--trigger", "CONVERT"});
    ASSERT_EQ(off.status, 0) << off.out << off.err;
    const std::vector<std::string> converted = upgrade_files(file);
    Ran finish = node_with({"vesmar", "qolden"}, file, {"--trigger", "FINISH", "--trigger", "CONFIRMED"});
    EXPECT_EQ(finish.status, 1) << finish.out << finish.err;
    Ran convert = node_with({"vesmar", "qolden"}, file, {"--trigger", "CONVERT"});
    EXPECT_EQ(convert.status, 1) << convert.out << convert.err;
    for (const Ran &r : {finish, convert})
      EXPECT_EQ(r.out.find("confirmation "), std::string::npos) << "a trigger went out: " << r.out;
    EXPECT_TRUE(upgrade_files(file) == converted) << "the converted file was written or a copy of it kept";
    put_back_own_copy(file, own);
  }
};

TEST_P(RandomUpgradeTest, EndsAsOneCleanUpgradeOrIsRefused) {
  const std::vector<std::string> both{"vesmar", "qolden"}, reversed{"qolden", "vesmar"};
  std::mt19937 random(GetParam());
  auto below = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
  /* the moves of a CONVERT killed without a copy and of the request-carried
  ** table draw from their own numbers, so the seeds' other moves stay */
  std::mt19937 killing(GetParam() + 1000);
  /* and those of the kept copy mistaken for a database and of kills in the system constants' update or in a
  ** request, followed by CONVERT or FINISH, from theirs */
  std::mt19937 mistaking(GetParam() + 2000);
  std::mt19937 spares(GetParam() + 3000); /* and the move of a spare whose CONVERT failed */
  /* and those of writers aimed at the upgrade's files, of another database's record, of CONVERT again and of a
  ** CONVERT with the copy off */
  std::mt19937 writing(GetParam() + 4000);
  bool spare_named = false;
  const bool zbt_initiate_node_table = below(2) == 1;
  const bool device_management_left = killing() % 2 == 1;
  SCOPED_TRACE(zbt_initiate_node_table ? "the node table in the layout ZBTINITIATE converts" : "the usual node table");
  SCOPED_TRACE(device_management_left ? "the device management rows only SET_DEVICE_DATA carries on" : "");
  std::string base = db;
  if (zbt_initiate_node_table) {
    base = dir.file("zbt.db");
    ASSERT_NO_FATAL_FAILURE(make_database(base, true));
  }
  if (device_management_left) leave_device_management_to_its_request(base);
  const std::vector<std::string> converting = converting_triggers(zbt_initiate_node_table);
  std::string clean = dir.file("clean.db");
  write_file(clean, read_file(base));
  expect_converted(node_with(both, clean, converting), converting);
  ASSERT_EQ(node_with(both, clean, {"--trigger", "FINISH", "--trigger", "CONFIRMED"}).status, 0);
  const std::string upgraded = contents_of(clean), original = contents_of(base);
  clean_tables = tables_of(clean);

  const char *triggers[] = {"ZBTINITIATE", "CONVERT", "FINISH", "CONFIRMED"};
  const std::string faults[] = {std::string("db.fail_statements=") + kFirstTable,
                                std::string("db.fail_statements=") + kLaterTable,
                                "db.fail_statements=update BcNmSysConstHandlerC_1", "record"};
  std::string file = dir.file("random.db"), second = dir.file("second.db");
  write_file(file, read_file(base));
  write_file(second, read_file(base));
  bool ended = false;
  std::string moves; /* what was done to the database between runs */
  for (int i = 0; i < 6 && !ended; i++) {
    std::vector<std::string> args;
    for (unsigned n = 1 + below(3); n > 0; n--) args.insert(args.end(), {"--trigger", triggers[below(4)]});
    /* a spare named beside the first database on some runs (the second database, or the upgraded one),
    ** and some runs on the second alone; on others the names swapped (the upgraded database named as the
    ** node's, the first as the spare) to end the upgrade, or the latest copy kept named as the database */
    const unsigned databases = below(7);
    const std::string kept = latest_copy(file), kept_image = kept.empty() ? "" : database_image(kept);
    const std::string used = databases == 4 ? second : databases == 5 ? clean : databases == 6 && !kept.empty() ? kept : file;
    if (databases == 3) args.insert(args.end(), {"--db", "spare=" + (i % 2 ? second : clean)});
    if (databases == 5) args = {"--trigger", "FINISH", "--trigger", "CONFIRMED", "--db", "spare=" + file};
    std::string fault = below(5) < 2 ? faults[below(4)] : "";
    if (fault == "record") mkdir(blocked_record(used).c_str(), 0700);
    else if (!fault.empty()) args.insert(args.end(), {"--set", fault});
    Ran r = node_with(below(2) ? both : reversed, used, args);
    rmdir(blocked_record(used).c_str());
    std::string what = used == second ? " on the second database" : used == clean ? " on an upgraded database"
                       : used == kept ? " on the kept copy" : "";
    for (const std::string &a : args) what += " " + a;
    SCOPED_TRACE("run " + std::to_string(i) + ":" + what + moves);
    if (used != file) moves += " (run " + std::to_string(i) + what + ")";
    if (used == kept) {
      EXPECT_EQ(r.status, 2) << r.out << r.err;
      EXPECT_TRUE(database_image(kept) == kept_image);
      continue;
    }
    check_run(used, r, upgraded);
    if (used != file) continue;
    ended = r.out.find("database " + file + ": upgrade confirmed;") != std::string::npos;
    if (ended) break;
    /* a move now and then; after a confirmed CONVERT, more often one that
    ** leaves the record saying converted */
    const std::string copy = latest_copy(file), after = " (after run " + std::to_string(i);
    const bool converted = r.out.find("confirmation client=MpSwAUE trigger=CONVERT result=0") != std::string::npos;
    /* once, after a confirmed CONVERT: FINISH and CONFIRMED with a spare whose CONVERT failed named beside it */
    if (converted && !spare_named && spares() % 2 == 0) {
      spare_named = true;
      moves += after + ": FINISH beside a spare whose CONVERT failed)";
      Ran beside = finish_beside_a_failed_spare(file, base);
      check_run(file, beside, upgraded);
      ended = beside.out.find("database " + file + ": upgrade confirmed;") != std::string::npos;
      continue;
    }
    /* CONVERT again in a later run, after every service confirmed it (and no FINISH since): refused before it
    ** is sent, every file as it was */
    const bool all_converted = r.out.find("client=MpSwSysConstAUE trigger=CONVERT result=0") != std::string::npos &&
                               r.out.find("trigger=FINISH result=0") == std::string::npos;
    if (all_converted && writing() % 2 == 0) {
      const std::vector<std::string> files = upgrade_files(file);
      Ran again = node_with(both, file, {"--trigger", "CONVERT"});
      EXPECT_EQ(again.status, 1) << again.out << again.err << moves;
      EXPECT_EQ(again.out.find("confirmation "), std::string::npos) << again.out << moves;
      EXPECT_TRUE(upgrade_files(file) == files) << "CONVERT again wrote a file" << moves;
      moves += after + ": CONVERT again)";
    }
    switch (below(converted ? 3 : 6)) {
      case 0:
        if (r.status == 0 || copy.empty() || !under_way(file)) break;
        ASSERT_EQ(run({DB_TOOL, file, "--restore", copy}).status, 0);
        EXPECT_EQ(contents_of(file), original);
        moves += after + ": restored)";
        break;
      case 1:
        if (copy.empty()) break;
        write_file(file, read_file(copy));
        moves += after + ": latest copy put back by cp)";
        break;
      case 2:
        ASSERT_NO_FATAL_FAILURE(write_anew(file, zbt_initiate_node_table));
        if (device_management_left) leave_device_management_to_its_request(file);
        moves += after + ": written anew)";
        break;
    }
    /* with the copy turned off, a CONVERT killed at a table's first insert
    ** (the user then puts back the copy he kept), or the HS cell chain's
    ** newer versions dropped by hand after CONVERT: FINISH drops nothing */
    const unsigned kill_or_drop = killing() % 3;
    if ((kill_or_drop == 0 && contents_of(file) == original) || (kill_or_drop == 1 && converted)) {
      const std::string own = read_file(file);
      if (kill_or_drop == 0) {
        ASSERT_NO_FATAL_FAILURE(kill_convert_at(node_args({"--set", "uc.backup=0"}, file), kFirstCarrierInsert, dir.path()));
      } else {
        ASSERT_NO_FATAL_FAILURE(drop_newer_hs_cell_versions(file));
      }
      moves += after + (kill_or_drop == 0 ? ": CONVERT killed without a copy)" : ": HS cell versions 2-16 dropped)");
      const std::string changed = contents_of(file);
      Ran finish = node_with(both, file, {"--set", "uc.backup=0", "--trigger", "FINISH"});
      check_run(file, finish, upgraded);
      EXPECT_NE(finish.out.find("client=MpSwAUE trigger=FINISH result=1 "), std::string::npos) << finish.out << moves;
      EXPECT_TRUE(contents_of(file) == changed) << "FINISH changed the database" << moves;
      if (kill_or_drop == 0) put_back_own_copy(file, own);
    }
    /* db_tool with the kept copy and the database swapped, and SQL on the copy: refused, both as they were */
    if (const std::string named = copy_the_record_names(file); !named.empty() && mistaking() % 3 == 0) {
      const std::string named_image = database_image(named), image = database_image(file);
      EXPECT_EQ(run({DB_TOOL, named, "--restore", file}).status, 2) << moves;
      EXPECT_EQ(run({DB_TOOL, named, "delete from BcNmSysConstHandlerC_1"}).status, 2) << moves;
      EXPECT_TRUE(database_image(named) == named_image) << "the kept copy was written" << moves;
      EXPECT_TRUE(database_image(file) == image) << "the database was written" << moves;
      moves += after + ": db_tool given the kept copy to write)";
    }
    /* with the copy turned off, a node killed in a step, in the system constants' update or half way through
    ** a request, then FINISH, or CONVERT with the copy on or off: refused, nothing changed, no copy kept of the
    ** half-converted file; the user's own copy put back */
    const unsigned kill_at = mistaking() % 4, then = mistaking() % 3;
    if (kill_at < 3 && contents_of(file) == original) {
      const std::string own = read_file(file), latest = latest_copy(file);
      const char *const at[] = {kFirstCarrierInsert, "update BcNmSysConstHandlerC_1", kSecondSectorAntenna};
      std::vector<std::string> killed_args{"--set", "uc.backup=0"};
      if (kill_at == 2) killed_args.insert(killed_args.end(), {"--request", "CREATE_SA", "3"});
      ASSERT_NO_FATAL_FAILURE(kill_convert_at(node_args(killed_args, file), at[kill_at], dir.path()));
      const std::vector<std::string> next[] = {{"--set", "uc.backup=0", "--trigger", "FINISH"},
                                                {"--trigger", "CONVERT"},
                                                {"--set", "uc.backup=0", "--trigger", "CONVERT"}};
      moves += after + ": killed at " + at[kill_at] + " without a copy, then" + (then == 0 ? " FINISH)" : " CONVERT)");
      const std::string changed = contents_of(file);
      Ran refused = node_with(both, file, next[then]);
      check_run(file, refused, upgraded);
      EXPECT_NE(refused.status, 0) << refused.out << moves;
      EXPECT_TRUE(contents_of(file) == changed) << "a trigger changed the half-converted database" << moves;
      EXPECT_EQ(latest_copy(file), latest) << "a copy of the half-converted database was kept" << moves;
      put_back_own_copy(file, own);
    }
    /* a writer aimed at the upgrade's files; another database's record copied beside the file; on the database
    ** as it was, a CONVERT with the copy off, then FINISH and CONVERT with it on */
    if (writing() % 2 == 0) {
      aim_every_writer_at(file, moves);
      moves += after + ": every writer aimed at the database, its record and its copy, refused)";
    }
    if (writing() % 4 == 0) moves += after + ": " + with_another_databases_record(file, clean) + ", refused)";
    if (writing() % 4 == 0 && contents_of(file) == original) {
      ASSERT_NO_FATAL_FAILURE(convert_with_the_copy_off_then_on(file));
      moves += after + ": CONVERT with the copy off, then FINISH and CONVERT with it on, refused)";
    }
  }
  if (ended) return;
  SCOPED_TRACE("ended as a user would" + moves);
  if (std::string copy = latest_copy(file); !copy.empty() && under_way(file)) {
    ASSERT_EQ(run({DB_TOOL, file, "--restore", copy}).status, 0);
  }
  Ran converted = node_with(both, file, converting);
  check_run(file, converted, upgraded);
  expect_converted(converted, converting);
  Ran finished = node_with(both, file, {"--trigger", "FINISH", "--trigger", "CONFIRMED"});
  check_run(file, finished, upgraded);
  EXPECT_EQ(finished.status, 0) << finished.out;
  EXPECT_NE(finished.out.find("database " + file + ": upgrade confirmed;"), std::string::npos) << finished.out;
}

/* Six seeds of six runs. Without Vesmar's check of what FINISH drops each
** of 4, 13, 16, 18 and 55 loses tables at a FINISH its services confirm.
** With the check reading only each Finish step's old table, 2 loses the HS
** cell rows of version 1 once its newer versions were dropped; with a step
** left under way not refused, 4, 13 and 18 lose the carrier rows of a
** CONVERT killed without a copy; without the tables a step may leave
** unconverted among those dropped by design, 18 (device management rows
** only a request carries on) never ends; and with a kept copy taken as a
** database, 4 and 55 convert the copy; with an upgrade ended on a file
** whose CONVERT did not hold, 18 ends the upgrade of a spare whose
** CONVERT failed (of seeds 0 to 59, 0, 8, 9, 14, 18, 23, 27, 31, 42, 48,
** 50, 58 and 59). A
** FINISH that follows the record of
** a file its name no longer opens is caught by
** FINISHGoesToTheFileItsDatabaseNameOpenedAtCONVERT, not by these seeds.
** With db_tool writing a kept copy, 2 writes it (of seeds 0 to 59, 2, 7,
** 10, 12, 15, 17, 19, 21, 22, 25, 26, 27, 29, 31, 33, 38, 41, 43, 45, 46,
** 47, 49, 51, 53 and 54); with the upgrade control keeping a copy of a
** file that holds a marker, 4 and 13 keep one of the half-converted file
** and never end (of 0 to 59, 4, 5, 6, 11, 13, 32, 36, 37, 47, 50, 54, 56
** and 57); without the marker of Qolden's update, 4 lets a trigger change
** the database a node was killed in (of 0 to 59, 4, 5, 33, 50 and 57);
** without a request's marker, 4 keeps a copy of the file a request was
** cut in and never ends, and 13 lets FINISH change it (of 0 to 59, 4, 13,
** 15, 25, 32 and 33). With the node's control socket removing whatever is
** at its path, 2, 13, 16 and 55 lose a file; with a trace file that may be
** a database or record, or db_tool taking a record or a file that is no
** database as FILE, 2 and 16; with the generator writing over a record or
** any existing file, 2, 13, 16 and 55; with a record that names another
** file's copy taken for this file's, 4, 16 and 55 keep no copy or send
** CONVERT; with CONVERT sent again to a converted file, 2, 4, 13 and 16. */
INSTANTIATE_TEST_SUITE_P(Seeds, RandomUpgradeTest, ::testing::Values(2u, 4u, 13u, 16u, 18u, 55u));

}  // namespace
