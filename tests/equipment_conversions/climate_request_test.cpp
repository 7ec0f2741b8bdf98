/*
** Climate parameters by node type: the row each Zbt type's defaults give the
** new climate cabinet parameter table, checked type by type against the
** parameter table of the node types; MPSW_TA_AUE_SET_ZBT_TYPE_REQ through
** Vesmar's own service (the answer after the disconnect, the follow-up copy
** to EcNehClimCabinetParams_1, bad input); and the older service of
** version 3 with its repair of a shifted row.
*/
#include <gtest/gtest.h>

#include <map>

#include "climate_tables.h"
#include "conversion_kit.h"
#include "equipment_requests.h"
#include "request_service.h"
#include "te_handlers.h"

using namespace conversion_test;

namespace {

using Names = std::vector<std::string>;

/* A stored row: id, then param0 ... param49 with the leading values given
** and a few further ones by number, the rest 0. */
Row storedRow(int id, std::initializer_list<int> leading, std::map<int, int> further = {}) {
  // The id becomes the first text column and each of the 50 parameters follows as decimal text, so
  // the result compares directly with what table_rows reads back; storedRow(4, {9, 9}) gives "4",
  // "9", "9" and then 48 "0"s.
  std::vector<int> p(50, 0);
  size_t i = 0;
  for (int value : leading) p[i++] = value;
  // Further values are placed by parameter number after the leading ones, so a number inside the
  // leading range overwrites that leading value.
  for (auto [number, value] : further) p[number] = value;
  Row row{std::to_string(id)};
  for (int value : p) row.push_back(std::to_string(value));
  return row;
}

/* The row each supported type writes, id 0: param0 ... param7, then
** param8 ... param10 (always 0), then param11 ... param16. */
const std::map<int, Row> kDefaultsByZbtType = {
    {7, storedRow(0, {1, 1, 43, 90, 15, 14, 10, 50, 0, 0, 0, 10, 10, 10, 0, 10, 100})},
    {8, storedRow(0, {1, 3, 94, 70, 20, 0, 0, 0, 0, 0, 0, 6, 50, 6, 100, 6, 0})},
    {9, storedRow(0, {1, 1, 43, 70, 20, 0, 0, 0, 0, 0, 0, 7, 0, 7, 0, 7, 0})},
    {10, storedRow(0, {1, 1, 43, 70, 20, 0, 0, 0, 0, 0, 0, 7, 0, 7, 101, 7, 0})},
    {11, storedRow(0, {1, 4, 67, 70, 20, 0, 0, 0, 0, 0, 0, 4, 38, 4, 100, 4, 0})},
    {12, storedRow(0, {1, 2, 43, 70, 20, 15, 10, 53, 0, 0, 0, 3, 0, 3, 0, 3, 0})},
    {13, storedRow(0, {1, 2, 65, 70, 20, 10, 10, 50, 0, 0, 0, 6, 50, 6, 100, 6, 0})},
    {14, storedRow(0, {1, 1, 43, 70, 20, 0, 0, 0, 0, 0, 0, 100, 0, 100, 0, 100, 0})},
    {16, storedRow(0, {1, 2, 155, 70, 20, 0, 0, 0, 0, 0, 0, 6, 50, 6, 100, 6, 0})},
    {17, storedRow(0, {1, 3, 45, 70, 20, 0, 0, 0, 0, 0, 0, 6, 50, 6, 100, 6, 0})},
    {18, storedRow(0, {1, 3, 65, 70, 20, 0, 0, 0, 0, 0, 0, 6, 40, 5, 90, 5, 0})},
    {19, storedRow(0, {1, 2, 43, 90, 15, 14, 10, 50, 0, 0, 0, 10, 10, 10, 100, 10, 0})},
};
// Type 12's current defaults, expected both in EqcClimCabinetParams_4 and in its copy
// EcNehClimCabinetParams_1.
const Row kType12 = kDefaultsByZbtType.at(12);
/* Type 12's older defaults, which the version-3 table still has. */
const Row kOldType12 = storedRow(0, {1, 2, 43, 70, 20, 10, 10, 50, 0, 0, 0, 5, 0, 5, 0, 5, 0});

// layout() is the version-4 column layout; the tests below also seed version-3 and marker tables
// with it.
struct ClimateServiceTest : ConversionTest {
  SueTemplate layout() { return layout_of(climateFamily, "EqcClimCabinetParams_4"); }
  // Drops every table, so each pass of a loop starts from an empty database while the trace log
  // keeps growing.
  void drop_all() {
    for (const std::string &table : table_names()) exec("drop table " + table);
  }
};

TEST_F(ClimateServiceTest, EachSupportedTypeWritesItsDefaultsAndNoOtherTypeWritesAnything) {
  // From -1 to 21 covers types below, between and above the supported ones; 15, for one, is inside
  // the range but has no defaults.
  for (int zbtType = -1; zbtType <= 21; zbtType++) {
    drop_all();
    // The call returns true for unsupported types too; only the tables show the difference.
    ASSERT_TRUE(eqcCreate_EqcClimCabinetParams_4(&env, zbtType, nullptr)) << zbtType;
    auto expected = kDefaultsByZbtType.find(zbtType);
    if (expected == kDefaultsByZbtType.end()) {
      // An unsupported type leaves no table at all, not even an empty one.
      EXPECT_EQ(table_names(), Names{}) << zbtType;
    } else {
      EXPECT_EQ(table_rows("EqcClimCabinetParams_4"), std::vector<Row>{expected->second}) << zbtType;
      // Each supported type traces this line once, with its own number appended.
      EXPECT_EQ(traced(TE_INFO, "eqcCreate_EqcClimCabinetParams_4::: Created table EqcClimCabinetParams_4, update for zbtType:" +
                                    std::to_string(zbtType))
                    .size(),
                1u);
    }
  }
  // Traces are never cleared in the loop, so this count of 12 shows that no type, supported or
  // not, created the table twice.
  EXPECT_EQ(traced(TE_INFO, "Created table EqcClimCabinetParams_4").size(), kDefaultsByZbtType.size());
  /* Far out of range: no defaults, and nothing read outside the table. */
  for (int zbtType : {INT32_MIN, -7, 1000, INT32_MAX}) EXPECT_TRUE(eqcCreate_EqcClimCabinetParams_4(&env, zbtType, nullptr));
  // The last loop pass, type 21, dropped everything and created nothing, so any table here would
  // come from the far out-of-range calls.
  EXPECT_EQ(table_names(), Names{});
}

TEST_F(ClimateServiceTest, TheStatementsKeepTheirOwnSpacing) {
  ASSERT_TRUE(eqcCreate_EqcClimCabinetParams_4(&env, 7, nullptr));
  std::string create;
  std::string insert;
  // A statement is matched by prefix; a later match replaces an earlier one, so the last create
  // and the last insert are kept.
  for (const std::string &s : statements()) {
    if (s.rfind("create table", 0) == 0) create = s;
    if (s.rfind("insert into", 0) == 0) insert = s;
  }
  EXPECT_TRUE(create.starts_with(
      "create table EqcClimCabinetParams_4 (persistent, theclientsuniqueid integer primary key, param0 integer, "))
      << create;
  // After param9 and param19 the comma is followed directly by the next column, unlike the rest of
  // the list; these checks pin that spacing.
  EXPECT_NE(create.find(" param9 integer,param10 integer, param11 integer, "), std::string::npos) << create;
  EXPECT_NE(create.find(" param19 integer,param20 integer, param21 integer, "), std::string::npos) << create;
  EXPECT_TRUE(create.ends_with(", param49 integer)")) << create;
  EXPECT_TRUE(insert.starts_with("insert into EqcClimCabinetParams_4 (theclientsuniqueid, param0, ")) << insert;
  EXPECT_NE(insert.find(" param9,param10, param11, "), std::string::npos) << insert;
  EXPECT_NE(insert.find(" param19,param20, param21, "), std::string::npos) << insert;
  // The values start with id 0 and then type 7's row: param0 to param16 from kDefaultsByZbtType,
  // then param17 as 0.
  EXPECT_NE(insert.find(", param49) values(0,1, 1, 43, 90, 15, 14, 10, 50, 0, 0, 0, 10, 10, 10, 0, 10, 100, 0, "),
            std::string::npos)
      << insert;
  EXPECT_TRUE(insert.ends_with(", 0, 0)")) << insert;
}

TEST_F(ClimateServiceTest, AnExistingTableIsNotTouchedWhateverTheType) {
  // The seeded row is id 4 with param0 and param1 set to 9, which matches no type's defaults.
  seed("EqcClimCabinetParams_4", layout(), {{4, 9, 9}});
  // A supported type and two unsupported ones all find the table already there.
  for (int zbtType : {12, 15, 3}) {
    EXPECT_TRUE(eqcCreate_EqcClimCabinetParams_4(&env, zbtType, nullptr)) << zbtType;
    EXPECT_EQ(table_rows("EqcClimCabinetParams_4"), std::vector<Row>{storedRow(4, {9, 9})}) << zbtType;
  }
  // Not even a failure trace is written, so the existing table stops the call before any create or
  // insert.
  EXPECT_EQ(traced(TE_INFO, "eqcCreate_EqcClimCabinetParams_4:::").size(), 0u);
}

TEST_F(ClimateServiceTest, AFailedCreateOrInsertFails) {
  // Every statement starting this way fails until the pattern is cleared below.
  library().fail_statements("create table EqcClimCabinetParams_4");
  EXPECT_FALSE(eqcCreate_EqcClimCabinetParams_4(&env, 12, nullptr));
  EXPECT_EQ(traced(TE_INFO, "eqcCreate_EqcClimCabinetParams_4::: Failed to create table EqcClimCabinetParams_4").size(), 1u);
  EXPECT_FALSE(has_table("EqcClimCabinetParams_4"));

  // Resets env.error to 0 before the next call, as is done again after the second failure.
  env.error = 0;
  library().fail_statements("insert into EqcClimCabinetParams_4");
  EXPECT_FALSE(eqcCreate_EqcClimCabinetParams_4(&env, 12, nullptr));
  // An empty pattern stops statements from failing for the calls that follow.
  library().fail_statements("");
  // A failed insert traces twice: the error with its code, then the info line naming the function.
  EXPECT_EQ(traced(TE_ERROR, "Failed to insert data into table, error = ").size(), 1u);
  EXPECT_EQ(traced(TE_INFO, "eqcCreate_EqcClimCabinetParams_4::: Failed to add data to table.").size(), 1u);
  /* Left there empty, the table would be taken as made by the next call. */
  EXPECT_FALSE(has_table("EqcClimCabinetParams_4"));
  env.error = 0;
  // With no table left behind, the retry sees nothing existing and writes type 12's defaults.
  ASSERT_TRUE(eqcCreate_EqcClimCabinetParams_4(&env, 12, nullptr));
  EXPECT_EQ(table_rows("EqcClimCabinetParams_4"), std::vector<Row>{kType12});
}

/* ---- the older service of version 3 ---- */

TEST_F(ClimateServiceTest, Version3IsCreatedWithTheOlderDefaults) {
  // Type 12 gets kOldType12 in version 3, not kType12, and version 4 is not made as a side effect.
  ASSERT_TRUE(eqcCreate_EqcClimCabinetParams_3(&env, 12, reason));
  EXPECT_EQ(table_rows("EqcClimCabinetParams_3"), std::vector<Row>{kOldType12});
  EXPECT_FALSE(has_table("EqcClimCabinetParams_4"));
  drop_all();
  /* Every other type has the same defaults in both versions. */
  ASSERT_TRUE(eqcCreate_EqcClimCabinetParams_3(&env, 10, reason));
  EXPECT_EQ(table_rows("EqcClimCabinetParams_3"), std::vector<Row>{kDefaultsByZbtType.at(10)});
  drop_all();
  // Type 15 has defaults in neither version, so nothing is created.
  ASSERT_TRUE(eqcCreate_EqcClimCabinetParams_3(&env, 15, reason));
  EXPECT_EQ(table_names(), Names{});
}

TEST_F(ClimateServiceTest, Version3IsLeftAloneWhenVersion4Exists) {
  // A version-4 table with only row id 0 is enough to make the version-3 service stop early.
  seed("EqcClimCabinetParams_4", layout(), {{0}});
  ASSERT_TRUE(eqcCreate_EqcClimCabinetParams_3(&env, 12, reason));
  EXPECT_FALSE(has_table("EqcClimCabinetParams_3"));
  EXPECT_EQ(traced(TE_DETAIL9, "eqcCreate_EqcClimCabinetParams_3::: Table EqcClimCabinetParams_4 exist! Ok, no need to "
                               "continue...")
                .size(),
            1u);
}

TEST_F(ClimateServiceTest, AShiftedVersion3RowIsMovedBackIntoPlace) {
  /* Type 12's older defaults written three places too early: param8 ...
  ** param10 hold entries 8 ... 10 of the type's row (5, 0, 5). */
  seed("EqcClimCabinetParams_3", layout(), {{3, 1, 2, 43, 70, 20, 10, 10, 50, 5, 0, 5, 0, 5, 0}});
  // param46 and param49 are set so the shift shows: every value from param8 on moves three places
  // up, 46 lands in param49 and the old param49 value falls off the end.
  exec("update EqcClimCabinetParams_3 set param46 = 46, param49 = 49");
  // The existing version-3 table is repaired in place for type 12, keeping the row's id 3.
  ASSERT_TRUE(eqcCreate_EqcClimCabinetParams_3(&env, 12, reason)) << reason;
  EXPECT_EQ(table_rows("EqcClimCabinetParams_3"),
            std::vector<Row>{storedRow(3, {1, 2, 43, 70, 20, 10, 10, 50, 0, 0, 0, 5, 0, 5, 0, 5, 0}, {{49, 46}})});
  // The trace names the three values found in param8 to param10 and the type they were checked
  // for.
  EXPECT_EQ(traced(TE_INFO, "eqcCreate_EqcClimCabinetParams_3:::Table EqcClimCabinetParams_3 is faulty! "
                            "Param[8..10]=5,0,5 should be 0,0,0 for zbtType:12!")
                .size(),
            1u);

  /* Now in place: nothing more to do. */
  ASSERT_TRUE(eqcCreate_EqcClimCabinetParams_3(&env, 12, reason));
  // After the repair param8 to param10 are 0, so the second call finds nothing to move.
  EXPECT_EQ(traced(TE_INFO, "eqcCreate_EqcClimCabinetParams_3:::Table EqcClimCabinetParams_3 is not faulty! No update "
                            "needed!")
                .size(),
            1u);
}

TEST_F(ClimateServiceTest, AnEmptyVersion3HasNothingToRepair) {
  // Seeds the version-3 table with no rows at all.
  seed("EqcClimCabinetParams_3", layout(), {});
  ASSERT_TRUE(eqcCreate_EqcClimCabinetParams_3(&env, 12, reason));
  EXPECT_EQ(table_rows("EqcClimCabinetParams_3").size(), 0u);
  // An empty table is reported as not faulty rather than skipped silently.
  EXPECT_EQ(traced(TE_INFO, "is not faulty! No update needed!").size(), 1u);
}

/* ---- MPSW_TA_AUE_SET_ZBT_TYPE_REQ through Vesmar's service ---- */

using equipment_test::EquipmentRequestTest;
// request() sends the given message with the given words and returns the answer if one came;
// layout() is the version-4 layout, also used for the marker table.
struct ZbtTypeRequestTest : EquipmentRequestTest {
  SueTemplate layout() { return layout_of(climateFamily, "EqcClimCabinetParams_4"); }
};

TEST_F(ZbtTypeRequestTest, TheTypesDefaultsAreWrittenAndCopiedAndTheAnswerComesAfterTheDisconnect) {
  auto response = request(MPSW_TA_AUE_SET_ZBT_TYPE_REQ, {12});
  ASSERT_TRUE(response);
  // One result word, 0 for success, in an answer of size 8.
  EXPECT_EQ(response->size, 8u);
  EXPECT_EQ(response->words, (std::vector<int32_t>{0}));
  // The answer is sent only once the connection is closed.
  EXPECT_FALSE(response->connectedAtAnswer);
  EXPECT_EQ(table_rows("EqcClimCabinetParams_4"), std::vector<Row>{kType12});
  // The copy step runs in the same request and copies version 4's single row unchanged.
  EXPECT_EQ(table_rows("EcNehClimCabinetParams_1"), std::vector<Row>{kType12});
  // The service traces the create's return of 1 (true) before sending result 0.
  EXPECT_EQ(traced(TE_REQUEST_DETAIL, "eqcCreate_EqcClimCabinetParams_4 returned: 1").size(), 1u);
  EXPECT_EQ(traced(TE_REQUEST_DETAIL, "MPSW_TA_AUE_SET_ZBT_TYPE_RSP sent with result = 0").size(), 1u);
}

TEST_F(ZbtTypeRequestTest, AnUnsupportedTypeCreatesNothingButTheCopyStillRuns) {
  // Unsupported types are still answered with 0, since the create returns true for them.
  for (int32_t zbtType : {15, 6, 20}) {
    auto response = request(MPSW_TA_AUE_SET_ZBT_TYPE_REQ, {zbtType});
    ASSERT_TRUE(response);
    EXPECT_EQ(response->words, (std::vector<int32_t>{0})) << zbtType;
  }
  EXPECT_EQ(table_names(), Names{});
  // One trace per request: with no version-4 table the copy step finds nothing to copy.
  EXPECT_EQ(traced(TE_INFO, "Table EqcClimCabinetParams_4 not found, no conversion done.").size(), 3u);
}

TEST_F(ZbtTypeRequestTest, ARepeatedRequestIsAnsweredAgainAndChangesNothing) {
  // An existing version-4 row (id 1, param0 and param1 = 7) blocks the defaults for both types.
  seed("EqcClimCabinetParams_4", layout(), {{1, 7, 7}});
  for (int32_t zbtType : {12, 12, 9}) {
    auto response = request(MPSW_TA_AUE_SET_ZBT_TYPE_REQ, {zbtType});
    ASSERT_TRUE(response) << zbtType;
    EXPECT_EQ(response->words, (std::vector<int32_t>{0})) << zbtType;
  }
  EXPECT_EQ(table_rows("EqcClimCabinetParams_4"), std::vector<Row>{storedRow(1, {7, 7})});
  // The first request copies the seeded row; later requests find the copy present and keep it.
  EXPECT_EQ(table_rows("EcNehClimCabinetParams_1"), std::vector<Row>{storedRow(1, {7, 7})});
}

TEST_F(ZbtTypeRequestTest, WithTheCabinetMarkerTheCopyIsEmpty) {
  // The marker table only has to exist; it is seeded with one row of id 1.
  seed("EcNehCabinetPidParams_1", layout(), {{1}});
  auto response = request(MPSW_TA_AUE_SET_ZBT_TYPE_REQ, {8});
  ASSERT_TRUE(response);
  EXPECT_EQ(response->words, (std::vector<int32_t>{0}));
  EXPECT_EQ(table_rows("EqcClimCabinetParams_4"), std::vector<Row>{kDefaultsByZbtType.at(8)});
  EXPECT_TRUE(has_table("EcNehClimCabinetParams_1"));
  // The copy is made and then emptied, while version 4 keeps type 8's defaults.
  EXPECT_EQ(table_rows("EcNehClimCabinetParams_1").size(), 0u);
}

TEST_F(ZbtTypeRequestTest, AFailedInsertIsAnsweredWithResult1AndTheRequestSentAgainWritesTheDefaults) {
  library().fail_statements("insert into EqcClimCabinetParams_4");
  auto response = request(MPSW_TA_AUE_SET_ZBT_TYPE_REQ, {12});
  library().fail_statements("");
  ASSERT_TRUE(response);
  // A failed insert is answered with result 1 and leaves no version-4 table, so the copy step has
  // nothing to copy.
  EXPECT_EQ(response->words, (std::vector<int32_t>{1}));
  EXPECT_EQ(table_names(), Names{});

  auto again = request(MPSW_TA_AUE_SET_ZBT_TYPE_REQ, {12});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->words, (std::vector<int32_t>{0}));
  // Nothing from the failed request remains, so the repeated one writes and copies type 12's
  // defaults.
  EXPECT_EQ(table_rows("EcNehClimCabinetParams_1"), std::vector<Row>{kType12});
}

TEST_F(ZbtTypeRequestTest, AFailedCopyEndsTheRequestWithoutAnAnswer) {
  seed("EcNehCabinetPidParams_1", layout(), {{1}});
  // The delete that empties the copy under the marker fails.
  library().fail_statements("DELETE FROM EcNehClimCabinetParams_1");
  EXPECT_TRUE(ends_unanswered(MPSW_TA_AUE_SET_ZBT_TYPE_REQ, {12}));
  library().fail_statements("");
  // The failed copy is traced as an error and no answer is sent.
  EXPECT_EQ(traced(TE_ERROR, "EcConvert_EqcClimCabinetParams_4_to_EcNehClimCabinetParams_1 failed during conversion.").size(),
            1u);
  /* The copy that still held the rows is gone, so the request sent again
  ** makes it anew and empties it. */
  auto again = request(MPSW_TA_AUE_SET_ZBT_TYPE_REQ, {12});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->words, (std::vector<int32_t>{0}));
  EXPECT_TRUE(has_table("EcNehClimCabinetParams_1"));
  EXPECT_EQ(table_rows("EcNehClimCabinetParams_1").size(), 0u);
}

TEST_F(ZbtTypeRequestTest, ARequestWithoutItsTypeWordChangesNothing) {
  // Sent with size 4 and no words, so the type word is absent.
  auto response = request(MPSW_TA_AUE_SET_ZBT_TYPE_REQ, {}, 4);
  ASSERT_TRUE(response);
  // Such a request is answered with result 1, and no table is made.
  EXPECT_EQ(response->words, (std::vector<int32_t>{1}));
  EXPECT_EQ(table_names(), Names{});
}

}  // namespace
