/*
** What the programs tell a user: the help of the node program, db_tool,
** make_node_database and the scripts, the messages of wrong command lines
** and of runs that cannot do their work (ended at once, the cause on
** stderr), each saying what is wrong and what to do, in one table of
** cases; a run that is interrupted (Ctrl-C) at a known point says what to
** do next. The node program's
** synopsis in docs/node.md is the one its help prints, and every option of
** its help is one its parser takes.
*/
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "node_program.h"
#include "testkit.h"

using namespace testkit;
using namespace system_test;

namespace {

std::string dirname_of(const std::string &path) { return path.substr(0, path.rfind('/')); }

/* Each text, in this order, on the stream; an empty list: nothing on it. */
void expect_in_order(const std::string &stream, const std::vector<std::string> &texts, const std::string &what) {
  if (texts.empty()) {
    EXPECT_EQ(stream, "") << what;
  }
  size_t at = 0;
  for (const std::string &text : texts) {
    size_t found = stream.find(text, at);
    EXPECT_NE(found, std::string::npos) << what << ": \"" << text << "\" (in order) is not in:\n" << stream;
    if (found != std::string::npos) at = found + text.size();
  }
}

/* Stand-ins of cmake and ctest in a folder of their own, for the scripts'
** cases: each prints how it was called, and ctest leaves the log of a run
** in which GoogleTest skipped a test, with its reason, as ctest keeps it. */
std::string tool_stand_ins(const TempDir &dir) {
  std::string bin = dir.file("bin");
  EXPECT_EQ(mkdir(bin.c_str(), 0755), 0);
  write_file(bin + "/cmake", "#!/bin/sh\necho \"cmake $*\"\n");
  write_file(bin + "/ctest",
             "#!/bin/sh\n"
             "echo \"ctest $*\"\n"
             "mkdir -p Testing/Temporary\n"
             "cat >Testing/Temporary/LastTest.log <<'EOF'\n"
             "1/2 Test: Suite.Ran\n"
             "[ RUN      ] Suite.Ran\n"
             "[       OK ] Suite.Ran (0 ms)\n"
             "2/2 Test: Suite.Skipped\n"
             "[ RUN      ] Suite.Skipped\n"
             "/src/a_test.cpp:12: Skipped\n"
             "user nobody cannot reach /x: the cases need a user other than root\n"
             "\n"
             "[  SKIPPED ] Suite.Skipped (3 ms)\n"
             "[  SKIPPED ] 1 test, listed below:\n"
             "[  SKIPPED ] Suite.Skipped\n"
             "EOF\n");
  for (const char *tool : {"/cmake", "/ctest"}) EXPECT_EQ(chmod((bin + tool).c_str(), 0755), 0);
  return bin;
}

TEST(ProgramMessages, SayWhatIsWrongAndWhatToDo) {
  TempDir dir;
  const std::string tmp = dir.file("tmp"); /* the programs' own temporary folder, named by no message */
  ASSERT_EQ(mkdir(tmp.c_str(), 0777), 0);
  const std::string root = dir.path(), db = dir.file("node.db"), vesmar = module_path("vesmar");
  const std::string qolden = module_path("qolden"), tarnik = module_path("tarnik");
  const std::string renamed_tarnik = dir.file("application.so"); /* Tarnik under a name of its own */
  std::filesystem::copy_file(tarnik, renamed_tarnik);
  const std::string scripts = std::string(SOURCE_ROOT) + "/scripts/", run_sh = scripts + "run.sh";
  const std::string ci = std::string(SOURCE_ROOT) + "/.ci/";
  const std::string spare = dir.file("spare.db"), fresh = dir.file("fresh.db"), failing = dir.file("failing.db");
  const std::string refused = dir.file("refused.db");
  const std::string folder = dir.file("folder"), a_file = dir.file("a_file");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  write_file(a_file, "");
  ASSERT_EQ(run({MAKE_NODE_DATABASE, failing, "2"}).status, 0);
  const std::string restore_failing = std::string(DB_TOOL) + " " + failing + " --restore " + failing + ".before-convert-1";
  /* interrupted in its CONVERT, and in its FINISH */
  const std::string interrupted = dir.file("interrupted.db"), finishing = dir.file("finishing.db");
  for (const std::string &file : {interrupted, finishing}) ASSERT_EQ(run({MAKE_NODE_DATABASE, file, "2"}).status, 0);
  const std::string restore_interrupted =
      std::string(DB_TOOL) + " " + interrupted + " --restore " + interrupted + ".before-convert-1";
  const std::string restore_finishing =
      std::string(DB_TOOL) + " " + finishing + " --restore " + finishing + ".before-convert-1";
  const std::string held = "statement held by the test hook: ", untouched = dir.file("untouched.db");
  /* a file no one may write by its mode, root included */
  const std::string read_only = dir.file("read_only.db");
  ASSERT_EQ(run({MAKE_NODE_DATABASE, read_only, "2"}).status, 0);
  ASSERT_EQ(chmod(read_only.c_str(), 0444), 0);
  /* a file another program holds locked for the whole table */
  const std::string locked = dir.file("locked.db");
  ASSERT_EQ(run({MAKE_NODE_DATABASE, locked, "2"}).status, 0);
  sqlite3 *holder = nullptr;
  ASSERT_EQ(sqlite3_open(locked.c_str(), &holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "begin exclusive", nullptr, nullptr, nullptr), SQLITE_OK);
  const std::string lock_advice = "(another program holds a lock on the file: a db_tool, an sqlite3 shell or a "
                                  "program in a transaction on it; once it is done run again, or wait longer with "
                                  "--set db.busy_timeout_ms=MS)";
  /* the scripts, with stand-ins of cmake and ctest and a build folder of their own */
  const std::string build = dir.file("build");
  ASSERT_EQ(mkdir(build.c_str(), 0755), 0);
  const std::string with_stand_ins = "PATH=" + tool_stand_ins(dir) + ":" + getenv("PATH");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> out, err;
    std::string interrupt_at = ""; /* once stderr holds it, SIGINT */
  } cases[] = {
      {{NODE_PROGRAM, "--help"}, 0,
       {"usage: node --root DIR --module FILE", "--shell-wait-ms N ", "once no new command is registered (default 1000)", "--send SOCKET LINE ",
        "SET_SECTOR_ID ", " n, then n x {sectorFroId sectorId}\n", "CREATE_BASEBAND_POOL ", " bbpType bbpId\n",
        "tarnik.peers=0|1 "},
       {}},
      {{DB_TOOL, "--help"}, 0, {"usage: db_tool [--create] FILE", "db_tool FILE --restore COPY"}, {}},
      {{MAKE_NODE_DATABASE, "--help"}, 0, {"usage: make_node_database [--overwrite] FILE ROWS\n", "--fro KIND I"}, {}},
      {{NODE_PROGRAM, "--module", vesmar}, 2, {}, {"node: --root DIR is missing: the host folder", "usage: node"}},
      {{NODE_PROGRAM, "--root", root}, 2, {}, {"node: --module FILE is missing: a load module", "usage: node"}},
      {{NODE_PROGRAM, "--root", root, "--module", vesmar, "--db"}, 2, {}, {"node: --db takes [NAME=]FILE\n"}},
      {{NODE_PROGRAM, "--root", root, "--module", vesmar, "--shell-wait"}, 2, {},
       {"node: unknown option --shell-wait\n", "(node --help explains every option)\n"}},
      /* a count the service refuses: the reason it traced, on stderr */
      {{NODE_PROGRAM, "--root", root, "--db", db, "--create-db", "--module", vesmar, "--settle-ms", "200",
        "--trigger", "CONVERT", "--request", "SET_SECTOR_ID", "-1"},
       1,
       {"module Vesmar_lm started: block 0x", "trigger=CONVERT result=0", "request SET_SECTOR_ID -1\n",
        "response SET_SECTOR_ID 1\n"},
       {"node: request SET_SECTOR_ID failed; the service traced: \"Received: MPSW_TA_AUE_SET_SECTOR_ID_REQ with "
        "count -1, out of range 0 to 65536\""}},
      /* words missing for the request, or too many: refused with the words, before anything runs */
      {{NODE_PROGRAM, "--root", root, "--db", untouched, "--create-db", "--module", vesmar, "--trigger", "CONVERT",
        "--request", "CREATE_BASEBAND_POOL", "1"},
       2, {},
       {"node: request CREATE_BASEBAND_POOL takes bbpType bbpId: 2 words, not 1 (node --help gives the words of "
        "each request)\n"}},
      {{NODE_PROGRAM, "--root", root, "--db", untouched, "--create-db", "--module", vesmar, "--trigger", "CONVERT",
        "--request", "SET_SECTOR_ID", "1"},
       2, {},
       {"node: request SET_SECTOR_ID takes n, then n x {sectorFroId sectorId}: n = 1 makes 3 words, not 1 (node "
        "--help gives the words of each request)\n"}},
      {{NODE_PROGRAM, "--root", root, "--db", untouched, "--create-db", "--module", vesmar, "--trigger", "CONVERT",
        "--request", "SET_QEB", "1", "2", "3"},
       2, {},
       {"node: request SET_QEB takes n, then n x {sectorAntennaFroId}: n = 1 makes 2 words, not 3 (node --help "
        "gives the words of each request)\n"}},
      /* a trace file in a folder that does not exist: before anything runs */
      {{NODE_PROGRAM, "--root", root, "--db", untouched, "--create-db", "--module", vesmar, "--trace",
        dir.file("nodir/x.trace"), "--trigger", "CONVERT"},
       2, {},
       {"node: --trace " + dir.file("nodir/x.trace") + ": its folder " + dir.file("nodir") +
            " does not exist (mkdir -p makes it)\n",
        "usage: node"}},
      {{NODE_PROGRAM, "--root", root, "--module", vesmar, "--trace", folder}, 2, {},
       {"node: --trace " + folder + " is a folder: it takes a file\n"}},
      /* a database in a folder that does not exist: the folder is named, with or without --create-db */
      {{NODE_PROGRAM, "--root", root, "--db", dir.file("nofolder/x.db"), "--module", vesmar}, 2, {},
       {"node: database file " + dir.file("nofolder/x.db") + ": its folder " + dir.file("nofolder") +
        " does not exist (--create-db makes a file, not its folder: mkdir -p makes it)\n"}},
      {{NODE_PROGRAM, "--root", root, "--db", dir.file("nofolder/x.db"), "--create-db", "--module", vesmar}, 2, {},
       {"node: database file " + dir.file("nofolder/x.db") + ": its folder " + dir.file("nofolder") +
        " does not exist (--create-db makes a file, not its folder: mkdir -p makes it)\n"}},
      /* a lock held past the wait: who may hold it, and how to wait longer */
      {{NODE_PROGRAM, "--root", root, "--db", locked, "--module", vesmar, "--set", "db.busy_timeout_ms=100",
        "--trigger", "CONVERT"},
       2, {},
       {"node: " + locked + " is locked by another program: waiting up to 100 ms\n",
        "node: cannot open " + locked + ": database is locked after 100 ms " + lock_advice + "\n"}},
      /* a file no one may write by its mode is not converted, by root either; db_tool only reads it */
      {{NODE_PROGRAM, "--root", root, "--db", read_only, "--module", vesmar, "--trigger", "CONVERT"}, 2, {},
       {"node: cannot open " + read_only + ": it is read-only (mode 0444; chmod u+w lets it be written)\n"}},
      {{DB_TOOL, read_only, "create table t (a integer)"}, 1, {},
       {"db_tool: create table t (a integer): attempt to write a readonly database\n"}},
      {{DB_TOOL, read_only, "--restore", finishing}, 2, {},
       {"db_tool: cannot open " + read_only + ": it is read-only (mode 0444; chmod u+w lets it be written)\n"}},
      /* db_tool without a FILE, or with an option before it: what is wrong, then the usage */
      {{DB_TOOL}, 2, {}, {"db_tool: FILE is missing, and what to do with it\n", "usage: db_tool"}},
      {{DB_TOOL, "--tables", db}, 2, {},
       {"db_tool: FILE goes first: --tables comes after it (db_tool FILE --tables)\n", "usage: db_tool"}},
      {{DB_TOOL, db}, 2, {},
       {"db_tool: nothing to do with " + db + ": give SQL, --tables, --counts or --restore COPY after it\n",
        "usage: db_tool"}},
      {{DB_TOOL, db, "--restore"}, 2, {}, {"db_tool: --restore takes one COPY after it\n", "usage: db_tool"}},
      /* --restore goes right after FILE: after SQL it is an unknown option, never a restore nor a comment */
      {{DB_TOOL, db, "select * from t", "--restore"}, 2, {},
       {"db_tool: unknown option --restore\n", "usage: db_tool"}},
      /* --tables and --counts go alone: refused before anything is printed */
      {{DB_TOOL, db, "--tables", "extra"}, 2, {},
       {"db_tool: --tables goes alone after FILE, not with \"extra\" (db_tool FILE --tables)\n", "usage: db_tool"}},
      {{DB_TOOL, db, "select 1", "--counts"}, 2, {},
       {"db_tool: --counts goes alone after FILE, not with \"select 1\" (db_tool FILE --counts)\n"}},
      /* a database in a folder that does not exist, for db_tool and make_node_database too */
      {{DB_TOOL, dir.file("nofolder/x.db"), "--tables"}, 2, {},
       {"db_tool: database file " + dir.file("nofolder/x.db") + ": its folder " + dir.file("nofolder") +
        " does not exist (--create makes a file, not its folder: mkdir -p makes it)\n"}},
      {{MAKE_NODE_DATABASE, dir.file("nofolder/x.db"), "10"}, 2, {},
       {"make_node_database: database file " + dir.file("nofolder/x.db") + ": its folder " + dir.file("nofolder") +
        " does not exist (make_node_database makes a file, not its folder: mkdir -p makes it): nothing written\n"}},
      /* --send: its words, and a socket no node listens on */
      {{NODE_PROGRAM, "--send", dir.file("node.sock")}, 2, {},
       {"node: --send takes SOCKET LINE: LINE is missing, the command line to run on the node\n", "usage: node"}},
      {{NODE_PROGRAM, "--send", dir.file("node.sock"), "mirror", "status"}, 2, {},
       {"node: --send takes SOCKET LINE: one LINE, in quotes where it has blanks\n"}},
      {{NODE_PROGRAM, "--send", dir.file("node.sock"), "help"}, 2, {},
       {"node: cannot reach " + dir.file("node.sock") + ": there is no such socket (start a node with --control " +
        dir.file("node.sock") + ")\n"}},
      {{NODE_PROGRAM, "--send", a_file, "help"}, 2, {},
       {"node: cannot reach " + a_file + ": it is no socket (start a node with --control " + a_file + ")\n"}},
      {{DB_TOOL, "--create", db, "--restore", db + ".before-convert-1"}, 2, {},
       {"db_tool: --create makes a new FILE for SQL; --restore makes FILE from COPY without it\n", "usage: db_tool"}},
      /* Ctrl-C: while the checks before the run wait for a lock, before a trigger that changes tables went out,
      ** while CONVERT runs, and while FINISH runs */
      {{NODE_PROGRAM, "--root", root, "--db", locked, "--module", vesmar, "--set", "db.busy_timeout_ms=120000",
        "--trigger", "CONVERT"},
       130, {},
       {"node: " + locked + " is locked by another program: waiting up to 120000 ms\n",
        "node: interrupted (SIGINT) before a trigger that changes tables went out: the database is as it was; run "
        "again\n"},
       "is locked by another program"},
      {{NODE_PROGRAM, "--root", root, "--db", interrupted, "--module", vesmar, "--module", qolden, "--settle-ms",
        "200", "--set", "uc.hold_copy=1", "--trigger", "CONVERT"},
       130, {"subscribed client=MpSwSysConstAUE version=2\n"},
       {"held by the test hook",
        "node: interrupted (SIGINT) before a trigger that changes tables went out: the database is as it was; run "
        "again\n"},
       "held by the test hook"},
      {{NODE_PROGRAM, "--root", root, "--db", interrupted, "--module", vesmar, "--module", qolden, "--settle-ms",
        "200", "--set", "db.hold_statements=create table", "--trigger", "CONVERT"},
       130, {"restore it with: " + restore_interrupted + "\n"},
       {held,
        "node: interrupted (SIGINT) after a trigger that changes tables went out: the database may be changed in "
        "part: restore it with " + restore_interrupted + ", then " + kRedoConvert + "\n"},
       held},
      /* FINISH after the CONVERT that was interrupted: restore first */
      {{NODE_PROGRAM, "--root", root, "--db", interrupted, "--module", vesmar, "--module", qolden, "--settle-ms",
        "200", "--trigger", "FINISH"},
       1, {"subscribed client=MpSwSysConstAUE version=2\n"},
       {"trigger FINISH not sent: database " + interrupted + " has no confirmed CONVERT of MpSwAUE, MpSwSysConstAUE "
        "in the upgrade under way, and FINISH drops the tables that CONVERT converts: where a CONVERT of it failed or "
        "was interrupted, restore the copy it kept first (" + restore_interrupted + "); then " + kRedoUpgrade +
        "; no further triggers sent\n"}},
      /* restored, then run with other services than began the upgrade: how to begin it anew */
      {{DB_TOOL, interrupted, "--restore", interrupted + ".before-convert-1"}, 0, {interrupted + " restored from "}, {}},
      {{NODE_PROGRAM, "--root", root, "--db", interrupted, "--module", vesmar, "--settle-ms", "200", "--trigger",
        "CONVERT"},
       1, {"subscribed client=MpSwAUE version=2\n"},
       {"trigger CONVERT not sent: the upgrade under way of database " + interrupted + " began with the services "
        "MpSwAUE, MpSwSysConstAUE, this run has MpSwAUE (MpSwSysConstAUE missing); every run of an upgrade has the "
        "services of its first trigger: run it with the modules of those services, or begin it anew: restore the "
        "copy it kept (" + restore_interrupted + "; again is no harm), mark it ended (echo ended >> " + interrupted +
        ".upgrade), then run its first trigger; no further triggers sent\n"}},
      {{NODE_PROGRAM, "--root", root, "--db", finishing, "--module", vesmar, "--module", qolden, "--settle-ms", "200",
        "--trigger", "CONVERT"},
       0, {"confirmation client=MpSwAUE trigger=CONVERT result=0 "}, {}},
      {{NODE_PROGRAM, "--root", root, "--db", finishing, "--module", vesmar, "--module", qolden, "--settle-ms", "200",
        "--set", "db.hold_statements=drop table", "--trigger", "FINISH", "--trigger", "CONFIRMED"},
       130, {"restore it with: " + restore_finishing + "\n"},
       {held,
        "node: interrupted (SIGINT) after a trigger that changes tables went out: the database may be changed in "
        "part: restore it with " + restore_finishing + ", then " + kRedoUpgrade + "\n"},
       held},
      /* a trigger no service knows: each answers 2, and the run names the triggers there are */
      {{NODE_PROGRAM, "--root", root, "--db", db, "--module", vesmar, "--settle-ms", "200", "--trigger", "CONVRT"},
       1,
       {"confirmation client=MpSwAUE trigger=CONVRT result=2 reason=\"\"\n"},
       {"no service knows trigger CONVRT: the triggers are ZBTINITIATE, CONVERT, FINISH and CONFIRMED\n"}},
      {{DB_TOOL, db, "--restore", dir.file("missing.db")}, 2, {},
       {"db_tool: the copy ", "missing.db does not exist: nothing restored; the copies beside ",
        "node.db.before-convert-1\n"}}, /* the one the CONVERT above kept */
      {{MAKE_NODE_DATABASE, "--fro", "foo", "0"}, 2, {},
       {"make_node_database: no kind of object foo; the kinds are sector, carrier, ",
        "digitalCable (--list shows which tables hold each)\n"}},
      {{NODE_PROGRAM, "--root", root, "--module", DB_TOOL}, 2, {},
       {std::string("node: cannot load ") + DB_TOOL + ": ", "(the load modules are the shared objects in build/modules/)\n"}},
      {{"/bin/bash", run_sh, "abc"}, 2, {},
       {"run.sh: ROWS is a whole number from 1 to 60000, not \"abc\"\n", "usage: scripts/run.sh [ROWS]"}},
      /* started by sh, a script runs again under bash */
      {{"/bin/sh", run_sh, "abc"}, 2, {},
       {"run.sh: ROWS is a whole number from 1 to 60000, not \"abc\"\n", "usage: scripts/run.sh [ROWS]"}},
      {{"/bin/sh", scripts + "test.sh", "--help"}, 0, {"usage: scripts/test.sh [CMAKE ARGUMENT ...]"}, {}},
      {{NODE_PROGRAM, "--root", root, "--module", vesmar, "--set", "tarnik.peers"}, 2, {},
       {"node: --set takes KEY=VALUE, not \"tarnik.peers\"\n"}},
      {{NODE_PROGRAM, "--root", root, "--module", vesmar, "--set", "tarnik.peers=yes"}, 2, {},
       {"node: tarnik.peers takes 0 or 1, not \"yes\"\n"}},
      {{NODE_PROGRAM, "--root", root, "--module", vesmar, "--set", "db.journal_mode=sideways"}, 2, {},
       {"node: db.journal_mode takes DELETE, TRUNCATE, PERSIST, MEMORY, WAL or OFF, not \"sideways\"\n"}},
      {{NODE_PROGRAM, "--root", root, "--module", vesmar, "--set", "uc.versions=2,x"}, 2, {},
       {"node: uc.versions takes whole numbers from 1 to 4294967295 separated by commas, not \"2,x\"\n"}},
      /* a setting's number means what --set took it for: 010 is version 10, as Vesmar is told when its
      ** offer (2, 1) is rejected; the trace goes to stderr to be read here */
      {{NODE_PROGRAM, "--root", root, "--module", vesmar, "--set", "uc.versions=010", "--trace", "/dev/stderr",
        "--trigger", "CONVERT", "--settle-ms", "200"},
       4,
       {"module Vesmar_lm started: block 0x"},
       {" initiation by MPSWAUE_main rejected\n", " Initiate UCI service failed, highestPv: 10\n",
        "no client subscribed for upgrade triggers within 200 ms (--settle-ms) after the modules started"}},
      {{NODE_PROGRAM, "--root", root, "--module", vesmar, "--set", "rsq.result.4=ten"}, 2, {},
       {"node: rsq.result.4 takes a whole number from -2147483648 to 2147483647, not \"ten\"\n"}},
      /* a run that cannot do its work ends at once with the cause, the default time-out notwithstanding:
      ** no database named for the service, a name no service uses, no upgrade service loaded */
      {{NODE_PROGRAM, "--root", root, "--module", vesmar, "--module", qolden, "--trigger", "CONVERT"}, 2,
       {"subscribed client=MpSwAUE version=2\n"},
       {"database failure: connect to ose/rtrdb failed: no database file for 'ose/rtrdb' (the node program names it "
        "with --db FILE, the file of every database, or --db ose/rtrdb=FILE); no further triggers sent\n"}},
      {{NODE_PROGRAM, "--root", root, "--db", "foo=" + spare, "--create-db", "--module", vesmar, "--module", qolden,
        "--trigger", "CONVERT"},
       2, {"database " + spare + " kept as " + spare + ".before-convert-1; "},
       {"database failure: connect to ose/rtrdb failed: no database file for 'ose/rtrdb' (the node program names it "
        "with --db FILE, the file of every database, or --db ose/rtrdb=FILE); no further triggers sent\n",
        /* the last line names the copy and record the run kept, of a file no service opened */
        "database " + spare + ": database failure: connect to ose/rtrdb failed: ", "; no service opened it in this "
        "run, so it is as it was; the upgrade under way on it keeps its copy " + spare + ".before-convert-1 and its "
        "record " + spare + ".upgrade until a run whose services open it goes on with it (--db NAME=" + spare +
        ", with the database name the services connect to)\n"}},
      /* a publication the node's name server refused: the service gives no reason, the node says it */
      {{NODE_PROGRAM, "--root", root, "--db", refused, "--create-db", "--module", vesmar, "--settle-ms", "200",
        "--set", "ns.refuse=mpswtaaue", "--trigger", "CONVERT"},
       1, {"confirmation client=MpSwAUE trigger=CONVERT result=1 reason=\"\"\n"},
       {"database " + refused + ": CONVERT failed: MpSwAUE confirmed it with 1 (\"\"); the service gave no reason: the "
        "name server refused to publish mpswtaaue (the test hook --set ns.refuse=mpswtaaue asks it to); the "
        "database may be changed in part: restore it with " + DB_TOOL + " " + refused + " --restore " + refused +
        ".before-convert-1, then " + kRedoConvert + "\n"}},
      {{NODE_PROGRAM, "--root", root, "--db", db, "--module", tarnik, "--trigger", "CONVERT"}, 4,
       {"module Tarnik_lm started: block 0x"},
       {"no client subscribed for upgrade triggers within 1000 ms (--settle-ms) after the modules started (the "
        "modules that take upgrade triggers are vesmar.so and qolden.so)\n"}},
      /* errors on stderr, the rest on stdout */
      {{NODE_PROGRAM, "--root", root, "--db", fresh, "--create-db", "--module", vesmar, "--settle-ms", "200",
        "--trigger", "FINISH"},
       1, {"subscribed client=MpSwAUE version=2\n"},
       {"trigger FINISH not sent: database " + fresh + " has no confirmed CONVERT in an upgrade under way, and "
        "FINISH drops the tables that CONVERT converts: run CONVERT first, then FINISH and CONFIRMED in a run after "
        "it; no further triggers sent\n"}},
      {{NODE_PROGRAM, "--root", root, "--db", db, "--module", vesmar, "--request", "SET_QEB", "0"}, 4,
       {"module Vesmar_lm started: block 0x"},
       {"the request service \"mpswtaaue\" is not published: a CONVERT that succeeded publishes it\n"}},
      /* a CONVERT that failed names the restore (by db_tool's own path: it works pasted anywhere), then CONVERT */
      {{NODE_PROGRAM, "--root", root, "--db", failing, "--module", vesmar, "--module", qolden, "--settle-ms", "200",
        "--set", "db.fail_statements=create table", "--trigger", "CONVERT", "--request", "SET_QEB", "0"},
       1,
       {"restore it with: " + restore_failing + "\n", "confirmation client=MpSwAUE trigger=CONVERT result=1 "},
       {"trigger CONVERT failed: no further triggers sent; the database may be changed in part: restore it with " +
        restore_failing + ", then " + kRedoConvert + "\n",
        "node: requests not sent: the triggers did not all succeed\n"}},
      {{"/bin/sh", "-c", "cd / && " + restore_failing}, 0, {failing + " restored from "}, {}},
      /* the scripts: their usage, the parallel jobs of JOBS, the reason of a test skipped */
      {{"/bin/bash", scripts + "test.sh", "--help"}, 0, {"usage: scripts/test.sh [CMAKE ARGUMENT ...]", "JOBS=N"}, {}},
      {{"/bin/bash", scripts + "setup.sh", "--help"}, 0,
       {"usage: scripts/setup.sh [--target NAME ...] [CMAKE ARGUMENT ...]", "JOBS=N", "BUILD_DIR=DIR",
        "CMAKE_GENERATOR=NAME"},
       {}},
      {{"/bin/bash", run_sh, "--help"}, 0, {"usage: scripts/run.sh [ROWS]", "RUN_KEEP=1", "JOBS=N", "BUILD_DIR=DIR"},
       {}},
      {{"/bin/bash", scripts + "mirror_demo.sh", "--help"}, 0,
       {"usage: scripts/mirror_demo.sh", "MIRROR_DEMO_KEEP=1", "JOBS=N", "BUILD_DIR=DIR"}, {}},
      /* the CI's scripts: their usage, and nothing installed or built */
      {{"/bin/bash", ci + "run", "--help"}, 0, {"usage: .ci/run ", "JOBS=N"}, {}},
      {{"/bin/bash", ci + "powerpc", "-h"}, 0, {"usage: .ci/powerpc ", "JOBS=N", "BUILD_DIR=DIR"}, {}},
      {{"/bin/bash", ci + "fuzz.sh", "--help"}, 0,
       {"usage: .ci/fuzz.sh ", "FUZZ_SECONDS=N", "FUZZ_BUILD_DIR=DIR", "FUZZ_REGRESSIONS=DIR", "JOBS=N"}, {}},
      {{"/bin/bash", ci + "run", "release"}, 2, {}, {"run: it takes no arguments, not \"release\"\n", "usage: .ci/run "}},
      /* a wrong JOBS is named by the script it was given to, before anything is built */
      {{"/usr/bin/env", "JOBS=abc", "/bin/bash", run_sh}, 2, {},
       {"run.sh: JOBS is a whole number of parallel jobs from 1, not \"abc\"\n"}},
      /* a folder is kept with 1 only: another value is named, before anything is built */
      {{"/usr/bin/env", "RUN_KEEP=yes", "/bin/bash", run_sh}, 2, {}, {"run.sh: RUN_KEEP is 0 or 1, not \"yes\"\n"}},
      {{"/usr/bin/env", "MIRROR_DEMO_KEEP=no", "/bin/bash", scripts + "mirror_demo.sh"}, 2, {},
       {"mirror_demo.sh: MIRROR_DEMO_KEEP is 0 or 1, not \"no\"\n"}},
      {{"/usr/bin/env", "JOBS=abc", "/bin/bash", scripts + "mirror_demo.sh"}, 2, {},
       {"mirror_demo.sh: JOBS is a whole number of parallel jobs from 1, not \"abc\"\n"}},
      {{"/usr/bin/env", "JOBS=abc", "/bin/bash", ci + "fuzz.sh"}, 2, {},
       {"fuzz.sh: JOBS is a whole number of parallel jobs from 1, not \"abc\"\n"}},
      {{"/usr/bin/env", "JOBS=0", "/bin/bash", ci + "run"}, 2, {},
       {"run: JOBS is a whole number of parallel jobs from 1, not \"0\"\n"}},
      {{"/usr/bin/env", "JOBS=1", "BUILD_DIR=" + build, with_stand_ins, "/bin/bash", scripts + "test.sh"}, 0,
       {"cmake --build " + build + " -j 1\n", "ctest --output-on-failure -j 1 ",
        "skipped Suite.Skipped: user nobody cannot reach /x: the cases need a user other than root\n"},
       {}},
      {{"/usr/bin/env", "JOBS=all", "/bin/bash", scripts + "setup.sh"}, 2, {},
       {"setup.sh: JOBS is a whole number of parallel jobs from 1, not \"all\"\n"}},
      /* a folder where a file is expected */
      {{NODE_PROGRAM, "--root", root, "--db", folder, "--module", vesmar}, 2, {},
       {"node: cannot open " + folder + ": it is a folder, not a database file\n"}},
      {{DB_TOOL, folder, "--tables"}, 2, {}, {"db_tool: cannot open " + folder + ": it is a folder, not a database file\n"}},
      {{DB_TOOL, db, "--restore", folder}, 2, {},
       {"db_tool: cannot open " + folder + ": it is a folder, not a database file\n"}},
      {{NODE_PROGRAM, "--root", root, "--module", dirname_of(vesmar)}, 2, {},
       {"node: cannot load " + dirname_of(vesmar) + ": it is a folder, not a load module"}},
      {{MAKE_NODE_DATABASE, folder, "3"}, 2, {},
       {"make_node_database: " + folder + " is a folder, not a database file: nothing written\n"}},
      {{DB_TOOL, db, "--restore", db}, 2, {},
       {"db_tool: the copy " + db + " is the database itself: nothing restored; the copies beside " + db + ": "}},
      /* make_node_database says what is wrong, and which families hold fewer rows */
      {{MAKE_NODE_DATABASE}, 2, {}, {"make_node_database: FILE and ROWS are missing\n", "usage: "}},
      {{MAKE_NODE_DATABASE, spare}, 2, {},
       {"make_node_database: ROWS is missing: the rows per table family\n", "usage: "}},
      {{MAKE_NODE_DATABASE, spare, "60001"}, 2, {},
       {"make_node_database: ROWS takes a whole number from 1 to 60000, not \"60001\"\n", "usage: "}},
      {{MAKE_NODE_DATABASE, spare, "0"}, 2, {},
       {"make_node_database: ROWS takes a whole number from 1 to 60000, not \"0\"\n"}},
      {{MAKE_NODE_DATABASE, spare, "3", "4"}, 2, {}, {"make_node_database: one word too many: \"4\"\n"}},
      {{MAKE_NODE_DATABASE, "--fro", "sector"}, 2, {}, {"make_node_database: --fro KIND I: I is missing\n"}},
      {{MAKE_NODE_DATABASE, dir.file("capped.db"), "1001"}, 0, /* spare.db has an upgrade's record by now */
       {"make_node_database: 1000 rows, not 1001, in the tables of the families \"cable\", \"device\", "}, {}},
      /* -h is --help */
      {{NODE_PROGRAM, "-h"}, 0, {"usage: node --root DIR --module FILE"}, {}},
      {{DB_TOOL, "-h"}, 0, {"usage: db_tool [--create] FILE"}, {}},
      {{MAKE_NODE_DATABASE, "-h"}, 0, {"usage: make_node_database [--overwrite] FILE ROWS\n"}, {}},
      /* a shell command that never comes, permissions without their stand-in, a root that is no folder, a
      ** trace mask for no object */
      /* a misspelled command ends once no new command has come for the default wait, with the commands there are */
      {{NODE_PROGRAM, "--root", root, "--module", vesmar, "--run-ms", "1", "--shell", "nosuch 1"},
       1, {"> nosuch 1\n"},
       {"node: the command of \"nosuch 1\" was not registered within 1000 ms of the last command registered "
        "(--shell-wait-ms); the commands registered: help disk link sysmgr volume (--shell help says what each "
        "does)\n"}},
      /* Tarnik's commands come after its start handshake: never, with no process to answer it; the module is
      ** known by its own name, under any file name */
      {{NODE_PROGRAM, "--root", root, "--module", tarnik, "--run-ms", "1", "--shell", "tnktext show"}, 1,
       {"> tnktext show\n"},
       {"node: the command of \"tnktext show\" was not registered: Tarnik (Tarnik_lm) registers its commands only "
        "after its start handshake, and no process Tnk_startHandler on this node answers it (--set tarnik.peers=1 "
        "starts stand-ins of the processes Tarnik talks to); the commands registered: help "}},
      {{NODE_PROGRAM, "--root", root, "--module", renamed_tarnik, "--run-ms", "1", "--shell", "tnktext show"}, 1,
       {"> tnktext show\n"},
       {"node: the command of \"tnktext show\" was not registered: Tarnik (Tarnik_lm) registers its commands only "
        "after its start handshake, and no process Tnk_startHandler on this node answers it (--set tarnik.peers=1 "
        "starts stand-ins of the processes Tarnik talks to); the commands registered: help "}},
      {{NODE_PROGRAM, "--root", root, "--module", tarnik, "--set", "tarnik.peers=1", "--run-ms", "1", "--shell",
        "tnktext show"},
       0, {"> tnktext show\n", "Status list 1: "}, {}},
      {{NODE_PROGRAM, "--root", root, "--module", vesmar, "--ok-mount"}, 2, {},
       {"node: --ok-mount is a permission of the System Manager stand-in: it needs --system-manager LINK\n"}},
      {{NODE_PROGRAM, "--root", a_file, "--module", vesmar}, 2, {},
       {"node: --root " + a_file + " is a file: it takes the folder of the node's file system"}},
      {{NODE_PROGRAM, "--root", root, "--module", vesmar, "--trace-mask", "No_such_object=1"}, 0,
       {"module Vesmar_lm started: block 0x"},
       {"node: --trace-mask No_such_object=0x1: no trace object No_such_object exists once the modules have "
        "started\n"}},
      /* the help gives the defaults, not the values parsed before it; a list setting takes no empty item */
      {{NODE_PROGRAM, "--settle-ms", "7", "--help"}, 0,
       {"--settle-ms N ", "the time without a new subscriber before the first trigger (default 1000)\n"}, {}},
      /* a run until a signal: one that whoever started the node ignored does not end it */
      {{NODE_PROGRAM, "--help"}, 0,
       {"--run-ms N ", "0: until SIGINT, SIGTERM or SIGHUP, but a signal ignored at start stays ignored (a job "
        "started with & from a script ignores SIGINT)"},
       {}},
      {{NODE_PROGRAM, "--root", root, "--module", vesmar, "--set", "uc.versions=1,"}, 2, {},
       {"node: uc.versions takes whole numbers from 1 to 4294967295 separated by commas, not \"1,\"\n"}},
      {{NODE_PROGRAM, "--root", root, "--module", vesmar, "--set", "uc.versions="}, 2, {},
       {"node: uc.versions takes whole numbers from 1 to 4294967295 separated by commas, not \"\"\n"}},
  };
  for (const Case &c : cases) {
    std::string what;
    for (const std::string &a : c.args) what += a + " ";
    Program program(c.args, "", kSameUser, tmp);
    if (!c.interrupt_at.empty()) {
      EXPECT_TRUE(program.await_stderr(c.interrupt_at)) << what << "\n" << program.err;
      program.interrupt();
    }
    int status = program.wait();
    EXPECT_EQ(status, c.status) << what << "\n" << program.err;
    expect_in_order(program.out, c.out, what + "(stdout)");
    expect_in_order(program.err, c.err, what + "(stderr)");
    EXPECT_EQ((program.out + program.err).find(tmp), std::string::npos) << what << ": a private copy is named";
  }
  sqlite3_exec(holder, "rollback", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  struct stat st {};
  EXPECT_TRUE(stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) << "a folder named as a database stays";
  EXPECT_FALSE(exists(untouched)) << "a run refused before it began makes no database";
}

/* A part of the run that ends with a status above 1 ends the run at once:
** a --shell line after it neither runs nor lowers the status. No answer
** from the upgrade control to a send within --timeout-ms (it is held in
** the middle of its copy) is such a status: 4. */
TEST(ProgramMessages, AStatusAboveOneEndsTheRunAtOnce) {
  TempDir dir;
  const std::string root = dir.path(), db = dir.file("node.db");
  ASSERT_EQ(run({MAKE_NODE_DATABASE, db, "2"}).status, 0);
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{NODE_PROGRAM, "--root", root, "--module", module_path("redundancy"), "--settle-ms", "300", "--trigger",
        "CONVERT", "--shell", "nosuchcmd"},
       "no client subscribed for upgrade triggers within 300 ms (--settle-ms) after the modules started (the modules "
       "that take upgrade triggers are vesmar.so and qolden.so)\nnode: --shell lines not run: the run ended with "
       "status 4\n"},
      {{NODE_PROGRAM, "--root", root, "--db", db, "--module", module_path("vesmar"), "--settle-ms", "200", "--set",
        "uc.hold_copy=1", "--trigger", "CONVERT", "--timeout-ms", "3000", "--shell", "help"},
       "the upgrade control did not answer the request to send trigger CONVERT within 3000 ms (--timeout-ms): "
       "whether a service got it is unknown; no further triggers sent\ndatabase " + db + ": the upgrade control did "
       "not answer the request to send trigger CONVERT within 3000 ms (--timeout-ms): whether a service got it is "
       "unknown; no service opened it in this run, so it is as it was\nnode: --shell lines not run: the run ended "
       "with status 4\n"},
  };
  for (const Case &c : cases) {
    Ran r = run(c.args);
    EXPECT_EQ(r.status, 4) << r.out << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("> "), std::string::npos) << r.out;
  }
}

/* Ctrl-C once CONFIRMED ended the upgrade (while a --shell line waits for
** its command) names no restore: the copy of an ended upgrade is no way
** back. A signal ignored when the node started stays ignored, as nohup
** asks of SIGHUP: a hangup in the middle of CONVERT does not end it, and
** the Ctrl-C after it does, with the restore of the copy. */
TEST(ProgramMessages, AnInterruptionSaysWhatIsNextAndAnIgnoredSignalStaysIgnored) {
  TempDir dir;
  const std::string tmp = dir.file("tmp");
  ASSERT_EQ(mkdir(tmp.c_str(), 0777), 0);
  const std::string root = dir.path(), ended = dir.file("ended.db"), held = dir.file("held.db");
  for (const std::string &file : {ended, held}) ASSERT_EQ(run({MAKE_NODE_DATABASE, file, "2"}).status, 0);
  auto node = [&](const std::string &file, const std::vector<std::string> &extra) {
    std::vector<std::string> args{NODE_PROGRAM, "--root", root, "--db", file, "--module", module_path("vesmar"),
                                  "--module", module_path("qolden"), "--settle-ms", "200"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  };
  ASSERT_EQ(run(node(ended, {"--trigger", "CONVERT"})).status, 0);
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string await_out, await_err; /* then SIGHUP where hang_up, then SIGINT */
    bool hang_up;
    std::string err;
  } cases[] = {
      {"after CONFIRMED",
       node(ended, {"--trigger", "FINISH", "--trigger", "CONFIRMED", "--shell", "nosuch", "--shell-wait-ms", "600000"}),
       "> nosuch\n", "", false, "node: interrupted (SIGINT) after CONFIRMED ended the upgrade: nothing to restore\n"},
      {"SIGHUP ignored at start",
       [&] {
         std::vector<std::string> args{"/bin/sh", "-c", "trap '' HUP; exec \"$@\"", "sh"};
         std::vector<std::string> rest = node(held, {"--set", "db.hold_statements=create table", "--trigger", "CONVERT"});
         args.insert(args.end(), rest.begin(), rest.end());
         return args;
       }(),
       "", "statement held by the test hook: ", true,
       "node: interrupted (SIGINT) after a trigger that changes tables went out: the database may be changed in "
       "part: restore it with " + std::string(DB_TOOL) + " " + held + " --restore " + held + ".before-convert-1, then "
       "run CONVERT again"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Program program(c.args, "", kSameUser, tmp);
    if (!c.await_out.empty()) {
      EXPECT_TRUE(program.await_stdout(c.await_out)) << program.out << program.err;
    }
    if (!c.await_err.empty()) {
      EXPECT_TRUE(program.await_stderr(c.await_err)) << program.out << program.err;
    }
    if (c.hang_up) program.hang_up();
    program.interrupt();
    EXPECT_EQ(program.wait(), 130) << program.err;
    EXPECT_NE(program.err.find(c.err), std::string::npos) << program.err;
    if (!c.hang_up) {
      EXPECT_EQ(program.err.find("--restore"), std::string::npos) << program.err;
    }
  }
}

/* The lines of the text from the one that starts with `first` up to the
** first line without text. */
std::string block_from(const std::string &text, const std::string &first) {
  size_t from = text.find(first);
  if (from == std::string::npos) return "";
  size_t to = text.find("\n\n", from);
  return text.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

std::vector<std::string> words_of(const std::string &text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word == "build/node" ? "node" : word);
  return words;
}

TEST(ProgramMessages, TheNodeDocumentGivesTheSynopsisTheNodeProgramPrints) {
  Ran help = run({NODE_PROGRAM, "--help"});
  ASSERT_EQ(help.status, 0);
  std::vector<std::string> synopsis = words_of(block_from(help.out, "usage: node"));
  ASSERT_GT(synopsis.size(), 2u);
  synopsis.erase(synopsis.begin()); /* "usage:" */
  std::string document = read_file(std::string(SOURCE_ROOT) + "/docs/node.md");
  size_t section = document.find("\n## Synopsis\n");
  ASSERT_NE(section, std::string::npos) << "no \"## Synopsis\" in docs/node.md";
  EXPECT_EQ(words_of(block_from(document.substr(section), "    build/node --root")), synopsis)
      << "the synopsis under \"## Synopsis\" in docs/node.md is not the one `node --help` prints:\n"
      << block_from(help.out, "usage: node");
}

/* The README's Tarnik demo, run as it stands where build/ holds the node
** program and the load modules: it shows Tarnik's status lists, and leaves
** nothing behind in the temporary folder. */
TEST(ProgramMessages, TheReadmesTarnikDemoLeavesNothingBehind) {
  std::string demo = block_from(read_file(std::string(SOURCE_ROOT) + "/README.md"), "    (root=$(mktemp -d)");
  ASSERT_NE(demo, "") << "no Tarnik demo starting \"(root=$(mktemp -d)\" in README.md";
  TempDir dir;
  const std::string build = dir.file("build"), tmp = dir.file("tmp");
  for (const std::string &folder : {build, tmp}) ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(symlink(NODE_PROGRAM, (build + "/node").c_str()), 0);
  ASSERT_EQ(symlink(dirname_of(module_path("tarnik")).c_str(), (build + "/modules").c_str()), 0);
  Program shell({"/bin/bash", "-c", demo}, dir.path(), kSameUser, tmp);
  EXPECT_EQ(shell.wait(), 0) << demo << "\n" << shell.err;
  EXPECT_NE(shell.out.find("Status list 1: "), std::string::npos) << shell.out;
  std::vector<std::string> left;
  for (const auto &entry : std::filesystem::directory_iterator(tmp)) left.push_back(entry.path().string());
  EXPECT_EQ(left, std::vector<std::string>{}) << "left behind by: " << demo;
}

/* The main job as a user may start it, with sh and RUN_KEEP=0: it runs
** under bash, removes its folder (only RUN_KEEP=1 keeps it) and ends with
** one line that says what the run did to the database. It runs the
** build's programs from a build folder of the test's own, where the
** stand-in of cmake has nothing to build. */
TEST(ProgramMessages, TheMainJobEndsWithWhatItDidToTheDatabase) {
  TempDir dir;
  const std::string build = dir.file("build"), tmp = dir.file("tmp");
  for (const std::string &folder : {build, tmp}) ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  const std::pair<std::string, std::string> programs[] = {
      {"node", NODE_PROGRAM}, {"db_tool", DB_TOOL}, {"make_node_database", MAKE_NODE_DATABASE},
      {"modules", dirname_of(module_path("vesmar"))}};
  for (const auto &[name, program] : programs) ASSERT_EQ(symlink(program.c_str(), (build + "/" + name).c_str()), 0);
  for (const char *file : {"/CMakeCache.txt", "/build.ninja"}) write_file(build + file, "");
  Program job({"/usr/bin/env", "RUN_KEEP=0", "JOBS=1", "BUILD_DIR=" + build, "PATH=" + tool_stand_ins(dir) + ":" +
               getenv("PATH"), "/bin/sh", std::string(SOURCE_ROOT) + "/scripts/run.sh", "1"},
              dir.path(), kSameUser, tmp);
  ASSERT_EQ(job.wait(), 0) << job.out << job.err;
  const std::string last = job.out.substr(job.out.rfind('\n', job.out.size() - 2) + 1);
  const std::string db = last.substr(0, last.find(" converted"));
  EXPECT_EQ(db.rfind("== result: " + tmp + "/tmp.", 0), 0u) << last;
  EXPECT_EQ(last.substr(db.size()), " converted by CONVERT and its upgrade ended by FINISH and CONFIRMED: 41 tables, "
                                    "the newest version of each, with the rows every request added\n");
  std::vector<std::string> left;
  for (const auto &entry : std::filesystem::directory_iterator(tmp)) left.push_back(entry.path().string());
  EXPECT_EQ(left, std::vector<std::string>{}) << "RUN_KEEP=0 kept the folder";
}

/* Each option the help gives a line is one the parser takes: alone, one that
** takes words says which it takes, another lets the parser go on to the
** options that are missing. And they are the options of the synopsis. */
TEST(ProgramMessages, TheParserTakesEveryOptionOfTheHelp) {
  Ran help = run({NODE_PROGRAM, "--help"});
  std::set<std::string> in_synopsis, with_a_line;
  for (const std::string &word : words_of(block_from(help.out, "usage: node"))) {
    std::string unbracketed = word.substr(word.find_first_not_of('['));
    if (unbracketed.rfind("--", 0) == 0) in_synopsis.insert(unbracketed.substr(0, unbracketed.find(']')));
  }
  std::istringstream lines(block_from(help.out, "options"));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("  --", 0) != 0) continue;
    std::istringstream words(line);
    std::string option, first_word;
    words >> option >> first_word;
    with_a_line.insert(option);
    if (option == "--help") continue;
    Ran alone = run({NODE_PROGRAM, option});
    EXPECT_EQ(alone.status, 2) << option;
    EXPECT_EQ(alone.err.find("unknown option"), std::string::npos) << alone.err;
    EXPECT_EQ(alone.err.find("does not take it"), std::string::npos) << alone.err;
    bool takes_words = first_word.rfind("--", 0) != 0 && islower(static_cast<unsigned char>(first_word[0])) == 0;
    std::string expected = takes_words ? "node: " + option + " takes " + first_word : "node: --root DIR is missing";
    EXPECT_EQ(alone.err.rfind(expected, 0), 0u) << option << ": " << alone.err;
  }
  EXPECT_EQ(with_a_line, in_synopsis) << help.out;
}

}  // namespace
