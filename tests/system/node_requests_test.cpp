/*
** The node program as the traffic application's stand-in: table requests
** sent with --request after CONVERT to the service CONVERT published, on a
** database made by the generator, with their responses as the program
** prints them and what they left in the database; a request the service
** ends without an answer (also one that traced more records than the
** node keeps), a service that is not published, and names and words the
** program refuses.
**
** The generator gives each object the FRO id ((kind + 1) << 16) + index + 1:
** sectors (kind 0) 65537, 65538, 65539; baseband pools (kind 5) 393217 to
** 393219 for three rows per family.
*/
#include <gtest/gtest.h>

#include <regex>

#include "node_database_generator.h"
#include "node_program.h"
#include "testkit.h"

using namespace testkit;
using namespace system_test;

namespace {

struct NodeRequestsTest : ::testing::Test {
  TempDir dir;
  std::string db = dir.file("config.db");
  std::string trace = dir.file("node.trace");

  void SetUp() override {
    Ran made = run({MAKE_NODE_DATABASE, db, "3"});
    ASSERT_EQ(made.status, 0) << made.err;
  }

  Ran node(const std::vector<std::string> &extra) {
    std::vector<std::string> args{NODE_PROGRAM, "--root", dir.path(), "--db", db, "--trace", trace,
                                  "--settle-ms", "200", "--timeout-ms", "120000", "--module", module_path("vesmar")};
    args.insert(args.end(), extra.begin(), extra.end());
    return run(args);
  }

  std::string query(const std::string &sql) { return run({DB_TOOL, db, sql}).out; }

  /* The generator seeds the sector chain where CONVERT alone carries it on
  ** (version 6); the sector-id requests carry the versions before that, so
  ** their tests hold the three sectors in the first version instead. */
  void hold_sectors_in_the_first_version() {
    Ran r = run({DB_TOOL, db, "drop table ecnprsectordata_6",
                 "create table ecnprsectordata_1 (theclientsuniqueid integer primary key, frequencyplanes integer, "
                 "nooftxbranches integer, withtma integer, withret integer, initiated integer)",
                 "insert into ecnprsectordata_1 values (65537, 0, 0, 0, 0, 0), (65538, 0, 0, 0, 0, 0), "
                 "(65539, 0, 0, 0, 0, 0)"});
    ASSERT_EQ(r.status, 0) << r.err;
  }
};

TEST_F(NodeRequestsTest, EachRequestIsAnsweredWithItsResponseWordsAndChangesTheTables) {
  hold_sectors_in_the_first_version();
  Ran r = node({"--trigger", "CONVERT",
                "--request", "CREATE_BASEBAND_POOL", "1", "3",
                "--request", "MPSW_TA_AUE_SET_SECTOR_ID_REQ", "2", "65537", "4", "65539", "6",
                "--request", "SET_SECTOR_ID_2", "1", "65538", "5",
                "--request", "SET_QEB", "-1"});
  EXPECT_EQ(r.status, 1) << r.out << r.err; /* the last one is refused */
  EXPECT_NE(r.out.find("confirmation client=MpSwAUE trigger=CONVERT result=0"), std::string::npos) << r.out;
  EXPECT_EQ(requests_part(r.out),
            "request CREATE_BASEBAND_POOL 1 3\n"
            "response CREATE_BASEBAND_POOL 0 393220\n"
            "request SET_SECTOR_ID 2 65537 4 65539 6\n"
            "response SET_SECTOR_ID 0\n"
            "request SET_SECTOR_ID_2 1 65538 5\n"
            "response SET_SECTOR_ID_2 0\n"
            "request SET_QEB -1\n"
            "response SET_QEB 1\n");
  /* the pool after the highest of the three, with the worker's capacities, in the newest pool table */
  const std::string pools = node_db::newest_versions("ChcRrhBbpData_4").front();
  EXPECT_EQ(query("select bbpoolid, bbptype, maxnumadchreservation, mdsWindowLength from " + pools +
                  " where theclientsuniqueid = 393220"),
            "  bbpoolid | bbptype | maxnumadchreservation | mdsWindowLength\n  3 | 1 | 128 | 160\n");
  /* sector ids from both requests; every sector with an id is set up */
  EXPECT_EQ(query("select theclientsuniqueid, sectorid, setparams from EcNprSectorData_7"),
            "  theclientsuniqueid | sectorid | setparams\n"
            "  65537 | 4 | 1\n"
            "  65538 | 5 | 1\n"
            "  65539 | 6 | 1\n");
}

/* A follow-up step that fails ends the request without an answer; the
** program says so on stderr with what the service traced, and goes on. */
TEST_F(NodeRequestsTest, ARequestTheServiceEndsWithoutAnAnswerIsReportedWithItsTraces) {
  hold_sectors_in_the_first_version();
  Ran r = node({"--trigger", "CONVERT", "--set", "db.fail_statements=create table ecnprsectordata_4",
                "--request", "SET_SECTOR_ID", "1", "65537", "4", "--request", "SET_QEB", "0"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_EQ(requests_part(r.out),
            "request SET_SECTOR_ID 1 65537 4\n"
            "request SET_QEB 0\n"
            "response SET_QEB 0\n");
  EXPECT_EQ(r.err,
            "no response to SET_SECTOR_ID; the service traced: "
            "\"Failed to create new table, error = 1, nativeError = 1, statement failed by the test hook\" "
            "\"Failed to create table: ecnprsectordata_4\" \"Failed to write new table ecnprsectordata_4\" "
            "\"EcConvert_EcNprSectorData_3_to_EcNprSectorData_4 failed during conversion.\"\n");
  EXPECT_EQ(rows_in(db, "EcNprSectorData_3"), 3); /* the step before the failed one kept its table */
}

/* The node program keeps only its newest trace records: a request that
** traced more (every trace group on, a hundred sectors more) still gets
** its error texts, after how many of its records are not kept. */
TEST_F(NodeRequestsTest, ARequestThatTracedMoreThanTheNodeKeepsSaysHowManyRecordsAreNotKept) {
  hold_sectors_in_the_first_version();
  Ran added = run({DB_TOOL, db, "with recursive n(i) as (select 65540 union all select i + 1 from n where i < 65639) "
                                "insert into ecnprsectordata_1 select i, 0, 0, 0, 0, 0 from n"});
  ASSERT_EQ(added.status, 0) << added.err;
  Ran r = node({"--trigger", "CONVERT", "--trace-mask", "MPSWAUE_main=0xFFFFFFFF", "--set",
                "db.fail_statements=create table ecnprsectordata_4", "--request", "SET_SECTOR_ID", "1", "65537", "4"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_EQ(requests_part(r.out), "request SET_SECTOR_ID 1 65537 4\n");
  std::string part = r.err;
  EXPECT_TRUE(std::regex_match(
      part, std::regex("no response to SET_SECTOR_ID; the service traced: "
                       "\\(the first [1-9][0-9]* records since the request are not kept\\) "
                       "\"Failed to create new table, error = 1, nativeError = 1, statement failed by the test hook\" "
                       "\"Failed to create table: ecnprsectordata_4\" \"Failed to write new table ecnprsectordata_4\" "
                       "\"EcConvert_EcNprSectorData_3_to_EcNprSectorData_4 failed during conversion\\.\"\n")))
      << part;
}

TEST_F(NodeRequestsTest, WithoutACONVERTThereIsNoServiceToAsk) {
  Ran r = node({"--request", "SET_QEB", "0"});
  EXPECT_EQ(r.status, 4) << r.out << r.err;
  EXPECT_NE(r.err.find("the request service \"mpswtaaue\" is not published: a CONVERT that succeeded publishes it\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.out.find("request SET_QEB"), std::string::npos);
}

TEST_F(NodeRequestsTest, UnknownNamesAndWordsThatAreNoNumbersAreRefusedBeforeAnythingRuns) {
  struct Case {
    std::vector<std::string> request;
    std::string message;
  } cases[] = {
      {{"--request", "CREATE_WIDGET", "1"}, "node: unknown request CREATE_WIDGET (node --help lists them)\n"},
      {{"--request", "SET_QEB", "1", "seven"}, "node: request SET_QEB: \"seven\" is no 32-bit number\n"},
      {{"--request", "SET_QEB", "4294967296"}, "node: request SET_QEB: \"4294967296\" is no 32-bit number\n"},
  };
  for (const Case &c : cases) {
    std::vector<std::string> args{"--trigger", "CONVERT"};
    args.insert(args.end(), c.request.begin(), c.request.end());
    Ran r = node(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(r.out, "");
  }
  EXPECT_FALSE(exists(db + ".before-convert-1"));

  Ran help = run({NODE_PROGRAM, "--help"});
  EXPECT_EQ(help.status, 0);
  for (const char *name : {"CREATE_DEVICE", "CREATE_DEVICE_SET", "SET_ZBT_TYPE", "SET_OUTPUTPOWER",
                           "SET_AUTYPE_KWTR", "CREATE_SA", "SET_PARENTID_AB", "SET_SECTOR_ID",
                           "SET_CABLE_DATA", "SET_ANTENNA_DATA", "SET_DEVICE_DATA", "SET_SECTOR_ID_2",
                           "SET_QEB", "SET_QNIV_CONF_GROUP", "ADD_WUSK_TPA_DEV", "GET_DEVICE_INFO",
                           "CREATE_SUPPORT_SYSTEM_AVAILABLE", "CREATE_ANT_FEEDER_CABLE",
                           "CREATE_BASEBAND_POOL", "CREATE_AUXPIU", "CREATE_DEVGRP", "CREATE_CABLE"})
    EXPECT_NE(help.out.find(std::string("\n  ") + name + " "), std::string::npos) << name;
}

}  // namespace
