/*
** CREATE_AUXPIU and SET_AUTYPE_KWTR through Vesmar's own service process
** and request table: the rows they write, their response words, their
** answer after the disconnect, and what they do with tables that are not
** there, FRO ids that are taken and statements that fail.
*/
#include <gtest/gtest.h>

#include "aux_piu_tables.h"
#include "equipment_requests.h"

using namespace conversion_test;
using equipment_test::EquipmentRequestTest;

namespace {

constexpr int32_t PIU = 0x28000001; /* the plug-in unit the new units hang on: 671088641 */

// Its helpers seed the unit table and the management table from the same family layout and send
// CREATE_AUXPIU with a type and the plug-in unit PIU.
struct AuxPiuRequestTest : EquipmentRequestTest {
  /* {froid, auxpiutype}; the other columns take the layout's defaults */
  void seed_units(const std::string &table, const std::vector<SeedRow> &rows) {
    seed(table, layout_of(auxPiuFamily, table), rows);
  }
  void seed_management(const std::vector<SeedRow> &rows) {
    seed("EcXpuPiuMgtData_1", layout_of(auxPiuFamily, "EcXpuPiuMgtData_1"), rows);
  }
  std::optional<Response> create(int32_t type) { return request(MPSW_TA_AUE_CREATE_AUXPIU_REQ, {type, PIU}); }
  // The helper reads back only FRO id and type, ordered by FRO id, so the checks do not depend on
  // the layout's default columns.
  std::vector<Row> units(const std::string &table) {
    return rows("select theclientsuniqueid, auxpiutype from " + table + " order by 1");
  }
};

/* ---- CREATE_AUXPIU ---- */

TEST_F(AuxPiuRequestTest, ANewUnitFollowsTheHighestOfItsTypeAndIsAnsweredAfterTheDisconnect) {
  // Type 49157 holds FRO ids 5 and 9, so the new unit is numbered 9 + 1 = 10; the RRU units 12 and
  // 20 do not count, because they are of another type.
  seed_units("EcXpuAuxPiuData_8", {{5, 49157}, {9, 49157}, {12, AUX_PIU_TYPE_RRU}, {20, AUX_PIU_TYPE_RRU}});
  seed_management({{5, 1}, {9, 1}, {12, 1}, {20, 1}});
  auto response = create(49157);
  ASSERT_TRUE(response);
  EXPECT_EQ(response->words, (std::vector<int32_t>{0, 10}));
  EXPECT_EQ(response->size, 12u);
  EXPECT_FALSE(response->connectedAtAnswer);
  // The new row carries PIU as its third value and the layout's defaults in every other column.
  EXPECT_EQ(rows("select * from EcXpuAuxPiuData_8 where theclientsuniqueid = 10"),
            (std::vector<Row>{{"10", "49157", "671088641", "-1", "-1", "255", "1", "0", "NA", "0", "", "0", "-1", "-1",
                               "-1"}}));
  // The new unit also gets a management row, {10, 1}, to match the seeded ones.
  EXPECT_EQ(rows("select * from EcXpuPiuMgtData_1 where theclientsuniqueid = 10"), (std::vector<Row>{{"10", "1"}}));
  EXPECT_EQ(node.traces_with("Adding row for the new auxPiu (froid=10)").size(), 1u);
  EXPECT_EQ(node.traces_with("ecCreateAuxPiu() returned: result = 1, auxPiuFroId = 10").size(), 1u);
}

TEST_F(AuxPiuRequestTest, TheFirstUnitOfATypeFollowsTheHighestOfTheTable) {
  seed_units("EcXpuAuxPiuData_8", {{3, 49157}, {12, AUX_PIU_TYPE_RRU}});
  seed_management({{3, 1}, {12, 1}});
  // No unit has type 49170, so the new FRO id is the highest in the whole table plus one: 12 + 1 =
  // 13.
  auto response = create(49170);
  ASSERT_TRUE(response);
  EXPECT_EQ(response->words, (std::vector<int32_t>{0, 13}));
  // AUX_PIU_TYPE_RRU reads back as 49162.
  EXPECT_EQ(units("EcXpuAuxPiuData_8"), (std::vector<Row>{{"3", "49157"}, {"12", "49162"}, {"13", "49170"}}));
  EXPECT_EQ(table_rows("EcXpuPiuMgtData_1"), (std::vector<Row>{{"3", "1"}, {"12", "1"}, {"13", "1"}}));
  EXPECT_EQ(node.traces_with("Adding first row for the new device (froid=13)").size(), 1u);
}

/* Nothing to add the unit to, or nothing to count its FRO id from: the
** request is done without a unit, and the response says so with FRO id -1. */
TEST_F(AuxPiuRequestTest, WithoutItsTablesOrRowsNoUnitIsCreated) {
  // Each case says which of the two tables exists and which trace, if any, must appear exactly
  // once.
  struct Case {
    const char *what;
    bool auxPiuTable;
    bool managementTable;
    const char *traced;
  };
  const std::vector<Case> cases = {
      {"an empty unit table", true, true, nullptr},
      {"no management table", true, false,
       "Source table 'EcXpuPiuMgtData_1' not present in DB, conversion not needed"},
      {"no unit table", false, true, "Source table 'EcXpuAuxPiuData_8' not present in DB, conversion not needed"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Both tables are dropped at the start of each pass, so no case sees what an earlier case left
    // behind.
    exec("drop table if exists EcXpuAuxPiuData_8; drop table if exists EcXpuPiuMgtData_1");
    if (c.auxPiuTable) seed_units("EcXpuAuxPiuData_8", {});
    if (c.managementTable) seed_management({});
    auto response = create(49157);
    ASSERT_TRUE(response);
    // Every case succeeds with result 0, and the FRO id -1 shows that no unit was made.
    EXPECT_EQ(response->words, (std::vector<int32_t>{0, -1}));
    if (c.auxPiuTable) {
      EXPECT_EQ(units("EcXpuAuxPiuData_8"), std::vector<Row>{});
    }
    if (c.managementTable) {
      EXPECT_EQ(table_rows("EcXpuPiuMgtData_1"), std::vector<Row>{});
    }
    if (c.traced != nullptr) {
      EXPECT_EQ(node.traces_with(c.traced).size(), 1u);
    }
  }
}

/* A FRO id that another unit or plug-in unit already has is not handed out
** again: the request fails and neither table gets a row. */
TEST_F(AuxPiuRequestTest, AFroIdThatIsTakenCreatesNothing) {
  // For type 49157 the next FRO id would be 5 + 1 = 6, but unit 6 already exists with type 49170.
  seed_units("EcXpuAuxPiuData_8", {{5, 49157}, {6, 49170}});
  seed_management({{5, 1}, {8, 7}}); /* unit 6 lost its management row */
  auto taken_by_a_unit = create(49157); /* 6 is the 49170 unit's */
  ASSERT_TRUE(taken_by_a_unit);
  EXPECT_EQ(taken_by_a_unit->words, (std::vector<int32_t>{1, -1}));
  EXPECT_FALSE(taken_by_a_unit->connectedAtAnswer);
  // The trace shows that the management row for 6 was written and then removed again, which is why
  // the management table ends unchanged.
  EXPECT_EQ(node.traces_with("AUX PIU with froid 6 not added to EcXpuAuxPiuData_8, its row in EcXpuPiuMgtData_1 is "
                             "removed again").size(), 1u);

  // Unit 6 is renumbered to 7, so the next FRO id for type 49170 is 8, which the management table
  // already holds as {8, 7}.
  exec("update EcXpuAuxPiuData_8 set theclientsuniqueid = 7 where theclientsuniqueid = 6");
  auto taken_by_a_plug_in_unit = create(49170); /* 8 is a plug-in unit's */
  ASSERT_TRUE(taken_by_a_plug_in_unit);
  EXPECT_EQ(taken_by_a_plug_in_unit->words, (std::vector<int32_t>{1, -1}));

  EXPECT_EQ(units("EcXpuAuxPiuData_8"), (std::vector<Row>{{"5", "49157"}, {"7", "49170"}}));
  EXPECT_EQ(table_rows("EcXpuPiuMgtData_1"), (std::vector<Row>{{"5", "1"}, {"8", "7"}}));
}

TEST_F(AuxPiuRequestTest, AFailedQueryCreatesNothing) {
  seed_units("EcXpuAuxPiuData_8", {{5, 49157}});
  seed_management({{5, 1}});
  // A failing select on the unit table gives result 1 with FRO id -1 and leaves both tables as
  // they were seeded.
  library().fail_statements("select * from EcXpuAuxPiuData_8");
  auto response = create(49157);
  library().fail_statements("");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->words, (std::vector<int32_t>{1, -1}));
  EXPECT_EQ(units("EcXpuAuxPiuData_8"), (std::vector<Row>{{"5", "49157"}}));
  EXPECT_EQ(table_rows("EcXpuPiuMgtData_1"), (std::vector<Row>{{"5", "1"}}));
}

/* ---- SET_AUTYPE_KWTR ---- */

/* {n, auxPiuFroId...} */
std::vector<int32_t> kwtr(std::vector<int32_t> froIds) {
  // The count is put in front of the ids, so kwtr({1, 3, 9}) gives {3, 1, 3, 9}.
  froIds.insert(froIds.begin(), static_cast<int32_t>(froIds.size()));
  return froIds;
}

TEST_F(AuxPiuRequestTest, KwtrUpdatesTheListedRadioUnitsOfTheNewestConvertedTable) {
  const std::vector<SeedRow> seeded = {{1, AUX_PIU_TYPE_RRU}, {2, AUX_PIU_TYPE_RRU}, {3, 49157}};
  // With both version 3 and version 4 seeded, only version 4 is updated, and version 3 keeps its
  // RRU rows.
  seed_units("EcXpuAuxPiuData_3", seeded);
  seed_units("EcXpuAuxPiuData_4", seeded);
  auto response = request(MPSW_TA_AUE_SET_AUTYPE_KWTR_REQ, kwtr({1, 3, 9}));
  ASSERT_TRUE(response);
  EXPECT_EQ(response->words, std::vector<int32_t>{0});
  EXPECT_EQ(response->size, 8u);
  EXPECT_FALSE(response->connectedAtAnswer);
  /* Only a listed unit that is still an RRU changes. */
  EXPECT_EQ(units("EcXpuAuxPiuData_4"), (std::vector<Row>{{"1", "49174"}, {"2", "49162"}, {"3", "49157"}}));
  EXPECT_EQ(units("EcXpuAuxPiuData_3"), (std::vector<Row>{{"1", "49162"}, {"2", "49162"}, {"3", "49157"}}));
  // One info line is traced for each listed id, indexed from 0, even for 3, which is not an RRU,
  // and for 9, which has no row.
  EXPECT_EQ(traced(TE_INFO, "Update aux "),
            (std::vector<std::string>{
                "Update aux 0 with froId:1 from RRU(49162) to KWTR(49174) in 'EcXpuAuxPiuData_4'",
                "Update aux 1 with froId:3 from RRU(49162) to KWTR(49174) in 'EcXpuAuxPiuData_4'",
                "Update aux 2 with froId:9 from RRU(49162) to KWTR(49174) in 'EcXpuAuxPiuData_4'"}));
  EXPECT_EQ(node.traces_with("ecUpdateAuxPiuType returned tablesHandled! No need for aux piu table conversion!").size(),
            1u);
  // Since the update handled the tables, no further conversion runs and version 5 is never
  // created.
  EXPECT_FALSE(has_table("EcXpuAuxPiuData_5"));
}

TEST_F(AuxPiuRequestTest, KwtrUpdatesVersion3WhenThereIsNoVersion4) {
  seed_units("EcXpuAuxPiuData_3", {{1, AUX_PIU_TYPE_RRU}, {2, AUX_PIU_TYPE_RRU}});
  auto response = request(MPSW_TA_AUE_SET_AUTYPE_KWTR_REQ, kwtr({2}));
  ASSERT_TRUE(response);
  EXPECT_EQ(response->words, std::vector<int32_t>{0});
  // With only version 3 present, the update goes there and no version 4 is created.
  EXPECT_EQ(units("EcXpuAuxPiuData_3"), (std::vector<Row>{{"1", "49162"}, {"2", "49174"}}));
  EXPECT_FALSE(has_table("EcXpuAuxPiuData_4"));
}

TEST_F(AuxPiuRequestTest, KwtrWithoutRadiosLeavesTheTableAsItIs) {
  seed_units("EcXpuAuxPiuData_4", {{1, AUX_PIU_TYPE_RRU}});
  // An empty list is traced but still answered with result 0, and the RRU keeps its type.
  auto response = request(MPSW_TA_AUE_SET_AUTYPE_KWTR_REQ, kwtr({}));
  ASSERT_TRUE(response);
  EXPECT_EQ(response->words, std::vector<int32_t>{0});
  EXPECT_EQ(units("EcXpuAuxPiuData_4"), (std::vector<Row>{{"1", "49162"}}));
  EXPECT_EQ(node.traces_with("Table 'EcXpuAuxPiuData_4' present, but B-AUE sent zero radios!").size(), 1u);
}

/* Before the units are converted, the request converts them: the listed
** units become KWTR whatever their type, then the table goes on to
** version 4. */
TEST_F(AuxPiuRequestTest, KwtrOnUnconvertedUnitsConvertsThemUpToVersion4) {
  /* {froid, auxpiutype, piufroid1, piufroid2, additionalinfo, hdlcaddress, adminstate, creationorder, hubposition} */
  seed_units("EcNehAuxPiuData_8", {{1, AUX_PIU_TYPE_RRU, 100, -1, 0, 10, 1, 0, "NA"},
                                   {2, 49157, 100, -1, 0, 11, 1, 1, "NA"},
                                   {3, AUX_PIU_TYPE_VKP, 101, -1, 5, 12, 1, 2, "NA"}});
  // Neither version 3 nor version 4 exists, so unit 2 becomes 49174 although it is not an RRU, the
  // unlisted RRU 1 stays 49162, and id 9 has no row.
  auto response = request(MPSW_TA_AUE_SET_AUTYPE_KWTR_REQ, kwtr({2, 9}));
  ASSERT_TRUE(response);
  EXPECT_EQ(response->words, std::vector<int32_t>{0});
  EXPECT_FALSE(response->connectedAtAnswer);
  // Unit 3 reaches version 4 as type 49172, and its additional info of 5 reads back as 1.
  EXPECT_EQ(table_rows("EcXpuAuxPiuData_4"),
            (std::vector<Row>{{"1", "49162", "100", "-1", "0", "10", "1", "0", "NA", "0", "", "0"},
                              {"2", "49174", "100", "-1", "0", "11", "1", "1", "NA", "0", "", "0"},
                              {"3", "49172", "101", "-1", "1", "12", "1", "2", "NA", "0", "", "0"}}));
  EXPECT_EQ(node.traces_with("Tables 'EcXpuAuxPiuData_4' or  'EcXpuAuxPiuData_3' not present, update not possible "
                             "(numKwtr=2)").size(), 1u);
  EXPECT_EQ(node.traces_with("EcConvert_EcNehAuxPiuData_8_to_EcXpuAuxPiuData_1 returned: 1").size(), 1u);
}

TEST_F(AuxPiuRequestTest, AFailedConversionOfTheUnconvertedUnitsIsAnsweredWithResultOne) {
  seed_units("EcNehAuxPiuData_8", {{1, AUX_PIU_TYPE_RRU}});
  // A failing insert into version 1 is answered with result 1, and the conversion stops there.
  library().fail_statements("insert into ecxpuauxpiudata_1");
  auto response = request(MPSW_TA_AUE_SET_AUTYPE_KWTR_REQ, kwtr({1}));
  library().fail_statements("");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->words, std::vector<int32_t>{1});
  EXPECT_FALSE(has_table("EcXpuAuxPiuData_2")); /* no follow-up step ran */
}

/* A failed update, or a failed follow-up conversion, ends the request
** without an answer. */
TEST_F(AuxPiuRequestTest, AFailedUpdateOrFollowUpEndsTheRequestUnanswered) {
  seed_units("EcXpuAuxPiuData_4", {{1, AUX_PIU_TYPE_RRU}});
  // A failing update of version 4 ends the request with no response, and the update failure is
  // traced.
  library().fail_statements("update EcXpuAuxPiuData_4");
  EXPECT_TRUE(ends_unanswered(MPSW_TA_AUE_SET_AUTYPE_KWTR_REQ, kwtr({1})));
  library().fail_statements("");
  EXPECT_EQ(node.traces_with("ecUpdateAuxPiuType failed during update!").size(), 1u);

  // Once version 4 is dropped and the unconverted table is seeded again, a failure in the step
  // from version 1 to version 2 also ends the request with no response.
  exec("drop table EcXpuAuxPiuData_4");
  seed_units("EcNehAuxPiuData_8", {{1, AUX_PIU_TYPE_RRU}});
  library().fail_statements("insert into ecxpuauxpiudata_2");
  EXPECT_TRUE(ends_unanswered(MPSW_TA_AUE_SET_AUTYPE_KWTR_REQ, kwtr({1})));
  library().fail_statements("");
  EXPECT_EQ(node.traces_with("EcConvert_EcXpuAuxPiuData_1_to_EcXpuAuxPiuData_2 failed during conversion.").size(), 1u);
}

TEST_F(AuxPiuRequestTest, AKwtrListThatDoesNotFitItsSignalChangesNothing) {
  seed_units("EcXpuAuxPiuData_4", {{1, AUX_PIU_TYPE_RRU}});
  // A count of 3 with one id and a negative count are each answered with 1, and the unit keeps its
  // RRU type.
  for (const std::vector<int32_t> &words : {std::vector<int32_t>{3, 1}, std::vector<int32_t>{-1, 1}}) {
    auto response = request(MPSW_TA_AUE_SET_AUTYPE_KWTR_REQ, words);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->words, std::vector<int32_t>{1});
  }
  EXPECT_EQ(units("EcXpuAuxPiuData_4"), (std::vector<Row>{{"1", "49162"}}));
}

}  // namespace
