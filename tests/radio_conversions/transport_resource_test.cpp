/*
** Transport resource handler and HSDPA Iub data tables: the transport
** resource handler link, the HSDPA Iub chain from EqcRrhHsdpaIubData_1 into
** the HS-scheduler's Iub manager table (its two dormant links included),
** and a failing write.
*/
#include <gtest/gtest.h>

#include "conversion_kit.h"
#include "transport_resource_tables.h"

using namespace conversion_test;

namespace {

using Names = std::vector<std::string>;

// No rules are listed for this family.
CONVERSION_FAMILY_CHECKS(TransportResourceFamily, transportResourceFamily, {.rules = {}});

struct TransportResourceTest : ConversionTest {
  void seed_version(const std::string &table, const std::vector<SeedRow> &rows) {
    seed(table, layout_of(transportResourceFamily, table), rows);
  }
};

// Every row gains featureStateDualStackIub as 0, and a NULL ipAccessHostEtFroId is carried over as
// NULL.
TEST_F(TransportResourceTest, TheHandlerTableGainsTheDualStackFeatureState) {
  seed_version("chctrhresourcehandlerc_1", {{1, 0, 1, 5}, {2, 1, 0, nullptr}});
  ASSERT_TRUE(run(ChcConvert_ChcTrhResourceHandlerC_1_to_ChcTrhResourceHandlerC_2)) << reason;
  EXPECT_EQ(table_columns("chctrhresourcehandlerc_2"),
            (Names{"theclientsuniqueid", "atm", "ipv4", "ipAccessHostEtFroId", "featureStateDualStackIub"}));
  EXPECT_EQ(table_rows("chctrhresourcehandlerc_2"),
            (std::vector<Row>{{"1", "0", "1", "5", "0"}, {"2", "1", "0", "NULL", "0"}}));
  EXPECT_EQ(traced(TE_INFO, "Created table 'chctrhresourcehandlerc_2' by using input from table "
                            "'chctrhresourcehandlerc_1'").size(), 1u);
}

// The first link adds hsDataFrameDelayThreshold as 60 and the second adds schHsFlowControlOnOff as
// 158. The third copies the same four columns into the Iub manager table.
TEST_F(TransportResourceTest, TheHsdpaIubChainEndsInTheIubManagerTable) {
  seed_version("EqcRrhHsdpaIubData_1", {{1, 15}, {2, nullptr}});
  for (SueStep step : {Convert_EqcRrhHsdpaIubData_1_to_EqcRrhHsdpaIubData_2,
                       Convert_EqcRrhHsdpaIubData_2_to_ChcRrhHsdpaIubData_1,
                       Convert_ChcRrhHsdpaIubData_1_to_ChcHschIubMgrC_1})
    ASSERT_TRUE(run(step)) << reason;
  EXPECT_EQ(table_rows("EqcRrhHsdpaIubData_2"), (std::vector<Row>{{"1", "15", "60"}, {"2", "NULL", "60"}}));
  EXPECT_EQ(table_rows("ChcRrhHsdpaIubData_1"),
            (std::vector<Row>{{"1", "15", "60", "158"}, {"2", "NULL", "60", "158"}}));
  EXPECT_EQ(table_rows("ChcHschIubMgrC_1"), table_rows("ChcRrhHsdpaIubData_1"));
  const Names all = {"theclientsuniqueid", "hsMaxRate", "hsDataFrameDelayThreshold", "schHsFlowControlOnOff"};
  EXPECT_EQ(table_columns("EqcRrhHsdpaIubData_2"), Names(all.begin(), all.begin() + 3));
  EXPECT_EQ(table_columns("ChcRrhHsdpaIubData_1"), all);
  EXPECT_EQ(table_columns("ChcHschIubMgrC_1"), all);
}

TEST_F(TransportResourceTest, TheLastLinkCopiesEveryValueNullsIncluded) {
  /* Defaults fill only columns the old table lacks. */
  seed_version("ChcRrhHsdpaIubData_1", {{1, 30, nullptr, 1}, {4, 0, 0, 0}, {7, -1, 80, nullptr}});
  ASSERT_TRUE(run(Convert_ChcRrhHsdpaIubData_1_to_ChcHschIubMgrC_1)) << reason;
  EXPECT_EQ(table_rows("ChcHschIubMgrC_1"),
            (std::vector<Row>{{"1", "30", "NULL", "1"}, {"4", "0", "0", "0"}, {"7", "-1", "80", "NULL"}}));
}

TEST_F(TransportResourceTest, AFailedWriteStopsTheStepWithTheWriteText) {
  seed_version("ChcRrhHsdpaIubData_1", {{1, 15, 60, 158}});
  // Fails only the write into the new table; the read of the old table still succeeds.
  library().fail_statements("insert into ChcHschIubMgrC_1");
  EXPECT_FALSE(run(Convert_ChcRrhHsdpaIubData_1_to_ChcHschIubMgrC_1));
  library().fail_statements("");
  // The reason names both tables and the write failure.
  EXPECT_STREQ(reason,
               "Execution error: Data converison failure for database table ChcRrhHsdpaIubData_1 to ChcHschIubMgrC_1, "
               "Error writing database.");
  env.error = 0;
}

}  // namespace
