/*
** The way back of an upgrade and the work that did not end, on the real
** programs: the copy an upgrade record names is written by no program
** (db_tool in each of its writing forms, two files given the wrong way
** round, a restore from another file, the node's trace file); a database
** that holds a marker of work under way is refused by CONVERT before any
** copy is kept, whatever made the marker (a killed node, a failed write,
** a hand); the system constants' update and a table request are marked
** under way, so that FINISH refuses a node killed in them.
*/
#include <gtest/gtest.h>

#include <filesystem>

#include "node_program.h"
#include "testkit.h"

using namespace testkit;
using namespace system_test;

namespace {

/* The step of the first conversion that fails on the seeded database with
** a hook: its create statement, and the marker of its step. */
const char kFailingTable[] = "create table SccRcCarrier_12";
const char kFailingStep[] = "Convert_SccRcCarrier_11_to_SccRcCarrier_12";

struct KeptCopyTest : SeededDatabaseTest {
  std::vector<std::string> node_args(const std::vector<std::string> &extra) {
    std::vector<std::string> args{NODE_PROGRAM, "--root", dir.path(), "--db", db, "--settle-ms", "200",
                                  "--timeout-ms", "120000", "--module", module_path("vesmar"),
                                  "--module", module_path("qolden")};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
  Ran node(const std::vector<std::string> &extra) { return run(node_args(extra)); }

  /* A CONVERT that fails at a step: the copy is kept and named by the
  ** record, the database converted in part. */
  void failed_convert() {
    Ran failed = node({"--set", std::string("db.fail_statements=") + kFailingTable, "--trigger", "CONVERT"});
    ASSERT_EQ(failed.status, 1) << failed.out << failed.err;
    ASSERT_EQ(copy_named_in(failed.out, db), copy(1)) << failed.out;
  }

  /* A node killed while a statement that matches hold waits. */
  void killed_at(const std::string &hold, const std::vector<std::string> &extra) {
    std::vector<std::string> args{"--set", "db.hold_statements=" + hold};
    args.insert(args.end(), extra.begin(), extra.end());
    Program killed(node_args(args), "", kSameUser, dir.path());
    ASSERT_TRUE(killed.await_stderr("database: statement held by the test hook: ")) << killed.out << killed.err;
    killed.kill_hard();
    killed.wait();
  }

  std::string record() const { return db + ".upgrade"; }
  std::string restore_line(const std::string &file, const std::string &from) const {
    return std::string(DB_TOOL) + " " + file + " --restore " + from;
  }

  /* FINISH and CONFIRMED with uc.backup=0 on a database a kill left with
  ** the marker of work under way: Vesmar refuses FINISH naming that work
  ** and no way back, the node alone gives one (the user's own copy, then
  ** the upgrade again with the requests), no upgrade is confirmed and every
  ** table stays as the kill left it. */
  void expect_finish_refused_as_left(const std::string &work) {
    std::string held = database_image(db);
    Ran finish = node({"--set", "uc.backup=0", "--trigger", "FINISH", "--trigger", "CONFIRMED"});
    EXPECT_EQ(finish.status, 1) << finish.out;
    EXPECT_NE(finish.out.find("confirmation client=MpSwAUE trigger=FINISH result=1 reason=\"FINISH drops nothing: " +
                              work + " did not end (the node stopped, or a write failed, while it wrote its "
                              "tables)\"\n"),
              std::string::npos)
        << finish.out;
    EXPECT_NE(finish.err.find("(uc.backup=0): " + kOwnCopy + ", then " + kRedoUpgrade + "\n"),
              std::string::npos)
        << finish.err;
    EXPECT_EQ(finish.out.find("upgrade confirmed"), std::string::npos) << finish.out;
    EXPECT_TRUE(database_image(db) == held);
  }
};

/* ---- invariant: the kept copy is written by nothing ---- */

/* Each program and form that would write the copy the record names is
** refused with status 2 before anything is written, naming the database
** the copy belongs to, whatever name reaches the copy (a symbolic link, a
** spelling with "."); the copy and the database stay as they were. */
TEST_F(KeptCopyTest, EveryProgramThatWouldWriteTheKeptCopyRefusesIt) {
  failed_convert();
  std::string half = database_image(db);
  std::string link = dir.file("link.db");
  std::filesystem::create_symlink(copy(1), link);
  std::string dotted = dir.path() + "/./config.db.before-convert-1";
  std::string other = dir.file("other.db");
  write_file(other, read_file(copy(1)));
  /* a link in another folder: the check follows it to the copy, not by its name */
  std::filesystem::create_directory(dir.file("elsewhere"));
  std::string trace_link = dir.file("elsewhere/trace.log");
  std::filesystem::create_symlink(copy(1), trace_link);
  const std::string is_kept = " is the copy kept when the upgrade under way of database " + db + " began (" +
                              record() + " names it): it is that upgrade's way back";
  const std::string named = copy(1) + is_kept;
  const std::string trace_takes = ": --trace takes nothing there, or a file that is none of the run's databases or "
                                  "disk images and no database, upgrade record or kept copy at all; name another "
                                  "file\n";
  const std::string statements =
      "db_tool: " + named + ", which nothing may write: no statement run (--tables and --counts show what it "
      "holds). To put its database back from it: " + restore_line(db, copy(1)) + "\n";
  struct Case {
    const char *form;
    std::vector<std::string> command;
    std::string err; /* its first line */
  } cases[] = {
      {"SQL", {DB_TOOL, copy(1), "drop table BcNmSysConstHandlerC_1"}, statements},
      {"SQL that only reads", {DB_TOOL, copy(1), "select count(*) from BcNmSysConstHandlerC_1"}, statements},
      {"--create", {DB_TOOL, "--create", copy(1), "create table t(a)"}, statements},
      {"a symbolic link", {DB_TOOL, link, "drop table BcNmSysConstHandlerC_1"}, statements},
      {"a name with .", {DB_TOOL, dotted, "drop table BcNmSysConstHandlerC_1"}, statements},
      {"the two files swapped",
       {DB_TOOL, copy(1), "--restore", db},
       "db_tool: the two files are the wrong way round: " + named + "; " + db + " is its database. Nothing "
       "restored. To put the database back as it was before its upgrade: " + restore_line(db, copy(1)) + "\n"},
      {"a restore of another file over it",
       {DB_TOOL, copy(1), "--restore", other},
       "db_tool: " + named + ", which nothing may write: nothing restored. To put its database back from it: " +
           restore_line(db, copy(1)) + "\n"},
      {"the node's trace file", node_args({"--trace", copy(1), "--trigger", "CONVERT"}),
       "node: --trace " + named + trace_takes},
      {"the node's trace file through a link in another folder",
       node_args({"--trace", trace_link, "--trigger", "CONVERT"}), "node: --trace " + trace_link + is_kept + trace_takes},
      {"the generator",
       {MAKE_NODE_DATABASE, copy(1), "3"},
       "make_node_database: " + named + "; name another FILE: not written\n"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.form);
    Ran r = run(k.command);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), k.err);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(database_image(copy(1)) == before) << "the copy was written";
    EXPECT_TRUE(database_image(db) == half) << "the database was written";
  }
  /* reading the copy is no write */
  Ran counts = run({DB_TOOL, copy(1), "--counts"});
  EXPECT_EQ(counts.status, 0) << counts.err;
  EXPECT_NE(counts.out.find("BcNmSysConstHandlerC_1 1\n"), std::string::npos) << counts.out;
  /* the command printed for the swapped files is the way back */
  Ran restored = run({DB_TOOL, db, "--restore", copy(1)});
  EXPECT_EQ(restored.status, 0) << restored.err;
  EXPECT_TRUE(database_image(db) == before);
}

/* The copy of an upgrade that ended is named by its record too: it is the
** one way to undo that upgrade, and stays as it was. */
TEST_F(KeptCopyTest, TheCopyOfAnEndedUpgradeIsWrittenByNothingEither) {
  ASSERT_EQ(node({"--trigger", "CONVERT"}).status, 0);
  ASSERT_EQ(node({"--trigger", "FINISH", "--trigger", "CONFIRMED"}).status, 0);
  Ran r = run({DB_TOOL, copy(1), "delete from BcNmSysConstHandlerC_1"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "db_tool: " + copy(1) + " is the copy kept when the upgrade of database " + db + " began (" +
                       record() + " names it): that upgrade ended, and only this copy can undo it, which nothing "
                       "may write: no statement run (--tables and --counts show what it holds). To put its database "
                       "back from it: " + restore_line(db, copy(1)) + " --undo-ended-upgrade\n");
  EXPECT_TRUE(database_image(copy(1)) == before);
}

/* While an upgrade is under way, a restore from a file that is not the
** copy its record names (another database's copy, a copy of the half-
** converted file) is refused, naming the kept copy, unless the user says
** it is their own copy made before the upgrade; a database whose upgrade
** keeps no record (uc.backup=0) restores from the user's copy as asked. */
TEST_F(KeptCopyTest, ARestoreFromAnotherFileThanTheKeptCopyNeedsItsOption) {
  std::string own = dir.file("own.db");
  write_file(own, read_file(db));
  failed_convert();
  std::string half = database_image(db);
  std::string other = dir.file("half.db");
  write_file(other, read_file(db));

  Ran refused = run({DB_TOOL, db, "--restore", other});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err, "db_tool: the upgrade under way of " + db + " began from the copy " + copy(1) + " (" +
                             record() + " names it), and " + other + " is not that copy: nothing restored. To put "
                             "the database back as it was before the upgrade: " + restore_line(db, copy(1)) +
                             "; to restore from " + other + " all the same (your own copy of the database made "
                             "before the upgrade): " + restore_line(db, other) + " --not-the-kept-copy\n");
  EXPECT_TRUE(database_image(db) == half);

  Ran asked = run({DB_TOOL, db, "--restore", own, "--not-the-kept-copy"});
  EXPECT_EQ(asked.status, 0) << asked.err;
  EXPECT_TRUE(database_image(db) == before);
  EXPECT_EQ(read_file(record()), "copy config.db.before-convert-1\nservices MpSwAUE MpSwSysConstAUE\n");

  std::string plain = dir.file("plain.db");
  write_file(plain, read_file(own));
  std::string plain_own = dir.file("plain-own.db");
  write_file(plain_own, read_file(own));
  Ran unrecorded = run({NODE_PROGRAM, "--root", dir.path(), "--db", plain, "--settle-ms", "200", "--module",
                        module_path("vesmar"), "--set", "uc.backup=0", "--set",
                        std::string("db.fail_statements=") + kFailingTable, "--trigger", "CONVERT"});
  ASSERT_EQ(unrecorded.status, 1) << unrecorded.out;
  Ran own_restore = run({DB_TOOL, plain, "--restore", plain_own});
  EXPECT_EQ(own_restore.status, 0) << own_restore.err;
  EXPECT_TRUE(database_image(plain) == before);
}

/* Only the options of --restore follow its COPY, each spelled whole and
** given once: a misspelled or unknown word after it, or an option given
** twice, is refused and the database is left as it is, never taken for
** --undo-ended-upgrade (which would undo an ended upgrade here). */
TEST_F(KeptCopyTest, AWrongWordAfterTheCopyIsNoOptionOfARestore) {
  ASSERT_EQ(node({"--trigger", "CONVERT"}).status, 0);
  ASSERT_EQ(node({"--trigger", "FINISH", "--trigger", "CONFIRMED"}).status, 0);
  std::string upgraded = database_image(db);
  struct Case {
    std::vector<std::string> words;
    std::string err;
  } cases[] = {
      {{"--undo-ended"},
       "db_tool: --undo-ended is no option of --restore: after --restore COPY come only --undo-ended-upgrade and "
       "--not-the-kept-copy, once each\n"},
      {{"--undo-ended-upgrades"},
       "db_tool: --undo-ended-upgrades is no option of --restore: after --restore COPY come only "
       "--undo-ended-upgrade and --not-the-kept-copy, once each\n"},
      {{"--UNDO-ENDED-UPGRADE"},
       "db_tool: --UNDO-ENDED-UPGRADE is no option of --restore: after --restore COPY come only "
       "--undo-ended-upgrade and --not-the-kept-copy, once each\n"},
      {{"undo-ended-upgrade"},
       "db_tool: undo-ended-upgrade is a second COPY: after --restore COPY come only --undo-ended-upgrade and "
       "--not-the-kept-copy, once each\n"},
      {{"--undo-ended-upgrade", "--undo-ended-upgrade"},
       "db_tool: --undo-ended-upgrade is given twice: after --restore COPY come only --undo-ended-upgrade and "
       "--not-the-kept-copy, once each\n"},
      {{"--not-the-kept-copy", "--undo-ended-upgrade", "--not-the-kept-copy"},
       "db_tool: --not-the-kept-copy is given twice: after --restore COPY come only --undo-ended-upgrade and "
       "--not-the-kept-copy, once each\n"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.words[0]);
    std::vector<std::string> command{DB_TOOL, db, "--restore", copy(1)};
    command.insert(command.end(), k.words.begin(), k.words.end());
    Ran r = run(command);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), k.err);
    EXPECT_NE(r.err.find("usage: db_tool"), std::string::npos);
    EXPECT_TRUE(database_image(db) == upgraded) << "the database was restored";
  }
}

/* ---- invariant: work that did not end is seen ---- */

/* A database that holds a marker of work under way is converted in part:
** CONVERT keeps no copy of it (a copy of the half-converted file would be
** no way back and every later advice would restore it) and changes
** nothing, saying why and the way out, with or without uc.backup=0,
** whatever left the marker: a node killed in a step, or a hand. */
TEST_F(KeptCopyTest, CONVERTRefusesADatabaseThatHoldsAMarkerBeforeAnyCopyIsKept) {
  const std::string marker = std::string("SueStepUnderWay_") + kFailingStep;
  for (const char *made_by : {"a killed node", "a hand"}) {
    SCOPED_TRACE(made_by);
    db = dir.file(std::string(made_by) == "a hand" ? "by-hand.db" : "killed.db");
    ASSERT_EQ(run({MAKE_NODE_DATABASE, db, "5"}).status, 0);
    if (std::string(made_by) == "a hand") {
      ASSERT_EQ(run({DB_TOOL, db, "create table " + marker + " (step integer primary key)"}).status, 0);
    } else {
      killed_at(kFailingTable, {"--set", "uc.backup=0", "--trigger", "CONVERT"});
      ASSERT_TRUE(has_table(db, marker));
    }
    std::string held = database_image(db);

    Ran kept = node({"--trigger", "CONVERT"});
    EXPECT_EQ(kept.status, 1) << kept.out << kept.err;
    EXPECT_NE((kept.out + kept.err).find("database " + db + " could not be kept: it holds table " + marker + ": " + kFailingStep +
                            " did not end (the node stopped, or a write failed, while it wrote its tables), so the "
                            "database is converted in part and a copy of it would be no way back; nothing is kept "
                            "and no trigger sent; " + kOwnCopy + ", then " + kRedoUpgrade + "\n"),
              std::string::npos)
        << kept.out << kept.err;
    EXPECT_FALSE(exists(copy(1)));
    EXPECT_FALSE(exists(record()));
    EXPECT_TRUE(database_image(db) == held);

    Ran unkept = node({"--set", "uc.backup=0", "--trigger", "CONVERT"});
    EXPECT_EQ(unkept.status, 1) << unkept.out;
    std::string lower = "convert_sccrccarrier_11_to_sccrccarrier_12";
    /* the service says what it found; the node alone says the way back */
    EXPECT_NE(unkept.out.find("confirmation client=MpSwAUE trigger=CONVERT result=1 reason=\"CONVERT refused: " +
                              lower + " did not end (the node stopped, or a write failed, while it wrote its tables), "
                              "so the database is converted in part\"\n"),
              std::string::npos)
        << unkept.out;
    EXPECT_NE(unkept.err.find("the database may be changed in part, and the node kept no copy of it (uc.backup=0): " +
                              kOwnCopy + ", then " + kRedoConvert + "\n"),
              std::string::npos)
        << unkept.err;
    EXPECT_TRUE(database_image(db) == held);
  }
}

/* After an upgrade that ended, a marker of work that did not end (made by
** hand here) leaves two ways back, said in one line of the node: the ended
** upgrade's copy, which undoes that upgrade too, or the user's own later
** copy; then the whole upgrade again. No copy is kept of the file. */
TEST_F(KeptCopyTest, AMarkerAfterAnEndedUpgradeNamesItsCopyAndTheUsersOwn) {
  ASSERT_EQ(node({"--trigger", "CONVERT"}).status, 0);
  ASSERT_EQ(node({"--trigger", "FINISH", "--trigger", "CONFIRMED"}).status, 0);
  ASSERT_EQ(run({DB_TOOL, db, "create table SueStepUnderWay_by_hand (step integer primary key)"}).status, 0);
  Ran refused = node({"--trigger", "CONVERT"});
  EXPECT_EQ(refused.status, 1) << refused.out;
  EXPECT_NE(refused.err.find("database " + db + " could not be kept: it holds table SueStepUnderWay_by_hand: by_hand "
                             "did not end (the node stopped, or a write failed, while it wrote its tables), so the "
                             "database is converted in part and a copy of it would be no way back; nothing is kept "
                             "and no trigger sent; restore it with " + restore_line(db, copy(1)) +
                             " --undo-ended-upgrade (which also undoes the upgrade that kept it), or " + kOwnCopy +
                             ", then " + kRedoUpgrade + "\n"),
            std::string::npos)
      << refused.err;
  EXPECT_FALSE(exists(copy(2)));
}

/* With a record under way, the kept copy is the way out: CONVERT over the
** file a node was killed in refuses, and the node names the restore. */
TEST_F(KeptCopyTest, CONVERTOverAKilledUpgradeAdvisesItsKeptCopy) {
  killed_at(kFailingTable, {"--trigger", "CONVERT"});
  std::string held = database_image(db);
  Ran again = node({"--trigger", "CONVERT"});
  EXPECT_EQ(again.status, 1) << again.out;
  EXPECT_NE(again.out.find("reason=\"CONVERT refused: convert_sccrccarrier_11_to_sccrccarrier_12 did not end (the node "
                           "stopped, or a write failed, while it wrote its tables), so the database is converted in "
                           "part\""),
            std::string::npos)
      << again.out;
  EXPECT_NE(again.out.find(restore_line(db, copy(1))), std::string::npos) << again.out;
  /* one way back, the node's: the kept copy, then CONVERT and the requests again; no other copy offered */
  EXPECT_NE(again.err.find("the database may be changed in part: restore it with " + restore_line(db, copy(1)) +
                           ", then " + kRedoConvert + "\n"),
            std::string::npos)
      << again.err;
  EXPECT_EQ((again.out + again.err).find("your own copy"), std::string::npos) << again.out << again.err;
  EXPECT_FALSE(exists(copy(2)));
  EXPECT_TRUE(database_image(db) == held);
  ASSERT_EQ(run({DB_TOOL, db, "--restore", copy(1)}).status, 0);
  EXPECT_EQ(node({"--trigger", "CONVERT"}).status, 0);
}

/* A write that fails says what failed, in the database's own words, and
** that the step did not end; the marker it leaves is refused by FINISH
** without claiming that the node stopped. */
TEST_F(KeptCopyTest, AFailedWriteSaysWhatFailedAndThatTheStepDidNotEnd) {
  const std::string marker = std::string("SueStepUnderWay_") + kFailingStep;
  Ran failed = node({"--set", "uc.backup=0", "--set", "db.fail_statements=drop table " + marker, "--trigger",
                     "CONVERT"});
  EXPECT_EQ(failed.status, 1) << failed.out;
  EXPECT_NE(failed.out.find("confirmation client=MpSwAUE trigger=CONVERT result=1 reason=\"" + std::string(kFailingStep) +
                            " failed (statement failed by the test hook): the step did not end\"\n"),
            std::string::npos)
      << failed.out;
  ASSERT_TRUE(has_table(db, marker));
  Ran finish = node({"--set", "uc.backup=0", "--trigger", "FINISH"});
  EXPECT_EQ(finish.status, 1) << finish.out;
  EXPECT_NE(finish.out.find("reason=\"FINISH drops nothing: step " + std::string(kFailingStep) +
                            " did not end (the node stopped, or a write failed, while it wrote its tables)"),
            std::string::npos)
      << finish.out;
}

/* The system constants' update is marked under way: a node killed before
** it ended leaves a database that FINISH refuses with uc.backup=0 too,
** the constants and every table as the kill left them. */
TEST_F(KeptCopyTest, ANodeKilledInTheSystemConstantsUpdateIsRefusedByFINISH) {
  killed_at("update BcNmSysConstHandlerC_1", {"--set", "uc.backup=0", "--trigger", "CONVERT"});
  expect_finish_refused_as_left("update_bcnmsysconsthandlerc_1"); /* another service's work: its name alone */
}

/* A table request is marked under way as a whole, from before its first
** statement until its last ended: a node killed half way through one
** (CREATE_SA 3 has inserted the first of its three sector antennas) leaves
** the request's marker, and FINISH refuses the database with uc.backup=0,
** every table as the kill left it. */
TEST_F(KeptCopyTest, ANodeKilledHalfWayThroughATableRequestIsRefusedByFINISH) {
  killed_at("values (1476395009)", {"--set", "uc.backup=0", "--trigger", "CONVERT", "--request", "CREATE_SA", "3"});
  ASSERT_EQ(rows_in(db, "EcNprSectorAntennaData_1"), 1);
  expect_finish_refused_as_left("request MPSW_TA_AUE_CREATE_SA_REQ"); /* a request, not a step */
}

/* The same kill in an upgrade that kept a copy: Vesmar's reason says what
** it found and no way back; the node's line alone gives it, the kept copy,
** CONVERT and the table requests the restore undoes, and FINISH after. A
** Ctrl-C while that request works, once the run's triggers ended, gives
** the way back for that moment: the restore, CONVERT and the requests. */
TEST_F(KeptCopyTest, ARequestThatDidNotEndHasOneWayBackTheNodes) {
  const std::string restore = restore_line(db, copy(1));
  Program interrupted(node_args({"--set", "db.hold_statements=values (1476395009)", "--trigger", "CONVERT",
                                 "--request", "CREATE_SA", "3"}),
                      "", kSameUser, dir.path());
  ASSERT_TRUE(interrupted.await_stderr("database: statement held by the test hook: ")) << interrupted.err;
  interrupted.interrupt();
  EXPECT_EQ(interrupted.wait(), 130);
  EXPECT_NE(interrupted.out.find("confirmation client=MpSwSysConstAUE trigger=CONVERT result=0 "), std::string::npos)
      << interrupted.out;
  EXPECT_NE(interrupted.err.find("node: interrupted (SIGINT) after a trigger that changes tables went out: the "
                                 "database may be changed in part: restore it with " + restore + ", then " +
                                 kRedoConvert + "\n"),
            std::string::npos)
      << interrupted.err;
  ASSERT_EQ(rows_in(db, "EcNprSectorAntennaData_1"), 1);

  Ran finish = node({"--trigger", "FINISH", "--trigger", "CONFIRMED"});
  EXPECT_EQ(finish.status, 1) << finish.out;
  EXPECT_NE(finish.out.find("confirmation client=MpSwAUE trigger=FINISH result=1 reason=\"FINISH drops nothing: "
                            "request MPSW_TA_AUE_CREATE_SA_REQ did not end (the node stopped, or a write failed, while "
                            "it wrote its tables)\"\n"),
            std::string::npos)
      << finish.out;
  EXPECT_NE(finish.err.find("the database may be changed in part: restore it with " + restore + ", then " +
                            kRedoUpgrade + "\n"),
            std::string::npos)
      << finish.err;
  EXPECT_EQ(finish.out.find("restore"), finish.out.find("restore it with: ")) << "only the node says a restore";
}

}  // namespace
