/*
** Radio access resource manager tables: the family checks, the chain from
** LrsRcRfAccessResMgrC_9 to SccRcResMgrC_3, the dormant first link with its
** band rule (band edges, procedural status, missing antenna branches), and
** the dormant Finish step with its own texts.
*/
#include <gtest/gtest.h>

#include "antenna_branch_tables.h"
#include "conversion_kit.h"
#include "resource_manager_tables.h"

using namespace conversion_test;

namespace {

// The only listed rule belongs to the C_8 to C_9 link and names the band column alone; the other
// links of the family list none.
CONVERSION_FAMILY_CHECKS(ResourceManagerFamily, resourceManagerFamily, {.rules = {
    {"Convert_LrsRcRfAccessResMgrC_8_to_LrsRcRfAccessResMgrC_9", {"band"}},
}});

// Both C_8 and C_9 are seeded through oldLayout, so every test writes resource rows with the one
// column order given for resource().
struct ResourceManagerTest : ConversionTest {
  /* LrsRcRfAccessResMgrC_8 and _9 have the same columns. */
  SueTemplate oldLayout = layout_of(resourceManagerFamily, "LrsRcRfAccessResMgrC_9");

  void seed_branches(const std::vector<SeedRow> &rows) {
    // Branch rows are seeded with the antenna branch family's own layout; the tests below put the
    // low edge third and the high edge fourth.
    seed("LrsRcRfapAntennaBranch_3", layout_of(antennaBranchFamily, "LrsRcRfapAntennaBranch_3"), rows);
  }
  /* Bands of LrsRcRfAccessResMgrC_9, by key. */
  std::vector<std::string> bands() {
    std::vector<std::string> result;
    // Takes each row's last value, which is the band in the column order of resource(). Rows come
    // back in key order, so the result lines up with ascending ids.
    for (const Row &row : table_rows("LrsRcRfAccessResMgrC_9")) result.push_back(row.back());
    return result;
  }
};

/* A resource manager row: {id, sector, access point, procedural status,
** tx branches, TMA, RET, output power, tilt, antenna type, UL gain, band}. */
SeedRow resource(int id, int status = 0, int band = 9) {
  // Sector and access point are derived from the id, so resource(3) gives 1003 and 2003. The
  // defaults are status 0 and band 9, and 9 is the band a refused edge leaves in place.
  return {id, 1000 + id, 2000 + id, status, 2, 1, 1, 40, 25, 3, 1, band};
}

// Branches 2 and 4 are seeded with edge 9700, which the first link would turn into band 2. Bands 1
// and 5 still come through unchanged, and the columns are dropped step by step: tx branches first,
// then haveRET, tilt and antenna type.
TEST_F(ResourceManagerTest, TheChainDropsColumnsAndAddsMixedModeRadio) {
  seed("LrsRcRfAccessResMgrC_9", oldLayout, {resource(1, 0, 1), resource(2, 1, 5)});
  /* Branches whose edges would give other bands: the live chain leaves
  ** bands alone (only the dormant first link derives them). */
  seed_branches({{2, 0, 9700, 9800}, {4, 0, 9700, 9800}});
  // The order matters: each step reads the table the step before it wrote, and ASSERT stops at the
  // first failing link.
  for (SueStep step : {Convert_LrsRcRfAccessResMgrC_9_to_SccRcResMgrC_1, Convert_SccRcResMgrC_1_to_SccRcResMgrC_2,
                       Convert_SccRcResMgrC_2_to_SccRcResMgrC_3})
    ASSERT_TRUE(run(step)) << reason;
  EXPECT_EQ(table_columns("SccRcResMgrC_1"),
            (std::vector<std::string>{"theclientsuniqueid", "sectorFroId", "rfAccessPointFroId", "proceduralStatus",
                                      "haveTma", "haveRET", "outputPowerConfiguration", "electricalAntennaTiltValue",
                                      "antennaType", "maxInternalUlGainOn", "band"}));
  EXPECT_EQ(table_rows("SccRcResMgrC_1"),
            (std::vector<Row>{{"1", "1001", "2001", "0", "1", "1", "40", "25", "3", "1", "1"},
                              {"2", "1002", "2002", "1", "1", "1", "40", "25", "3", "1", "5"}}));
  EXPECT_EQ(table_columns("SccRcResMgrC_2"),
            (std::vector<std::string>{"theclientsuniqueid", "sectorFroId", "rfAccessPointFroId", "proceduralStatus",
                                      "haveTma", "outputPowerConfiguration", "maxInternalUlGainOn", "band"}));
  EXPECT_EQ(table_rows("SccRcResMgrC_2"), (std::vector<Row>{{"1", "1001", "2001", "0", "1", "40", "1", "1"},
                                                            {"2", "1002", "2002", "1", "1", "40", "1", "5"}}));
  // Version 3 appends a ninth column and writes 0 into it on every row.
  EXPECT_EQ(table_rows("SccRcResMgrC_3"), (std::vector<Row>{{"1", "1001", "2001", "0", "1", "40", "1", "1", "0"},
                                                            {"2", "1002", "2002", "1", "1", "40", "1", "5", "0"}}));
  // Each table's actual columns must match the family's declared layout, in the same order.
  for (const char *table : {"SccRcResMgrC_1", "SccRcResMgrC_2", "SccRcResMgrC_3"})
    EXPECT_EQ(column_names(layout_of(resourceManagerFamily, table)), table_columns(table)) << table;
}

// The band is decided by the branch's low edge. For example, k=4 has edge 10826, which is one
// above the top of band 1, so that edge is refused, traced and the row keeps 9.
TEST_F(ResourceManagerTest, TheFirstLinkTakesTheBandFromTheLowEdge) {
  /* Resource k reads branch 2k; its edge and the band it gives (0: refused,
  ** the copied band 9 stays). */
  struct Case {
    int edge;
    int band;
  };
  // Per these cases, band 1 spans 10550 to 10825, band 2 spans 9650 to 9925 and band 5 spans 4345
  // to 4445, ends included. One past either end is refused, and so is 0.
  const Case cases[] = {{10550, 1}, {10700, 1}, {10825, 1}, {10826, 0}, {10549, 0}, {9650, 2}, {9925, 2},
                        {9649, 0},  {9926, 0},  {4345, 5},  {4445, 5},  {4344, 0},  {4446, 0}, {0, 0}};
  std::vector<SeedRow> resources;
  std::vector<SeedRow> branches;
  std::vector<std::string> expected;
  int k = 1;
  for (const Case &c : cases) {
    resources.push_back(resource(k));
    // The high edge is always the low edge plus 50. Only the low edge decides the band.
    branches.push_back({2 * k, 0, c.edge, c.edge + 50});
    expected.push_back(std::to_string(c.band != 0 ? c.band : 9));
    k++;
  }
  seed("LrsRcRfAccessResMgrC_8", oldLayout, resources);
  seed_branches(branches);
  ASSERT_TRUE(run(Convert_LrsRcRfAccessResMgrC_8_to_LrsRcRfAccessResMgrC_9)) << reason;
  EXPECT_EQ(bands(), expected);
  // Each refused edge is traced once with its own value.
  EXPECT_EQ(traced(TE_ERROR, "fqBandLowEdge read from db = 10826, not allowed").size(), 1u);
  EXPECT_EQ(traced(TE_ERROR, "fqBandLowEdge read from db = 0, not allowed").size(), 1u);
  /* The antenna branch table is read once, not converted. */
  EXPECT_EQ(traced(TE_ENTRY, "readAntennaBranchTable").size(), 1u);
  // Only the two resource tables and the branch table exist afterwards, and the old C_8 table is
  // still there.
  EXPECT_EQ(table_names(), (std::vector<std::string>{"lrsrcrfaccessresmgrc_8", "lrsrcrfaccessresmgrc_9",
                                                     "lrsrcrfapantennabranch_3"}));
}

// Resource k owns branches 2k and 2k+1, and the first one present wins. Resource 3 takes 10600
// (band 1) over 4400, and resource 4 falls back to branch 9.
TEST_F(ResourceManagerTest, TheBandComesFromTheFirstOfTheResourcesBranches) {
  seed("LrsRcRfAccessResMgrC_8", oldLayout,
       {resource(3), resource(4), resource(5), resource(6, 1), resource(-2), resource(7, 0, 8)});
  seed_branches({
      {1, 0, 9700, 9800},   /* nobody's */
      {6, 0, 10600, 10700}, /* resource 3, first of 6 and 7 */
      {7, 0, 4400, 4450},
      {9, 0, 4400, 4450},   /* resource 4 has only its second branch */
      {10, 0, 1, 2},        /* resource 5: an edge in no band */
      {12, 0, 4400, 4450},  /* resource 6 is not initialised */
      {-4, 0, 9700, 9800},  /* resource -2 */
  });
  ASSERT_TRUE(run(Convert_LrsRcRfAccessResMgrC_8_to_LrsRcRfAccessResMgrC_9));
  /* In key order: -2, 3, 4, 5, 6, 7 (no branches: edge 0, refused). */
  EXPECT_EQ(bands(), (std::vector<std::string>{"2", "1", "5", "9", "9", "8"}));
  // Status 1 makes the link skip the row, so resource 6 keeps band 9 even though branch 12 would
  // give 5.
  EXPECT_EQ(traced(TE_INFO, "Sector not initialized, band not needed to be converted").size(), 1u);
  EXPECT_EQ(traced(TE_ERROR, "fqBandLowEdge read from db = 1, not allowed").size(), 1u);
}

// With no branch table, the step still succeeds and every copied band stays as seeded.
TEST_F(ResourceManagerTest, WithoutAntennaBranchesEveryBandStays) {
  seed("LrsRcRfAccessResMgrC_8", oldLayout, {resource(1, 0, 2), resource(2, 0, 7)});
  ASSERT_TRUE(run(Convert_LrsRcRfAccessResMgrC_8_to_LrsRcRfAccessResMgrC_9));
  EXPECT_EQ(bands(), (std::vector<std::string>{"2", "7"}));
  EXPECT_EQ(traced(TE_INFO, "Source table 'LrsRcRfapAntennaBranch_3' not present in DB, conversion not needed").size(),
            1u);
  EXPECT_EQ(traced(TE_INFO, "Could not read from antennabranch table!").size(), 1u);
  // Traced twice here with two resource rows; the one-row test below sees it once.
  EXPECT_EQ(traced(TE_INFO, "No antenna branch created, leaving").size(), 2u);
}

TEST_F(ResourceManagerTest, AFailedAntennaBranchReadLeavesTheBandsAsCopied) {
  seed("LrsRcRfAccessResMgrC_8", oldLayout, {resource(1, 0, 2)});
  seed_branches({{2, 0, 4400, 4450}});
  // Only the branch read fails. The step still returns true and keeps the copied band.
  library().fail_statements("select * from LrsRcRfapAntennaBranch_3");
  EXPECT_TRUE(run(Convert_LrsRcRfAccessResMgrC_8_to_LrsRcRfAccessResMgrC_9));
  // Cleared before bands() runs, which reads through the same library.
  library().fail_statements("");
  EXPECT_EQ(traced(TE_ERROR, "Failed to read antennaBranch Table").size(), 1u);
  EXPECT_EQ(traced(TE_INFO, "No antenna branch created, leaving").size(), 1u);
  EXPECT_EQ(bands(), std::vector<std::string>{"2"});
  // A failed branch read is traced but not reported as the step's reason.
  EXPECT_STREQ(reason, "");
}

TEST_F(ResourceManagerTest, TheDormantFinishStepChecksPresenceWithItsOwnTexts) {
  // TE_DETAIL5 is added to the mask because the absent-table text is traced at that level.
  node.traces().set_mask("tester", TE_DEFAULT_MASK | (1u << TE_DETAIL5));
  EXPECT_TRUE(run(Finish_LrsRcRfAccessResMgrC_8));
  EXPECT_EQ(traced(TE_DETAIL5, "Table does not exist, no operation needed").size(), 1u);

  seed("LrsRcRfAccessResMgrC_8", oldLayout, {resource(1)});
  // Matches the presence check's statement, which compares against the lowercase table name.
  library().fail_statements("where name='lrsrcrfaccessresmgrc_8'");
  // A failed presence check fails the step but leaves reason empty.
  EXPECT_FALSE(run(Finish_LrsRcRfAccessResMgrC_8));
  library().fail_statements("");
  EXPECT_EQ(traced(TE_ERROR, "Failed to check table precense (LrsRcRfAccessResMgrC_8)").size(), 1u);
  EXPECT_STREQ(reason, "");

  library().fail_statements("drop table");
  EXPECT_FALSE(run(Finish_LrsRcRfAccessResMgrC_8));
  library().fail_statements("");
  EXPECT_EQ(traced(TE_ERROR, "Failed to remove old table(s)").size(), 1u);
  // A failed drop leaves the old table in place, so the plain run that follows can still delete
  // it.
  EXPECT_TRUE(has_table("LrsRcRfAccessResMgrC_8"));

  EXPECT_TRUE(run(Finish_LrsRcRfAccessResMgrC_8));
  EXPECT_EQ(traced(TE_INFO, "Deleted table 'LrsRcRfAccessResMgrC_8'").size(), 1u);
  EXPECT_FALSE(has_table("LrsRcRfAccessResMgrC_8"));
}

}  // namespace
