/*
** Sector tables: SET_SECTOR_ID and SET_SECTOR_ID_2 through Vesmar's own
** service (sector ids, the set-parameters flag, illegal values cleared),
** the sector configuration from the carriers' device groups, the radio
** building blocks' renumbering, and the CONVERT and FINISH runs.
*/
#include <gtest/gtest.h>

#include "equipment_requests.h"
#include "radio_carrier_tables.h"
#include "sector_tables.h"

using namespace conversion_test;
using equipment_test::EquipmentRequestTest;

namespace {

CONVERSION_FAMILY_CHECKS(SectorFamily, sectorFamily, {.rules = {
    {"EcConvert_EcNprSectorData_2_to_EcNprSectorData_3", {"sectorid"}},
    {"EcConvert_EcNprSectorData_3_to_EcNprSectorData_4", {"setparams"}},
    {"EcConvert_EcNprSectorData_4_to_EcNprSectorData_5", {"setparams"}},
    {"EcConvert_EcNprSectorData_5_to_EcNprSectorData_6", {"radiobuildingblock", "sectorid", "linerate", "setparams"}},
    {"EcConvert_EcNprSectorData_7_to_EcNprSectorData_8", {"sectorconfiguration"}},
    {"EcConvert_EqcNprSectorData_2_to_EcNprSectorData_1", {"nooftxbranches"}},
}});

constexpr int32_t SECTOR_A = 0x30000; /* 196608 */
constexpr int32_t SECTOR_B = 0x40000; /* 262144 */
constexpr int32_t SECTOR_C = 0x50000; /* 327680 */

struct SectorRequestTest : EquipmentRequestTest {
  void seed_version(const std::string &table, const std::vector<SeedRow> &rows) {
    seed(table, layout_of(sectorFamily, table), rows);
  }
};

TEST_F(SectorRequestTest, SectorIdGivesTheNamedSectorsTheirIdsAndSetsTheirParameters) {
  /* {froid, frequencyplanes, nooftxbranches, withtma, withret, initiated, txdiversity} */
  seed_version("EcNprSectorData_2", {{SECTOR_A, 2, 2, 1, 0, 1, 0}, {SECTOR_B, 1, 1}, {SECTOR_C, 3, 2}});
  /* n, then {sectorFroId, sectorId}; A twice, C not at all */
  auto response = request(MPSW_TA_AUE_SET_SECTOR_ID_REQ, {3, SECTOR_A, 3, SECTOR_B, 0, SECTOR_A, 9});
  ASSERT_TRUE(response);
  EXPECT_EQ(response->words, std::vector<int32_t>{0});
  EXPECT_TRUE(response->connectedAtAnswer); /* answered before the disconnect */
  /* ..., radiobuildingblock, sectorid, linerate, setparams: a sector id above 0 sets the parameters */
  EXPECT_EQ(table_rows("EcNprSectorData_5"),
            (std::vector<Row>{{"196608", "2", "2", "1", "0", "1", "0", "0", "3", "0", "1"},
                              {"262144", "1", "1", "0", "0", "0", "0", "0", "0", "0", "0"},
                              {"327680", "3", "2", "0", "0", "0", "0", "0", "0", "0", "0"}}));
  EXPECT_EQ(traced(TE_DETAIL5, "Sector froid"),
            (std::vector<std::string>{"Sector froid 196608 got new sectorId 3", "Sector froid 262144 got new sectorId 0"}));
  /* Traced once: in 4 -> 5 the flag is 1 already. */
  EXPECT_EQ(traced(TE_DETAIL5, "Setparams from TRUK").size(), 1u);
}

TEST_F(SectorRequestTest, SectorId2ClearsIllegalValuesOfTheNamedSectorsAndSetsTheirParameters) {
  /* ..., radiobuildingblock, sectorid, linerate, setparams */
  seed_version("EcNprSectorData_5",
               {{SECTOR_A, 1, 1, 0, 0, 0, 0, -1, 0, -1, 0}, {SECTOR_B, 1, 1, 0, 0, 0, 0, -1, 2, -1, 0}});
  auto response = request(MPSW_TA_AUE_SET_SECTOR_ID_2_REQ, {1, SECTOR_A, 7});
  ASSERT_TRUE(response);
  EXPECT_EQ(response->words, std::vector<int32_t>{0});
  EXPECT_TRUE(response->connectedAtAnswer);
  /* ..., sectorgroup -1 */
  EXPECT_EQ(table_rows("EcNprSectorData_7"),
            (std::vector<Row>{{"196608", "1", "1", "0", "0", "0", "0", "0", "7", "0", "1", "-1"},
                              {"262144", "1", "1", "0", "0", "0", "0", "-1", "2", "-1", "0", "-1"}}));
  EXPECT_EQ(traced(TE_DETAIL5, "Illegal"), (std::vector<std::string>{" Illegal radiobuildingblock value is set to 0 ",
                                                                      "Illegal linerate value is set to 0"}));
}

TEST_F(SectorRequestTest, SectorId2LeavesAnExistingSeventhVersionAlone) {
  seed_version("EcNprSectorData_5", {{SECTOR_A, 1, 1, 0, 0, 0, 0, -1, 0, -1, 0}});
  seed_version("EcNprSectorData_7", {{SECTOR_B, 4, 4}});
  auto response = request(MPSW_TA_AUE_SET_SECTOR_ID_2_REQ, {1, SECTOR_A, 7});
  ASSERT_TRUE(response);
  EXPECT_EQ(response->words, std::vector<int32_t>{0});
  EXPECT_EQ(table_rows("EcNprSectorData_7"),
            (std::vector<Row>{{"262144", "4", "4", "0", "0", "0", "0", "0", "0", "0", "0", "-1"}}));
  EXPECT_EQ(traced(TE_INFO, "Target table"),
            std::vector<std::string>{"Target table 'EcNprSectorData_7' present in DB, conversion not needed"});
}

TEST_F(SectorRequestTest, BadInputIsAnsweredWithoutAChange) {
  seed_version("EcNprSectorData_2", {{SECTOR_A}});
  for (SIGSELECT number : {MPSW_TA_AUE_SET_SECTOR_ID_REQ, MPSW_TA_AUE_SET_SECTOR_ID_2_REQ}) {
    auto response = request(number, {2, SECTOR_A, 3});
    ASSERT_TRUE(response);
    EXPECT_EQ(response->words, std::vector<int32_t>{1});
    EXPECT_EQ(table_names(), std::vector<std::string>{"ecnprsectordata_2"});
  }
}

TEST_F(SectorRequestTest, ConvertCarriesEachVersionAsFarAsItsListGoesAndFinishKeepsTheNewest) {
  seed_version("EcNprSectorData_3", {{SECTOR_B, 1, 1, 0, 0, 0, 0, 0, 2, 0}});
  seed_version("EcNprSectorData_6", {{SECTOR_A, 2, 2, 0, 0, 1, 0, 9, 3, 1, 1}});
  auto cfm = trigger("CONVERT");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0);
  /* 3 -> 4 -> 5 (5 -> 6 waits for its request); 6 -> ... -> 10, block 9 renumbered to 1 */
  EXPECT_EQ(table_rows("EcNprSectorData_5"),
            (std::vector<Row>{{"262144", "1", "1", "0", "0", "0", "0", "0", "2", "0", "1"}}));
  EXPECT_EQ(table_columns("EcNprSectorData_10").back(), "noiseFigure");
  EXPECT_EQ(table_rows("EcNprSectorData_10"),
            (std::vector<Row>{{"196608", "2", "2", "0", "0", "1", "0", "1", "3", "1", "1", "-1", "0", "-1"}}));
  stop_service();
  start_service();
  cfm = trigger("FINISH");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0);
  EXPECT_EQ(table_names(), (std::vector<std::string>{"ecnprsectordata_10", "scccemzbtdbid_4"}));
}

/* Only the carriers of the node's sectors are read for their device
** groups: a carrier of a sector without a row, without a device group,
** takes nothing from the conversion. */
TEST_F(SectorRequestTest, ConvertIgnoresACarrierWithoutDeviceGroupOfASectorWithoutRow) {
  seed_version("EcNprSectorData_7", {{102}});
  /* {froid, frequencyId, sectorFroId, carrierFroId, txGainCalValue, txGainCalType, numberOfTxBranches,
  **  ulBandWidth, dlBandWidth, ulFilterProfile, dlFilterProfile, zeqDeviceGroupRef} */
  seed("SccRcCarrier_4", layout_of(radioCarrierFamily, "SccRcCarrier_4"),
       {{1, 0, 102, 0, 0, 0, 1, 50, 50, 0, 0, 5}, {7, 0, 999, 0, 0, 0, 1, 50, 50, 0, 0, nullptr}});
  auto cfm = trigger("CONVERT");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0) << cfm->reason;
  /* ..., sectorgroup, sectorconfiguration, noiseFigure */
  EXPECT_EQ(table_rows("EcNprSectorData_10"),
            (std::vector<Row>{{"102", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "-1", "2", "-1"}}));
}

TEST_F(SectorRequestTest, AFailingRenumberingStopsConvert) {
  seed_version("EcNprSectorData_8", {{SECTOR_A, 2, 2, 0, 0, 1, 0, 9}});
  library().fail_statements("update EcNprSectorData_9");
  auto cfm = trigger("CONVERT");
  library().fail_statements("");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 1);
  EXPECT_EQ(node.traces_with("EcConvert_EcNprSectorData_8_to_EcNprSectorData_9 failed during conversion.").size(), 1u);
  EXPECT_EQ(node.traces_with("Failed to complete a transaction on the new table, error = ").size(), 1u);
  /* The new table, written before the renumbering failed, went with the step. */
  EXPECT_FALSE(has_table("EcNprSectorData_9"));
  EXPECT_FALSE(has_table("EcNprSectorData_10"));
}

/* ---- single steps ---- */

struct SectorTest : ConversionTest {
  void seed_version(const std::string &table, const std::vector<SeedRow> &rows) {
    seed(table, layout_of(sectorFamily, table), rows);
  }
  void seed_carriers(const std::vector<SeedRow> &rows) {
    /* {froid, sectorfroid, zeqdevicegroupref} */
    seed("SccRcCarrier_4", sueColumns(sueInt("theclientsuniqueid"), sueInt("sectorfroid"), sueInt("zeqdevicegroupref")),
         rows);
  }
};

TEST_F(SectorTest, SetParamsFollowsTheBlockTheSectorIdAndTheLineRate) {
  /* ..., radiobuildingblock, sectorid, linerate */
  seed_version("EcNprSectorData_3", {{1, 0, 0, 0, 0, 0, 0, 0, 3, 0},
                                     {2, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                                     {3, 0, 0, 0, 0, 0, 0, -1, -1, 5},
                                     {4, 0, 0, 0, 0, 0, 0, -1, -1, -1}});
  ASSERT_TRUE(run(EcConvert_EcNprSectorData_3_to_EcNprSectorData_4)) << reason;
  EXPECT_EQ(rows("select theclientsuniqueid, setparams from EcNprSectorData_4 order by 1"),
            (std::vector<Row>{{"1", "1"}, {"2", "0"}, {"3", "1"}, {"4", "0"}}));
}

TEST_F(SectorTest, ASectorWhoseValuesAreAllZeroKeepsItsSetParams) {
  seed_version("EcNprSectorData_4", {{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, {2, 0, 0, 0, 0, 0, 0, 14, 0, 0, 0}});
  ASSERT_TRUE(run(EcConvert_EcNprSectorData_4_to_EcNprSectorData_5)) << reason;
  EXPECT_EQ(rows("select theclientsuniqueid, setparams from EcNprSectorData_5 order by 1"),
            (std::vector<Row>{{"1", "1"}, {"2", "1"}}));
}

TEST_F(SectorTest, ASectorWhoseCarriersReferToADeviceGroupGetsConfigurationTwo) {
  seed_carriers({{1, SECTOR_A, 5}, {2, SECTOR_B, -1}});
  /* A before a sector without carriers: the found value does not carry over */
  seed_version("EcNprSectorData_7", {{SECTOR_A}, {SECTOR_C}, {SECTOR_B}});
  ASSERT_TRUE(run(EcConvert_EcNprSectorData_7_to_EcNprSectorData_8)) << reason;
  EXPECT_EQ(rows("select theclientsuniqueid, sectorconfiguration from EcNprSectorData_8 order by 1"),
            (std::vector<Row>{{"196608", "2"}, {"262144", "0"}, {"327680", "0"}}));
}

TEST_F(SectorTest, WithoutTheCarrierTableEverySectorGetsConfigurationZero) {
  seed_version("EcNprSectorData_7", {{SECTOR_A}, {SECTOR_B}});
  ASSERT_TRUE(run(EcConvert_EcNprSectorData_7_to_EcNprSectorData_8)) << reason;
  EXPECT_EQ(rows("select sectorconfiguration from EcNprSectorData_8 order by 1"), (std::vector<Row>{{"0"}, {"0"}}));
  /* Looked for once per step, not once per sector. */
  EXPECT_EQ(traced(TE_INFO, "Source table SccRcCarrier_4 not present in DB").size(), 1u);
}

TEST_F(SectorTest, AFailedCarrierLookupFailsTheStep) {
  seed_carriers({{1, SECTOR_A, 5}});
  seed_version("EcNprSectorData_7", {{SECTOR_A}});
  library().fail_statements("from SccRcCarrier_4");
  EXPECT_FALSE(run(EcConvert_EcNprSectorData_7_to_EcNprSectorData_8));
  library().fail_statements("");
  EXPECT_EQ(traced(TE_ERROR, "Failed to complete a query on the old table, error = ").size(), 1u);
  /* No sector is written with a configuration that was never looked up. */
  EXPECT_FALSE(has_table("EcNprSectorData_8"));
}

/* A carrier whose device group cannot be read fails the step only when a
** sector of the table looks for its carriers: the carriers are read once
** for all sectors, but a carrier nobody looks for costs nothing, and a
** carrier whose sector cannot be read belongs to no sector. */
TEST_F(SectorTest, AnUnreadableCarrierFailsTheStepOnlyWhenItsSectorLooksForIt) {
  struct Case {
    const char *what;
    SeedRow carrier;   /* {froid, sectorfroid, zeqdevicegroupref}, beside carrier {1, 102, 5} */
    const char *fault; /* the step fails with this trace; null: it converts */
  };
  const Case cases[] = {
      {"no group, sector without row", {7, 999, nullptr}, nullptr},
      {"group no number, sector without row", {7, 999, "x"}, nullptr},
      {"sector no number", {7, "x", nullptr}, nullptr},
      {"no group, the sector's last carrier", {7, 102, nullptr},
       "Error when copying zeqdevicegroupref column, error = 8"},
      {"no group, the sector's first carrier", {0, 102, nullptr},
       "Error when copying zeqdevicegroupref column, error = 8"},
      {"group no number, the sector's carrier", {7, 102, "x"},
       "Error when copying zeqdevicegroupref column, error = 10"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    start_case();
    seed_carriers({{1, 102, 5}, c.carrier});
    seed_version("EcNprSectorData_7", {{102}, {103}}); /* 103 has no carrier */
    if (c.fault == nullptr) {
      ASSERT_TRUE(run(EcConvert_EcNprSectorData_7_to_EcNprSectorData_8)) << reason;
      EXPECT_EQ(rows("select theclientsuniqueid, sectorconfiguration from EcNprSectorData_8 order by 1"),
                (std::vector<Row>{{"102", "2"}, {"103", "0"}}));
      EXPECT_EQ(traced(TE_ERROR, "Error when copying"), std::vector<std::string>{});
    } else {
      EXPECT_FALSE(run(EcConvert_EcNprSectorData_7_to_EcNprSectorData_8));
      EXPECT_EQ(traced(TE_ERROR, "Error when copying"), std::vector<std::string>{c.fault});
      /* No sector is written with a configuration that could not be worked out. */
      EXPECT_FALSE(has_table("EcNprSectorData_8"));
    }
  }
}

/* The carriers are read at the first sector that looks for its own, and
** as a query of one sector's carriers would read them: a carrier table
** whose query cannot run (it lacks sectorFroId) fails only a step with a
** sector to look for, and one that lacks the device group fails only a
** sector that has carriers. Either failure names the table in the reason
** and leaves no new table. */
TEST_F(SectorTest, TheCarrierTableIsReadOnlyWhenASectorLooksForItsCarriers) {
  const auto withoutSector = sueColumns(sueInt("theclientsuniqueid"), sueInt("zeqdevicegroupref"));
  const auto withoutGroup = sueColumns(sueInt("theclientsuniqueid"), sueInt("sectorfroid"));
  constexpr char kReason[] =
      "Execution error: Data conversion failure for database table ecnprsectordata_7 to ecnprsectordata_8, Error "
      "reading lookup table SccRcCarrier_4.";
  struct Case {
    const char *what;
    SueTemplate carrierLayout;
    std::vector<SeedRow> carriers;
    std::vector<SeedRow> sectors;
    bool fails;
    std::vector<Row> configurations = {}; /* when the step converts */
  };
  const Case cases[] = {
      {"no sector, no sectorFroId", withoutSector, {{1, 5}}, {}, false, {}},
      {"a sector, no sectorFroId", withoutSector, {{1, 5}}, {{SECTOR_A}}, true},
      {"a sector without carriers, no device group", withoutGroup, {{1, SECTOR_A}}, {{SECTOR_B}}, false,
       {{"262144", "0"}}},
      {"a sector with carriers, no device group", withoutGroup, {{1, SECTOR_A}}, {{SECTOR_A}}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    start_case();
    seed("SccRcCarrier_4", c.carrierLayout, c.carriers);
    seed_version("EcNprSectorData_7", c.sectors);
    const size_t statementsBefore = statements().size();
    if (!c.fails) {
      ASSERT_TRUE(run(EcConvert_EcNprSectorData_7_to_EcNprSectorData_8)) << reason;
      EXPECT_EQ(rows("select theclientsuniqueid, sectorconfiguration from EcNprSectorData_8 order by 1"),
                c.configurations);
    } else {
      EXPECT_FALSE(run(EcConvert_EcNprSectorData_7_to_EcNprSectorData_8));
      EXPECT_STREQ(reason, kReason);
      EXPECT_FALSE(has_table("EcNprSectorData_8"));
    }
    const std::vector<std::string> all = statements();
    size_t carrierQueries = 0;
    for (size_t i = statementsBefore; i < all.size(); i++)
      if (all[i].find("from SccRcCarrier_4") != std::string::npos) carrierQueries++;
    EXPECT_EQ(carrierQueries, c.sectors.empty() ? 0u : 1u);
  }
}

TEST_F(SectorTest, EverySectorTakesTheDeviceGroupOfItsLastCarrierFromOneReadOfTheCarriers) {
  constexpr int32_t SECTOR_D = 0x60000; /* 393216 */
  /* {froid, sectorfroid, zeqdevicegroupref}, in table order */
  seed_carriers({{1, SECTOR_A, 5},          /* A: a group, then none: the last carrier has none */
                 {2, SECTOR_B, -1},         /* B: none, then a group: the last carrier has one */
                 {3, SECTOR_D, 3},          /* D: one carrier with a group */
                 {4, SECTOR_A, -1},
                 {5, SECTOR_B, 7},
                 {6, nullptr, 9}});         /* a carrier of no sector counts for none */
  seed_version("EcNprSectorData_7", {{SECTOR_A}, {SECTOR_B}, {SECTOR_C}, {SECTOR_D}}); /* C has no carrier */
  ASSERT_TRUE(run(EcConvert_EcNprSectorData_7_to_EcNprSectorData_8)) << reason;
  EXPECT_EQ(rows("select theclientsuniqueid, sectorconfiguration from EcNprSectorData_8 order by 1"),
            (std::vector<Row>{{"196608", "0"}, {"262144", "2"}, {"327680", "0"}, {"393216", "2"}}));
  size_t carrierQueries = 0;
  for (const std::string &statement : statements())
    if (statement.find("from SccRcCarrier_4") != std::string::npos) carrierQueries++;
  EXPECT_EQ(carrierQueries, 1u) << "the carriers are read once for all four sectors";
  EXPECT_EQ(traced(TE_INFO, "sectorConfigurationValue->data.i_value = "),
            (std::vector<std::string>{"sectorConfigurationValue->data.i_value = 0",
                                      "sectorConfigurationValue->data.i_value = 2",
                                      "sectorConfigurationValue->data.i_value = 0",
                                      "sectorConfigurationValue->data.i_value = 2"}));
}

TEST_F(SectorTest, RadioBuildingBlocksAreRenumberedOnce) {
  /* ..., radiobuildingblock */
  seed_version("EcNprSectorData_8", {{1, 0, 0, 0, 0, 0, 0, 9},
                                     {2, 0, 0, 0, 0, 0, 0, 10},
                                     {3, 0, 0, 0, 0, 0, 0, 13},
                                     {4, 0, 0, 0, 0, 0, 0, 14},
                                     {5, 0, 0, 0, 0, 0, 0, 1},
                                     {6, 0, 0, 0, 0, 0, 0, 16}});
  ASSERT_TRUE(run(EcConvert_EcNprSectorData_8_to_EcNprSectorData_9)) << reason;
  EXPECT_EQ(rows("select theclientsuniqueid, radiobuildingblock from EcNprSectorData_9 order by 1"),
            (std::vector<Row>{{"1", "1"}, {"2", "16"}, {"3", "8"}, {"4", "17"}, {"5", "1"}, {"6", "16"}}));
}

TEST_F(SectorTest, TheStepsWithTheirOwnCheckNameTheAbsentTable) {
  EXPECT_TRUE(run(EcConvert_EcNprSectorData_7_to_EcNprSectorData_8));
  EXPECT_TRUE(run(EcConvert_EcNprSectorData_8_to_EcNprSectorData_9));
  EXPECT_TRUE(run(EcConvert_EcNprSectorData_9_to_EcNprSectorData_10));
  EXPECT_EQ(traced(TE_INFO, "not present in DB, conversion not needed"),
            (std::vector<std::string>{"Source table 'EcNprSectorData_7' not present in DB, conversion not needed",
                                      "Source table 'EcNprSectorData_8' not present in DB, conversion not needed",
                                      "Source table 'EcNprSectorData_9' not present in DB, conversion not needed"}));
}

TEST_F(SectorTest, TheUncalledFirstLinkCapsTheTransmitterBranches) {
  /* {froid, frequencyplanes, nooftxbranches} */
  seed("EqcNprSectorData_2", layout_of(sectorFamily, "EqcNprSectorData_2"),
       {{1, 2, 4}, {2, 3, 1}});
  ASSERT_TRUE(run(EcConvert_EqcNprSectorData_2_to_EcNprSectorData_1)) << reason;
  EXPECT_EQ(rows("select theclientsuniqueid, nooftxbranches from EcNprSectorData_1 order by 1"),
            (std::vector<Row>{{"1", "2"}, {"2", "1"}}));
}

}  // namespace
