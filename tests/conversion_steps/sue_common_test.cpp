/*
** The shared conversion routines: the presence check, the generic longhand
** conversion of wide tables, the system-constant lookup and the mapping of
** a cell-carrier identifier to its cell.
*/
#include <gtest/gtest.h>

#include "conversion_kit.h"
#include "sue_common.h"

using namespace conversion_test;

namespace {

struct SueCommonTest : ConversionTest {
  /* The system-constants table with one row holding the text. */
  void constants(const std::string &text) {
    // The constants table has a single row with id 1. The test that uses it drops the table after
    // each case, so the next call can create it again.
    exec("create table BcNmSysConstHandlerC_1 (theclientsuniqueid integer primary key, systemconstants varchar(90));"
         "insert into BcNmSysConstHandlerC_1 values (1, " + Value(text).sql() + ")");
  }
  /* The cell table with {id, cellCarrierFroId, cellCarrierFroId2} rows;
  ** its other columns take their defaults. */
  void cells(const std::vector<std::array<int, 3>> &rows) {
    // Only the id, localCellId, the first two carrier columns and ocnsSpeechAvgPow are filled per
    // row. The other columns take their declared defaults or stay null.
    exec("create table scccemdbid_3_tmp (theclientsuniqueid integer primary key, localCellId integer, "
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
         "featureState64QamMimo integer)");
    std::string sql;
    // All inserts go into one string. With no rows nothing is executed, which leaves an empty
    // table.
    for (const auto &r : rows)
      sql += "insert into scccemdbid_3_tmp (theclientsuniqueid, localCellId, cellCarrierFroId, cellCarrierFroId2, "
             "ocnsSpeechAvgPow) values (" + std::to_string(r[0]) + ", 1, " + std::to_string(r[1]) + ", " +
             std::to_string(r[2]) + ", '0.5');";
    if (!sql.empty()) exec(sql);
  }
  // -99 marks an output the routine never wrote, so a failed lookup must leave it unchanged.
  int32_t value = -99;
};

TEST_F(SueCommonTest, ThePresenceCheckTracesAnAbsentTable) {
  // present starts at 7 to prove the check writes 0 when the table is absent. The table is then
  // created in lower case and still found under its mixed-case name.
  uint32_t present = 7;
  ASSERT_TRUE(SueCheckSourceTable(&env, "ChcHschMgrC_5", &present, reason));
  EXPECT_EQ(present, 0u);
  EXPECT_EQ(traced(TE_INFO, "Source table 'ChcHschMgrC_5' not present in DB, conversion not needed").size(), 1u);
  exec("create table chchschmgrc_5 (theclientsuniqueid integer primary key)");
  ASSERT_TRUE(SueCheckSourceTable(&env, "ChcHschMgrC_5", &present, reason));
  EXPECT_EQ(present, 1u);
  // This makes the presence query on the tables list fail. The check returns false, traces an
  // error and leaves reason empty.
  library().fail_statements("from tables");
  EXPECT_FALSE(SueCheckSourceTable(&env, "ChcHschMgrC_5", &present, reason));
  library().fail_statements("");
  EXPECT_EQ(traced(TE_ERROR, "Failed to check presence of table: ChcHschMgrC_5").size(), 1u);
  EXPECT_STREQ(reason, "");
  env.error = 0;
}

TEST_F(SueCommonTest, TheGenericConversionTakesWideTablesAndEveryRow) {
  /* 150 columns: an insert of one row is longer than 2048 characters. */
  std::vector<std::string> names = {"theclientsuniqueid"};
  // There are 150 columns in all, from someColumn_101 to someColumn_249 after the id, so a
  // single-row insert is longer than 2048 characters.
  for (int i = 1; i < 150; i++) names.push_back("someColumn_" + std::to_string(100 + i));
  std::vector<BlibSueColumn> oldLayout;
  for (const std::string &name : names)
    oldLayout.push_back({name.c_str(), BLIB_SUE_SQL_INTEGER, {BLIB_SUE_INT, {0, {}}}, {nullptr}});
  std::vector<BlibSueColumn> newLayout = oldLayout;
  newLayout.push_back({"added", BLIB_SUE_SQL_INTEGER, {BLIB_SUE_INT, {42, {}}}, {nullptr}});
  SueTemplate from;
  from.columns = oldLayout.data();
  from.count = static_cast<int32_t>(oldLayout.size());

  // With no WideT_1, the conversion succeeds and creates no WideT_2.
  EXPECT_TRUE(SueConvertTable("WideT_1", oldLayout.data(), from.count, "WideT_2", newLayout.data(),
                              static_cast<int32_t>(newLayout.size()), &env, reason));
  EXPECT_FALSE(has_table("WideT_2"));

  std::vector<SeedRow> seeded;
  // Each row fills the first two columns. For example, id 30 gets someColumn_101 = 60, and the
  // appended column takes its default 42, giving {"30", "60", "42"}.
  for (int id = 1; id <= 30; id++) seeded.push_back({id, id * 2}); /* more than the 24 rows it starts with */
  seed("WideT_1", from, seeded);
  ASSERT_TRUE(SueConvertTable("WideT_1", oldLayout.data(), from.count, "WideT_2", newLayout.data(),
                              static_cast<int32_t>(newLayout.size()), &env, reason));
  auto converted = rows("select theclientsuniqueid, someColumn_101, added from WideT_2 order by 1");
  ASSERT_EQ(converted.size(), 30u);
  EXPECT_EQ(converted[29], (Row{"30", "60", "42"}));
  // The last statement is the insert of a wide row, which shows such statements are not cut at
  // 2048 characters.
  EXPECT_GT(statements().back().size(), 2048u);
  EXPECT_STREQ(reason, "");
}

TEST_F(SueCommonTest, ASystemConstantIsTheFirstPieceWithItsNumber) {
  struct Case {
    const char *text;
    int32_t number;
    bool found;
    int32_t value;
  };
  // Pieces are separated by commas, and the first well-formed number:value piece with the asked
  // number wins. For example, "136:7,136:9" gives 7, while malformed or out-of-range pieces are
  // skipped and the next one is read.
  const Case cases[] = {
      {"1000:5,136:12", 136, true, 12},
      {"1000:5,136:12", 1000, true, 5},
      {"1000:5,136:12", 189, false, -99},
      {"136:7,136:9", 136, true, 7},
      {"", 136, false, -99},
      {",,136:3,", 136, true, 3},
      {"abc,136x:5,136:4", 136, true, 4},
      {"136 :5,136:6", 136, true, 6}, /* no blank before the colon */
      {" 136: 8", 136, true, 8},      /* blanks before a number are read over */
      {"-3:-4", -3, true, -4},
      {"136:99999999999,136:2", 136, true, 2}, /* a value beyond 32 bits is no pair */
      {"136", 136, false, -99},
  };
  for (const Case &c : cases) {
    constants(c.text);
    // value is reset each round so that a case that is not found must leave -99.
    value = -99;
    EXPECT_EQ(SueGetSystemConstant(&env, c.number, &value, reason), c.found ? TRUE : FALSE) << c.text;
    EXPECT_EQ(value, c.value) << c.text << " " << c.number;
    exec("drop table BcNmSysConstHandlerC_1");
  }
  EXPECT_STREQ(reason, "");
}

TEST_F(SueCommonTest, ALongConstantsTextIsReadWhole) {
  std::string text;
  for (int i = 0; i < 30; i++) text += std::to_string(2000 + i) + ":" + std::to_string(i) + ",";
  text += "136:17";
  // The text is between 200 and 255 characters long, with the sought piece last, so it is found
  // only if the whole text is read.
  ASSERT_GT(text.size(), 199u);
  ASSERT_LT(text.size(), 256u);
  constants(text);
  EXPECT_TRUE(SueGetSystemConstant(&env, 136, &value, reason));
  EXPECT_EQ(value, 17);
}

TEST_F(SueCommonTest, TheConstantsTableMayBeMissingEmptyOrUnreadable) {
  // There are three failures, each with its own trace: no table, an empty table, and a failing
  // read.
  EXPECT_FALSE(SueGetSystemConstant(&env, 136, &value, reason));
  EXPECT_EQ(traced(TE_INFO, "Could not find bcnmsysconsthandlerc_1").size(), 1u);
  exec("create table BcNmSysConstHandlerC_1 (theclientsuniqueid integer primary key, systemconstants varchar(90))");
  EXPECT_FALSE(SueGetSystemConstant(&env, 136, &value, reason));
  EXPECT_EQ(traced(TE_INFO, "bcnmsysconsthandlerc_1 seems to be empty").size(), 1u);
  exec("insert into BcNmSysConstHandlerC_1 values (1, '136:1')");
  library().fail_statements("select * from bcnmsysconsthandlerc_1");
  EXPECT_FALSE(SueGetSystemConstant(&env, 136, &value, reason));
  library().fail_statements("");
  EXPECT_EQ(traced(TE_ERROR, "Failed to read bcnmsysconsthandlerc_1").size(), 1u);
  EXPECT_EQ(value, -99);
  /* Only its return is traced. */
  EXPECT_TRUE(traced(TE_ENTRY, "SueGetSystemConstant").empty());
  env.error = 0;
}

TEST_F(SueCommonTest, ACellCarrierMapsToItsCell) {
  // Carrier 11 is in row 501's first column, row 503's second and row 506's first. Only the first
  // carrier column counts, and the first match, 501, wins.
  cells({{501, 11, 21}, {502, 12, 22}, {503, 13, 11}, {504, 14, 24}, {505, 15, 25}, {506, 11, 26}}); /* more rows than the routine's table starts with */
  EXPECT_TRUE(GetCellFroIdWithCellCarrierFroId(&env, 11, &value, reason));
  EXPECT_EQ(value, 501); /* the first row that matches */
  EXPECT_TRUE(GetCellFroIdWithCellCarrierFroId(&env, 15, &value, reason));
  EXPECT_EQ(value, 505);
  value = -99;
  EXPECT_FALSE(GetCellFroIdWithCellCarrierFroId(&env, 22, &value, reason)); /* only in cellCarrierFroId2 */
  EXPECT_FALSE(GetCellFroIdWithCellCarrierFroId(&env, 99, &value, reason));
  EXPECT_EQ(value, -99);
  // The routine traces its entry once per call, and it was called four times above.
  EXPECT_EQ(traced(TE_ENTRY, "GetCellFroIdWithCellCarrierFroId").size(), 4u);
}

TEST_F(SueCommonTest, WithoutTheCellTableNothingMaps) {
  EXPECT_FALSE(GetCellFroIdWithCellCarrierFroId(&env, 11, &value, reason));
  EXPECT_EQ(traced(TE_INFO, "Could not find table scccemdbid_3_tmp").size(), 1u);
  cells({{501, 11, 21}});
  // This makes the routine's check for the cell table fail. The routine returns false with an
  // error trace that differs from the one for an absent table.
  library().fail_statements("where name='scccemdbid_3_tmp'");
  EXPECT_FALSE(GetCellFroIdWithCellCarrierFroId(&env, 11, &value, reason));
  library().fail_statements("");
  EXPECT_EQ(traced(TE_ERROR, "DB Action failed to check table scccemdbid_3_tmp").size(), 1u);
  env.error = 0;
  // The table exists but reading it fails, and value is left at -99.
  library().fail_statements("select * from scccemdbid_3_tmp");
  EXPECT_FALSE(GetCellFroIdWithCellCarrierFroId(&env, 11, &value, reason));
  library().fail_statements("");
  EXPECT_EQ(traced(TE_ERROR, "Failed to read table scccemdbid_3_tmp").size(), 1u);
  EXPECT_EQ(value, -99);
  env.error = 0;
}

}  // namespace
