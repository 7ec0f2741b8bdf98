/*
** Every program writes only files of its own kind, on the real programs:
** each option that writes a file, aimed at a database, its upgrade record
** or its kept copy (or at a file of another kind), is refused with status
** 2 before anything starts, naming what the file is, and every file stays
** as it was; a record that names another file's copy is not this file's;
** CONVERT goes once in an upgrade, read from the file (with the copy on or
** off); one module is loaded once.
*/
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <filesystem>

#include "node_program.h"
#include "testkit.h"

using namespace testkit;
using namespace system_test;

namespace {

/* What the seeded database shows once CONVERT converted it, before FINISH. */
const char kConverted[] =
    "its system constants, BcNmSysConstHandlerC_1, hold only those CONVERT keeps (1000 to 1009), and it holds "
    "LrsRcRfAccessResMgrC_9 with its newer version SccRcResMgrC_1, which FINISH drops";

struct FileKindsTest : SeededDatabaseTest {
  std::vector<std::string> node_args(const std::vector<std::string> &extra) const {
    std::vector<std::string> args{NODE_PROGRAM, "--root", dir.path(), "--db", db, "--settle-ms", "200",
                                  "--timeout-ms", "120000", "--module", module_path("vesmar"),
                                  "--module", module_path("qolden")};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
  Ran node(const std::vector<std::string> &extra) const { return run(node_args(extra)); }

  std::string record() const { return db + ".upgrade"; }

  /* A confirmed CONVERT: the database converted, its record and its copy beside it. */
  void converted() {
    Ran r = node({"--trigger", "CONVERT"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_TRUE(exists(copy(1)) && exists(record()));
  }

  /* The bytes of each file named, to show that nothing wrote them. */
  static std::vector<std::string> images(const std::vector<std::string> &files) {
    std::vector<std::string> taken;
    for (const std::string &file : files) taken.push_back(exists(file) ? read_file(file) : "(none)");
    return taken;
  }
};

/* Each writer aimed at the database, its record and its copy: status 2,
** the file named for what it is, and the three files as they were (the
** node starts nothing, so it makes no trace file or socket either). */
TEST_F(FileKindsTest, EveryWriterRefusesTheDatabaseItsRecordAndItsCopy) {
  converted();
  const std::string other = dir.file("other.db");
  write_file(other, read_file(copy(1)));
  const std::string kept = copy(1) + " is the copy kept when the upgrade under way of database " + db;
  struct Target {
    std::string file, is;
  } targets[] = {{db, db + " is a SQLite database"},
                 {record(), record() + " is the upgrade record of database " + db},
                 {copy(1), kept}};
  const std::string vesmar = module_path("vesmar");
  for (const Target &t : targets) {
    struct Case {
      std::string form;
      std::vector<std::string> command;
      std::string said; /* in the first line of stderr */
    };
    std::vector<Case> cases = {
        {"--control", {NODE_PROGRAM, "--root", dir.path(), "--module", vesmar, "--control", t.file, "--run-ms", "100"},
         "node: --control " + t.is},
        {"--set disk.hd0=", {NODE_PROGRAM, "--root", dir.path(), "--module", module_path("redundancy"), "--set",
                             "disk.hd0=" + t.file, "--run-ms", "100"},
         "node: --set disk.hd0=" + t.is},
        {"make_node_database", {MAKE_NODE_DATABASE, t.file, "3"}, "make_node_database: "},
        {"make_node_database --overwrite", {MAKE_NODE_DATABASE, "--overwrite", t.file, "3"}, "make_node_database: "},
    };
    if (t.file != db) {
      cases.push_back({"--trace", node_args({"--trace", t.file, "--run-ms", "100"}), "node: --trace " + t.is});
      cases.push_back({"db_tool --restore",
                       {DB_TOOL, t.file, "--restore", other, "--not-the-kept-copy"},
                       "db_tool: " + t.is});
      cases.push_back({"db_tool SQL", {DB_TOOL, t.file, "create table t(a)"}, "db_tool: " + t.is});
    } else {
      cases.push_back({"--trace", node_args({"--trace", t.file, "--run-ms", "100"}), "node: --trace " + t.is});
    }
    for (const Case &k : cases) {
      SCOPED_TRACE(k.form + " " + t.file);
      const std::vector<std::string> before = images({db, record(), copy(1)});
      Ran r = run(k.command);
      EXPECT_EQ(r.status, 2) << r.out << r.err;
      EXPECT_EQ(r.err.substr(0, r.err.find('\n')).find(k.said), 0u) << r.err;
      EXPECT_TRUE(images({db, record(), copy(1)}) == before) << "a file was written";
    }
  }
}

/* Files of other kinds: make_node_database writes an existing file only
** with --overwrite (a text file, another program's database); db_tool takes
** no file that is no database; --create on a database says it adds to it;
** the trace file and a disk image named as one file are refused. */
TEST_F(FileKindsTest, AnExistingFileIsWrittenOnlyByTheOptionThatSaysSo) {
  const std::string notes = dir.file("notes.txt"), theirs = dir.file("theirs.sqlite");
  write_file(notes, "my notes\n");
  ASSERT_EQ(run({DB_TOOL, "--create", theirs, "create table mine(a)"}).status, 0);
  for (const std::string &file : {notes, theirs}) {
    SCOPED_TRACE(file);
    const std::string was = read_file(file);
    Ran refused = run({MAKE_NODE_DATABASE, file, "3"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find(" --overwrite FILE ROWS"), std::string::npos) << refused.err;
    EXPECT_TRUE(read_file(file) == was) << "the file was written";
    EXPECT_EQ(run({MAKE_NODE_DATABASE, "--overwrite", file, "3"}).status, 0);
    EXPECT_TRUE(has_table(file, "BcNmSysConstHandlerC_1")) << "--overwrite wrote no node database";
  }
  write_file(notes, "my notes\n");
  Ran restore = run({DB_TOOL, notes, "--restore", db, "--not-the-kept-copy"});
  EXPECT_EQ(restore.status, 2);
  EXPECT_EQ(restore.err, "db_tool: " + notes + " is a file that is no database, record or copy: db_tool takes as FILE a "
                         "SQLite database, or nothing there (for --create or --restore to make); nothing restored; if "
                         "it is your database, damaged so that SQLite no longer knows it, move it away and restore "
                         "again\n");
  EXPECT_EQ(read_file(notes), "my notes\n");
  Ran added = run({DB_TOOL, "--create", db, "create table added(a)"});
  EXPECT_EQ(added.status, 0);
  EXPECT_EQ(added.err, "db_tool: database " + db + " exists: --create makes only a FILE that does not exist, so the "
                       "statements add to it\n");
  const std::string both = dir.file("both.img");
  Ran one_file = run({NODE_PROGRAM, "--root", dir.path(), "--module", module_path("redundancy"), "--trace", both,
                      "--set", "disk.hd0=" + both, "--run-ms", "100"});
  EXPECT_EQ(one_file.status, 2);
  EXPECT_EQ(one_file.err.rfind("node: --trace " + both + " and --set disk.hd0=" + both + " name one file", 0), 0u)
      << one_file.err;
  EXPECT_FALSE(exists(both));
}

/* A socket that a node left (none listens) is taken and removed at the
** end; one a node listens on is refused, and stays. */
TEST_F(FileKindsTest, TheControlSocketTakesOnlyASocketNoNodeListensOn) {
  const std::string path = dir.file("ctl");
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(fd, 1), 0);
  const std::vector<std::string> args{NODE_PROGRAM, "--root", dir.path(), "--module", module_path("vesmar"),
                                      "--control", path, "--run-ms", "100"};
  Ran listened = run(args);
  EXPECT_EQ(listened.status, 2);
  EXPECT_EQ(listened.err.rfind("node: --control " + path + " is the control socket of a node that runs", 0), 0u)
      << listened.err;
  EXPECT_TRUE(std::filesystem::is_socket(path));
  ::close(fd); /* left behind: no one listens now */
  Ran left = run(args);
  EXPECT_EQ(left.status, 0) << left.err;
  EXPECT_FALSE(exists(path));
}

/* ---- a record belongs to its file ---- */

/* A record copied from another database names that database's copy: it is
** not this file's, so CONVERT keeps nothing and sends nothing, and the way
** out it names (the record removed) leads to a clean CONVERT. */
TEST_F(FileKindsTest, ARecordThatNamesAnotherFilesCopyIsRefusedBeforeAnythingIsSent) {
  converted();
  const std::string c = dir.file("c.db");
  ASSERT_EQ(run({MAKE_NODE_DATABASE, c, "5"}).status, 0);
  write_file(c + ".upgrade", read_file(record()));
  const std::vector<std::string> before = images({c, copy(1), db});
  std::vector<std::string> args{NODE_PROGRAM, "--root", dir.path(), "--db", c, "--settle-ms", "200",
                                "--timeout-ms", "120000", "--module", module_path("vesmar"),
                                "--module", module_path("qolden"), "--set",
                                "db.fail_statements=create table SccRcResMgrC_3", "--trigger", "CONVERT"};
  Ran r = run(args);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("its upgrade record " + c + ".upgrade cannot be read (it names the copy "
                       "config.db.before-convert-1, which is no copy of c.db (those are c.db.before-convert-N): it is "
                       "another database's record, copied or renamed, and not this file's); no copy lies beside it. If "
                       "the database is as it should be, remove the record and run again"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.out.find("confirmation "), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find(copy(1)), std::string::npos) << "the advice names another database's copy: " << r.err;
  EXPECT_TRUE(images({c, copy(1), db}) == before);
  EXPECT_FALSE(exists(c + ".before-convert-1"));
  std::filesystem::remove(c + ".upgrade");
  args.erase(args.end() - 4, args.end() - 2); /* without the failing statement */
  Ran again = run(args);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(copy_named_in(again.out, c), c + ".before-convert-1") << again.out;
}

/* ---- CONVERT goes once in an upgrade ---- */

/* CONVERT again in a later run is refused before it is sent, the file,
** record and copies as they were, saying what comes next; that leads to
** the end. A file put back by hand is read as it is: CONVERT goes. */
TEST_F(FileKindsTest, CONVERTAgainAfterEveryServiceConfirmedItIsRefusedReadFromTheFile) {
  converted();
  const std::vector<std::string> before = images({db, record(), copy(1)});
  Ran again = node({"--trigger", "CONVERT"});
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("trigger CONVERT not sent: database " + db + " was converted by CONVERT already (" +
                           kConverted + "), and a second CONVERT would convert it again: CONVERT is done; next: "
                           "FINISH and CONFIRMED in a run after it; no further triggers sent"),
            std::string::npos)
      << again.err;
  EXPECT_EQ(again.out.find("confirmation "), std::string::npos) << again.out;
  EXPECT_TRUE(images({db, record(), copy(1)}) == before);
  EXPECT_FALSE(exists(copy(2)));
  /* put back by hand: the record still says converted, the file is not */
  const std::vector<std::string> converted_tables = tables_of(db);
  write_file(db, read_file(copy(1)));
  Ran by_hand = node({"--trigger", "CONVERT"});
  EXPECT_EQ(by_hand.status, 0) << by_hand.err;
  EXPECT_EQ(tables_of(db), converted_tables) << "CONVERT of the file put back gives the converted file";
  Ran finished = node({"--trigger", "FINISH", "--trigger", "CONFIRMED"});
  EXPECT_EQ(finished.status, 0) << finished.err;
  EXPECT_NE(finished.out.find("database " + db + ": upgrade confirmed;"), std::string::npos) << finished.out;
}

/* CONVERT with the copy off, then FINISH with it on: refused, saying to
** send it with uc.backup=0 as CONVERT was; CONVERT with the copy on keeps
** no copy of the converted file; the advice leads to the end. */
TEST_F(FileKindsTest, AfterACONVERTWithTheCopyOffTheWayOnIsTheCopyOff) {
  Ran convert = node({"--set", "uc.backup=0", "--trigger", "CONVERT"});
  ASSERT_EQ(convert.status, 0) << convert.err;
  const std::string converted_image = database_image(db);
  Ran finish = node({"--trigger", "FINISH", "--trigger", "CONFIRMED"});
  EXPECT_EQ(finish.status, 1);
  EXPECT_NE(finish.err.find("trigger FINISH not sent: database " + db + " was converted by CONVERT (" + kConverted +
                            "), but no record beside it names that CONVERT: it went with the copy off; send FINISH "
                            "and CONFIRMED with --set uc.backup=0, as CONVERT was"),
            std::string::npos)
      << finish.err;
  Ran again = node({"--trigger", "CONVERT"});
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("CONVERT is done; next: FINISH and CONFIRMED in a run after it, with --set uc.backup=0 as "
                           "CONVERT was (no record beside " + db + " names its CONVERT)"),
            std::string::npos)
      << again.err;
  EXPECT_FALSE(exists(copy(1))) << "a copy of the converted file was kept";
  EXPECT_FALSE(exists(record()));
  EXPECT_TRUE(database_image(db) == converted_image) << "the converted file was written";
  Ran advised = node({"--set", "uc.backup=0", "--trigger", "FINISH", "--trigger", "CONFIRMED"});
  EXPECT_EQ(advised.status, 0) << advised.err;
  EXPECT_NE(advised.out.find("confirmation client=MpSwAUE trigger=CONFIRMED result=0"), std::string::npos)
      << advised.out;
}

/* ---- one module, one load ---- */

TEST_F(FileKindsTest, OneModuleGivenTwiceIsRefusedBeforeAnythingStarts) {
  const std::string vesmar = module_path("vesmar"), copied = dir.file("copied.so");
  write_file(copied, read_file(vesmar));
  for (const std::string &second : {vesmar, copied}) {
    SCOPED_TRACE(second);
    Ran r = node({"--module", second, "--trigger", "CONVERT"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("node: --module " + second + " is the module Vesmar_lm, which --module " + vesmar +
                              " loads already: each module is loaded once\n",
                          0),
              0u)
        << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(database_image(db) == before) << "the database was written";
  }
}

}  // namespace
