/*
** Sector antenna creation: CREATE_SA through Vesmar's own service process
** and request table, the rows and FRO ids it makes, its answer after the
** disconnect, the counts it refuses, and the sector antenna chain that the
** later requests convert from its table.
*/
#include <gtest/gtest.h>

#include "equipment_requests.h"
#include "sector_antenna_creation.h"
#include "sector_antenna_tables.h"

using namespace conversion_test;
using equipment_test::EquipmentRequestTest;

namespace {

/* 0x58000000 + index, as the request answers them and SQL stores them. */
constexpr int32_t SA0 = 1476395008;
constexpr int32_t SA1 = 1476395009;
constexpr int32_t SA2 = 1476395010;
constexpr int32_t SA3 = 1476395011;
constexpr int32_t SA4 = 1476395012;
constexpr int32_t SA5 = 1476395013;

struct SectorAntennaCreationTest : EquipmentRequestTest {};

TEST_F(SectorAntennaCreationTest, SixAntennasGetTheWholeIdRangeInOrder) {
  auto response = request(MPSW_TA_AUE_CREATE_SA_REQ, {6});
  ASSERT_TRUE(response);
  EXPECT_EQ(response->words, (std::vector<int32_t>{0, 6, SA0, SA1, SA2, SA3, SA4, SA5, 0}));
  EXPECT_EQ(response->size, 40u); /* 4n + 16 */
  EXPECT_FALSE(response->connectedAtAnswer); /* disconnected before the answer */
  EXPECT_EQ(table_columns("EcNprSectorAntennaData_1"), std::vector<std::string>{"theclientsuniqueid"});
  EXPECT_EQ(table_rows("EcNprSectorAntennaData_1"), (std::vector<Row>{{"1476395008"}, {"1476395009"}, {"1476395010"},
                                                                      {"1476395011"}, {"1476395012"}, {"1476395013"}}));
  EXPECT_EQ(node.traces_with("Created table 'EcNprSectorAntennaData_1'").size(), 1u);
  EXPECT_EQ(node.traces_with("FRO-id's created in table 'EcNprSectorAntennaData_1'").size(), 1u);
  EXPECT_EQ(node.traces_with("MPSW_TA_AUE_CREATE_SA_RSP sent with result = 0, numberOfElements = 6").size(), 1u);
}

TEST_F(SectorAntennaCreationTest, NoAntennasMakesTheEmptyTable) {
  auto response = request(MPSW_TA_AUE_CREATE_SA_REQ, {0});
  ASSERT_TRUE(response);
  EXPECT_EQ(response->words, (std::vector<int32_t>{0, 0, 0}));
  EXPECT_EQ(response->size, 16u);
  EXPECT_EQ(table_names(), std::vector<std::string>{"ecnprsectorantennadata_1"});
  EXPECT_EQ(table_rows("EcNprSectorAntennaData_1"), std::vector<Row>{});
}

/* A count the index range 0 to 5 does not hold is refused before anything
** is written; the answer repeats the count with no FRO ids in it. */
TEST_F(SectorAntennaCreationTest, SevenAntennasAreRefusedAndNothingIsWritten) {
  auto response = request(MPSW_TA_AUE_CREATE_SA_REQ, {7});
  ASSERT_TRUE(response);
  EXPECT_EQ(response->words, (std::vector<int32_t>{1, 7, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(response->size, 44u);
  EXPECT_EQ(table_names(), std::vector<std::string>{});
  EXPECT_EQ(node.traces_with("Can not generate 7 sector antennas, max allowed is 6").size(), 1u);
  EXPECT_EQ(node.traces_with("EcCreate_EcNprSectorAntennaData_1 returned: 0").size(), 1u);
}

TEST_F(SectorAntennaCreationTest, ANegativeCountIsAnsweredWithResultOneAndWritesNothing) {
  auto response = request(MPSW_TA_AUE_CREATE_SA_REQ, {-1});
  ASSERT_TRUE(response);
  EXPECT_EQ(response->words[0], 1);
  EXPECT_EQ(response->words[1], 0);
  EXPECT_EQ(table_names(), std::vector<std::string>{});
}

/* A second creation in one upgrade finds the table there: it can not
** write it again, and the antennas made first stay as they were. */
TEST_F(SectorAntennaCreationTest, ASecondCreationIsRefusedAndKeepsTheFirstAntennas) {
  ASSERT_TRUE(request(MPSW_TA_AUE_CREATE_SA_REQ, {2}));
  auto response = request(MPSW_TA_AUE_CREATE_SA_REQ, {3});
  ASSERT_TRUE(response);
  EXPECT_EQ(response->words, (std::vector<int32_t>{1, 3, 0, 0, 0, 0}));
  EXPECT_EQ(table_rows("EcNprSectorAntennaData_1"), (std::vector<Row>{{"1476395008"}, {"1476395009"}}));
  EXPECT_EQ(node.traces_with("Failed to write table 'EcNprSectorAntennaData_1'").size(), 1u);
}

/* A failed insert stops the creation with result 1 and drops the rows made
** before it, so the same request, sent again, creates every antenna. */
TEST_F(SectorAntennaCreationTest, AFailedInsertStopsTheCreationAndARetryCreatesEveryAntenna) {
  library().fail_statements("values (1476395010)");
  auto response = request(MPSW_TA_AUE_CREATE_SA_REQ, {4});
  library().fail_statements("");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->words, (std::vector<int32_t>{1, 4, SA0, SA1, SA2, 0, 0}));
  EXPECT_EQ(table_names(), std::vector<std::string>{});
  EXPECT_EQ(node.traces_with("Failed to complete a transaction on the table, error = ").size(), 1u);
  EXPECT_EQ(node.traces_with("Insertion to table EcNprSectorAntennaData_1 failed!").size(), 1u);
  EXPECT_EQ(node.traces_with("FRO-id's created in table").size(), 0u);

  auto retry = request(MPSW_TA_AUE_CREATE_SA_REQ, {4});
  ASSERT_TRUE(retry);
  EXPECT_EQ(retry->words, (std::vector<int32_t>{0, 4, SA0, SA1, SA2, SA3, 0}));
  EXPECT_EQ(table_rows("EcNprSectorAntennaData_1"),
            (std::vector<Row>{{"1476395008"}, {"1476395009"}, {"1476395010"}, {"1476395011"}}));
}

/* The created antennas are what SET_ANTENNA_DATA and SET_QEB convert, and
** FINISH keeps only the newest version. */
TEST_F(SectorAntennaCreationTest, TheCreatedAntennasGoThroughTheChainToTheNewestTable) {
  ASSERT_TRUE(request(MPSW_TA_AUE_CREATE_SA_REQ, {2}));
  auto data = request(MPSW_TA_AUE_SET_ANTENNA_DATA_REQ, {1, SA1, 0x10000, 1, 4});
  ASSERT_TRUE(data);
  EXPECT_EQ(data->words, std::vector<int32_t>{0});
  auto qeb = request(MPSW_TA_AUE_SET_QEB_REQ, {1, SA0});
  ASSERT_TRUE(qeb);
  EXPECT_EQ(qeb->words, std::vector<int32_t>{0});
  stop_service(); /* FINISH comes after the restart that follows the conversion */
  start_service();
  auto cfm = trigger("FINISH");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0);
  EXPECT_EQ(table_names(), std::vector<std::string>{"ecnprsectorantennadata_3"});
  EXPECT_EQ(table_rows("EcNprSectorAntennaData_3"),
            (std::vector<Row>{{"1476395008", "0", "0", "0", "1"}, {"1476395009", "65536", "1", "4", "0"}}));
}

/* The worker itself, as another caller would call it. */
struct SectorAntennaWorkerTest : ConversionTest {};

TEST_F(SectorAntennaWorkerTest, RefusesCountsOutsideTheIdRangeBeforeWriting) {
  struct Case {
    int32_t count;
    const char *text;
  };
  const Case cases[] = {{-1, "Can not generate -1 sector antennas, max allowed is 6"},
                        {7, "Can not generate 7 sector antennas, max allowed is 6"},
                        {INT32_MAX, "Can not generate 2147483647 sector antennas, max allowed is 6"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.count);
    uint32_t ids[8] = {};
    EXPECT_FALSE(EcCreate_EcNprSectorAntennaData_1(&env, reason, c.count, ids));
    EXPECT_EQ(traced(TE_ERROR, c.text).size(), 1u);
    EXPECT_EQ(ids[0], 0u);
    EXPECT_STREQ(reason, "");
    EXPECT_EQ(table_names(), std::vector<std::string>{});
  }
}

TEST_F(SectorAntennaWorkerTest, WritesTheIdsItGaveIntoTheCallersArray) {
  uint32_t ids[3] = {};
  EXPECT_TRUE(EcCreate_EcNprSectorAntennaData_1(&env, reason, 3, ids));
  EXPECT_EQ(ids[0], 0x58000000u);
  EXPECT_EQ(ids[1], 0x58000001u);
  EXPECT_EQ(ids[2], 0x58000002u);
  EXPECT_EQ(traced(TE_DETAIL5, "Inserted value(s) 1476395009"),
            std::vector<std::string>{
                "Inserted value(s) 1476395009 into column(s) theclientsuniqueid, in table EcNprSectorAntennaData_1"});
}

}  // namespace
