/*
** Cable table services through Vesmar's own service: CREATE_ANT_FEEDER_CABLE
** (copies of feeder cables, their ids in the one id space of the cable
** tables, only the copies made in the answer), CREATE_CABLE (the radio unit
** cable table created when missing), and the feeder connector repair that
** CONVERT runs.
*/
#include <gtest/gtest.h>

#include "antenna_branch_equipment_tables.h"
#include "cable_services.h"
#include "cable_tables.h"
#include "equipment_requests.h"
#include "sector_tables.h"

using namespace conversion_test;
using equipment_test::EquipmentRequestTest;

namespace {

// These are the columns for seeding EcNprNujCableData_1 by hand, the same four CREATE_CABLE gives
// the table when it makes it itself, but without its persistent keyword.
constexpr char kNujColumns[] =
    "(theclientsuniqueid integer primary key, guxPiuInstanceId integer, objectAConnectorId integer, "
    "xubPiuInstanceId integer)";

/* What the cable tests seed: the cable tables of the shared id space. */
template <typename Base>
struct CableSeeding : Base {
  /* {theclientsuniqueid, objectAFroId, objectAConnectorId, antennaBranchRef, abConnectorId, dl..., ul..., ...} */
  void seed_feeders(const std::vector<SeedRow> &rows) {
    // Rows may be shorter than the version 5 layout; the tests give only the leading values they
    // need, with the id first.
    this->seed("EqcNprAntFeedCableData_5", layout_of(cableFamily, "EqcNprAntFeedCableData_5"), rows);
  }
  void seed_ids(const std::string &table, const std::string &columns, const std::vector<int> &ids) {
    this->exec("create table " + table + " " + columns);
    // Only the id is filled, so the other columns stay NULL, as the row 40 read back in the radio
    // unit cable test shows.
    for (int id : ids) this->exec("insert into " + table + " (theclientsuniqueid) values (" + std::to_string(id) + ")");
  }
  void seed_digital(const std::vector<int> &ids) {
    seed_ids("EqcNprDigCableData_1", "(theclientsuniqueid integer primary key, objectainstanceid integer)", ids);
  }
  void seed_rf(const std::vector<int> &ids) {
    // The RF table takes its real layout, while the digital and radio unit cable tables get only
    // the columns given here.
    this->create("EcNprRfCableData_1", layout_of(cableFamily, "EcNprRfCableData_1"));
    for (int id : ids) this->exec("insert into EcNprRfCableData_1 (theclientsuniqueid) values (" + std::to_string(id) + ")");
  }
  void seed_nuj(const std::vector<int> &ids) { seed_ids("EcNprNujCableData_1", kNujColumns, ids); }
  std::vector<Row> feeder_ids() { return this->rows("select theclientsuniqueid from EqcNprAntFeedCableData_5"); }
};

/* Feeder cable 5 holds the numbers 2 to 65 in its columns after the id,
** in table order. */
SeedRow numberedFeeder() {
  // With the id 5 first, the k-th column holds k: objectAFroId 2, objectAConnectorId 3,
  // dlAttenuation1..15 6..20, ulAttenuation1..15 21..35, electricalDlDelay1..15 36..50 and
  // electricalUlDelay1..15 51..65.
  SeedRow feeder{5};
  for (int value = 2; value <= 65; value++) feeder.push_back(value);
  return feeder;
}

struct CableServiceTest : CableSeeding<EquipmentRequestTest> {
  void SetUp() override {
    CableSeeding<EquipmentRequestTest>::SetUp();
    ecCableServicesLoaded();
    // INFO and DETAIL9 are added to the default mask of the main process because the traced()
    // checks below match lines at those levels.
    node.traces().set_mask("MPSWAUE_main", TE_DEFAULT_MASK | (1u << TE_INFO) | (1u << TE_DETAIL5) |
                                               (1u << TE_DETAIL9) | (1u << TE_REQUEST_DETAIL));
  }
  std::vector<int32_t> copy_cables(const std::vector<int32_t> &feeders) {
    // The request is the count of cables followed by their ids, so {5, 9} becomes {2, 5, 9}.
    std::vector<int32_t> words{static_cast<int32_t>(feeders.size())};
    words.insert(words.end(), feeders.begin(), feeders.end());
    auto response = request(MPSW_TA_AUE_CREATE_ANT_FEEDER_CABLE_REQ, words);
    EXPECT_TRUE(response);
    if (!response) return {};
    EXPECT_TRUE(response->connectedAtAnswer); /* answered before the disconnect */
    return response->words;
  }
  /* cableType 3 between radio units 0x100 (connector 7) and 0x200. */
  std::vector<int32_t> create_cable() {
    // The words are cableType, the A radio unit (stored as guxPiuInstanceId 256), its connector 7
    // and the B radio unit (xubPiuInstanceId 512); the type is not among the table's columns, and
    // the answer is {result, new id}.
    auto response = request(MPSW_TA_AUE_CREATE_CABLE_REQ, {3, 0x100, 7, 0x200});
    EXPECT_TRUE(response);
    if (!response) return {};
    EXPECT_FALSE(response->connectedAtAnswer); /* disconnected before the answer */
    return response->words;
  }
};

/* ---- CREATE_ANT_FEEDER_CABLE ---- */

TEST_F(CableServiceTest, CopiesGetIdsAboveEveryCableTableAndTheAnswerPairsThem) {
  // The highest ids are feeder 12, digital 20 and RF 31, so the copies of 5 and 9 take 32 and 33.
  // The answer is two words, then the pairs, then one zero pair: 2 + 2 × (copies + 1) words, 8
  // here.
  seed_feeders({numberedFeeder(), {9, 1000, 7, 1004, 1005}, {12}});
  seed_digital({20});
  // In each copy objectAConnectorId becomes 90 and every downlink attenuation and delay becomes
  // -1, while the other values are copied; cable 9's copy 33 keeps 1000, 1004 and 1005, and its
  // unseeded uplink values read -1.
  seed_rf({31});
  /* result, c, c pairs {oldFroId, newFroId}, room for one pair more */
  EXPECT_EQ(copy_cables({5, 9}), (std::vector<int32_t>{0, 2, 5, 32, 9, 33, 0, 0}));
  /* id, objectAFroId, objectAConnectorId, antennaBranchRef, abConnectorId, then the first and
  ** last of the dl attenuations, ul attenuations, dl delays, ul delays */
  EXPECT_EQ(rows("select theclientsuniqueid, objectAFroId, objectAConnectorId, antennaBranchRef, abConnectorId, "
                 "dlAttenuation1, dlAttenuation15, ulAttenuation1, ulAttenuation15, electricalDlDelay1, "
                 "electricalDlDelay15, electricalUlDelay1, electricalUlDelay15 from EqcNprAntFeedCableData_5 "
                 "where theclientsuniqueid > 12 order by 1"),
            (std::vector<Row>{{"32", "2", "90", "4", "5", "-1", "-1", "21", "35", "-1", "-1", "51", "65"},
                              {"33", "1000", "90", "1004", "1005", "-1", "-1", "-1", "-1", "-1", "-1", "-1", "-1"}}));
  /* Cable 32 in full: 15 downlink attenuations and delays of -1, the uplink ones 21..35 and 51..65. */
  std::string sums;
  // One query sums each series over its 15 columns: -15 for the downlink attenuations and delays,
  // 21+…+35 = 420 and 51+…+65 = 870 for the uplink ones kept from cable 5.
  for (const char *series : {"dlAttenuation", "ulAttenuation", "electricalDlDelay", "electricalUlDelay"}) {
    sums += sums.empty() ? "select " : ", ";
    for (int i = 1; i <= 15; i++) sums += (i > 1 ? " + " : "") + std::string(series) + std::to_string(i);
  }
  EXPECT_EQ(rows(sums + " from EqcNprAntFeedCableData_5 where theclientsuniqueid = 32"),
            (std::vector<Row>{{"-15", "420", "-15", "870"}}));
  /* The originals stay as they were. */
  EXPECT_EQ(rows("select objectAConnectorId, dlAttenuation1 from EqcNprAntFeedCableData_5 where theclientsuniqueid = 5"),
            (std::vector<Row>{{"3", "6"}}));
  // Each copy is traced with its new id, in the order of the request.
  EXPECT_EQ(traced(TE_INFO, "Adding row for the new cable"),
            (std::vector<std::string>{"Adding row for the new cable (froid=32)",
                                      "Adding row for the new cable (froid=33)"}));
}

TEST_F(CableServiceTest, NewIdsStayAboveTheHighestEverSeenAndEachAnswerHoldsItsOwnCopies) {
  seed_feeders({{5}, {9}});
  seed_digital({20});
  seed_rf({31});
  EXPECT_EQ(copy_cables({5}), (std::vector<int32_t>{0, 1, 5, 32, 0, 0}));
  /* The copy and the highest RF cable go; 32 is still not given again. */
  exec("delete from EqcNprAntFeedCableData_5 where theclientsuniqueid = 32; delete from EcNprRfCableData_1");
  // With copy 32 and the whole RF table gone, the highest id left in the tables is 20, yet the
  // next copy gets 33: the service stays above the highest id it has given or seen, and each
  // answer lists only its own copy.
  EXPECT_EQ(copy_cables({9}), (std::vector<int32_t>{0, 1, 9, 33, 0, 0}));
  EXPECT_EQ(feeder_ids(), (std::vector<Row>{{"5"}, {"9"}, {"33"}}));
}

TEST_F(CableServiceTest, TheRadioUnitCablesShareTheIdSpaceOfTheFeederCables) {
  seed_feeders({{5}});
  seed_digital({20});
  seed_rf({31});
  seed_nuj({40});
  // The radio unit cable 40 is the highest, so the copy takes 41; CREATE_CABLE and the next copy
  // then take 42 and 43 from the same count.
  EXPECT_EQ(copy_cables({5}), (std::vector<int32_t>{0, 1, 5, 41, 0, 0}));
  EXPECT_EQ(create_cable(), (std::vector<int32_t>{0, 42}));
  EXPECT_EQ(copy_cables({5}), (std::vector<int32_t>{0, 1, 5, 43, 0, 0}));
  EXPECT_EQ(feeder_ids(), (std::vector<Row>{{"5"}, {"41"}, {"43"}}));
  // The seeded row 40 has only its id; row 42 holds the request's 0x100, 7 and 0x200 in decimal.
  EXPECT_EQ(table_rows("EcNprNujCableData_1"),
            (std::vector<Row>{{"40", "NULL", "NULL", "NULL"}, {"42", "256", "7", "512"}}));
}

TEST_F(CableServiceTest, AListedCableWithoutARowIsLeftOutOfTheAnswer) {
  seed_feeders({{5}, {9}});
  seed_digital({20});
  // With no RF table the highest id is digital 20; 77 and 78 have no row, so only 5 and 9 are
  // copied, to 21 and 22, and the count says 2.
  EXPECT_EQ(copy_cables({77, 5, 78, 9}), (std::vector<int32_t>{0, 2, 5, 21, 9, 22, 0, 0}));
  // A request in which every listed cable is missing is still answered with result 0 and a count
  // of 0, in four words.
  EXPECT_EQ(copy_cables({77}), (std::vector<int32_t>{0, 0, 0, 0}));
  EXPECT_EQ(feeder_ids(), (std::vector<Row>{{"5"}, {"9"}, {"21"}, {"22"}}));
  // Each missing id is traced as an error of its own, once for every request it appears in.
  EXPECT_EQ(traced(TE_ERROR, "not found in"),
            (std::vector<std::string>{
                "Antenna feeder cable 77 not found in EqcNprAntFeedCableData_5, no copy made",
                "Antenna feeder cable 78 not found in EqcNprAntFeedCableData_5, no copy made",
                "Antenna feeder cable 77 not found in EqcNprAntFeedCableData_5, no copy made"}));
}

TEST_F(CableServiceTest, WithoutTheFeederOrTheDigitalCableTableNothingIsCopiedNorReported) {
  struct Case {
    bool feeders, digital;
    const char *absent;
  };
  for (const Case &c : {Case{true, false, "Source table 'EqcNprDigCableData_1' not present in DB, conversion not needed"},
                        Case{false, true,
                             "Source table 'EqcNprAntFeedCableData_5' not present in DB, conversion not needed"}}) {
    // Both tables are dropped and the traces cleared before each case, so one absent table and its
    // single trace are checked at a time.
    exec("drop table if exists EqcNprAntFeedCableData_5; drop table if exists EqcNprDigCableData_1");
    node.traces().clear();
    if (c.feeders) seed_feeders({{5}});
    if (c.digital) seed_digital({20});
    // The answer is result 0 with no pairs: a missing source table is not an error here.
    EXPECT_EQ(copy_cables({5}), (std::vector<int32_t>{0, 0, 0, 0})) << c.absent;
    EXPECT_EQ(traced(TE_INFO, "not present in DB"), std::vector<std::string>{c.absent});
    if (c.feeders) {
      EXPECT_EQ(feeder_ids(), std::vector<Row>{{"5"}});
    }
  }
}

TEST_F(CableServiceTest, WithoutTheRfCableTableTheOtherTablesGiveTheId) {
  seed_feeders({{5}});
  seed_digital({20});
  // The id comes from the feeder and digital tables alone: 20 + 1.
  EXPECT_EQ(copy_cables({5}), (std::vector<int32_t>{0, 1, 5, 21, 0, 0}));
  EXPECT_EQ(traced(TE_INFO, "not present in DB"),
            std::vector<std::string>{"Source table 'EcNprRfCableData_1' not present in DB, conversion not needed"});
}

TEST_F(CableServiceTest, AFailedCopyIsAnsweredWithResultOneAndTheCopiesMadeBeforeIt) {
  // Cable 9 fills its first 22 values, ending with ulAttenuation2, and leaves ulAttenuation3, its
  // 23rd, NULL.
  seed_feeders({{5}, {9, 1, 2, 3, 4, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, nullptr}});
  seed_digital({20});
  // The copy of 5 to 21 is made and kept; the copy of 9 stops on the NULL, so the answer has
  // result 1 with the one pair made before it, and no row for 9's copy is left.
  EXPECT_EQ(copy_cables({5, 9}), (std::vector<int32_t>{1, 1, 5, 21, 0, 0}));
  EXPECT_EQ(traced(TE_ERROR, "Error when copying"),
            std::vector<std::string>{"Error when copying ulattenuation3 column, error = 8"});
  EXPECT_EQ(feeder_ids(), (std::vector<Row>{{"5"}, {"9"}, {"21"}}));

  // With every insert into the feeder table failing, not even the first copy is made, and the
  // answer has result 1 and a count of 0.
  library().fail_statements("insert into EqcNprAntFeedCableData_5");
  EXPECT_EQ(copy_cables({5}), (std::vector<int32_t>{1, 0, 0, 0}));
  library().fail_statements("");
  EXPECT_EQ(traced(TE_ERROR, "Failed to complete a transaction on the new table").size(), 1u);
  EXPECT_EQ(feeder_ids(), (std::vector<Row>{{"5"}, {"9"}, {"21"}}));
}

TEST_F(CableServiceTest, AFeederCableRequestThatDoesNotFitIsRefusedWithoutAChange) {
  seed_feeders({{5}});
  seed_digital({20});
  // One request has a negative count, the other a count of 2 with only one id after it; each is
  // refused with result 1 in four words.
  for (const auto &words : std::vector<std::vector<int32_t>>{{-1}, {2, 5}}) {
    auto response = request(MPSW_TA_AUE_CREATE_ANT_FEEDER_CABLE_REQ, words);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->words, (std::vector<int32_t>{1, 0, 0, 0}));
  }
  EXPECT_EQ(feeder_ids(), std::vector<Row>{{"5"}});
}

/* ---- CREATE_CABLE ---- */

TEST_F(CableServiceTest, TheRadioUnitCableTableIsCreatedAndTheCableAddedAfterTheHighestId) {
  seed_feeders({{5}});
  seed_digital({20});
  seed_rf({31});
  // The highest id is RF 31, so the first radio unit cable takes 32.
  EXPECT_EQ(create_cable(), (std::vector<int32_t>{0, 32}));
  EXPECT_EQ(table_columns("EcNprNujCableData_1"),
            (std::vector<std::string>{"theclientsuniqueid", "guxPiuInstanceId", "objectAConnectorId",
                                      "xubPiuInstanceId"}));
  EXPECT_EQ(table_rows("EcNprNujCableData_1"), (std::vector<Row>{{"32", "256", "7", "512"}}));
  EXPECT_EQ(traced(TE_INFO, "EcNprNujCableData_1"),
            std::vector<std::string>{
                "Target table 'EcNprNujCableData_1' not present in DB, conversion need create it"});
  EXPECT_EQ(traced(TE_DETAIL9, "ecNprCreateNujCable"),
            std::vector<std::string>{
                "ecNprCreateNujCable:: Running query: CREATE TABLE EcNprNujCableData_1 (persistent, "
                "theclientsuniqueid integer primary key, guxPiuInstanceId integer, objectAConnectorId integer, "
                "xubPiuInstanceId integer)"});
  /* The second cable counts from the first. */
  EXPECT_EQ(create_cable(), (std::vector<int32_t>{0, 33}));
  EXPECT_EQ(traced(TE_INFO, "Adding row"),
            (std::vector<std::string>{"Adding row for the new nujCable (froid=32)",
                                      "Adding row for the new nujCable (froid=33)"}));
}

TEST_F(CableServiceTest, NoCableIsCreatedWhenTheCableTablesAreEmptyOrMissing) {
  seed_feeders({});
  // With feeders but no digital cable table no id can be given, so the answer is result 0 with id
  // -1, and the radio unit table is not made.
  EXPECT_EQ(create_cable(), (std::vector<int32_t>{0, -1})); /* no digital cable table */
  EXPECT_FALSE(has_table("EcNprNujCableData_1"));
  seed_digital({});
  EXPECT_EQ(create_cable(), (std::vector<int32_t>{0, -1})); /* every table empty */
  EXPECT_EQ(table_rows("EcNprNujCableData_1"), std::vector<Row>{});
}

TEST_F(CableServiceTest, AFailedCableInsertIsAnsweredWithResultOne) {
  seed_feeders({{5}});
  seed_digital({20});
  seed_nuj({});
  library().fail_statements("insert into EcNprNujCableData_1");
  // A failed insert gives result 1 and id -1, and no row stays.
  EXPECT_EQ(create_cable(), (std::vector<int32_t>{1, -1}));
  library().fail_statements("");
  EXPECT_EQ(table_rows("EcNprNujCableData_1"), std::vector<Row>{});
}

/* ---- the feeder connector repair ---- */

/* Sectors of radio building blocks 7 and 6 (and 5, not repaired), their
** branches 1 and 2, and the feeder cables on them. */
template <typename Base>
struct RepairSeeding : CableSeeding<Base> {
  /* {id, frequencyplanes, nooftxbranches, withtma, withret, initiated, txdiversity, radiobuildingblock} */
  void seed_sectors(const std::string &table, const std::vector<std::pair<int, int>> &sectorBlocks) {
    std::vector<SeedRow> rows;
    // Every sector gets the same values in the columns after the id except the last, the radio
    // building block, which is the only value these tests vary.
    for (auto [sector, block] : sectorBlocks) rows.push_back({sector, 1, 1, 0, 0, 1, 0, block});
    this->seed(table, layout_of(sectorFamily, table), rows);
  }
  /* {id, sectorfroid, branchname} */
  void seed_branches(const std::vector<SeedRow> &rows) {
    this->seed("EcNprAntennaBranchData_5", layout_of(equipmentAntennaBranchFamily, "EcNprAntennaBranchData_5"), rows);
  }
  void seed_site(const std::string &sectorTable) {
    // Sector 1 is on block 7, sector 2 on block 6 and sector 3 on block 5; branches 11 and 12 are
    // names 1 and 2 of sector 1, branch 21 is name 1 of sector 2, and branch 31 is name 1 of
    // sector 3.
    seed_sectors(sectorTable, {{1, 7}, {2, 6}, {3, 5}});
    seed_branches({{11, 1, 1}, {12, 1, 2}, {21, 2, 1}, {31, 3, 1}});
    /* {id, objectAFroId, objectAConnectorId, antennaBranchRef} */
    this->seed_feeders({{101, 0, 10, 11}, {102, 0, 10, 12}, {103, 0, 92, 21}, {104, 0, 10, 31}, {105, 0, 11, 21}});
  }
};

struct CableRepairRunTest : RepairSeeding<EquipmentRequestTest> {};

TEST_F(CableRepairRunTest, ConvertGivesTheFeederCablesOfBranchOneOfBlocksSevenAndSixConnector92) {
  seed_site("EcNprSectorData_8");
  // The cables on branch name 1 of blocks 7 and 6 are 101 (branch 11) and 103 and 105 (branch 21),
  // so they end on 92; 102 is on branch name 2 and 104 on block 5, so both keep 10.
  auto cfm = trigger("CONVERT");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0) << cfm->reason;
  /* The repaired cables went on into the new feeder cable table. */
  EXPECT_EQ(rows("select theclientsuniqueid, objectAConnectorId from EcNprAntFeedCableData_1"),
            (std::vector<Row>{{"101", "92"}, {"102", "10"}, {"103", "92"}, {"104", "10"}, {"105", "92"}}));
  /* 103 was on 92 already: no update for it. */
  std::vector<std::string> updates;
  // Every statement of every connection is searched; rfind at position 0 keeps only those that
  // begin with the update of the old feeder table.
  for (const auto &log : library().connection_logs())
    for (const std::string &statement : log.statements)
      if (statement.rfind("update EqcNprAntFeedCableData_5", 0) == 0) updates.push_back(statement);
  EXPECT_EQ(updates,
            (std::vector<std::string>{
                "update EqcNprAntFeedCableData_5 set objectaconnectorid = 92 where theclientsuniqueid=101",
                "update EqcNprAntFeedCableData_5 set objectaconnectorid = 92 where theclientsuniqueid=105"}));
}

TEST_F(CableRepairRunTest, AFailedRepairStopsConvert) {
  seed_site("EcNprSectorData_8");
  library().fail_statements("update EqcNprAntFeedCableData_5");
  auto cfm = trigger("CONVERT");
  library().fail_statements("");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 1);
  EXPECT_EQ(node.traces_with("ecNprModifyAntFeedCable_5 failed during conversion.").size(), 1u);
  EXPECT_EQ(traced(TE_ERROR, "Failed to complete a transaction on the new table").size(), 1u);
  // The failed update stops the run before the new feeder table is created.
  EXPECT_FALSE(has_table("EcNprAntFeedCableData_1"));
}

struct CableRepairTest : RepairSeeding<ConversionTest> {
  std::vector<Row> connectors() {
    return rows("select theclientsuniqueid, objectaconnectorid from EqcNprAntFeedCableData_5");
  }
};

TEST_F(CableRepairTest, WithoutSectorData8TheSectorsOfVersion9AreRead) {
  seed_site("EcNprSectorData_9");
  // ecModifyCable runs on its own, without CONVERT, and reads version 9 because version 8 is
  // absent.
  ASSERT_TRUE(run(ecModifyCable));
  EXPECT_EQ(connectors(),
            (std::vector<Row>{{"101", "92"}, {"102", "10"}, {"103", "92"}, {"104", "10"}, {"105", "92"}}));
  EXPECT_EQ(traced(TE_INFO, "not present in DB"),
            std::vector<std::string>{
                "Source table 'EcNprSectorData_8' not present in DB, check source table 'EcNprSectorData_9' "});
}

TEST_F(CableRepairTest, WithoutSectorsOrBranchesNothingIsRepaired) {
  seed_feeders({{101, 0, 10, 11}});
  ASSERT_TRUE(run(ecModifyCable));
  // With neither sector table present, the repair checks version 8, then version 9, and stops.
  EXPECT_EQ(traced(TE_INFO, "not present in DB"),
            (std::vector<std::string>{
                "Source table 'EcNprSectorData_8' not present in DB, check source table 'EcNprSectorData_9' ",
                "Source table 'EcNprSectorData_9' not present in DB, conversion not needed"}));
  // With sectors present but no branch table the repair stops as well, and cable 101 keeps
  // connector 10.
  seed_sectors("EcNprSectorData_8", {{1, 7}});
  node.traces().clear();
  ASSERT_TRUE(run(ecModifyCable));
  EXPECT_EQ(traced(TE_INFO, "not present in DB"),
            std::vector<std::string>{
                "Source table 'EcNprAntennaBranchData_5' not present in DB, conversion not needed"});
  EXPECT_EQ(connectors(), (std::vector<Row>{{"101", "10"}}));
}

TEST_F(CableRepairTest, ARunHandlesTwelveSectorsAndTheNextRunStartsAfresh) {
  /* Sectors 1..13 of block 7, each with branch 1 (id 100 + sector) and a cable on it (200 + sector). */
  std::vector<std::pair<int, int>> sectorBlocks;
  std::vector<SeedRow> branchRows, cableRows;
  // Thirteen sectors give one more than the list holds.
  for (int sector = 1; sector <= 13; sector++) {
    sectorBlocks.push_back({sector, 7});
    branchRows.push_back({100 + sector, sector, 1});
    cableRows.push_back({200 + sector, 0, 10, 100 + sector});
  }
  seed_sectors("EcNprSectorData_8", sectorBlocks);
  seed_branches(branchRows);
  seed_feeders(cableRows);
  ASSERT_TRUE(run(ecModifyCable));
  // Only the first 12 sectors, 1..12, have their cables 201..212 repaired in this run.
  EXPECT_EQ(rows("select count(*), min(theclientsuniqueid), max(theclientsuniqueid) from EqcNprAntFeedCableData_5 "
                 "where objectaconnectorid = 92"),
            (std::vector<Row>{{"12", "201", "212"}}));
  EXPECT_EQ(traced(TE_INFO, "is full"),
            std::vector<std::string>{"The list of sectors is full (12), froid 13 is not handled"});
  /* The next run finds only sector 13; its lists start empty, so there is room for it. */
  exec("update EcNprSectorData_8 set radiobuildingblock = 5 where theclientsuniqueid <= 12");
  // With sectors 1..12 moved to block 5, only sector 13 qualifies; its cable 213 is repaired,
  // making 13 cables on 92 with the 12 from before.
  ASSERT_TRUE(run(ecModifyCable));
  EXPECT_EQ(rows("select count(*) from EqcNprAntFeedCableData_5 where objectaconnectorid = 92"),
            (std::vector<Row>{{"13"}}));
}

}  // namespace
