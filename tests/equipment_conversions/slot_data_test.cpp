/*
** Slot data conversion: the copy of the subrack slot table, the twenty
** slots a subrack of eight gets with the lowest free slot FRO ids, the
** traces of ids out of range or met twice, and the failures that stop it.
*/
#include <gtest/gtest.h>

#include "conversion_kit.h"
#include "slot_data_conversion.h"

using namespace conversion_test;

namespace {

// Runs the kit's shared family checks on slotDataFamily with an empty rule list.
CONVERSION_FAMILY_CHECKS(SlotDataFamily, slotDataFamily, {.rules = {}});

/* Slot FRO ids 0x28000000 + index and subrack FRO ids 0x20000000 + index. */
constexpr int32_t SLOT = 671088640;
// These are subrack indexes 0, 1 and 2. A rack hash key is the FRO id minus SUBRACK_0, so
// SUBRACK_0 + 10 gives key 10.
constexpr int32_t SUBRACK_0 = 536870912;
constexpr int32_t SUBRACK_1 = 536870913;
constexpr int32_t SUBRACK_2 = 536870914;

struct SlotDataTest : ConversionTest {
  /* A subrack's slots at positions 1, 2, ... with the slot indexes given. */
  static void add_subrack(std::vector<SeedRow> &rows, int32_t subrack, int32_t firstIndex, int32_t slots) {
    // Each slot gets slot type 3, position i + 1 and FRO id SLOT + firstIndex + i. For example,
    // firstIndex 16 with 7 slots gives indexes 16-22 at positions 1-7, and the step then counts
    // those indexes as used.
    for (int32_t i = 0; i < slots; i++) rows.push_back({SLOT + firstIndex + i, 3, i + 1, subrack});
  }
  void seed_slots(const std::vector<SeedRow> &rows) {
    // Uses the family's layout of the keyed source table, so rows seeded here cannot share a FRO
    // id.
    seed("EqcBdhSlotData", layout_of(slotDataFamily, "EqcBdhSlotData"), rows);
  }
  /* The source table without its key, so that it can hold one id twice. */
  void seed_unkeyed_slots(const std::vector<SeedRow> &rows) {
    // Columns are declared in the layout's order, because the inserts below are built from that
    // same layout.
    exec("create table EqcBdhSlotData (theclientsuniqueid integer, slottype integer, slotposition integer, "
         "subrackfroid integer)");
    for (const SeedRow &row : rows)
      exec(insert_statement("EqcBdhSlotData", layout_of(slotDataFamily, "EqcBdhSlotData"), row));
  }
  // Seeded slots sit at positions 1 to the subrack's count and added ones continue from 9. For a
  // subrack of eight, positions above 8 are therefore exactly the added slots.
  std::vector<Row> added_slots(int32_t subrack) {
    return rows("select theclientsuniqueid, slottype, slotposition from EqcNprSlotData_1 where subrackfroid = " +
                std::to_string(subrack) + " and slotposition > 8 order by slotposition");
  }
  // The step's trace lines start with its class name and '::', so callers match only on the part
  // after it.
  std::vector<std::string> step_traces(uint32_t group, const std::string &part) {
    return traced(group, "EqcConvert_EqcBdhSlotData_to_EqcNprSlotData_1::" + part);
  }
};

TEST_F(SlotDataTest, ASubrackOfEightSlotsGetsTwentyMoreWithTheLowestFreeIds) {
  std::vector<SeedRow> source;
  add_subrack(source, SUBRACK_0, 0, 8);  /* slot indexes 0-7 */
  add_subrack(source, SUBRACK_1, 16, 7); /* 16-22 */
  add_subrack(source, SUBRACK_2, 32, 9); /* 32-40 */
  // Used indexes are 0-7, 16-22 and 32-40. Only SUBRACK_0 has exactly eight slots, so it alone
  // takes twenty free indexes, lowest first: 8-15 at positions 9-16, 23-31 at 17-25 and 41-43 at
  // 26-28. Every added slot has slot type 0.
  seed_slots(source);
  ASSERT_TRUE(run(EqcConvert_EqcBdhSlotData_to_EqcNprSlotData_1));
  EXPECT_EQ(table_columns("EqcNprSlotData_1"),
            (std::vector<std::string>{"theclientsuniqueid", "slottype", "slotposition", "subrackfroid"}));
  /* Free are indexes 8-15, 23-31 and 41 on. */
  EXPECT_EQ(added_slots(SUBRACK_0), (std::vector<Row>{
                                        {"671088648", "0", "9"},  {"671088649", "0", "10"}, {"671088650", "0", "11"},
                                        {"671088651", "0", "12"}, {"671088652", "0", "13"}, {"671088653", "0", "14"},
                                        {"671088654", "0", "15"}, {"671088655", "0", "16"}, {"671088663", "0", "17"},
                                        {"671088664", "0", "18"}, {"671088665", "0", "19"}, {"671088666", "0", "20"},
                                        {"671088667", "0", "21"}, {"671088668", "0", "22"}, {"671088669", "0", "23"},
                                        {"671088670", "0", "24"}, {"671088671", "0", "25"}, {"671088681", "0", "26"},
                                        {"671088682", "0", "27"}, {"671088683", "0", "28"},
                                    }));
  // 8 seeded plus 20 added make 28. The subracks of 7 and 9 keep just their seeded rows.
  EXPECT_EQ(rows("select subrackfroid, count(*) from EqcNprSlotData_1 group by subrackfroid order by 1"),
            (std::vector<Row>{{"536870912", "28"}, {"536870913", "7"}, {"536870914", "9"}}));
  // An empty difference means every source row reached the target unchanged, next to the added
  // ones.
  EXPECT_EQ(rows("select * from EqcBdhSlotData except select * from EqcNprSlotData_1"), std::vector<Row>{});
  // There is one INFO line, only for the subrack that was filled.
  EXPECT_EQ(step_traces(TE_INFO, "Subrack["),
            std::vector<std::string>{
                "EqcConvert_EqcBdhSlotData_to_EqcNprSlotData_1::Subrack[0] froId:536870912 has 8 slots! Adding 20 "
                "slots!"});
  // The last added slot, index 43 at position 28, is logged with its values in column order.
  EXPECT_EQ(traced(TE_DETAIL5, "EqcNprSlotData_1::Insert 671088683"),
            std::vector<std::string>{"EqcNprSlotData_1::Insert 671088683, 0, 28, 536870912"});
  EXPECT_TRUE(has_table("EqcBdhSlotData")); /* Finish_EqcBdhSlotData drops it */
}

/* Ids outside the ranges are traced and copied as they are; none of them
** counts for a subrack or takes a slot index. */
TEST_F(SlotDataTest, IdsOutOfRangeAreTracedAndCopiedUnchanged) {
  // Row one has slot FRO id 5 in rack 7. Row two has slot index 280 in rack index 10. Row three
  // has INT32_MIN in a rack whose key is valid.
  seed_slots({{5, 1, 1, 7}, {SLOT + 280, 1, 2, SUBRACK_0 + 10}, {INT32_MIN, 1, 3, SUBRACK_0}});
  ASSERT_TRUE(run(EqcConvert_EqcBdhSlotData_to_EqcNprSlotData_1));
  // The rows come back as seeded. No subrack had eight counted slots, so nothing is added.
  EXPECT_EQ(table_rows("EqcNprSlotData_1"), (std::vector<Row>{{"-2147483648", "1", "3", "536870912"},
                                                              {"5", "1", "1", "7"},
                                                              {"671088920", "1", "2", "536870922"}}));
  // A hash key is the id minus its base in 32-bit arithmetic: 5 - 671088640 = -671088635, and
  // INT32_MIN - 671088640 wraps to 1476395008. Keys 280 and 10 are out as well, so the printed
  // upper bound is itself excluded. The rack of the INT32_MIN row has key 0 and draws no trace.
  // Lines follow ascending slot FRO id, slot before rack.
  EXPECT_EQ(step_traces(TE_INFO, "Hash key"),
            (std::vector<std::string>{
                "EqcConvert_EqcBdhSlotData_to_EqcNprSlotData_1::Hash key(1476395008) for slot froId(-2147483648) is "
                "out of range(0-280)",
                "EqcConvert_EqcBdhSlotData_to_EqcNprSlotData_1::Hash key(-671088635) for slot froId(5) is out of "
                "range(0-280)",
                "EqcConvert_EqcBdhSlotData_to_EqcNprSlotData_1::Hash key(-536870905) for rack froId(7) is out of "
                "range(0-10)",
                "EqcConvert_EqcBdhSlotData_to_EqcNprSlotData_1::Hash key(280) for slot froId(671088920) is out of "
                "range(0-280)",
                "EqcConvert_EqcBdhSlotData_to_EqcNprSlotData_1::Hash key(10) for rack froId(536870922) is out of "
                "range(0-10)",
            }));
}

TEST_F(SlotDataTest, OnlyExactlyEightSlotsMakeASubrackShort) {
  std::vector<SeedRow> source;
  add_subrack(source, SUBRACK_1, 0, 7);
  add_subrack(source, SUBRACK_2, 10, 9);
  seed_slots(source);
  ASSERT_TRUE(run(EqcConvert_EqcBdhSlotData_to_EqcNprSlotData_1));
  // There are 7 + 9 seeded rows and nothing is added. Only a count of exactly eight triggers the
  // filling.
  EXPECT_EQ(rows("select count(*) from EqcNprSlotData_1"), std::vector<Row>{{"16"}});
  EXPECT_EQ(step_traces(TE_INFO, "Subrack["), std::vector<std::string>{});
}

/* With only five slot ids left the subrack gets five slots; running out is
** traced and ends the filling, not the step. */
TEST_F(SlotDataTest, ASubrackGetsTheSlotIdsThatAreLeft) {
  std::vector<SeedRow> source;
  add_subrack(source, SUBRACK_0, 0, 8);
  add_subrack(source, SUBRACK_1, 8, 267); /* indexes 8-274 */
  seed_slots(source);
  // Indexes 0-274 are used and only ids up to index 279 exist. That leaves 275-279 free: five
  // slots at positions 9-13.
  ASSERT_TRUE(run(EqcConvert_EqcBdhSlotData_to_EqcNprSlotData_1));
  EXPECT_EQ(added_slots(SUBRACK_0), (std::vector<Row>{{"671088915", "0", "9"},
                                                      {"671088916", "0", "10"},
                                                      {"671088917", "0", "11"},
                                                      {"671088918", "0", "12"},
                                                      {"671088919", "0", "13"}}));
  // The search for a sixth id fails once and ends the filling, yet the step still returns true.
  EXPECT_EQ(step_traces(TE_ERROR, "Unable"),
            std::vector<std::string>{"EqcConvert_EqcBdhSlotData_to_EqcNprSlotData_1::Unable to locate a free "
                                     "slotFroId. All 280 seems to be used!"});
}

/* A slot id met twice is traced; its second row can not be inserted, so
** the copy fails. Every failure drops the new table it made half way. */
TEST_F(SlotDataTest, ADuplicateSlotIdFailsTheCopy) {
  // The first and third rows share SLOT. The trace names index 0, and inserting the third row into
  // the keyed target fails.
  seed_unkeyed_slots({{SLOT, 1, 1, SUBRACK_0}, {SLOT + 1, 1, 2, SUBRACK_0}, {SLOT, 1, 3, SUBRACK_0}});
  EXPECT_FALSE(run(EqcConvert_EqcBdhSlotData_to_EqcNprSlotData_1));
  EXPECT_EQ(step_traces(TE_INFO, "Found multiple"),
            std::vector<std::string>{"EqcConvert_EqcBdhSlotData_to_EqcNprSlotData_1::Found multiple slots(0) with the "
                                     "same froId:671088640 in table 'EqcBdhSlotData'?"});
  // One error comes from the target's transaction, followed by the step's own failure trace.
  EXPECT_EQ(traced(TE_ERROR, "Failed to complete a transaction on the new table, error = ").size(), 1u);
  EXPECT_EQ(step_traces(TE_INFO, "Conversion failed"),
            std::vector<std::string>{
                "EqcConvert_EqcBdhSlotData_to_EqcNprSlotData_1::Conversion failed at copy table!"});
  EXPECT_EQ(table_names(), std::vector<std::string>{"eqcbdhslotdata"}); /* the half-made table dropped */
}

TEST_F(SlotDataTest, AColumnThatCanNotBeReadFailsTheCopy) {
  // A NULL slot type cannot be read, and that stops the copy with the error code shown.
  seed_slots({{SLOT, nullptr, 1, SUBRACK_0}, {SLOT + 1, 1, 2, SUBRACK_0}});
  EXPECT_FALSE(run(EqcConvert_EqcBdhSlotData_to_EqcNprSlotData_1));
  EXPECT_EQ(traced(TE_ERROR, "Error when copying"),
            std::vector<std::string>{"Error when copying slottype column, error = 8"});
  EXPECT_EQ(step_traces(TE_INFO, "Conversion failed"),
            std::vector<std::string>{
                "EqcConvert_EqcBdhSlotData_to_EqcNprSlotData_1::Conversion failed at copy table!"});
  EXPECT_EQ(table_names(), std::vector<std::string>{"eqcbdhslotdata"});
}

TEST_F(SlotDataTest, AFailedSlotInsertionStopsTheStep) {
  std::vector<SeedRow> source;
  add_subrack(source, SUBRACK_0, 0, 8);
  seed_slots(source);
  // Matches the insert of index 10, the third added slot: index 8 goes to position 9, 9 to 10, and
  // 10 to 11.
  library().fail_statements("values(671088650, 0, 11,");
  EXPECT_FALSE(run(EqcConvert_EqcBdhSlotData_to_EqcNprSlotData_1));
  // An empty pattern turns the hook off before the rerun.
  library().fail_statements("");
  EXPECT_EQ(step_traces(TE_INFO, "Conversion failed"),
            std::vector<std::string>{
                "EqcConvert_EqcBdhSlotData_to_EqcNprSlotData_1::Conversion failed at slot insertion!"});
  // The half-filled target is dropped. The second run therefore starts from the source alone and
  // adds all twenty slots.
  EXPECT_EQ(table_names(), std::vector<std::string>{"eqcbdhslotdata"});
  /* run again, the step converts every slot */
  EXPECT_TRUE(run(EqcConvert_EqcBdhSlotData_to_EqcNprSlotData_1));
  EXPECT_EQ(added_slots(SUBRACK_0).size(), 20u);
}

TEST_F(SlotDataTest, APresentTargetTableIsLeftAsItIs) {
  seed_slots({{SLOT, 1, 1, SUBRACK_0}});
  // An existing target wins: the step converts nothing and keeps the target's one row instead of
  // copying SLOT's.
  seed("EqcNprSlotData_1", layout_of(slotDataFamily, "EqcNprSlotData_1"), {{SLOT + 5, 2, 2, SUBRACK_1}});
  EXPECT_TRUE(run(EqcConvert_EqcBdhSlotData_to_EqcNprSlotData_1));
  EXPECT_EQ(traced(TE_INFO, "present in DB"),
            std::vector<std::string>{"Target table 'EqcNprSlotData_1' present in DB, conversion not needed"});
  EXPECT_EQ(table_rows("EqcNprSlotData_1"), (std::vector<Row>{{"671088645", "2", "2", "536870913"}}));
}

TEST_F(SlotDataTest, NeitherTableMeansNothingToConvert) {
  // With an empty database the step succeeds and only traces that there was nothing to convert.
  EXPECT_TRUE(run(EqcConvert_EqcBdhSlotData_to_EqcNprSlotData_1));
  EXPECT_EQ(traced(TE_INFO, "not present in DB"),
            std::vector<std::string>{"Target table 'EqcNprSlotData_1' and source table 'EqcBdhSlotData' not present "
                                     "in DB, conversion not needed"});
}

}  // namespace
