/*
** Equipment antenna branch tables: SET_PARENTID_AB through Vesmar's own
** service, the parents it gives the branches, its answer after the
** disconnect and its bad input; the CONVERT run carrying a version-3 table
** to the newest version.
*/
#include <gtest/gtest.h>

#include "antenna_branch_equipment_tables.h"
#include "equipment_requests.h"

using namespace conversion_test;
using equipment_test::EquipmentRequestTest;

namespace {

// The family check registers one conversion rule, the step from version 2 to version 3, with the
// parentfroid column; that is the step whose new column takes the parents SET_PARENTID_AB sends.
CONVERSION_FAMILY_CHECKS(EquipmentAntennaBranchFamily, equipmentAntennaBranchFamily, {.rules = {
    {"EcConvert_EqcNprAntennaBranchData_2_to_EcNprAntennaBranchData_3", {"parentfroid"}},
}});

// table_columns must return the version-5 columns in exactly this order; rxbranchusage is not
// among them, and lowCurrentSupervision reads "1" in every version-5 row the tests expect.
const std::vector<std::string> kNewestColumns = {"theclientsuniqueid", "sectorfroid", "branchname", "parentfroid",
                                                 "lowCurrentSupervision"};

// The fixture adds one seeding helper so that each test that needs the first version starts from
// the same three version-2 rows.
struct AntennaBranchRequestTest : EquipmentRequestTest {
  /* {froid, sectorfroid, rxbranchusage, branchname}: branches 0x100 to 0x102 */
  void seed_first_version() {
    // In hex, 0x100, 0x101 and 0x102 read back as 256, 257 and 258, and sectors 0x30000 and
    // 0x40000 as 196608 and 262144; branch names 0, 1 and 0 reappear unchanged in version 5.
    seed("EqcNprAntennaBranchData_2", layout_of(equipmentAntennaBranchFamily, "EqcNprAntennaBranchData_2"),
         {{0x100, 0x30000, 1, 0}, {0x101, 0x30000, 2, 1}, {0x102, 0x40000, 1, 0}});
  }
};

TEST_F(AntennaBranchRequestTest, ParentsComeFromTheFirstElementAndTheWholeChainRuns) {
  seed_first_version();
  /* n, then {antennaBranchFroId, parentFroId}: 0x100 twice, 0x102 not at all */
  auto response = request(MPSW_TA_AUE_SET_PARENTID_AB_REQ, {3, 0x100, 0x500, 0x101, 0x501, 0x100, 0x999});
  ASSERT_TRUE(response);
  EXPECT_EQ(response->words, std::vector<int32_t>{0});
  EXPECT_FALSE(response->connectedAtAnswer); /* answered after the disconnect */
  // Version 3 holds the parents: 256 gets 1280 and 257 gets 1281 from their pairs, and 258 keeps
  // 0.
  EXPECT_EQ(rows("select theclientsuniqueid, parentfroid from EcNprAntennaBranchData_3 order by 1"),
            (std::vector<Row>{{"256", "1280"}, {"257", "1281"}, {"258", "0"}}));
  EXPECT_EQ(table_columns("EcNprAntennaBranchData_5"), kNewestColumns);
  // The chain goes on past version 3, so the same parents reach version 5 beside sector, branch
  // name and lowCurrentSupervision 1.
  EXPECT_EQ(table_rows("EcNprAntennaBranchData_5"), (std::vector<Row>{{"256", "196608", "0", "1280", "1"},
                                                                      {"257", "196608", "1", "1281", "1"},
                                                                      {"258", "262144", "0", "0", "1"}}));
  // Branch 256 has a single detail line, so the duplicate pair for 0x100 leaves no trace of its
  // own.
  EXPECT_EQ(traced(TE_DETAIL5, "Antenna branch with froid"),
            (std::vector<std::string>{"Antenna branch with froid 256 got new parentfroid 1280",
                                      "Antenna branch with froid 257 got new parentfroid 1281"}));
  /* The branch without parent is reported, and the request still succeeds. */
  EXPECT_EQ(traced(TE_ERROR, "did not get a valid parentfroid"),
            std::vector<std::string>{"The antenna branch with froid 258 did not get a valid parentfroid value"});
}

TEST_F(AntennaBranchRequestTest, AParentOfZeroIsReportedLikeAMissingOne) {
  seed_first_version();
  // A parent of 0 sent for 0x100 counts as no parent, so 256 is the one reported, yet the response
  // word is still 0.
  auto response = request(MPSW_TA_AUE_SET_PARENTID_AB_REQ, {3, 0x100, 0, 0x101, 0x501, 0x102, 0x502});
  ASSERT_TRUE(response);
  EXPECT_EQ(response->words, std::vector<int32_t>{0});
  EXPECT_EQ(traced(TE_ERROR, "did not get a valid parentfroid"),
            std::vector<std::string>{"The antenna branch with froid 256 did not get a valid parentfroid value"});
}

/* Without the first version the request converts whatever newer version exists. */
TEST_F(AntennaBranchRequestTest, WithoutTheFirstVersionTheLaterStepsConvertTheNewerTable) {
  // The version-3 row already has parent 0x500 (1280), and version 5 keeps 1280 even though the
  // request sent 0x777 for this branch.
  seed("EcNprAntennaBranchData_3", layout_of(equipmentAntennaBranchFamily, "EcNprAntennaBranchData_3"),
       {{0x100, 0x30000, 1, 0, 0x500}});
  auto response = request(MPSW_TA_AUE_SET_PARENTID_AB_REQ, {1, 0x100, 0x777});
  ASSERT_TRUE(response);
  EXPECT_EQ(response->words, std::vector<int32_t>{0});
  EXPECT_EQ(table_rows("EcNprAntennaBranchData_5"), (std::vector<Row>{{"256", "196608", "0", "1280", "1"}}));
}

TEST_F(AntennaBranchRequestTest, BadInputIsAnsweredWithoutAChange) {
  seed_first_version();
  // A count of 2 with only one pair and a negative count are each answered with 1, and only the
  // version-2 table exists afterwards, named in lower case.
  for (const auto &words : std::vector<std::vector<int32_t>>{{2, 0x100, 0x500}, {-1, 0x100, 0x500}}) {
    auto response = request(MPSW_TA_AUE_SET_PARENTID_AB_REQ, words);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->words, std::vector<int32_t>{1});
    EXPECT_EQ(table_names(), std::vector<std::string>{"eqcnprantennabranchdata_2"});
  }
}

TEST_F(AntennaBranchRequestTest, AFailedWriteIsAnsweredWithResultOneAndStopsTheChain) {
  seed_first_version();
  // Making the insert into version 3 fail gives result 1, and neither version 4 nor version 5 is
  // created.
  library().fail_statements("insert into ecnprantennabranchdata_3");
  auto response = request(MPSW_TA_AUE_SET_PARENTID_AB_REQ, {1, 0x100, 0x500});
  // The failure is cleared before the checks so that the checks' own statements run normally.
  library().fail_statements("");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->words, std::vector<int32_t>{1});
  EXPECT_FALSE(has_table("EcNprAntennaBranchData_4"));
  EXPECT_FALSE(has_table("EcNprAntennaBranchData_5"));
}

TEST_F(AntennaBranchRequestTest, ConvertCarriesTheThirdVersionToTheNewestAndFinishKeepsOnlyIt) {
  // Branch names 4 and 5 and parent 0x500 (1280) in the version-3 rows are carried into version 5
  // by the CONVERT trigger alone, with no request.
  seed("EcNprAntennaBranchData_3", layout_of(equipmentAntennaBranchFamily, "EcNprAntennaBranchData_3"),
       {{0x100, 0x30000, 1, 4, 0x500}, {0x101, 0x30000, 2, 5, 0x500}});
  auto cfm = trigger("CONVERT");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0);
  EXPECT_EQ(table_rows("EcNprAntennaBranchData_5"),
            (std::vector<Row>{{"256", "196608", "4", "1280", "1"}, {"257", "196608", "5", "1280", "1"}}));
  // The service is restarted between CONVERT and FINISH, so the FINISH result comes from a new
  // service process.
  stop_service();
  start_service();
  cfm = trigger("FINISH");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0);
  // After FINISH only version 5 and the scccemzbtdbid_4 table are left, and no earlier version of
  // the branch table remains.
  EXPECT_EQ(table_names(), (std::vector<std::string>{"ecnprantennabranchdata_5", "scccemzbtdbid_4"}));
}

}  // namespace
