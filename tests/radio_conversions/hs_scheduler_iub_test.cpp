/*
** HS-scheduler Iub manager tables: the chain from ChcHschIubMgrC_1 to
** ChcHschIubMgrC_3 with the rate weights and the queue-management columns,
** failures, and, through Vesmar's own CONVERT and FINISH
** runs, the whole road from the HSDPA Iub data table and the transport
** resource handler table.
*/
#include <gtest/gtest.h>

#include "conversion_kit.h"
#include "hs_scheduler_iub_tables.h"
#include "transport_resource_tables.h"

using namespace conversion_test;

namespace {

using Names = std::vector<std::string>;

// Runs the shared family checks on the Iub manager family with no per-step rules.
CONVERSION_FAMILY_CHECKS(HsSchedulerIubFamily, hsSchedulerIubFamily, {.rules = {}});

struct HsSchedulerIubTest : ConversionTest {
  // Seeds a table using the column layout the family declares for that table name, so each test
  // writes rows in the shape its version expects.
  void seed_version(const std::string &table, const std::vector<SeedRow> &rows) {
    seed(table, layout_of(hsSchedulerIubFamily, table), rows);
  }
};

/* The sixteen weights a row gets when its table had none. */
const Row kDefaultWeights = {"100", "100", "50",  "100", "200", "100", "100", "100",
                             "100", "100", "100", "100", "100", "100", "100", "100"};

// Takes the first row by value and returns it with the second appended; the same helper builds
// both expected rows and column-name lists.
Row join(Row row, const Row &more) {
  row.insert(row.end(), more.begin(), more.end());
  return row;
}

TEST_F(HsSchedulerIubTest, RowsKeepTheirValuesAndGainWeightsThenQueueManagement) {
  // The second row has a null hsMaxRate, to show that NULL survives both steps and reads back as
  // the text "NULL".
  seed_version("ChcHschIubMgrC_1", {{1, 30, 40, 1}, {2, nullptr, 60, 158}});
  // The steps must run in this order because the second reads the table the first writes; ASSERT
  // stops at the first failing step and prints its reason.
  for (SueStep step : {Convert_ChcHschIubMgrC_1_to_ChcHschIubMgrC_2, Convert_ChcHschIubMgrC_2_to_ChcHschIubMgrC_3})
    ASSERT_TRUE(run(step)) << reason;
  EXPECT_EQ(table_rows("ChcHschIubMgrC_2"), (std::vector<Row>{join({"1", "30", "40", "1"}, kDefaultWeights),
                                                              join({"2", "NULL", "60", "158"}, kDefaultWeights)}));
  // Both rows get hsAqmCongCtrlSpiOnOff 158 and hsRbrDiscardProbability 0, whatever their own
  // schHsFlowControlOnOff holds (1 in the first row, 158 in the second).
  EXPECT_EQ(table_rows("ChcHschIubMgrC_3"),
            (std::vector<Row>{join({"1", "30", "40", "1", "158", "0"}, kDefaultWeights),
                              join({"2", "NULL", "60", "158", "158", "0"}, kDefaultWeights)}));
  Names weights;
  for (int i = 0; i <= 15; i++) weights.push_back("hsRbrWeight" + std::to_string(i));
  const Names head = {"theclientsuniqueid", "hsMaxRate", "hsDataFrameDelayThreshold", "schHsFlowControlOnOff"};
  EXPECT_EQ(table_columns("ChcHschIubMgrC_2"), join(head, weights));
  // The two new columns sit between the four original columns and the sixteen weights.
  EXPECT_EQ(table_columns("ChcHschIubMgrC_3"),
            join(join(head, {"hsAqmCongCtrlSpiOnOff", "hsRbrDiscardProbability"}), weights));
}

TEST_F(HsSchedulerIubTest, StoredWeightsAreKept) {
  SeedRow row = {5, 15, 60, 158};
  // Weight i is seeded as i, so any reordering or defaulting of the weights would show in the
  // expected row.
  for (int i = 0; i < 16; i++) row.push_back(i);
  seed_version("ChcHschIubMgrC_2", {row});
  ASSERT_TRUE(run(Convert_ChcHschIubMgrC_2_to_ChcHschIubMgrC_3)) << reason;
  EXPECT_EQ(table_rows("ChcHschIubMgrC_3"),
            (std::vector<Row>{{"5", "15", "60", "158", "158", "0", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
                               "10", "11", "12", "13", "14", "15"}}));
}

TEST_F(HsSchedulerIubTest, FailuresFailTheStep) {
  seed_version("ChcHschIubMgrC_1", {{1, 30, 40, 1}});
  // Failing the statement that matches this table name makes the presence check fail; the step
  // then fails with an error trace but leaves the reason empty.
  library().fail_statements("where name='chchschiubmgrc_1'");
  EXPECT_FALSE(run(Convert_ChcHschIubMgrC_1_to_ChcHschIubMgrC_2));
  library().fail_statements("");
  EXPECT_EQ(traced(TE_ERROR, "Failed to check presence of table: ChcHschIubMgrC_1").size(), 1u);
  EXPECT_STREQ(reason, "");
  // Clearing the error lets the next run start without the earlier failure.
  env.error = 0;

  // A failed write, unlike the failed presence check, does set the step's reason.
  library().fail_statements("insert into ChcHschIubMgrC_2");
  EXPECT_FALSE(run(Convert_ChcHschIubMgrC_1_to_ChcHschIubMgrC_2));
  library().fail_statements("");
  EXPECT_STREQ(reason,
               "Execution error: Data converison failure for database table ChcHschIubMgrC_1 to ChcHschIubMgrC_2, "
               "Error writing database.");
  env.error = 0;
}

/* ---- through Vesmar's trigger runs ---- */

struct IubRunTest : ConversionRunTest {};

TEST_F(IubRunTest, ConvertCarriesTheHsdpaIubDataIntoTheNewestIubManagerTable) {
  seed("chctrhresourcehandlerc_1", layout_of(transportResourceFamily, "chctrhresourcehandlerc_1"), {{1, 0, 1, 5}});
  seed("ChcRrhHsdpaIubData_1", layout_of(transportResourceFamily, "ChcRrhHsdpaIubData_1"),
       {{1, 30, 40, 1}, {2, 15, nullptr, 158}});
  /* The dormant links' tables are left as they are. */
  seed("EqcRrhHsdpaIubData_1", layout_of(transportResourceFamily, "EqcRrhHsdpaIubData_1"), {{9, 9}});
  auto cfm = trigger("CONVERT");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0);
  // The resource handler row keeps its four values and gains a fifth column holding 0.
  EXPECT_EQ(table_rows("chctrhresourcehandlerc_2"), (std::vector<Row>{{"1", "0", "1", "5", "0"}}));
  // The HSDPA Iub data rows arrive in the newest manager table with the same two added columns and
  // default weights as the direct chain, and the null third value stays null.
  EXPECT_EQ(table_rows("ChcHschIubMgrC_3"),
            (std::vector<Row>{join({"1", "30", "40", "1", "158", "0"}, kDefaultWeights),
                              join({"2", "15", "NULL", "158", "158", "0"}, kDefaultWeights)}));
  EXPECT_FALSE(has_table("EqcRrhHsdpaIubData_2"));

  // The service restarts between the two triggers, so FINISH runs in a fresh service.
  stop_service();
  start_service();
  cfm = trigger("FINISH");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0);
  // FINISH leaves only the newest tables, the untouched EqcRrhHsdpaIubData_1 and scccemzbtdbid_4;
  // the names come back in lower case.
  EXPECT_EQ(table_names(), (Names{"chchschiubmgrc_3", "chctrhresourcehandlerc_2", "eqcrrhhsdpaiubdata_1",
                                  "scccemzbtdbid_4"}));
}

TEST_F(IubRunTest, AFailingIubStepStopsConvertWithItsReason) {
  seed("ChcRrhHsdpaIubData_1", layout_of(transportResourceFamily, "ChcRrhHsdpaIubData_1"), {{1, 30, 40, 1}});
  library().fail_statements("insert into ChcHschIubMgrC_2");
  auto cfm = trigger("CONVERT");
  // The hook is cleared only after the trigger returns, so every statement the run issues is
  // subject to it.
  library().fail_statements("");
  ASSERT_TRUE(cfm);
  // The trigger reports result 1 and passes on the step's own reason unchanged.
  EXPECT_EQ(cfm->result, 1);
  EXPECT_EQ(cfm->reason,
            "Execution error: Data converison failure for database table ChcHschIubMgrC_1 to ChcHschIubMgrC_2, Error "
            "writing database.");
  EXPECT_EQ(node.traces_with("Convert_ChcHschIubMgrC_1_to_ChcHschIubMgrC_2 failed during conversion.").size(), 1u);
  // The failed run keeps the source table and creates no later version.
  EXPECT_TRUE(has_table("ChcHschIubMgrC_1"));
  EXPECT_FALSE(has_table("ChcHschIubMgrC_3"));
}

}  // namespace
