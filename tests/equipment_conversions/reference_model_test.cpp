/*
** Reference model and support system tables: the reference model chain from
** its oldest table with the working defaults of ws and wsIfho, the support
** system table made from the cabinet tables a node has, made on request
** where it is missing, and converted; both through Vesmar's own CONVERT and
** FINISH runs and the request CREATE_SUPPORT_SYSTEM_AVAILABLE.
*/
#include <gtest/gtest.h>

#include "conversion_kit.h"
#include "equipment_requests.h"
#include "reference_model_tables.h"
#include "request_service.h"
#include "te_handlers.h"
#include "testkit.h"

using namespace conversion_test;

namespace {

using Names = std::vector<std::string>;

// Registers the family checks for referenceModelFamily. The rules entry ties the version-3 step to
// ws and wsIfho, and createsTables lists the forced-off creation step as one that makes a table.
CONVERSION_FAMILY_CHECKS(ReferenceModelFamily, referenceModelFamily, {
    .rules = {{"EcConvert_EcNehRefModelData_2_to_EcNehRefModelData_3", {"ws", "wsIfho"}}},
    .createsTables = {"EcConvert_EcNehSupportSysData_1_Create_Force_False"},
});

Row ints(std::initializer_list<int> values) {
  Row row;
  // Each value becomes its decimal text, as table_rows returns cells.
  for (int value : values) row.push_back(std::to_string(value));
  return row;
}

/* Two reference models in the oldest layout (csin is the 16th column). */
const std::vector<SeedRow> kOldestModels = {
    {1, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26},
    {2, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46},
};
/* Without csin, with ws 150 and wsIfho 50. */
const std::vector<Row> kNewestModels = {
    ints({1, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 25, 26, 150, 50}),
    ints({2, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 45, 46, 150, 50}),
};

// The fixture for the single-step tests of the reference model and support system tables.
struct ReferenceModelTest : ConversionTest {
  void seed_version(const std::string &table, const std::vector<SeedRow> &rows) {
    seed(table, layout_of(referenceModelFamily, table), rows);
  }
  // The marker table has only a key column; the support system tables look only at whether it
  // exists.
  void add_cabinet_marker() { create("EcNehCabinetPidParams_1", sueColumns(sueInt("theclientsuniqueid"))); }
  /* Only its presence counts here. */
  void add_climate_cabinet_table() { create("EqcClimCabinetParams_4", sueColumns(sueInt("theclientsuniqueid"))); }
  // Each table in the database is dropped, so a loop case starts from an empty database and sees
  // no table left by the case before it.
  void drop_all() {
    for (const std::string &table : table_names()) exec("drop table " + table);
  }
};

/* ---- the reference model ---- */

TEST_F(ReferenceModelTest, TheChainDropsCsinAndGivesWsAndWsIfhoTheirWorkingDefaults) {
  // Trace of row 1: version 1 drops the sixteenth column (24), version 2 appends ws and wsIfho as
  // 0, and version 3 turns them into 150 and 50.
  seed_version("EqcNehRefModelData_4", kOldestModels);
  ASSERT_TRUE(run(EcConvert_EqcNehRefModelData_4_to_EcNehRefModelData_1)) << reason;
  EXPECT_EQ(table_rows("EcNehRefModelData_1")[0],
            ints({1, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 25, 26}));
  ASSERT_TRUE(run(EcConvert_EcNehRefModelData_1_to_EcNehRefModelData_2)) << reason;
  EXPECT_EQ(table_rows("EcNehRefModelData_2")[1],
            ints({2, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 45, 46, 0, 0}));
  ASSERT_TRUE(run(EcConvert_EcNehRefModelData_2_to_EcNehRefModelData_3)) << reason;
  EXPECT_EQ(table_rows("EcNehRefModelData_3"), kNewestModels);
  EXPECT_EQ(table_columns("EcNehRefModelData_3").back(), "wsIfho");
  EXPECT_EQ(traced(TE_ERROR, "").size(), 0u);
}

// Zero and NULL both count as unset. Row 1 (NULL, 0) gets 150 and 50. Row 2 (0, 30) gets 150 and
// keeps 30. Row 3 (80, NULL) keeps 80 and gets 50.
TEST_F(ReferenceModelTest, OnlyAnUnsetWsOrWsIfhoTakesTheWorkingDefault) {
  /* ws NULL, 0 and 80; wsIfho 0, 30 and NULL. */
  seed_version("EcNehRefModelData_2", {
                                          {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0},
                                          {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 30},
                                          {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 80, nullptr},
                                      });
  ASSERT_TRUE(run(EcConvert_EcNehRefModelData_2_to_EcNehRefModelData_3)) << reason;
  std::vector<Row> settings;
  // Keeps the key, ws and wsIfho, which are the eighteenth and nineteenth columns.
  for (const Row &row : table_rows("EcNehRefModelData_3")) settings.push_back({row[0], row[17], row[18]});
  EXPECT_EQ(settings, (std::vector<Row>{{"1", "150", "50"}, {"2", "150", "30"}, {"3", "80", "50"}}));
  /* The missing ws was made 0 in version 2 before the copy. */
  EXPECT_EQ(rows("select ws from EcNehRefModelData_2 where theclientsuniqueid = 1"), std::vector<Row>{{"0"}});
  // Two defaults of each kind are given, one to each unset cell, and each kept value is traced
  // once with its value before the set.
  EXPECT_EQ(traced(TE_INFO, "value = 150").size(), 2u);
  EXPECT_EQ(traced(TE_INFO, "value = 50").size(), 2u);
  EXPECT_EQ(traced(TE_INFO, "before set value = 80").size(), 1u);
  EXPECT_EQ(traced(TE_INFO, "before set value = 30").size(), 1u);
}

TEST_F(ReferenceModelTest, AFailingUpdateOfMissingWsFailsVersion3) {
  // The row is seeded with its key alone, so the update has a row whose ws is unset.
  seed_version("EcNehRefModelData_2", {{1}});
  library().fail_statements("update EcNehRefModelData_2 set ws=0 where ws is NULL");
  // The update runs before version 3 is made, so its failure leaves no version-3 table, writes one
  // transaction error and gives no reason text.
  EXPECT_FALSE(run(EcConvert_EcNehRefModelData_2_to_EcNehRefModelData_3));
  library().fail_statements("");
  EXPECT_EQ(traced(TE_ERROR, "Failed to complete a transaction on the new table, error = ").size(), 1u);
  EXPECT_FALSE(has_table("EcNehRefModelData_3"));
  EXPECT_STREQ(reason, "");
}

// No version-2 table exists, so the step ends at its check and no update statement reaches the
// library.
TEST_F(ReferenceModelTest, WithoutVersion2NothingIsUpdated) {
  ASSERT_TRUE(run(EcConvert_EcNehRefModelData_2_to_EcNehRefModelData_3));
  EXPECT_EQ(traced(TE_INFO, "Source table 'EcNehRefModelData_2' not present in DB, conversion not needed").size(), 1u);
  for (const std::string &statement : statements()) EXPECT_EQ(statement.find("update"), std::string::npos);
}

/* ---- the support system table made by CONVERT ---- */

TEST_F(ReferenceModelTest, TheCabinetTablesDecideWhetherANodeHasASupportSystem) {
  // made holds the rows expected in the new table; when it is empty, no table may exist at all.
  struct Case {
    const char *node;
    bool marker;
    bool climate;
    std::vector<Row> made; /* empty: no table */
  };
  // Either cabinet table is enough to make the table, but only the marker gives
  // supportSystemAvailable 1; the climate table alone gives 0, and with neither table nothing is
  // made.
  const Case cases[] = {
      {"cabinet marker", true, false, {ints({0, 1})}},
      {"climate cabinet table only", false, true, {ints({0, 0})}},
      {"both", true, true, {ints({0, 1})}},
      {"neither", false, false, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.node);
    drop_all();
    if (c.marker) add_cabinet_marker();
    if (c.climate) add_climate_cabinet_table();
    ASSERT_TRUE(run(EcConvert_EcNehSupportSysData_1_Create)) << reason;
    EXPECT_EQ(has_table("EcNehSupportSysData_1"), !c.made.empty());
    if (!c.made.empty()) {
      EXPECT_EQ(table_rows("EcNehSupportSysData_1"), c.made);
      EXPECT_EQ(table_columns("EcNehSupportSysData_1"), (Names{"theclientsuniqueid", "supportSystemAvailable"}));
    }
  }
  // Only the "neither" case writes this trace.
  EXPECT_EQ(traced(TE_INFO, "EcNehCabinetPidParams_1 and EqcClimCabinetParams_4 does not exists. SUE done.").size(),
            1u);
  // The insert of 1 is traced twice, once in the "cabinet marker" case and once in the "both"
  // case.
  EXPECT_EQ(traced(TE_DETAIL9, "EcConvert_EcNehSupportSysData_1_Create:: Running query: INSERT INTO "
                               "EcNehSupportSysData_1 (theclientsuniqueid, supportSystemAvailable) VALUES (0, 1)")
                .size(),
            2u);
}

TEST_F(ReferenceModelTest, AFailingStatementFailsTheCreationAndAFailedCreateInsertsNothing) {
  add_cabinet_marker();
  // The create succeeds and the insert fails, so the step fails, and the table it made is gone
  // afterwards.
  library().fail_statements("INSERT INTO EcNehSupportSysData_1");
  EXPECT_FALSE(run(EcConvert_EcNehSupportSysData_1_Create));
  library().fail_statements("");
  EXPECT_FALSE(has_table("EcNehSupportSysData_1")); /* made, then dropped with the failed step */

  // Here the create itself fails, so the step never reaches the insert.
  library().fail_statements("CREATE TABLE EcNehSupportSysData_1");
  EXPECT_FALSE(run(EcConvert_EcNehSupportSysData_1_Create));
  library().fail_statements("");
  EXPECT_FALSE(has_table("EcNehSupportSysData_1"));

  EXPECT_EQ(traced(TE_ERROR, "Failed to run query, error = ").size(), 2u);
  EXPECT_EQ(traced(TE_ERROR, "EcConvert_EcNehSupportSysData_1_Create:: Conversion has failed!").size(), 2u);
  /* Only the first run got as far as its insert. */
  EXPECT_EQ(traced(TE_DETAIL9, "Running query: INSERT").size(), 1u);
}

// The check of the climate cabinet table fails, so the creation stops before any table is made.
TEST_F(ReferenceModelTest, AFailedCheckOfACabinetTableAbortsTheCreation) {
  library().fail_statements("name='eqcclimcabinetparams_4'");
  EXPECT_FALSE(run(EcConvert_EcNehSupportSysData_1_Create));
  library().fail_statements("");
  EXPECT_EQ(traced(TE_ERROR, "Failed to check if table exists - Abort SUE.").size(), 1u);
  EXPECT_FALSE(has_table("EcNehSupportSysData_1"));
}

/* ---- the support system table made on request ---- */

TEST_F(ReferenceModelTest, TheRequestServiceMakesAMissingTableWithoutASupportSystem) {
  // With no cabinet table present, the forced-off creation still makes the table, with a single
  // row that has supportSystemAvailable 0.
  ASSERT_TRUE(run(EcConvert_EcNehSupportSysData_1_Create_Force_False)) << reason;
  EXPECT_EQ(table_rows("EcNehSupportSysData_1"), std::vector<Row>{ints({0, 0})});
  EXPECT_EQ(traced(TE_INFO, "Created table 'EcNehSupportSysData_1'").size(), 1u);

  /* Again: the table is there, with whatever it holds. */
  exec("update EcNehSupportSysData_1 set supportSystemAvailable = 1");
  // The second run finds the table and leaves it as it is, so the 1 set by the update survives.
  ASSERT_TRUE(run(EcConvert_EcNehSupportSysData_1_Create_Force_False)) << reason;
  EXPECT_EQ(table_rows("EcNehSupportSysData_1"), std::vector<Row>{ints({0, 1})});
  EXPECT_EQ(traced(TE_INFO, "Table 'EcNehSupportSysData_1' exists. SUE done.").size(), 1u);
}

TEST_F(ReferenceModelTest, AWriteThatFailsHalfWayLeavesNoEmptyTableForTheNextRequest) {
  // The table is created, then the insert fails, so the table is dropped again. The second run
  // below can then make it afresh instead of finding an empty table and stopping.
  library().fail_statements("insert into EcNehSupportSysData_1");
  EXPECT_FALSE(run(EcConvert_EcNehSupportSysData_1_Create_Force_False));
  library().fail_statements("");
  EXPECT_EQ(traced(TE_ERROR, "Failed to write table 'EcNehSupportSysData_1'").size(), 1u);
  EXPECT_FALSE(has_table("EcNehSupportSysData_1"));

  ASSERT_TRUE(run(EcConvert_EcNehSupportSysData_1_Create_Force_False)) << reason;
  EXPECT_EQ(table_rows("EcNehSupportSysData_1"), std::vector<Row>{ints({0, 0})});
}

TEST_F(ReferenceModelTest, AFailedCheckFailsTheRequestServiceAndWritesNothing) {
  // The failed existence check stops the step before any create or write.
  library().fail_statements("name='ecnehsupportsysdata_1'");
  EXPECT_FALSE(run(EcConvert_EcNehSupportSysData_1_Create_Force_False));
  library().fail_statements("");
  EXPECT_EQ(traced(TE_ERROR, "Failed to check if table 'EcNehSupportSysData_1' exists. Abort SUE.").size(), 1u);
  EXPECT_FALSE(has_table("EcNehSupportSysData_1"));
}

/* ---- version 2 of the support system table ---- */

TEST_F(ReferenceModelTest, Version2AddsAlarmSuppressedOff) {
  // Version 2 copies both columns and appends alarmSuppressed as 0.
  seed_version("EcNehSupportSysData_1", {{0, 1}});
  ASSERT_TRUE(run(EcConvert_EcNehSupportSysData_1_to_EcNehSupportSysData_2)) << reason;
  EXPECT_EQ(table_rows("EcNehSupportSysData_2"), std::vector<Row>{ints({0, 1, 0})});
  EXPECT_EQ(table_columns("EcNehSupportSysData_2"),
            (Names{"theclientsuniqueid", "supportSystemAvailable", "alarmSuppressed"}));
  EXPECT_EQ(traced(TE_ENTRY, "Convert_EcNehSupportSysData_1_to_EcNehSupportSysData_2").size(), 1u);
}

// Three cases in one test: both versions present, neither present, and a failing check of version
// 2.
TEST_F(ReferenceModelTest, Version2LeavesAnExistingVersion2AndAMissingVersion1Alone) {
  seed_version("EcNehSupportSysData_1", {{0, 1}});
  // An existing version 2 is neither overwritten nor merged, and version 1 keeps its rows.
  seed_version("EcNehSupportSysData_2", {{0, 0, 1}});
  ASSERT_TRUE(run(EcConvert_EcNehSupportSysData_1_to_EcNehSupportSysData_2)) << reason;
  EXPECT_EQ(table_rows("EcNehSupportSysData_2"), std::vector<Row>{ints({0, 0, 1})});
  EXPECT_EQ(table_rows("EcNehSupportSysData_1"), std::vector<Row>{ints({0, 1})});
  EXPECT_EQ(traced(TE_INFO, "Table 'EcNehSupportSysData_2' exists. SUE done.").size(), 1u);

  drop_all();
  // With no version 1, the step succeeds without making any table.
  ASSERT_TRUE(run(EcConvert_EcNehSupportSysData_1_to_EcNehSupportSysData_2)) << reason;
  EXPECT_EQ(traced(TE_INFO, "Table 'EcNehSupportSysData_1' does not exist. Convert not needed.").size(), 1u);
  EXPECT_EQ(table_names(), Names{});

  library().fail_statements("name='ecnehsupportsysdata_2'");
  EXPECT_FALSE(run(EcConvert_EcNehSupportSysData_1_to_EcNehSupportSysData_2));
  library().fail_statements("");
  EXPECT_EQ(traced(TE_ERROR, "Failed to check if table 'EcNehSupportSysData_2' exists. Abort SUE.").size(), 1u);
}

/* ---- through Vesmar's own trigger runs ---- */

struct ReferenceModelRunTest : ConversionRunTest {};

// The marker makes CONVERT build the support system table with availability 1 and then convert it
// to version 2. FINISH, after a restart, leaves only the newest tables and the CEM table.
TEST_F(ReferenceModelRunTest, ConvertAndFinishLeaveTheNewestModelsAndTheSupportSystemOfACabinetNode) {
  seed("EqcNehRefModelData_4", layout_of(referenceModelFamily, "EqcNehRefModelData_4"), kOldestModels);
  create("EcNehCabinetPidParams_1", sueColumns(sueInt("theclientsuniqueid")));
  auto cfm = trigger("CONVERT");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0) << cfm->reason;
  EXPECT_EQ(table_rows("EcNehRefModelData_3"), kNewestModels);
  EXPECT_EQ(table_rows("EcNehSupportSysData_2"), std::vector<Row>{ints({0, 1, 0})});

  stop_service();
  start_service();
  cfm = trigger("FINISH");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0);
  /* The node-level CEM table is made by every CONVERT; FINISH drops the
  ** cabinet marker too. */
  EXPECT_EQ(table_names(), (Names{"ecnehrefmodeldata_3", "ecnehsupportsysdata_2", "scccemzbtdbid_4"}));
}

TEST_F(ReferenceModelRunTest, AFailingStepStopsConvertUnderItsListName) {
  seed("EqcNehRefModelData_4", layout_of(referenceModelFamily, "EqcNehRefModelData_4"), kOldestModels);
  // Failing any update of version 2 hits the working-default step, which is the first step to
  // update that table.
  library().fail_statements("update EcNehRefModelData_2");
  auto cfm = trigger("CONVERT");
  library().fail_statements("");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 1);
  // The reason carries the list name of the step and the library's error text.
  EXPECT_EQ(cfm->reason, "EcConvert_EcNehRefModelData_2_to_EcNehRefModelData_3 failed (statement failed by the test "
                         "hook): the step did not end");
  EXPECT_EQ(node.traces_with("EcConvert_EcNehRefModelData_2_to_EcNehRefModelData_3 failed during conversion.").size(),
            1u);
  // The failed step leaves no version-3 table behind.
  EXPECT_FALSE(has_table("EcNehRefModelData_3"));
}

/* ---- the request ---- */

struct SupportSystemRequestTest : equipment_test::EquipmentRequestTest {};

TEST_F(SupportSystemRequestTest, AMissingTableIsMadeAndTheAnswerComesBeforeTheDisconnect) {
  // The request has an empty payload. The answer must be sent while the connection is still open,
  // it must be 8 bytes long, and it must hold the single result word 0.
  auto response = request(MPSW_TA_AUE_CREATE_SUPPORT_SYSTEM_AVAILABLE_REQ, {});
  ASSERT_TRUE(response);
  EXPECT_EQ(response->size, 8u);
  EXPECT_EQ(response->words, (std::vector<int32_t>{0}));
  EXPECT_TRUE(response->connectedAtAnswer);
  // A node with no cabinet table gets the table with availability 0.
  EXPECT_EQ(table_rows("EcNehSupportSysData_1"), std::vector<Row>{ints({0, 0})});
  EXPECT_EQ(node.traces_with("MPSW_TA_AUE_CREATE_SUPPORT_SYSTEM_AVAILABLE_RSP sent with result = 0").size(), 1u);
}

TEST_F(SupportSystemRequestTest, AnExistingTableIsKept) {
  // A table already holding availability 1 must come through the request unchanged.
  seed("EcNehSupportSysData_1", layout_of(referenceModelFamily, "EcNehSupportSysData_1"), {{0, 1}});
  auto response = request(MPSW_TA_AUE_CREATE_SUPPORT_SYSTEM_AVAILABLE_REQ, {});
  ASSERT_TRUE(response);
  EXPECT_EQ(response->words, (std::vector<int32_t>{0}));
  EXPECT_EQ(table_rows("EcNehSupportSysData_1"), std::vector<Row>{ints({0, 1})});
}

TEST_F(SupportSystemRequestTest, AFailedCheckIsAnsweredWithResultOne) {
  // The failed existence check is answered with 1 instead of dropping the request, and no table is
  // made.
  library().fail_statements("name='ecnehsupportsysdata_1'");
  auto response = request(MPSW_TA_AUE_CREATE_SUPPORT_SYSTEM_AVAILABLE_REQ, {});
  library().fail_statements("");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->words, (std::vector<int32_t>{1}));
  EXPECT_FALSE(has_table("EcNehSupportSysData_1"));
}

}  // namespace
