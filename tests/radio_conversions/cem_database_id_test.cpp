/*
** CEM database-id tables: the chain from bccemdbid_5 to scccemdbid_4 with
** the NULL repair of scccemdbid_2 and the operating band from the sector
** and carrier tables, the OCNS power lists of the oldest link, the Finish
** steps, and the family through Vesmar's CONVERT and FINISH.
*/
#include <gtest/gtest.h>

#include "cem_database_id_tables.h"
#include "conversion_kit.h"
#include "resource_manager_tables.h"

using namespace conversion_test;

namespace {

using Names = std::vector<std::string>;

// Runs the kit's common family checks on cemDatabaseIdFamily with no extra rules, and declares
// SccRcResMgrC_3 and SccRcCarrier_11, with their CEM layouts, as tables outside the family that
// its links may read.
CONVERSION_FAMILY_CHECKS(CemDatabaseIdFamily, cemDatabaseIdFamily,
                         {.rules = {},
                          .otherTables = {{"SccRcResMgrC_3", cemSectorTableLayout()},
                                          {"SccRcCarrier_11", cemCarrierTableLayout()}}});

// Joins the parts in the order given, so cat({eight key and carrier cells, kDefaultOcns, three
// trailing cells}) gives the 8 + 20 + 3 = 31 cells of one scccemdbid_4 row.
Row cat(std::initializer_list<Row> parts) {
  Row row;
  for (const Row &part : parts) row.insert(row.end(), part.begin(), part.end());
  return row;
}

std::string repeat(const std::string &text, int times) {
  std::string result;
  for (int i = 0; i < times; i++) result += text;
  return result;
}

/* The OCNS settings from ocnsIsConfigured to coherenceMode as the layout's
** initial values give them. */
const Row kDefaultOcns = {"0", "0", "0", "0", "0", "1", "0", "", "0", "0",
                          "0", "",  "0", "600", "0", "0", "", "0", "0", "2"};

struct CemDatabaseIdTest : ConversionTest {
  SueTemplate layout(const std::string &table) { return layout_of(cemDatabaseIdFamily, table); }
  void seed_table(const std::string &table, const std::vector<SeedRow> &rows) { seed(table, layout(table), rows); }

  /* Sectors {id, sectorFroId, band} in the layout of the resource manager
  ** family, which writes SccRcResMgrC_3. */
  void sectors(const std::vector<std::array<int, 3>> &rows) {
    // The band goes in eighth place; the five zeros fill the columns between sectorFroId and the
    // band in the resource manager's layout.
    std::vector<SeedRow> seeded;
    for (const auto &r : rows) seeded.push_back({r[0], r[1], 0, 0, 0, 0, 0, r[2]});
    seed("SccRcResMgrC_3", layout_of(resourceManagerFamily, "SccRcResMgrC_3"), seeded);
  }
  /* Carriers {id, sectorFroId, carrierFroId}. */
  void carriers(const std::vector<std::array<int, 3>> &rows) {
    std::vector<SeedRow> seeded;
    // The second value is left 0; only the key, the sector reference and the carrier reference
    // matter to the band lookup.
    for (const auto &r : rows) seeded.push_back({r[0], 0, r[1], r[2]});
    seed("SccRcCarrier_11", cemCarrierTableLayout(), seeded);
  }
  /* One column of every row. */
  Row column(const std::string &table, const std::string &name) {
    Row values;
    // Rows come in ascending key order, so an index into the result follows theclientsuniqueid;
    // name is spliced into the query as it stands.
    for (const Row &row : rows("select " + name + " from " + table + " order by theclientsuniqueid"))
      values.push_back(row[0]);
    return values;
  }
};

/* A bccemdbid_5 row: key, cell range, local cell, carrier; the OCNS
** settings take the initial values. */
SeedRow cellRow(int id, int cellRange, int localCellId, int carrier) { return {id, cellRange, localCellId, carrier}; }

// The four links in the order each one's output is the next one's input;
// FinishDropsEachOldVersionWhenItIsThere runs them one after another.
const SueStep kLiveChain[] = {Convert_BcCemDbId_5_to_SccCemDbId_1, Convert_SccCemDbId_1_to_SccCemDbId_2,
                              Convert_SccCemDbId_2_to_SccCemDbId_3, Convert_SccCemDbId_3_to_SccCemDbId_4};

// Worked bands: cell 501 uses carrier 11, whose first row is in sector 202, so band 8; cell 502
// gets carrier 12 as its third reference, which is in sector 201, so band 1; 503 points at sector
// 299, which is absent, and 504 at carrier 99, which does not exist, so both keep 0.
TEST_F(CemDatabaseIdTest, TheChainCarriesTheCellsToScccemdbid4WithTheirOperatingBands) {
  // Only cell 501 gives every OCNS setting; the other cells take the layout's initial values
  // through cellRow.
  seed_table("bccemdbid_5", {{501, 35, 1, 11, 1, 1, 2, 0, 3, 4, 5, "100,90,80", 6, 1, 7, "50,50", 8, 700, 0, 9, "70",
                              10, 11, 3},
                             cellRow(502, 50, 2, 13), cellRow(503, 0, 3, 13), cellRow(504, 0, 4, 99)});
  /* Sector 202 has band 8, sector 201 band 1; sector 299 is not there. */
  sectors({{1, 201, 1}, {2, 202, 8}});
  /* Carrier 11 is first in sector 202, then in 201: the first row wins.
  ** Carrier -1 never matches a cell's unused reference. */
  carriers({{1, 202, 11}, {2, 201, 12}, {3, 299, 13}, {4, 201, 11}, {5, 201, -1}});

  ASSERT_TRUE(run(Convert_BcCemDbId_5_to_SccCemDbId_1));
  ASSERT_TRUE(run(Convert_SccCemDbId_1_to_SccCemDbId_2));
  // Run between the links so that Convert_SccCemDbId_2_to_SccCemDbId_3 finds NULL feature states
  // in 502 to 504 and has to repair them before it copies.
  exec("update scccemdbid_2 set featureStateMimo = 1, featureState64QamMimo = 1 where theclientsuniqueid = 501;"
       "update scccemdbid_2 set featureState64QamMimo = NULL where theclientsuniqueid <> 501");
  ASSERT_TRUE(run(Convert_SccCemDbId_2_to_SccCemDbId_3));
  /* Cell 502 also uses carrier 12, as its third reference. */
  exec("update scccemdbid_3 set cellCarrierFroId3 = 12 where theclientsuniqueid = 502");
  ASSERT_TRUE(run(Convert_SccCemDbId_3_to_SccCemDbId_4));
  EXPECT_STREQ(reason, "");

  // The cell range read from bccemdbid_5 (35 for cell 501) is not carried into scccemdbid_4; each
  // row ends with the two feature states and the operating band.
  EXPECT_EQ(table_rows("scccemdbid_4"),
            (std::vector<Row>{
                {"501", "1", "11", "-1", "-1", "-1", "-1", "-1", "1",  "1",  "2",  "0",   "3", "4",  "5", "100,90,80",
                 "6",   "1", "7",  "50,50", "8", "700", "0", "9", "70", "10", "11", "3", "1", "1", "8"},
                cat({{"502", "2", "13", "-1", "12", "-1", "-1", "-1"}, kDefaultOcns, {"0", "0", "1"}}),
                cat({{"503", "3", "13", "-1", "-1", "-1", "-1", "-1"}, kDefaultOcns, {"0", "0", "0"}}),
                cat({{"504", "4", "99", "-1", "-1", "-1", "-1", "-1"}, kDefaultOcns, {"0", "0", "0"}})}));
  // Only cells with a known band are traced, so two updates: 501 with band 8 and 502 with band 1.
  EXPECT_EQ(traced(TE_DETAIL5, "SQL command to update operatingBand value update scccemdbid_4 set operatingBand = 8 "
                               "where theclientsuniqueid = 501").size(), 1u);
  EXPECT_EQ(traced(TE_DETAIL5, "SQL command to update operatingBand value").size(), 2u);

  /* The NULL feature states were repaired in the old table itself. */
  EXPECT_EQ(column("scccemdbid_2", "featureState64QamMimo"), (Row{"1", "0", "0", "0"}));
  // Link 1 to 2 adds one column: 25 becomes 26.
  EXPECT_EQ(table_columns("scccemdbid_1").size(), 25u);
  EXPECT_EQ(table_columns("scccemdbid_2").size(), 26u);
  // Each table's columns appear in the same order as its family layout.
  for (const char *table : {"scccemdbid_1", "scccemdbid_2", "scccemdbid_3", "scccemdbid_4"})
    EXPECT_EQ(column_names(layout(table)), table_columns(table)) << table;
  // The speech list column holds 400 characters and the two traffic list columns hold 100.
  EXPECT_EQ(rows("select type from pragma_table_info('scccemdbid_4') where name like 'ocns%AvgPow' order by cid"),
            (std::vector<Row>{{"varchar(400)"}, {"varchar(100)"}, {"varchar(100)"}}));
  /* The sector table is read with the layout its own family writes. */
  EXPECT_EQ(column_names(cemSectorTableLayout()), column_names(layout_of(resourceManagerFamily, "SccRcResMgrC_3")));
}

// Every row has a NULL feature state, and the statement that sets them to 0 is made to fail.
TEST_F(CemDatabaseIdTest, ANullFeatureStateThatCannotBeRepairedStopsTheLinkBeforeItCopies) {
  seed_table("scccemdbid_2", {{1, 0, 1, 11}});
  exec("update scccemdbid_2 set featureState64QamMimo = NULL");
  library().fail_statements("where featureState64QamMimo is NULL");
  EXPECT_FALSE(run(Convert_SccCemDbId_2_to_SccCemDbId_3));
  library().fail_statements("");
  EXPECT_EQ(traced(TE_ERROR, "Failed to update NULL featureState64QamMimo to 0").size(), 1u);
  EXPECT_EQ(traced(TE_ERROR, "Failed to complete a transaction on the new table, error = 1,").size(), 1u);
  EXPECT_FALSE(has_table("scccemdbid_3"));
  // No Merging trace shows that the copy never started once the repair failed.
  EXPECT_TRUE(traced(TE_DETAIL5, "Merging").empty());
  EXPECT_STREQ(reason, "");

  /* Without the repair the NULL cell would stop its row; with it the next
  ** run converts. */
  ASSERT_TRUE(run(Convert_SccCemDbId_2_to_SccCemDbId_3));
  // The repair set the NULL cell to 0 before the copy, so the only row converts.
  EXPECT_EQ(column("scccemdbid_3", "featureState64QamMimo"), Row{"0"});
}

// Only row 2 has the NULL cell, but the link fails as a whole and the new table is dropped.
TEST_F(CemDatabaseIdTest, AnotherNullCellFailsTheLinkAndLeavesNoNewTable) {
  seed_table("scccemdbid_1", {{1, 0, 1, 11}, {2, 0, 2, 12}});
  exec("update scccemdbid_1 set ocnsVideoAvgPow = NULL where theclientsuniqueid = 2");
  EXPECT_FALSE(run(Convert_SccCemDbId_1_to_SccCemDbId_2));
  EXPECT_EQ(traced(TE_ERROR, "Failed to copy column: ocnsVideoAvgPow").size(), 1u);
  EXPECT_EQ(traced(TE_ERROR, "DB transaction failure").size(), 1u);
  EXPECT_FALSE(has_table("scccemdbid_2"));
  EXPECT_STREQ(reason, "");
}

// The first run has carriers but no sectors; the second has sectors but no carriers. In both runs
// every band is 0 and the link still succeeds.
TEST_F(CemDatabaseIdTest, WithoutTheSectorOrCarrierTableEveryCellGetsOperatingBand0) {
  seed_table("scccemdbid_3", {{1, 1, 11}, {2, 2, 12}});
  carriers({{1, 202, 11}});
  ASSERT_TRUE(run(Convert_SccCemDbId_3_to_SccCemDbId_4));
  EXPECT_EQ(column("scccemdbid_4", "operatingBand"), (Row{"0", "0"}));
  EXPECT_EQ(column("scccemdbid_4", "cellCarrierFroId"), (Row{"11", "12"}));
  EXPECT_EQ(traced(TE_INFO, "Source table 'SccRcResMgrC_3' not present in DB, conversion not needed").size(), 1u);
  EXPECT_EQ(traced(TE_INFO, "Without table SccRcResMgrC_3 no operating band is known").size(), 1u);

  // scccemdbid_4 has to be dropped first, because a link whose target table exists skips the
  // conversion.
  exec("drop table scccemdbid_4; drop table SccRcCarrier_11");
  sectors({{1, 202, 8}});
  ASSERT_TRUE(run(Convert_SccCemDbId_3_to_SccCemDbId_4));
  EXPECT_EQ(column("scccemdbid_4", "operatingBand"), (Row{"0", "0"}));
  EXPECT_EQ(traced(TE_INFO, "Without table SccRcCarrier_11 no operating band is known").size(), 1u);
}

// Each read failure fails its own run. The old table keeps its row and no scccemdbid_4 is left for
// the third run to mistake for done.
TEST_F(CemDatabaseIdTest, AnUnreadableSectorOrCarrierTableFailsTheLinkAndKeepsTheCells) {
  seed_table("scccemdbid_3", {{1, 1, 11}});
  sectors({{1, 202, 8}});
  carriers({{1, 202, 11}});
  library().fail_statements("select * from SccRcResMgrC_3");
  EXPECT_FALSE(run(Convert_SccCemDbId_3_to_SccCemDbId_4));
  library().fail_statements("select * from SccRcCarrier_11");
  EXPECT_FALSE(run(Convert_SccCemDbId_3_to_SccCemDbId_4));
  library().fail_statements("");
  EXPECT_EQ(traced(TE_ERROR, "Failed to read Sector Table").size(), 1u);
  EXPECT_EQ(traced(TE_INFO, "Could not read from SccRcResMgrC_3 table!").size(), 1u);
  EXPECT_EQ(traced(TE_ERROR, "Failed to read Carrier Table").size(), 1u);
  EXPECT_EQ(traced(TE_INFO, "Could not read from SccRcCarrier_11 table!").size(), 1u);
  EXPECT_FALSE(has_table("scccemdbid_4"));
  EXPECT_EQ(table_rows("scccemdbid_3").size(), 1u);

  ASSERT_TRUE(run(Convert_SccCemDbId_3_to_SccCemDbId_4));
  // Carrier 11 is in sector 202, whose band is 8.
  EXPECT_EQ(column("scccemdbid_4", "operatingBand"), Row{"8"});
}

// The only match is the fourteenth and last sector, so a search that stopped early would leave
// band 0.
TEST_F(CemDatabaseIdTest, EverySectorIsSearchedHoweverManyThereAre) {
  std::vector<std::array<int, 3>> many;
  for (int i = 1; i <= 14; i++) many.push_back({i, 200 + i, i});
  sectors(many);
  carriers({{1, 214, 11}});
  seed_table("scccemdbid_3", {{1, 1, 11}});
  ASSERT_TRUE(run(Convert_SccCemDbId_3_to_SccCemDbId_4));
  EXPECT_EQ(column("scccemdbid_4", "operatingBand"), Row{"14"});
}

// Speech lists are written out to 100 entries and traffic lists to 25, with missing entries filled
// with 100. Row 2: "5,6" keeps 5 and 6 and gets 98 entries of 100; 65537 becomes 1 (65537 mod
// 65536); "7,,9" becomes "7,0,9" plus 22 entries of 100.
TEST_F(CemDatabaseIdTest, TheOldestLinkWritesEveryPowerListInFull) {
  const std::string speech100 = "100" + repeat(",100", 99);
  const std::string traffic100 = "100" + repeat(",100", 24);
  seed_table("bccemdbid_4", {
                                /* empty lists: every entry 100 */
                                {1, 0, 1, 11, 0, 0, 0, 0, 0, 1, 0, "", 0, 0, 0, "", 0, 600, 0, 0, ""},
                                /* short lists keep their last entry; an empty field is 0; numbers
                                ** are taken modulo 65536 */
                                {2, 0, 2, 12, 0, 0, 0, 0, 0, 1, 0, "5,6", 0, 0, 0, "65537,2", 0, 600, 0, 0, "7,,9"},
                                /* a list too long for its column once written in full stays as it was */
                                {3, 0, 3, 13, 0, 0, 0, 0, 0, 1, 0, "40000", 0, 0, 0, "", 0, 600, 0, 0, ""},
                            });
  ASSERT_TRUE(run(Convert_BcCemDbId_4_to_BcCemDbId_5)) << reason;
  EXPECT_EQ(rows("select ocnsSpeechAvgPow, ocnsInteractiveAvgPow, ocnsVideoAvgPow from bccemdbid_5 "
                 "order by theclientsuniqueid"),
            (std::vector<Row>{{speech100, traffic100, traffic100},
                              {"5,6" + repeat(",100", 98), "1,2" + repeat(",100", 23), "7,0,9" + repeat(",100", 22)},
                              {"40000", traffic100, traffic100}}));
  // 100 entries: "100" and 99 more of ",100", which is 3 + 396 characters.
  EXPECT_EQ(speech100.size(), 399u);
  // intIndx counts the entries written and strIndx the characters.
  EXPECT_EQ(traced(TE_DETAIL5, "Result destStr = " + speech100 + ", intIndx = 100, strIndx = 399").size(), 1u);
  // "40000" written out in full would be 5 + 99 × 4 = 401 characters, one over the 400-character
  // column.
  EXPECT_EQ(traced(TE_INFO, "Power list of ocnsSpeechAvgPow does not fit its column in full, kept as read: 40000")
                .size(),
            1u);
  EXPECT_EQ(rows("select type from pragma_table_info('bccemdbid_5') where name like 'ocns%AvgPow' order by cid"),
            (std::vector<Row>{{"varchar(400)"}, {"varchar(100)"}, {"varchar(100)"}}));
  EXPECT_EQ(column_names(layout("bccemdbid_5")), table_columns("bccemdbid_5"));

  /* The next link reads the full lists. */
  ASSERT_TRUE(run(Convert_BcCemDbId_5_to_SccCemDbId_1));
  // The 399-character speech list passes through the next link unchanged.
  EXPECT_EQ(column("scccemdbid_1", "ocnsSpeechAvgPow")[0], speech100);
}

TEST_F(CemDatabaseIdTest, FinishDropsEachOldVersionWhenItIsThere) {
  seed_table("bccemdbid_5", {cellRow(1, 0, 1, 11)});
  // Every version up to scccemdbid_4 is made, so the Finish steps have something to drop.
  for (SueStep step : kLiveChain) ASSERT_TRUE(run(step));
  const SueStep finish[] = {BcLrs_Finish_BcCemDbId_4, Finish_BcCemDbId_5, Finish_SccCemDbId_1, Finish_SccCemDbId_2,
                            Finish_SccCemDbId_3};
  // bccemdbid_4 never existed here, so its Finish step succeeds without deleting anything.
  for (SueStep step : finish) ASSERT_TRUE(run(step));
  EXPECT_EQ(table_names(), Names{"scccemdbid_4"});
  EXPECT_EQ(traced(TE_DETAIL5, "old_tables_to_be_deleted[0] = scccemdbid_2").size(), 1u);
  EXPECT_EQ(traced(TE_INFO, "Deleted table scccemdbid_2").size(), 1u);
  EXPECT_TRUE(traced(TE_INFO, "Deleted table bccemdbid_4").empty());

  /* A presence check that fails fails the Finish step. */
  library().fail_statements("select name from tables");
  // A Finish step fails when it cannot tell whether its old table is present, even though the
  // table is already gone.
  EXPECT_FALSE(run(Finish_SccCemDbId_3));
  library().fail_statements("");
  EXPECT_EQ(traced(TE_ERROR, "Call to BlibSueCheckTable failed for table: scccemdbid_3").size(), 1u);
}

/* ---- through Vesmar's own trigger runs ---- */

struct CemDatabaseIdRunTest : ConversionRunTest {
  // Cell 501 references carrier 11, which is in sector 202 (band 8); cell 502 references carrier
  // 12, which is in sector 201 (band 1).
  void seed_previous_layout() {
    seed("bccemdbid_5", layout_of(cemDatabaseIdFamily, "bccemdbid_5"),
         {cellRow(501, 35, 1, 11), cellRow(502, 50, 2, 12)});
    seed("SccRcResMgrC_3", layout_of(resourceManagerFamily, "SccRcResMgrC_3"),
         {{1, 201, 0, 0, 0, 0, 0, 1}, {2, 202, 0, 0, 0, 0, 0, 8}});
    seed("SccRcCarrier_11", cemCarrierTableLayout(), {{1, 0, 202, 11}, {2, 0, 201, 12}});
  }
};

TEST_F(CemDatabaseIdRunTest, ConvertAndFinishLeaveOnlyScccemdbid4) {
  seed_previous_layout();
  // CONVERT runs the chain from bccemdbid_5 onward, including the sector and carrier lookups.
  auto cfm = trigger("CONVERT");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0);
  EXPECT_EQ(cfm->reason, "");
  EXPECT_EQ(table_rows("scccemdbid_4"),
            (std::vector<Row>{cat({{"501", "1", "11", "-1", "-1", "-1", "-1", "-1"}, kDefaultOcns, {"0", "0", "8"}}),
                              cat({{"502", "2", "12", "-1", "-1", "-1", "-1", "-1"}, kDefaultOcns, {"0", "0", "1"}})}));

  stop_service();
  start_service();
  // FINISH is triggered in a freshly started service.
  cfm = trigger("FINISH");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0);
  /* The node-level table was made on the way; the carrier table went on to
  ** its newest version. */
  EXPECT_EQ(table_names(), (Names{"scccemdbid_4", "scccemzbtdbid_4", "sccrccarrier_12", "sccrcresmgrc_3"}));
}

// The failure hits the link from scccemdbid_2 to scccemdbid_3 on its first insert.
TEST_F(CemDatabaseIdRunTest, AFailingLinkStopsConvertWithAnEmptyReason) {
  seed_previous_layout();
  library().fail_statements("insert into scccemdbid_3");
  auto cfm = trigger("CONVERT");
  library().fail_statements("");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 1);
  EXPECT_EQ(cfm->reason, "");
  EXPECT_EQ(node.traces_with("Convert_SccCemDbId_2_to_SccCemDbId_3 failed during conversion.").size(), 1u);
  EXPECT_TRUE(has_table("scccemdbid_2"));
  EXPECT_FALSE(has_table("scccemdbid_3"));
  // The trigger stops at the failing link, so no step after it in the run makes a table.
  EXPECT_FALSE(has_table("scccemzbtdbid_2")) << "the steps after it never ran";

  /* CONVERT again, now that the database takes the rows: the link is not
  ** taken for done. */
  cfm = trigger("CONVERT");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0);
  // The retry converts both cells with their bands, because the failed link left no scccemdbid_3
  // behind.
  EXPECT_EQ(rows("select theclientsuniqueid, operatingBand from scccemdbid_4 order by 1"),
            (std::vector<Row>{{"501", "8"}, {"502", "1"}}));
}

}  // namespace
