/*
** HS-scheduler manager tables: the chain from BcLrsHschMgrC_7 to
** ChcHschMgrC_14 and its split into the cell and the carrier table, the
** channel-quality offset from the system constants, the re-keying of the
** cell rows through scccemdbid_3_tmp, the older links with their weight
** corrections, and the whole family through Vesmar's CONVERT and FINISH.
*/
#include <gtest/gtest.h>

#include "conversion_kit.h"
#include "hs_scheduler_manager_tables.h"

using namespace conversion_test;

namespace {

using Names = std::vector<std::string>;

// Each rule names a step together with the columns whose values that step works out rather than
// copies, as the tests below show: the incremental-redundancy switch, chQualOffset, the cell key
// and cellfroid, the sliding window and the weights.
CONVERSION_FAMILY_CHECKS(HsSchedulerManagerFamily, hsSchedulerManagerFamily, {.rules = {
    {"Convert_ChcHschMgrC_1_to_ChcHschMgrC_2", {"featurestatehsdpaincrementalredundency"}},
    {"Convert_ChcHschMgrC_12_to_ChcHschMgrC_13", {"chQualOffset"}},
    {"Convert_ChcHschCellMgrC_1_to_ChcHschCellMgrC_2", {"theclientsuniqueid", "cellfroid"}},
    {"Convert_BcLrsHschMgrC_4_to_BcLrsHschMgrC_5", {"eulslidingwindowtime"}},
    {"Convert_BcLrsHschMgrC_5_to_BcLrsHschMgrC_6", {"schweight7"}},
    {"Convert_BcLrsHschMgrC_6_to_BcLrsHschMgrC_7", {"schweight3", "schweight4", "schweight5"}},
}});

/* "from" to "to" as texts. */
Row seq(int from, int to) {
  Row values;
  // For example seq(1002, 1006) gives "1002" through "1006"; a from greater than to gives an empty
  // row.
  for (int v = from; v <= to; v++) values.push_back(std::to_string(v));
  return values;
}

Row cat(std::initializer_list<Row> parts) {
  Row row;
  // Concatenates the parts in the order given, so the expected rows below read left to right as
  // the table's columns.
  for (const Row &part : parts) row.insert(row.end(), part.begin(), part.end());
  return row;
}

// A row of the same text the given number of times, used for runs of equal defaults.
Row repeat(const std::string &value, int times) { return Row(static_cast<size_t>(times), value); }

/* The values every version from BcLrsHschMgrC_8 to ChcHschMgrC_14 appends,
** as their defaults give them (after _5 redefined the timer and threshold). */
const Row kAppendedDefaults = cat({
    {"-123", "-123"},                      /* BcLrsHschMgrC_8: tti2 powers */
    {"0"},                                 /* ChcHschMgrC_1: enhanced layer 2 */
    {"-220", "0"},                         /* _2: E-HICH code power, quality check */
    {"0", "0", "0"},                       /* _3: SRB on HSDPA */
    {"0", "2", "2"},                       /* _4, _5: multi-carrier inactivity */
    {"0"},                                 /* _6: CPC */
    {"8"}, repeat("-1", 16),               /* _7: minimum bit rates */
    {"1", "40", "40", "10", "10"},         /* _8: HS-FACH compensations */
    {"0", "0", "0", "30"}, repeat("0", 11),/* _8: HS-FACH throughputs */
    {"10", "10"},                          /* _9: enhanced UE DRX */
    {"0", "8"},                            /* _10: time-division scheduling */
    {"100", "50"},                         /* _11: dynamic RoT */
    {"1", "20"},                           /* _12: E-FACH */
    {"25", "40"},                          /* _14: RoT margins */
});

/* The cell table that maps cell carriers to cells, as the node holds it. */
const std::string kCellTable =
    "create table scccemdbid_3_tmp (theclientsuniqueid integer primary key, localCellId integer, "
    "cellCarrierFroId integer, cellCarrierFroId2 integer default -1, cellCarrierFroId3 integer default -1, "
    "cellCarrierFroId4 integer default -1, cellCarrierFroId5 integer default -1, "
    "cellCarrierFroId6 integer default -1, ocnsIsConfigured integer, ocnsIsActive integer, "
    "ocnsPowerVariation integer, ocnsContinuousTransmissionOn integer, ocnsStandardDeviation integer, "
    "ocnsCorrelationTime integer default 1, ocnsSpeechNumOfUsers integer, ocnsSpeechAvgPow varchar(90), "
    "ocnsSpeechActivityFactor integer, ocnsSpeechRandomizationOn integer, ocnsInteractiveNumOfUsers integer, "
    "ocnsInteractiveAvgPow varchar(90), ocnsInteractiveAvgRequestSize integer, "
    "ocnsInteractiveAvgInterArrivalTime integer default 600, ocnsInteractiveRandomizationOn integer, "
    "ocnsVideoNumOfUsers integer, ocnsVideoAvgPow varchar(90), ocnsHsdpaNumOfUsers integer, "
    "ocnsHsdpaTransmissionProbability integer, coherenceMode integer default 2, featureStateMimo integer, "
    "featureState64QamMimo integer)";

// Adds helpers that seed this family's tables in their declared layouts and read parts of them
// back.
struct HsSchedulerManagerTest : ConversionTest {
  SueTemplate layout(const std::string &table) { return layout_of(hsSchedulerManagerFamily, table); }
  void seed_table(const std::string &table, const std::vector<SeedRow> &rows) { seed(table, layout(table), rows); }

  // Creates BcNmSysConstHandlerC_1 with one row, key 1, holding the text as a quoted SQL literal;
  // the tests write it as comma-separated id:value pairs, of which constant 136 supplies
  // chQualOffset.
  void constants(const std::string &text) {
    exec("create table BcNmSysConstHandlerC_1 (theclientsuniqueid integer primary key, systemconstants varchar(90));"
         "insert into BcNmSysConstHandlerC_1 values (1, " + Value(text).sql() + ")");
  }
  /* The cell table with {cell id, cellCarrierFroId} rows. */
  void cells(const std::vector<std::array<int, 2>> &rows) {
    exec(kCellTable);
    // Only the key, localCellId 1 and cellCarrierFroId are set; the other columns take their
    // defaults or stay null.
    for (const auto &r : rows)
      exec("insert into scccemdbid_3_tmp (theclientsuniqueid, localCellId, cellCarrierFroId) values (" +
           std::to_string(r[0]) + ", 1, " + std::to_string(r[1]) + ")");
  }
  /* The first columns of each row. */
  std::vector<Row> leading(const std::string &table, size_t columns) {
    std::vector<Row> result;
    // Keeps the first `columns` values of every row; each row needs at least that many.
    for (const Row &row : table_rows(table)) result.emplace_back(row.begin(), row.begin() + static_cast<long>(columns));
    return result;
  }
  /* One column of every row. */
  Row column(const std::string &table, const std::string &name) {
    Row values;
    // Ordering by key keeps the result stable whatever order the table returns its rows in.
    for (const Row &row : rows("select " + name + " from " + table + " order by theclientsuniqueid"))
      values.push_back(row[0]);
    return values;
  }
};

/* A BcLrsHschMgrC_7 row whose column i holds base + i, with its key and its
** incremental-redundancy switch given. */
SeedRow managerRow(int id, int base, int incrementalRedundency) {
  SeedRow row{id};
  // Column i, from 2 to 64, holds base + i except column 24, which holds the switch; managerRow(1,
  // 1000, 1) gives 1, 1002 to 1023, 1, 1025 to 1064.
  for (int i = 2; i <= 64; i++) row.emplace_back(i == 24 ? incrementalRedundency : base + i);
  return row;
}

// The steps run in this order because each reads the table the previous one writes; the last one
// splits ChcHschMgrC_14 into the cell and the carrier table.
const SueStep kManagerChain[] = {
    Convert_BcLrsHschMgrC_7_to_BcLrsHschMgrC_8, Convert_BcLrsHschMgrC_8_to_ChcHschMgrC_1,
    Convert_ChcHschMgrC_1_to_ChcHschMgrC_2,     Convert_ChcHschMgrC_2_to_ChcHschMgrC_3,
    Convert_ChcHschMgrC_3_to_ChcHschMgrC_4,     Convert_ChcHschMgrC_4_to_ChcHschMgrC_5,
    Convert_ChcHschMgrC_5_to_ChcHschMgrC_6,     Convert_ChcHschMgrC_6_to_ChcHschMgrC_7,
    Convert_ChcHschMgrC_7_to_ChcHschMgrC_8,     Convert_ChcHschMgrC_8_to_ChcHschMgrC_9,
    Convert_ChcHschMgrC_9_to_ChcHschMgrC_10,    Convert_ChcHschMgrC_10_to_ChcHschMgrC_11,
    Convert_ChcHschMgrC_11_to_ChcHschMgrC_12,   Convert_ChcHschMgrC_12_to_ChcHschMgrC_13,
    Convert_ChcHschMgrC_13_to_ChcHschMgrC_14,   Convert_ChcHschMgrC_14_to_ChcHschCellMgrC_1_and_ChcHschCarrierMgrC_1,
};

// Every table the chain passes through, used to check each created table against its declared
// layout.
const char *const kManagerTables[] = {
    "BcLrsHschMgrC_7", "BcLrsHschMgrC_8", "ChcHschMgrC_1",  "ChcHschMgrC_2",  "ChcHschMgrC_3",  "ChcHschMgrC_4",
    "ChcHschMgrC_5",   "ChcHschMgrC_6",   "ChcHschMgrC_7",  "ChcHschMgrC_8",  "ChcHschMgrC_9",  "ChcHschMgrC_10",
    "ChcHschMgrC_11",  "ChcHschMgrC_12",  "ChcHschMgrC_13", "ChcHschMgrC_14", "ChcHschCellMgrC_1",
    "ChcHschCarrierMgrC_1"};

TEST_F(HsSchedulerManagerTest, TheChainCarriesEveryValueIntoTheCellAndCarrierTables) {
  seed_table("BcLrsHschMgrC_7", {managerRow(1, 1000, 1), managerRow(2, 2000, 0)});
  // Only constant 136 shows in the results, as chQualOffset 12.
  constants("1000:5,136:12");
  for (SueStep step : kManagerChain) ASSERT_TRUE(run(step)) << reason;
  EXPECT_STREQ(reason, "");

  /* Column i of the first version is base + i; chQualOffset comes from
  ** constant 136 and stands after cqierrorsabsent; the incremental
  ** redundancy switch became its feature state in place. */
  EXPECT_EQ(table_rows("ChcHschMgrC_14"),
            (std::vector<Row>{
                cat({{"1"}, seq(1002, 1006), {"12"}, seq(1007, 1023), {"1"}, seq(1025, 1064), kAppendedDefaults}),
                cat({{"2"}, seq(2002, 2006), {"12"}, seq(2007, 2023), {"0"}, seq(2025, 2064), kAppendedDefaults})}));
  // The cell table takes every appended default but the last two, the RoT margins, which go to the
  // carrier table as 25 and 40.
  const Row cellDefaults(kAppendedDefaults.begin(), kAppendedDefaults.end() - 2);
  // Old column 3 comes before column 2, and columns 8, 9 and 12 to 15 leave for the carrier table,
  // so after key, 1003, 1002, 1004 to 1006, 12, 1007, 1010 and 1011 the row goes on at 1016.
  EXPECT_EQ(table_rows("ChcHschCellMgrC_1"),
            (std::vector<Row>{cat({{"1", "1003", "1002", "1004", "1005", "1006", "12", "1007", "1010", "1011"},
                                   seq(1016, 1023), {"1"}, seq(1025, 1064), cellDefaults}),
                              cat({{"2", "2003", "2002", "2004", "2005", "2006", "12", "2007", "2010", "2011"},
                                   seq(2016, 2023), {"0"}, seq(2025, 2064), cellDefaults})}));
  // Old column 3 (1003) is copied into both tables; the carrier row then takes columns 9, 8, 14,
  // 12, 13 and 15 in that order, followed by the two margins.
  EXPECT_EQ(table_rows("ChcHschCarrierMgrC_1"),
            (std::vector<Row>{{"1", "1003", "1009", "1008", "1014", "1012", "1013", "1015", "25", "40"},
                              {"2", "2003", "2009", "2008", "2014", "2012", "2013", "2015", "25", "40"}}));
  // One trace for two rows: the offset is read once per conversion, not once per row.
  EXPECT_EQ(traced(TE_INFO, "chQualOffset: 12").size(), 1u);
  // The switch value is traced once per row, once with 1 and once with 0.
  EXPECT_EQ(traced(TE_DETAIL9, "hsincrementalredundencyon: 1. ").size(), 1u);
  EXPECT_EQ(traced(TE_DETAIL9, "hsincrementalredundencyon: 0. ").size(), 1u);

  for (const char *table : kManagerTables)
    EXPECT_EQ(column_names(layout(table)), table_columns(table)) << table;
  EXPECT_EQ(table_columns("ChcHschMgrC_14").size(), 124u);
  // The six carrier-only columns and the two margins leave 124 - 8 = 116 columns in the cell
  // table.
  EXPECT_EQ(table_columns("ChcHschCellMgrC_1").size(), 116u);
  // Index 18 follows the key, nine leading values and the eight values 1016 to 1023, so the switch
  // keeps its place among its neighbours.
  EXPECT_EQ(table_columns("ChcHschCellMgrC_1")[18], "featurestatehsdpaincrementalredundency");
}

TEST_F(HsSchedulerManagerTest, ADatabaseAlreadyAtALaterVersionConvertsFromThereOn) {
  /* A ChcHschMgrC_10 row whose column i holds 100 + i. */
  SeedRow row{7};
  // Columns 2 to 117 of the ChcHschMgrC_10 row hold 102 to 217.
  for (int i = 2; i <= 117; i++) row.emplace_back(100 + i);
  seed_table("ChcHschMgrC_10", {row});
  // Running the whole chain on a later version is allowed: each earlier step finds its source
  // absent, traces that and succeeds.
  for (SueStep step : kManagerChain) ASSERT_TRUE(run(step)) << reason;
  EXPECT_EQ(traced(TE_INFO, "Source table 'BcLrsHschMgrC_7' not present in DB, conversion not needed").size(), 1u);
  EXPECT_EQ(traced(TE_INFO, "Source table 'ChcHschMgrC_9' not present in DB, conversion not needed").size(), 1u);
  EXPECT_FALSE(has_table("ChcHschMgrC_9"));
  /* Without the system constants chQualOffset keeps its default 14. */
  EXPECT_EQ(table_rows("ChcHschMgrC_14"),
            (std::vector<Row>{
                cat({{"7"}, seq(102, 106), {"14"}, seq(107, 217), {"100", "50", "1", "20", "25", "40"}})}));
  // The ChcHschMgrC_14 row above is key, 102 to 106, 14, 107 to 217 and the defaults added by _11,
  // _12 and _14, 124 values in all; the carrier row takes old columns 3 and 9, here 103 and 109.
  EXPECT_EQ(leading("ChcHschCarrierMgrC_1", 3), (std::vector<Row>{{"7", "103", "109"}}));
  // A missing constants table is only traced, not a failure.
  EXPECT_EQ(traced(TE_INFO, "Could not find bcnmsysconsthandlerc_1").size(), 1u);
}

TEST_F(HsSchedulerManagerTest, TheMultiCarrierTimerAndThresholdStartOverAtTwo) {
  SeedRow row{1};
  for (int i = 2; i <= 72; i++) row.emplace_back(0);
  // The 72 zeros plus these three values fill the 75 columns of ChcHschMgrC_4.
  for (int value : {1, 7, 9}) row.emplace_back(value); /* McInactCtrl, timer, threshold */
  seed_table("ChcHschMgrC_4", {row});
  ASSERT_TRUE(run(Convert_ChcHschMgrC_4_to_ChcHschMgrC_5));
  // The feature state keeps its stored 1, while the stored timer 7 and threshold 9 both become 2.
  EXPECT_EQ(rows("select featureStateHsdpaMcInactCtrl, hsdpaMcInactivityTimer, hsdpaMcActivityBufferThreshold "
                 "from ChcHschMgrC_5"),
            (std::vector<Row>{{"1", "2", "2"}}));
}

TEST_F(HsSchedulerManagerTest, TheChannelQualityOffsetIsReadAtEveryConversion) {
  // Three rows with only their keys; each takes the offset 12 from constant 136.
  seed_table("ChcHschMgrC_12", {{1}, {2}, {3}});
  constants("136:12");
  ASSERT_TRUE(run(Convert_ChcHschMgrC_12_to_ChcHschMgrC_13));
  EXPECT_EQ(column("ChcHschMgrC_13", "chQualOffset"), (Row{"12", "12", "12"}));

  /* A second conversion in the same process life, after the constant went
  ** away: the default, not the value the first one found. */
  exec("drop table ChcHschMgrC_13; update BcNmSysConstHandlerC_1 set systemconstants = '1000:5'");
  // Dropping ChcHschMgrC_13 lets the same step run again on the unchanged ChcHschMgrC_12, now with
  // constants that lack 136.
  ASSERT_TRUE(run(Convert_ChcHschMgrC_12_to_ChcHschMgrC_13));
  EXPECT_EQ(column("ChcHschMgrC_13", "chQualOffset"), (Row{"14", "14", "14"}));

  /* A constants table that cannot be read is a database fault: the step
  ** fails before it writes, rather than convert with the default. */
  exec("drop table ChcHschMgrC_13; update BcNmSysConstHandlerC_1 set systemconstants = '136:3'");
  library().fail_statements("select * from bcnmsysconsthandlerc_1");
  // The constant now says 3, but the read fails first, so no table is written.
  EXPECT_FALSE(run(Convert_ChcHschMgrC_12_to_ChcHschMgrC_13));
  library().fail_statements("");
  EXPECT_EQ(traced(TE_ERROR, "Failed to read bcnmsysconsthandlerc_1").size(), 1u);
  EXPECT_FALSE(has_table("ChcHschMgrC_13"));
  EXPECT_EQ(traced(TE_ENTRY, "Read chQualOffset").size(), 6u);

  /* An absent old table: nothing to do, the constants are not even read. */
  exec("drop table ChcHschMgrC_12");
  // With the old table gone the step succeeds and writes nothing.
  EXPECT_TRUE(run(Convert_ChcHschMgrC_12_to_ChcHschMgrC_13));
  EXPECT_FALSE(has_table("ChcHschMgrC_13"));
  EXPECT_EQ(traced(TE_INFO, "chQualOffset:").size(), 1u);
}

TEST_F(HsSchedulerManagerTest, MoreCarriersThanTheTablesStartWithAreAllConverted) {
  std::vector<SeedRow> carriers;
  // Each carrier row is key, 1, then carrierfroid 100 + key, so the thirty rows carry 101 to 130.
  for (int id = 1; id <= 30; id++) carriers.push_back({id, 1, 100 + id});
  seed_table("ChcHschMgrC_1", carriers);
  ASSERT_TRUE(run(Convert_ChcHschMgrC_1_to_ChcHschMgrC_2));
  ASSERT_TRUE(run(Convert_ChcHschMgrC_2_to_ChcHschMgrC_3));
  // All thirty carriers arrive, in key order.
  EXPECT_EQ(column("ChcHschMgrC_3", "carrierfroid"), seq(101, 130));
}

TEST_F(HsSchedulerManagerTest, TheSplitMakesTheCarrierTableOnlyAfterTheCellTable) {
  SeedRow row{5};
  // Column i holds i, filling the 124 columns of ChcHschMgrC_14.
  for (int i = 2; i <= 124; i++) row.emplace_back(i);
  seed_table("ChcHschMgrC_14", {row});
  library().fail_statements("insert into ChcHschCellMgrC_1");
  EXPECT_FALSE(run(Convert_ChcHschMgrC_14_to_ChcHschCellMgrC_1_and_ChcHschCarrierMgrC_1));
  library().fail_statements("");
  // When the cell write fails, the carrier table is never created and the step leaves its reason
  // empty.
  EXPECT_FALSE(has_table("ChcHschCarrierMgrC_1"));
  EXPECT_EQ(traced(TE_ERROR, "Failed to write new table: ChcHschCellMgrC_1").size(), 1u);
  EXPECT_STREQ(reason, "");

  library().fail_statements("insert into ChcHschCarrierMgrC_1");
  EXPECT_FALSE(run(Convert_ChcHschMgrC_14_to_ChcHschCellMgrC_1_and_ChcHschCarrierMgrC_1));
  library().fail_statements("");
  /* The cell table was written, but the step failed: it goes too (as in
  ** the failed run before, where its write failed). */
  EXPECT_EQ(traced(TE_INFO, "Dropped table chchschcellmgrc_1, which the failed step created").size(), 2u);
  // After the failed carrier write neither new table remains.
  EXPECT_FALSE(has_table("ChcHschCellMgrC_1"));
  EXPECT_FALSE(has_table("ChcHschCarrierMgrC_1"));

  exec("drop table ChcHschMgrC_14");
  // An absent source is not a failure; the step creates nothing, leaving no tables at all.
  EXPECT_TRUE(run(Convert_ChcHschMgrC_14_to_ChcHschCellMgrC_1_and_ChcHschCarrierMgrC_1));
  EXPECT_EQ(table_names(), Names{});
}

/* A ChcHschCellMgrC_1 row: key and carrier, the other columns the defaults. */
SeedRow cellRow(int id, int carrier) { return {id, carrier}; }

TEST_F(HsSchedulerManagerTest, TheCellRowsAreReKeyedToTheirCells) {
  // Keys 301 to 305 each hold a carrier; row 304 holds carrier 301 and row 305 the carrier 399,
  // which no cell has.
  seed_table("ChcHschCellMgrC_1", {cellRow(301, 301), cellRow(302, 302), cellRow(303, 303), cellRow(304, 301),
                                   cellRow(305, 399)});
  /* 601 maps 301 too, after 501 in key order: the first row found wins. */
  cells({{501, 301}, {502, 302}, {505, 305}, {601, 301}});
  // The key and the carrier are looked up apart: each is matched against cellCarrierFroId and
  // replaced by that cell's key. Row 301 becomes key 501 with cellfroid 501, row 304 keeps its key
  // but gets cellfroid 501, row 305 becomes key 505 but keeps 399, and row 303 keeps both.
  ASSERT_TRUE(run(Convert_ChcHschCellMgrC_1_to_ChcHschCellMgrC_2)) << reason;
  ASSERT_TRUE(run(Convert_ChcHschCellMgrC_2_to_ChcHschCellMgrC_3));
  ASSERT_TRUE(run(Convert_ChcHschCellMgrC_3_to_ChcHschCellMgrC_4));
  /* {key, cellfroid, airratetypeselector}: a key or carrier that maps to
  ** no cell stays as it was. */
  EXPECT_EQ(leading("ChcHschCellMgrC_2", 3), (std::vector<Row>{{"303", "303", "1"},
                                                               {"304", "501", "1"},
                                                               {"501", "501", "1"},
                                                               {"502", "502", "1"},
                                                               {"505", "399", "1"}}));
  // One key lookup succeeds, with 301; the carrier lookup finds 501 twice, for rows 301 and 304.
  EXPECT_EQ(traced(TE_INFO, "Get cellFroId: 501 with theclientsuniqueid: 301").size(), 1u);
  EXPECT_EQ(traced(TE_INFO, "Get cellFroId: 501 with cellCarrierFroId: 301").size(), 2u);
  // The key lookups fail for 303 and 304 and the carrier lookups for 303 and 399: two of each.
  EXPECT_EQ(traced(TE_INFO, "Failed to get cellFroId with theclientsuniqueid. All values keep unchanged in table "
                            "ChcHschCellMgrC_2").size(), 2u);
  EXPECT_EQ(traced(TE_INFO, "Failed to get cellFroId with cellCarrierFroId. All values keep unchanged in table "
                            "ChcHschCellMgrC_2").size(), 2u);
  // The second column is now named cellfroid.
  EXPECT_EQ(table_columns("ChcHschCellMgrC_2")[1], "cellfroid");

  // Row 501 shows airratetypeselector 1 and the values the later two steps add, 530 and 0.
  EXPECT_EQ(rows("select theclientsuniqueid, airratetypeselector, powerSharingMaxTransmissionPower, "
                 "eulMcActivationDelayTime from ChcHschCellMgrC_4 where theclientsuniqueid = 501"),
            (std::vector<Row>{{"501", "1", "530", "0"}}));
  // Each of the two later steps adds one column: 117, then 118.
  EXPECT_EQ(table_columns("ChcHschCellMgrC_3").size(), 117u);
  EXPECT_EQ(table_columns("ChcHschCellMgrC_4").size(), 118u);
  for (const char *table : {"ChcHschCellMgrC_2", "ChcHschCellMgrC_3", "ChcHschCellMgrC_4"})
    EXPECT_EQ(column_names(layout(table)), table_columns(table)) << table;
}

TEST_F(HsSchedulerManagerTest, WithoutTheCellTableTheRowsKeepTheirIdentifiers) {
  seed_table("ChcHschCellMgrC_1", {cellRow(301, 301), cellRow(302, 388)});
  ASSERT_TRUE(run(Convert_ChcHschCellMgrC_1_to_ChcHschCellMgrC_2));
  // Without scccemdbid_3_tmp every lookup fails, so keys and carriers stay as seeded.
  EXPECT_EQ(leading("ChcHschCellMgrC_2", 2), (std::vector<Row>{{"301", "301"}, {"302", "388"}}));
  // Four traces: two rows, each with a key lookup and a carrier lookup.
  EXPECT_EQ(traced(TE_INFO, "Could not find table scccemdbid_3_tmp").size(), 4u);
}

TEST_F(HsSchedulerManagerTest, ACellTableThatCannotBeReadFailsTheReKeyingBeforeItWrites) {
  seed_table("ChcHschCellMgrC_1", {cellRow(301, 301), cellRow(302, 302)});
  cells({{501, 301}, {502, 302}});
  // Failing the read of the cell table makes the step fail before it writes ChcHschCellMgrC_2,
  // with two error traces.
  library().fail_statements("select * from scccemdbid_3_tmp");
  EXPECT_FALSE(run(Convert_ChcHschCellMgrC_1_to_ChcHschCellMgrC_2));
  library().fail_statements("");
  EXPECT_FALSE(has_table("ChcHschCellMgrC_2"));
  EXPECT_EQ(traced(TE_ERROR, "Failed to read table scccemdbid_3_tmp").size(), 1u);
  EXPECT_EQ(traced(TE_ERROR, "Failed to read scccemdbid_3_tmp, table ChcHschCellMgrC_2 not written").size(), 1u);

  /* The same step on a readable table converts. */
  ASSERT_TRUE(run(Convert_ChcHschCellMgrC_1_to_ChcHschCellMgrC_2));
  // With the hook cleared, both rows are re-keyed to cells 501 and 502, so the failed run left
  // nothing in the way of a retry.
  EXPECT_EQ(leading("ChcHschCellMgrC_2", 2), (std::vector<Row>{{"501", "501"}, {"502", "502"}}));
}

TEST_F(HsSchedulerManagerTest, TheOlderLinksCorrectTheSlidingWindowAndTheWeights) {
  /* BcLrsHschMgrC_4: the first 23 columns; eulslidingwindowtime is the 14th. */
  auto olderRow = [](int id, int window) {
    SeedRow row{id};
    for (int i = 2; i <= 23; i++) row.emplace_back(i == 14 ? window : i);
    return row;
  };
  // Windows -3, 9 and 10: the first two are changed to 10, the third already is 10.
  seed("BcLrsHschMgrC_4", layout("BcLrsHschMgrC_4"), {olderRow(1, -3), olderRow(2, 9), olderRow(3, 10)});
  ASSERT_TRUE(run(Convert_BcLrsHschMgrC_4_to_BcLrsHschMgrC_5));
  EXPECT_EQ(column("BcLrsHschMgrC_5", "eulslidingwindowtime"), (Row{"10", "10", "10"}));
  // The changed row 2 and the unchanged row 3 are checked by trace; row 1 is checked only by its
  // value.
  EXPECT_EQ(traced(TE_INFO, "EulSlidingWindowTime changed from 9 to 10 row=2, col=14, table=BcLrsHschMgrC_5").size(),
            1u);
  EXPECT_EQ(traced(TE_INFO, "EulSlidingWindowTime (10) not needed to be converted  row=3, col=14, "
                            "table=BcLrsHschMgrC_5").size(), 1u);
  /* The columns the older version lacked get the defaults of _5. */
  EXPECT_EQ(rows("select schweight3, schweight4, schweight5, schweight7, schweight15 from BcLrsHschMgrC_5 "
                 "where theclientsuniqueid = 1"),
            (std::vector<Row>{{"400", "600", "800", "4000", "10000"}}));

  /* The weights: {3, 4, 5, 7} stored, and what _7 holds after _6. */
  exec("update BcLrsHschMgrC_5 set schweight7 = 1 where theclientsuniqueid = 2;"
       "update BcLrsHschMgrC_5 set schweight3 = 401, schweight4 = 450, schweight5 = 900, schweight7 = 2 "
       "where theclientsuniqueid = 3");
  // _6 turns schweight7 1 into 4000 and leaves 2; _7 turns schweight3 400 into 300, schweight4 600
  // into 450 and schweight5 800 into 900, and keeps 401, 450 and 900 as stored.
  ASSERT_TRUE(run(Convert_BcLrsHschMgrC_5_to_BcLrsHschMgrC_6));
  ASSERT_TRUE(run(Convert_BcLrsHschMgrC_6_to_BcLrsHschMgrC_7));
  EXPECT_EQ(rows("select schweight3, schweight4, schweight5, schweight7 from BcLrsHschMgrC_7 "
                 "order by theclientsuniqueid"),
            (std::vector<Row>{{"300", "450", "900", "4000"}, {"300", "450", "900", "4000"},
                              {"401", "450", "900", "2"}}));
  EXPECT_EQ(traced(TE_INFO, "ConvertSchWeight7 changed from 1 to 4000 row=2, col=56, table=BcLrsHschMgrC_6").size(),
            1u);
  EXPECT_EQ(traced(TE_INFO, "schweight7 (2) not needed to be converted  row=3, col=56, table=BcLrsHschMgrC_6").size(),
            1u);
  EXPECT_EQ(traced(TE_INFO, "ConvertSchWeight3 changed from 400 to 300 row=1, col=52, table=BcLrsHschMgrC_7").size(),
            1u);
  EXPECT_EQ(traced(TE_INFO, "schweight3 (401) not needed to be converted  row=3, col=52, table=BcLrsHschMgrC_7").size(),
            1u);
  EXPECT_EQ(traced(TE_INFO, "ConvertSchWeight5 changed from 800 to 900 row=2, col=54, table=BcLrsHschMgrC_7").size(),
            1u);

  /* The last older link leaves an existing BcLrsHschMgrC_7 alone. */
  exec("update BcLrsHschMgrC_6 set schweight3 = 400");
  // With _6 holding 400 in schweight3 again, a fresh conversion would give 300 for row 3, but the
  // existing _7 table keeps its 401.
  ASSERT_TRUE(run(Convert_BcLrsHschMgrC_6_to_BcLrsHschMgrC_7));
  EXPECT_EQ(column("BcLrsHschMgrC_7", "schweight3"), (Row{"300", "300", "401"}));

  // Each Finish step deletes its own old table, leaving only BcLrsHschMgrC_7.
  for (SueStep step : {Finish_BcLrsHschMgrC_4, Finish_BcLrsHschMgrC_5, Finish_BcLrsHschMgrC_6})
    ASSERT_TRUE(run(step));
  EXPECT_EQ(table_names(), Names{"bclrshschmgrc_7"});
  EXPECT_EQ(traced(TE_INFO, "Deleted table 'BcLrsHschMgrC_4'").size(), 1u);
  // Finishing again with the table already gone still succeeds.
  EXPECT_TRUE(run(Finish_BcLrsHschMgrC_4));
}

/* ---- through Vesmar's own trigger runs ---- */

struct HsSchedulerManagerRunTest : ConversionRunTest {
  // Two BcLrsHschMgrC_7 rows keyed 301 and 302 with carrierfroid set to the key, cells 501 and 502
  // on those carriers, and constant 136 at 11.
  void seed_previous_layout() {
    seed("BcLrsHschMgrC_7", layout_of(hsSchedulerManagerFamily, "BcLrsHschMgrC_7"),
         {managerRow(301, 1000, 1), managerRow(302, 2000, 0)});
    /* The manager rows are keyed by cell carrier; carriers 301 and 302
    ** belong to cells 501 and 502. */
    exec("update BcLrsHschMgrC_7 set carrierfroid = theclientsuniqueid;" + kCellTable + ";"
         "insert into scccemdbid_3_tmp (theclientsuniqueid, cellCarrierFroId) values (501, 301);"
         "insert into scccemdbid_3_tmp (theclientsuniqueid, cellCarrierFroId) values (502, 302);"
         "create table BcNmSysConstHandlerC_1 (theclientsuniqueid integer primary key, systemconstants varchar(90));"
         "insert into BcNmSysConstHandlerC_1 values (1, '136:11')");
  }
};

TEST_F(HsSchedulerManagerRunTest, ConvertAndFinishLeaveTheReKeyedCellTableAndTheCarrierTable) {
  seed_previous_layout();
  // CONVERT runs the whole family through to ChcHschCellMgrC_4.
  auto cfm = trigger("CONVERT");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0);
  EXPECT_EQ(cfm->reason, "");
  const Row cellDefaults(kAppendedDefaults.begin(), kAppendedDefaults.end() - 2);
  // Key and cellfroid both become the cell, 501 or 502; chQualOffset is 11 from the constants;
  // each row ends with the cell defaults and the two values the later cell steps add, 530 and 0.
  EXPECT_EQ(table_rows("ChcHschCellMgrC_4"),
            (std::vector<Row>{cat({{"501", "501", "1002", "1004", "1005", "1006", "11", "1007", "1010", "1011"},
                                   seq(1016, 1023), {"1"}, seq(1025, 1064), cellDefaults, {"530", "0"}}),
                              cat({{"502", "502", "2002", "2004", "2005", "2006", "11", "2007", "2010", "2011"},
                                   seq(2016, 2023), {"0"}, seq(2025, 2064), cellDefaults, {"530", "0"}})}));
  /* The carrier table keeps the carrier keys. */
  EXPECT_EQ(table_rows("ChcHschCarrierMgrC_1"),
            (std::vector<Row>{{"301", "301", "1009", "1008", "1014", "1012", "1013", "1015", "25", "40"},
                              {"302", "302", "2009", "2008", "2014", "2012", "2013", "2015", "25", "40"}}));

  // The service restarts between the triggers, so FINISH runs in a fresh service.
  stop_service();
  start_service();
  cfm = trigger("FINISH");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0);
  // FINISH leaves the newest cell and carrier tables alongside the constants table, the cell table
  // and scccemzbtdbid_4.
  EXPECT_EQ(table_names(), (Names{"bcnmsysconsthandlerc_1", "chchschcarriermgrc_1", "chchschcellmgrc_4",
                                  "scccemdbid_3_tmp", "scccemzbtdbid_4"}));
}

TEST_F(HsSchedulerManagerRunTest, AFailingLinkStopsConvertSayingWhatFailed) {
  seed_previous_layout();
  // Failing the ChcHschMgrC_8 insert stops CONVERT in the middle of the manager chain.
  library().fail_statements("insert into ChcHschMgrC_8");
  auto cfm = trigger("CONVERT");
  library().fail_statements("");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 1);
  // The reason names the failing step and the hook's message.
  EXPECT_EQ(cfm->reason, "Convert_ChcHschMgrC_7_to_ChcHschMgrC_8 failed (statement failed by the test hook): the step did not end");
  EXPECT_EQ(node.traces_with("Convert_ChcHschMgrC_7_to_ChcHschMgrC_8 failed during conversion.").size(), 1u);
  // The table before the failing step stays, and neither a later manager version nor the cell
  // table exists.
  EXPECT_TRUE(has_table("ChcHschMgrC_7"));
  EXPECT_FALSE(has_table("ChcHschMgrC_9"));
  EXPECT_FALSE(has_table("ChcHschCellMgrC_1"));
}

}  // namespace
