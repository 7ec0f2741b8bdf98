/*
** make_node_database as a user runs it: every table of its list written
** with its rows, every reference column holding FRO ids of objects that
** exist, a few rows worked out from the FRO id scheme, the row limit of a
** chain with an integer-only step, each chain seeded at a version the
** CONVERT run carries to its newest, and every CONVERT step's table covered
** by an entry of the generator's table of families.
*/
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "node_database_generator.h"
#include "node_program.h"
#include "testkit.h"

using namespace testkit;
using namespace system_test;

namespace {

/* The values of one column of a table, in key order. */
std::vector<std::string> column_of(const std::string &file, const std::string &table, const std::string &column) {
  std::vector<std::string> values;
  sqlite3 *db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt *stmt = nullptr;
    std::string sql = "select " + column + " from \"" + table + "\" order by theclientsuniqueid";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK)
      while (sqlite3_step(stmt) == SQLITE_ROW) {
        const unsigned char *text = sqlite3_column_text(stmt, 0);
        values.emplace_back(text != nullptr ? reinterpret_cast<const char *>(text) : "NULL");
      }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return values;
}

struct GeneratorTest : ::testing::Test {
  TempDir dir;
  std::string db = dir.file("config.db");
};

TEST_F(GeneratorTest, EveryTableIsWrittenWithItsRowsAndEveryReferenceFindsItsObject) {
  Ran made = run({MAKE_NODE_DATABASE, db, "4"});
  ASSERT_EQ(made.status, 0) << made.err;
  std::vector<node_db::GeneratedTable> tables = node_db::node_tables(4);
  EXPECT_EQ(tables.size(), tables_of(db).size());
  std::map<std::string, std::set<std::string>> objects; /* FRO ids of each kind */
  for (const auto &t : tables) {
    EXPECT_TRUE(node_db::known_kind(t.kind)) << t.name << ": " << t.kind;
    EXPECT_EQ(rows_in(db, t.name), t.onePerNode ? 1 : 4) << t.name;
    for (const std::string &id : column_of(db, t.name, "theclientsuniqueid")) objects[t.kind].insert(id);
  }
  for (const auto &t : tables)
    for (const auto &[column, kind] : t.references) {
      EXPECT_TRUE(node_db::known_kind(kind)) << t.name << "." << column;
      for (const std::string &id : column_of(db, t.name, column))
        EXPECT_EQ(objects[kind].count(id), 1u) << t.name << "." << column << " = " << id << " is no " << kind;
    }
}

TEST_F(GeneratorTest, RowsFollowTheFroIdsOfTheirObjects) {
  ASSERT_EQ(run({MAKE_NODE_DATABASE, db, "3"}).status, 0);
  /* sectors are kind 0, carriers 1, antenna branches 3 */
  EXPECT_EQ(column_of(db, "ecnprsectordata_6", "theclientsuniqueid"),
            (std::vector<std::string>{"65537", "65538", "65539"}));
  EXPECT_EQ(column_of(db, "ecnprantennabranchdata_3", "theclientsuniqueid"),
            (std::vector<std::string>{"262145", "262146", "262147"}));
  EXPECT_EQ(column_of(db, "ecnprantennabranchdata_3", "sectorfroid"),
            (std::vector<std::string>{"65537", "65537", "65538"})); /* two branches a sector */
  EXPECT_EQ(column_of(db, "LrsRcCellCarrierMgrC_4", "sectorFroId"),
            (std::vector<std::string>{"65537", "65538", "65539"}));
  EXPECT_EQ(column_of(db, "BcNmSysConstHandlerC_1", "systemConstants"),
            (std::vector<std::string>{
                "1000:5,17:3,1001:1,136:12,1002:0,1003:2,1004:60,1005:1,1006:abc,1007:7,1008:0,1009:1"}));
  Ran fro = run({MAKE_NODE_DATABASE, "--fro", "antennaBranch", "1"});
  EXPECT_EQ(fro.out, "262146\n");
}

/* The antenna feeder cables go through an integer-only table, which takes
** no more than 1000 rows. */
TEST_F(GeneratorTest, AChainWithAnIntegerOnlyStepGetsNoMoreRowsThanItCarries) {
  ASSERT_EQ(run({MAKE_NODE_DATABASE, db, "1001"}).status, 0);
  EXPECT_EQ(rows_in(db, "ecnprsectordata_6"), 1001);
  EXPECT_EQ(rows_in(db, "eqcnprantfeedcabledata_5"), 1000);
}

/* A chain is seeded past its last link that the CONVERT run does not run
** (a request's link, or one no list calls), since FINISH drops every
** version before it: sectors at version 6 (requests run 2 -> 3 and
** 5 -> 6), devices at 6 (requests run 3 -> 4 -> 5 -> 6), device management
** at 2 (a request runs 1 -> 2), antenna branches at 3 and auxiliary
** plug-in units at 1 (a request runs the link into each); no older
** version of these chains is written beside them, as a node holds one.
** The HS-scheduler node chain starts where ZBTINITIATE, which the upgrade
** does not send, leaves it. */
TEST_F(GeneratorTest, EachChainIsSeededAtTheOldestVersionThatCONVERTAloneCarriesToItsNewest) {
  EXPECT_EQ(node_db::seeding_faults(), std::vector<std::string>{});
  ASSERT_EQ(run({MAKE_NODE_DATABASE, db, "2"}).status, 0);
  for (const char *seeded : {"ecnprsectordata_6", "ecdevdevicedata_6", "ecdevmgtdata_2", "ecnprantennabranchdata_3",
                             "ecxpuauxpiudata_1", "ChcHschZbtMgrC_3", "EqcRrhHsdpaCellParamData_1"})
    EXPECT_GT(rows_in(db, seeded), 0) << seeded;
  for (const char *older : {"ecnprsectordata_1", "ecnprsectordata_3", "ecdevdevicedata_2", "eqcnehdevicedata_2",
                            "eqcnehdevmgtdata_1", "eqcnprantennabranchdata_2", "ecnehauxpiudata_8",
                            "BcLrsHschZbtMgrC_3", "ChcRrhHsCellParamData_15"})
    EXPECT_FALSE(has_table(db, older)) << older;
}

/* A node whose HS-scheduler node table is still in the layout that
** ZBTINITIATE converts: that table in its place, with the system constant
** ZBTINITIATE reads; every other table as in the usual database. */
TEST_F(GeneratorTest, ANodeTableInTheLayoutZBTINITIATEConvertsTakesThePlaceOfTheOneCONVERTReads) {
  std::string usual = dir.file("usual.db"), error;
  ASSERT_TRUE(node_db::write_node_database(usual, 2, error)) << error;
  ASSERT_TRUE(node_db::write_node_database(db, 2, error, {.zbtInitiateNodeTable = true})) << error;
  std::vector<std::string> expected = tables_of(usual), written = tables_of(db);
  std::replace(expected.begin(), expected.end(), std::string("ChcHschZbtMgrC_3"), std::string("BcLrsHschZbtMgrC_3"));
  std::sort(expected.begin(), expected.end());
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, expected);
  EXPECT_EQ(rows_in(db, "BcLrsHschZbtMgrC_3"), 1);
  EXPECT_EQ(column_of(db, "BcNmSysConstHandlerC_1", "systemConstants"),
            (std::vector<std::string>{
                "1000:5,17:3,1001:1,136:12,1002:0,1003:2,1004:60,1005:1,1006:abc,1007:7,1008:0,1009:1,139:100"}));
  std::vector<node_db::GeneratedTable> tables = node_db::node_tables(2, {.zbtInitiateNodeTable = true});
  EXPECT_TRUE(std::any_of(tables.begin(), tables.end(), [](const node_db::GeneratedTable &t) {
    return t.name == "BcLrsHschZbtMgrC_3" && t.newest == std::vector<std::string>{"ChcHschZbtMgrC_17"};
  }));
}

TEST_F(GeneratorTest, EveryConvertStepIsCoveredByAFamilyEntry) {
  EXPECT_EQ(node_db::uncovered_convert_steps(), std::vector<std::string>{})
      << "a family's steps are in the CONVERT list but not in the generator's table of families "
         "(tests/system/node_database_generator.cpp): add one entry for the family";
}

TEST_F(GeneratorTest, ASizeOrKindThatIsNoneIsRefused) {
  for (const char *rows : {"0", "ten", "60001"}) {
    Ran r = run({MAKE_NODE_DATABASE, db, rows});
    EXPECT_EQ(r.status, 2) << rows;
    EXPECT_FALSE(exists(db));
  }
  Ran r = run({MAKE_NODE_DATABASE, "--fro", "spaceship", "0"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.rfind("make_node_database: no kind of object spaceship; the kinds are sector, ", 0), 0u) << r.err;
}

}  // namespace
