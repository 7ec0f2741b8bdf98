/*
** Battery FRO id repair: a battery whose FRO id a plug-in unit also has is
** moved to the id after the highest plug-in unit's; the tables it can not
** use give -1; a failed move keeps the battery row as it was.
*/
#include <gtest/gtest.h>

#include "battery_fro_repair.h"
#include "conversion_kit.h"

using namespace conversion_test;

namespace {

constexpr auto kBattery = sueColumns(sueInt("theclientsuniqueid"));
constexpr auto kPiu = sueColumns(sueInt("theclientsuniqueid"), sueInt("restype"));

struct BatteryFroRepairTest : ConversionTest {
  void seed_batteries(const std::vector<SeedRow> &rows) { seed("eqcnprbatterydata_1", kBattery, rows); }
  void seed_pius(const std::vector<SeedRow> &rows) { seed("eqcnehpiumgtdata_1", kPiu, rows); }
  // Both reset lines clear any reason text or error code left from an earlier call in the same
  // test, such as a previous case of the table loop. The return value is the battery FRO id the
  // repair settles on, or -1 when it cannot act.
  int32_t repair(int32_t expected) {
    reason[0] = '\0';
    env.error = 0;
    return eqcUpdateBatteryFroId(&env, expected, reason);
  }
};

// Battery 5 collides with the plug-in unit of id 5, even though that unit's restype is 2. The
// highest plug-in unit is 9, so the battery moves to 9 + 1 = 10. Because the expected id 5 differs
// from the result 10, the mismatch trace appears as well.
TEST_F(BatteryFroRepairTest, ACollidingBatteryMovesAboveTheHighestPiu) {
  seed_batteries({{5}});
  seed_pius({{3, 1}, {5, 2}, {9, 1}});
  EXPECT_EQ(repair(5), 10);
  EXPECT_EQ(table_rows("eqcnprbatterydata_1"), std::vector<Row>{{"10"}});
  EXPECT_EQ(traced(TE_INFO, "eqcnprbatterydata_1 has collision id with piu, do update.").size(), 1u);
  EXPECT_EQ(traced(TE_INFO, "battery froid"),
            (std::vector<std::string>{"Old battery froid: 5", "New battery froid: 10"}));
  EXPECT_EQ(traced(TE_INFO, "Created table"),
            std::vector<std::string>{"Created table 'eqcnprbatterydata_1' with froId = 10"});
  EXPECT_EQ(traced(TE_INFO, "truk"),
            std::vector<std::string>{
                "Battery froid between truk and eqc does not match. From truk: 5, result: 10"});
  EXPECT_STREQ(reason, "");
}

// There is no collision, so the id stays 5. The expected and returned ids match, so no mismatch
// trace is written.
TEST_F(BatteryFroRepairTest, ABatteryWithoutCollisionKeepsItsId) {
  seed_batteries({{5}});
  seed_pius({{3, 1}, {9, 1}});
  EXPECT_EQ(repair(5), 5);
  EXPECT_EQ(table_rows("eqcnprbatterydata_1"), std::vector<Row>{{"5"}});
  EXPECT_EQ(traced(TE_INFO, "No uppgrade"),
            std::vector<std::string>{"No uppgrade needed, no collision detected against piu."});
  EXPECT_EQ(traced(TE_INFO, "Battery froid: 5 returned").size(), 1u);
  EXPECT_EQ(traced(TE_INFO, "truk").size(), 0u);
}

/* The highest plug-in unit counts as at least 0. */
TEST_F(BatteryFroRepairTest, PiusOfNegativeIdsOnlyMoveTheBatteryToOne) {
  // The highest plug-in unit id here is -2, which is raised to 0, so the battery moves to 0 + 1 =
  // 1.
  seed_batteries({{-2}});
  seed_pius({{-5, 1}, {-2, 1}});
  EXPECT_EQ(repair(-2), 1);
  EXPECT_EQ(table_rows("eqcnprbatterydata_1"), std::vector<Row>{{"1"}});
}

TEST_F(BatteryFroRepairTest, AnEmptyPiuTableLeavesTheBattery) {
  seed_batteries({{5}});
  seed_pius({});
  // The expected id 7 differs from the stored 5. With no plug-in units there is nothing to collide
  // with, so the stored 5 is returned and the mismatch trace reports 7 against 5.
  EXPECT_EQ(repair(7), 5);
  EXPECT_EQ(traced(TE_INFO, "seems to be empty"), std::vector<std::string>{"eqcnehpiumgtdata_1 seems to be empty"});
  EXPECT_EQ(traced(TE_INFO, "truk"),
            std::vector<std::string>{"Battery froid between truk and eqc does not match. From truk: 7, result: 5"});
}

/* Tables it can not use give -1 and change nothing. */
TEST_F(BatteryFroRepairTest, TablesItCanNotUseGiveMinusOne) {
  struct Case {
    const char *what;
    std::vector<SeedRow> batteries; /* empty with noBatteryTable: no table */
    bool noBatteryTable;
    bool noPiuTable;
    uint32_t group;
    const char *text;
  };
  // Two battery rows give the same trace as none, since the repair needs exactly one battery row
  // to work on.
  const std::vector<Case> cases = {
      {"no battery table", {}, true, false, TE_INFO, "Could not find eqcnprbatterydata_1"},
      {"no battery row", {}, false, false, TE_INFO, "eqcnprbatterydata_1 seems to be empty"},
      {"two batteries", {{5}, {6}}, false, false, TE_INFO, "eqcnprbatterydata_1 seems to be empty"},
      {"no piu table", {{5}}, false, true, TE_INFO, "Could not find eqcnehpiumgtdata_1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Both tables are dropped and the traces cleared for each case. This keeps tables from one
    // case out of the next, and lets traced see only this case's messages.
    exec("drop table if exists eqcnprbatterydata_1; drop table if exists eqcnehpiumgtdata_1");
    if (!c.noBatteryTable) seed_batteries(c.batteries);
    if (!c.noPiuTable) seed_pius({{5, 1}});
    node.traces().clear();
    EXPECT_EQ(repair(5), -1);
    EXPECT_EQ(traced(c.group, c.text), std::vector<std::string>{c.text});
    // None of the -1 paths emits the closing "Battery froid:" trace.
    EXPECT_EQ(traced(TE_INFO, "Battery froid:").size(), 0u);
  }
}

TEST_F(BatteryFroRepairTest, AFailedReadGivesMinusOne) {
  seed_batteries({{5}});
  seed_pius({{5, 1}});
  // Only the plug-in unit read fails; the battery row must stay at 5.
  library().fail_statements("select * from eqcnehpiumgtdata_1");
  EXPECT_EQ(repair(5), -1);
  library().fail_statements("");
  EXPECT_EQ(traced(TE_ERROR, "Failed to read"), std::vector<std::string>{"Failed to read eqcnehpiumgtdata_1"});
  EXPECT_EQ(table_rows("eqcnprbatterydata_1"), std::vector<Row>{{"5"}});
}

/* The battery row is moved in one statement: when it fails, the row keeps
** its old id and the repair reports the failure. */
TEST_F(BatteryFroRepairTest, AFailedMoveKeepsTheBatteryAndGivesMinusOne) {
  seed_batteries({{5}});
  seed_pius({{5, 1}, {9, 1}});
  // Only the moving update fails, so the collision is found but the new id is never written.
  library().fail_statements("update eqcnprbatterydata_1");
  EXPECT_EQ(repair(5), -1);
  library().fail_statements("");
  EXPECT_EQ(table_rows("eqcnprbatterydata_1"), std::vector<Row>{{"5"}});
  EXPECT_EQ(traced(TE_ERROR, "Failed to complete a transaction on the table, error = ").size(), 1u);
  EXPECT_EQ(traced(TE_INFO, "New battery froid").size(), 0u);
  EXPECT_EQ(traced(TE_INFO, "Battery froid:").size(), 0u);
}

// The highest plug-in unit is INT32_MAX, so no id remains above it. The repair returns -1 and
// leaves the battery at 5 instead of overflowing.
TEST_F(BatteryFroRepairTest, NoIdAboveTheHighestPiuGivesMinusOne) {
  seed_batteries({{5}});
  seed_pius({{5, 1}, {INT32_MAX, 1}});
  EXPECT_EQ(repair(5), -1);
  EXPECT_EQ(table_rows("eqcnprbatterydata_1"), std::vector<Row>{{"5"}});
  EXPECT_EQ(traced(TE_ERROR, "No FRO id left"),
            std::vector<std::string>{"No FRO id left above 2147483647 in table eqcnehpiumgtdata_1"});
}

}  // namespace
