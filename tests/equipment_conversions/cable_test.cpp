/*
** Cable tables: the oil and antenna feeder cables through Vesmar's own
** CONVERT and FINISH runs, SET_CABLE_DATA's connector ids for the RF
** cables, its answer before the disconnect and its bad input.
*/
#include <gtest/gtest.h>

#include "cable_tables.h"
#include "equipment_requests.h"

using namespace conversion_test;
using equipment_test::EquipmentRequestTest;

namespace {

// The oil and RF cable steps each list the two connector columns, which this file sees CONVERT
// renumber for oil cables and SET_CABLE_DATA set for RF cables.
CONVERSION_FAMILY_CHECKS(CableFamily, cableFamily, {.rules = {
    {"EcConvert_EqcNprOilCableData_2_to_EcNprOilCableData_1", {"objectaconnectorid", "objectbconnectorid"}},
    {"EcConvert_EqcNprRfCableData_2_to_EcNprRfCableData_1", {"objectaconnectorid", "objectbconnectorid"}},
}});

struct CableRunTest : EquipmentRequestTest {
  void seed_table(const std::string &table, const std::vector<SeedRow> &rows) {
    seed(table, layout_of(cableFamily, table), rows);
  }
  /* An antenna feeder cable whose 65 values are 1 to 65. */
  void seed_feeder() {
    SeedRow feeder;
    // The values 1..65 fill the columns in table order: id 1, abConnectorId 5, dlAttenuation1 6,
    // ulAttenuation1 21, electricalDlDelay1 36 and electricalUlDelay15 65, as the count query
    // below checks.
    for (int value = 1; value <= 65; value++) feeder.push_back(value);
    seed_table("EqcNprAntFeedCableData_5", {feeder});
  }
};

TEST_F(CableRunTest, ConvertRenumbersTheOilCableConnectorsAndExtendsTheFeederCables) {
  /* {froid, objectainstanceid, objectaconnectorid, objectbinstanceid, objectbconnectorid} */
  seed_table("EqcNprOilCableData_2", {{1, 10, 46, 11, 42}, {2, 10, 42, 11, 46}});
  seed_feeder();
  auto cfm = trigger("CONVERT");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0);
  EXPECT_EQ(table_rows("EcNprOilCableData_1"),
            (std::vector<Row>{{"1", "10", "86", "11", "88"}, {"2", "10", "42", "11", "46"}}));
  EXPECT_EQ(traced(TE_DETAIL5, "Oilcable got new"),
            (std::vector<std::string>{"Oilcable got new objectAConnectorId 86", "Oilcable got new objectBConnectorId 88"}));

  const std::vector<std::string> columns = table_columns("EcNprAntFeedCableData_1");
  // The 81 columns are the 65 of version 5 and 16 new ones, four ranges for each of the four
  // series; index 64 is the last old column and index 65 the first new one.
  ASSERT_EQ(columns.size(), 81u);
  EXPECT_EQ(std::vector<std::string>(columns.begin(), columns.begin() + 6),
            (std::vector<std::string>{"theclientsuniqueid", "objectAFroId", "objectAConnectorId", "antennaBranchRef",
                                      "abConnectorId", "dlAttenuation1"}));
  EXPECT_EQ(std::vector<std::string>(columns.begin() + 64, columns.begin() + 66),
            (std::vector<std::string>{"electricalUlDelay15", "dlAttenuationPerFqRange1"}));
  EXPECT_EQ(columns.back(), "electricalUlDelayPerFqRange4");
  /* The 65 old values kept, -1 in the 16 new columns. */
  EXPECT_EQ(rows("select count(*) from EcNprAntFeedCableData_1 where theclientsuniqueid = 1 and abConnectorId = 5 "
                 "and dlAttenuation1 = 6 and ulAttenuation1 = 21 and electricalDlDelay1 = 36 and "
                 "electricalUlDelay15 = 65 and dlAttenuationPerFqRange1 = -1 and electricalUlDelayPerFqRange4 = -1"),
            (std::vector<Row>{{"1"}}));
  // All eight sampled new columns are -1, so they sum to -8.
  EXPECT_EQ(rows("select dlAttenuationPerFqRange1 + dlAttenuationPerFqRange4 + ulAttenuationPerFqRange1 + "
                 "ulAttenuationPerFqRange4 + electricalDlDelayPerFqRange1 + electricalDlDelayPerFqRange4 + "
                 "electricalUlDelayPerFqRange1 + electricalUlDelayPerFqRange4 from EcNprAntFeedCableData_1"),
            (std::vector<Row>{{"-8"}}));

  stop_service();
  // The service is restarted before FINISH, as in the battery run.
  start_service();
  cfm = trigger("FINISH");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0);
  // FINISH leaves only the two newest cable tables and scccemzbtdbid_4.
  EXPECT_EQ(table_names(), (std::vector<std::string>{"ecnprantfeedcabledata_1", "ecnproilcabledata_1", "scccemzbtdbid_4"}));
}

TEST_F(CableRunTest, AFailingFeederCopyStopsConvert) {
  seed_feeder();
  library().fail_statements("insert into ecnprantfeedcabledata_1");
  auto cfm = trigger("CONVERT");
  library().fail_statements("");
  ASSERT_TRUE(cfm);
  // A failed insert into the new feeder table ends CONVERT with result 1 and one trace naming the
  // step.
  EXPECT_EQ(cfm->result, 1);
  EXPECT_EQ(node.traces_with("EcConvert_EqcNprAntFeedCableData_5_to_EcNprAntFeedCableData_1 failed during "
                             "conversion.").size(),
            1u);
}

TEST_F(CableRunTest, CableDataGivesTheNamedRfCablesTheirConnectorsFromTheFirstElement) {
  /* {froid, dlattenuation, ulattenuation, electricaldldelay, electricaluldelay,
  **  objectainstanceid, objectaconnectorid, objectbinstanceid, objectbconnectorid} */
  seed_table("EqcNprRfCableData_2", {{0x900, 1, 2, 3, 4, 10, 20, 11, 21}, {0x901, 1, 2, 3, 4, 10, 22, 11, 23}});
  /* n, then {rfCableFroId, objectAConnectorId, objectBConnectorId}; 0x900 twice */
  auto response = request(MPSW_TA_AUE_SET_CABLE_DATA_REQ, {3, 0x900, 5, 6, 0x900, 7, 8, 0x905, 1, 1});
  ASSERT_TRUE(response);
  EXPECT_EQ(response->words, std::vector<int32_t>{0});
  EXPECT_TRUE(response->connectedAtAnswer); /* answered before the disconnect */
  EXPECT_EQ(table_rows("EcNprRfCableData_1"), (std::vector<Row>{{"2304", "1", "2", "3", "4", "10", "5", "11", "6"},
                                                                {"2305", "1", "2", "3", "4", "10", "22", "11", "23"}}));
  // Only the changed connectors are traced, and only once for 0x900.
  EXPECT_EQ(traced(TE_DETAIL5, "RfCable froid"),
            (std::vector<std::string>{"RfCable froid 2304 got new objectAConnectorId 5",
                                      "RfCable froid 2304 got new objectBConnectorId 6"}));
}

TEST_F(CableRunTest, BadCableDataIsAnsweredWithoutAChange) {
  seed_table("EqcNprRfCableData_2", {{0x900}});
  // The inputs are a count of 2 with one triple, a negative count, and a triple cut short; each
  // gets result 1, and no new table appears.
  for (const auto &words : std::vector<std::vector<int32_t>>{{2, 0x900, 5, 6}, {-1, 0x900, 5, 6}, {1, 0x900, 5}}) {
    auto response = request(MPSW_TA_AUE_SET_CABLE_DATA_REQ, words);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->words, std::vector<int32_t>{1});
    EXPECT_EQ(table_names(), std::vector<std::string>{"eqcnprrfcabledata_2"});
  }
}

struct CableTest : ConversionTest {};

TEST_F(CableTest, AnAbsentFeederTableIsNamedInItsOwnSpelling) {
  // Run with no tables at all, the step still succeeds and traces the missing source.
  EXPECT_TRUE(run(EcConvert_EqcNprAntFeedCableData_5_to_EcNprAntFeedCableData_1));
  EXPECT_EQ(traced(TE_INFO, "not present in DB"),
            std::vector<std::string>{
                "Source table 'EqcNprAntFeedCableData_5' not present in DB, conversion not needed"});
}

}  // namespace
