/*
** A whole upgrade of a generated node database through the node program,
** with Vesmar and Qolden: make_node_database writes three rows per table
** family, a first node run sends "CONVERT", a second run (after the
** restart that follows a conversion) "FINISH" and "CONFIRMED". Both
** services answer every trigger with 0; afterwards no old version of any
** chain is left, every chain's newest version holds its source's rows, and
** one row of each newest table holds the values its family's conversion
** gives it (value rules, lookups in other tables, system constants, the
** defaults of added columns), worked out by hand.
**
** The generator gives object i of a kind the FRO id ((kind + 1) << 16) + i + 1:
** sectors 65537, carriers 131073, antenna branches 262145, auxiliary
** plug-in units 1114113, device groups 1179649, device sets 1703937, devices
** 1769473 (two to a device set), ...; node-level tables hold one row.
*/
#include <gtest/gtest.h>

#include <set>

#include "node_database_generator.h"
#include "node_program.h"
#include "testkit.h"

using namespace testkit;
using namespace system_test;

namespace {

constexpr int kRowsPerFamily = 3;

/* A cell of a row and the value it must hold, as SQLite prints it. */
struct Cell {
  const char *column;
  const char *value;
};

/* A newest table after FINISH: its rows, and the row of one object with
** the cells its conversion set. */
struct NewestTable {
  const char *family;
  const char *table;
  int64_t rows;
  int64_t key; /* theclientsuniqueid of the row looked at */
  std::vector<Cell> cells;
};

/* Three rows where the family's tables stand for objects, one for a
** node-level table. */
const NewestTable kNewestTables[] = {
    /* The sector's carrier in SccRcCarrier_4 has zeqDeviceGroupRef -1 (its
    ** default since version 3), so the lookup gives configuration 0. */
    {"sector", "ecnprsectordata_10", 3, 65537, {{"sectorconfiguration", "0"}, {"noiseFigure", "-1"}}},
    /* zeqDeviceGroupRef -1 gives bbPoolIdRef -1; nbirAlgorithm 1 (its
    ** default in version 11) becomes 4. */
    {"radio carrier", "SccRcCarrier_12", 3, 131073, {{"bbPoolIdRef", "-1"}, {"nbirAlgorithm", "4"}}},
    {"radio access resource manager", "SccRcResMgrC_3", 3, 196609, {{"sectorFroId", "65537"}, {"mixedModeRadio", "0"}}},
    /* Branch 262145 is re-keyed to 50 * 131072 + 1; band edges 0 doubled. */
    {"antenna branch", "SccRcAntennaBranch_2", 3, 6553601, {{"fqBandLowEdge", "0"}, {"fqBandHighEdge", "0"}}},
    /* RET type 0 with antenna type 0 takes the "other" profile. */
    {"RET profile", "SccRcRetProfileHandlerC_3", 3, 327681, {{"retParam1", "7452"}, {"checksum", "8640"}}},
    /* A downlink pool (type 0) keeps 128 reservations and gets window -1. */
    {"baseband pool", "ChcRrhBbpData_4", 3, 393217, {{"maxnumadchreservation", "128"}, {"mdsWindowLength", "-1"}}},
    {"transport resource handler", "chctrhresourcehandlerc_2", 1, 524289, {{"featureStateDualStackIub", "0"}}},
    {"HSDPA Iub", "ChcHschIubMgrC_3", 1, 524289, {{"hsAqmCongCtrlSpiOnOff", "158"}, {"hsRbrWeight2", "50"}}},
    /* Pool 1 gets 100 minus pool 2's share 0; the grant comes from the
    ** node-level scheduler table's row (0). */
    {"Node B O&M data", "ChcRrhOmNodeBData_20", 1, 589825,
     {{"dlLicFractBBpool1", "100"}, {"featureStatePerHarqProcessGrant", "0"}}},
    /* No cell table to re-key from (scccemdbid_3_tmp): the rows keep their
    ** keys, and cellfroid the carrier's FRO id. */
    {"HS-scheduler manager, cells", "ChcHschCellMgrC_4", 3, 655361,
     {{"cellfroid", "131073"}, {"powerSharingMaxTransmissionPower", "530"}}},
    {"HS-scheduler manager, carriers", "ChcHschCarrierMgrC_1", 3, 655361,
     {{"carrierfroid", "131073"}, {"fccRotMarginLow", "25"}}},
    /* 5760, version 3's default, is corrected to 3968. */
    {"HS-scheduler node-level", "ChcHschZbtMgrC_17", 1, 720897,
     {{"eulmaxallowedschrate", "3968"}, {"eulInactivityHighRateTime", "20"}}},
    /* Re-keyed from carrier 131073 to its cell 851969 in scccemdbid_3. */
    {"HS cell parameter", "ChcRrhHsCellParamData_16", 3, 851969, {{"maxNumHsdpaUsers", "16"}}},
    {"CEM database-id", "scccemdbid_4", 3, 851969, {{"cellCarrierFroId", "131073"}, {"cellCarrierFroId2", "-1"}}},
    /* CONVERT creates the node-level table with its one row (0, 0). */
    {"CEM zbt database-id", "scccemzbtdbid_4", 1, 0, {{"featureStateImprovedDAgc", "0"}, {"advCellSupAction", "0"}}},
    {"equipment antenna branch", "ecnprantennabranchdata_5", 3, 262145,
     {{"sectorfroid", "65537"}, {"lowCurrentSupervision", "1"}}},
    /* No sector antenna table to look the TMA's antenna up in: it stays 0. */
    {"external TMA", "ecnprexternaltmadata_5", 3, 1048577, {{"sectorAntennaFroId", "0"}, {"currenthighlima", "180"}}},
    {"auxiliary plug-in unit", "EcXpuAuxPiuData_8", 3, 1114113, {{"yubpiufroid", "-1"}, {"isSharedWithExternalMe", "-1"}}},
    {"auxiliary plug-in unit management", "ecxpupiumgtdata_1", 3, 1114113, {{"restype", "0"}}},
    {"group", "EcGrpResMgrData_6", 3, 1179649, {{"parentfroid", "1114113"}, {"containerFroId", "-1"}}},
    {"battery", "ecnprbatterydata_2", 3, 1245185, {}},
    {"oil cable", "ecnproilcabledata_1", 3, 1310721, {{"objectainstanceid", "1114113"}, {"objectbinstanceid", "1245185"}}},
    {"antenna feeder cable", "ecnprantfeedcabledata_1", 3, 1441793,
     {{"antennaBranchRef", "262145"}, {"dlAttenuationPerFqRange1", "-1"}}},
    {"device set", "EcSetDevSetData_2", 3, 1703937, {{"parentFroId", "1179649"}, {"yubSetFroId", "-1"}}},
    {"device set management", "EcSetDevSetMgtData_4", 3, 1703937,
     {{"dlAttenuationPerBand1", "2"}, {"ulTrafficDelayPerBand1", "350"}}},
    /* The second device belongs to the first device set, like the first. */
    {"device", "ecdevdevicedata_7", 3, 1769474, {{"parentfroid", "1703937"}, {"verticalBeamWidthMode", "0"}}},
    {"device management", "ecdevmgtdata_2", 3, 1769473, {{"resType", "0"}}},
    /* ws and wsIfho 0 become 150 and 50. */
    {"reference model", "EcNehRefModelData_3", 3, 1835009, {{"ws", "150"}, {"wsIfho", "50"}}},
    /* CONVERT creates the table with its one row: no support system, since
    ** EqcClimCabinetParams_4 exists when it runs and the cabinet table
    ** EcNehCabinetPidParams_1 does not. */
    {"support system", "EcNehSupportSysData_2", 1, 0, {{"supportSystemAvailable", "0"}, {"alarmSuppressed", "0"}}},
    {"resource allocation", "ecErhAllocationTable_1", 3, 1900545, {{"resourcetype", "0"}}},
    /* chargeoffset becomes 15 whatever it was; month 260 becomes 2340. */
    {"power, battery", "ecpcbatteryresourcemgrc_2", 1, 1507329, {{"chargeoffset", "15"}}},
    {"power, power system", "ecpcpossresourcemgrc_2", 1, 1507329, {{"monthbatterytest", "2340"}}},
    {"timing", "EcTsTimingManagerC_1", 1, 1507329, {{"timingid", "0"}}},
    /* Version 2 sets every feature state (1 as written) to 0. */
    {"feature state", "ecxpufeaturestatedata_4", 1, 1572865, {{"featurestate", "0"}}},
    /* Not a faulty row: copied as it was. */
    {"climate cabinet parameters", "EcNehClimCabinetParams_1", 1, 2031617, {{"param0", "0"}, {"param49", "0"}}},
    /* No step converts the digital cables: their table stays as written. */
    {"digital cable", "EqcNprDigCableData_1", 3, 2097153, {{"objectainstanceid", "1114113"}}},
    /* Qolden keeps the constants 1000 to 1009 only. */
    {"system constants", "BcNmSysConstHandlerC_1", 1, 1,
     {{"systemConstants", "1000:5,1001:1,1002:0,1003:2,1004:60,1005:1,1006:abc,1007:7,1008:0,1009:1"}}},
};

/* One cell as SQLite prints it; "no row" when the row is missing. */
std::string cell_of(const std::string &file, const std::string &table, int64_t key, const std::string &column) {
  std::string value = "no row";
  sqlite3 *db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt *stmt = nullptr;
    std::string sql = "select \"" + column + "\" from \"" + table + "\" where theclientsuniqueid = ?";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      value = sqlite3_errmsg(db);
    } else {
      sqlite3_bind_int64(stmt, 1, key);
      if (sqlite3_step(stmt) == SQLITE_ROW) {
        const unsigned char *text = sqlite3_column_text(stmt, 0);
        value = text != nullptr ? reinterpret_cast<const char *>(text) : "NULL";
      }
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return value;
}

std::string lower(std::string name) {
  for (char &c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return name;
}

std::set<std::string> lower_names(const std::vector<std::string> &names) {
  std::set<std::string> lowered;
  for (const std::string &name : names) lowered.insert(lower(name));
  return lowered;
}

/* The upgrade runs once for all tests of the suite: they look at what it left. */
class NodeUpgradeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    db_ = dir_->file("config.db");
    made_ = new Ran(run({MAKE_NODE_DATABASE, db_, std::to_string(kRowsPerFamily)}));
    converted_ = new Ran(node({"--trigger", "CONVERT"}));
    finished_ = new Ran(node({"--trigger", "FINISH", "--trigger", "CONFIRMED"}));
  }
  static void TearDownTestSuite() {
    delete finished_;
    delete converted_;
    delete made_;
    delete dir_;
  }

  static Ran node(const std::vector<std::string> &triggers) {
    std::vector<std::string> args{NODE_PROGRAM, "--root", dir_->path(), "--db", db_, "--trace",
                                  dir_->file("node.trace"), "--settle-ms", "200", "--timeout-ms", "120000",
                                  "--module", module_path("vesmar"), "--module", module_path("qolden")};
    args.insert(args.end(), triggers.begin(), triggers.end());
    return run(args);
  }

  void SetUp() override {
    ASSERT_EQ(made_->status, 0) << made_->err;
  }

  static TempDir *dir_;
  static std::string db_;
  static Ran *made_, *converted_, *finished_;
};

TempDir *NodeUpgradeTest::dir_ = nullptr;
std::string NodeUpgradeTest::db_;
Ran *NodeUpgradeTest::made_ = nullptr;
Ran *NodeUpgradeTest::converted_ = nullptr;
Ran *NodeUpgradeTest::finished_ = nullptr;

TEST_F(NodeUpgradeTest, BothServicesAnswerEveryTriggerWithZero) {
  EXPECT_EQ(converted_->status, 0) << converted_->out << converted_->err;
  EXPECT_EQ(finished_->status, 0) << finished_->out << finished_->err;
  for (const char *client : {"MpSwAUE", "MpSwSysConstAUE"}) {
    std::string confirmed = std::string("confirmation client=") + client + " trigger=";
    EXPECT_EQ(count_of(converted_->out, confirmed + "CONVERT result=0 reason=\"\"\n"), 1u) << converted_->out;
    EXPECT_EQ(count_of(finished_->out, confirmed + "FINISH result=0 reason=\"\"\n"), 1u) << finished_->out;
    EXPECT_EQ(count_of(finished_->out, confirmed + "CONFIRMED result=0 reason=\"\"\n"), 1u) << finished_->out;
  }
  EXPECT_EQ(count_of(converted_->out + finished_->out, "result=1"), 0u);
}

/* After FINISH the database holds the newest table of every chain and no
** older version of any. */
TEST_F(NodeUpgradeTest, FinishLeavesTheNewestTablesAndNoOldVersion) {
  std::set<std::string> expected;
  for (const NewestTable &t : kNewestTables) expected.insert(lower(t.table));
  std::vector<std::string> tables = tables_of(db_);
  EXPECT_EQ(lower_names(tables), expected);
  for (const std::string &table : tables) EXPECT_FALSE(node_db::is_old_version(table)) << table;
}

/* Nothing is lost on the way: each newest table holds as many rows as the
** table the generator wrote for its chain. */
TEST_F(NodeUpgradeTest, EveryChainsNewestVersionHoldsItsSourcesRows) {
  for (const NewestTable &t : kNewestTables) EXPECT_EQ(rows_in(db_, t.table), t.rows) << t.family << ": " << t.table;
  for (const node_db::GeneratedTable &source : node_db::node_tables(kRowsPerFamily))
    for (const std::string &newest : source.newest)
      EXPECT_EQ(rows_in(db_, newest), source.rows) << source.name << " -> " << newest;
}

TEST_F(NodeUpgradeTest, EachNewestTableHoldsTheValuesItsConversionGives) {
  for (const NewestTable &t : kNewestTables) {
    EXPECT_EQ(cell_of(db_, t.table, t.key, "theclientsuniqueid"), std::to_string(t.key)) << t.family;
    for (const Cell &c : t.cells) EXPECT_EQ(cell_of(db_, t.table, t.key, c.column), c.value) << t.family << ": " << c.column;
  }
}

}  // namespace
