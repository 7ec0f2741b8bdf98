/*
** The device and device management tables from their oldest versions to
** their newest, as an upgrade takes them: CONVERT, the traffic
** application's requests in the order it sends them, then FINISH, all
** through Vesmar's own service process.
*/
#include <gtest/gtest.h>

#include "device_fixture.h"
#include "device_requests.h"
#include "resource_manager_tables.h"

using namespace device_test;

namespace {

using DeviceChainTest = DeviceRunTest;

constexpr int32_t SECTOR = 0x30000001;
constexpr int32_t SECTOR_ANTENNA = 0x58000001;

/* Set A: a RET unit DEV_A1 and a power amplifier DEV_A2; set B: an alarm
** device DEV_B1. */
TEST_F(DeviceChainTest, RequestsBetweenConvertAndFinishTakeTheTablesToTheirNewestVersions) {
  seed_devices("EqcNehDeviceData_2", {{DEV_A1, 1, 1, 2, SET_A}, {DEV_A2, 1, 0, 3, SET_A}, {DEV_B1, 0, 1, 0, SET_B}});
  seed_management("EqcNehDevMgtData_1", {{DEV_A1, 17}, {DEV_A2, 8}, {DEV_B1, 15}});
  create("SccRcResMgrC_1", layout_of(resourceManagerFamily, "SccRcResMgrC_1"));
  exec("insert into SccRcResMgrC_1 (theclientsuniqueid, sectorFroId, electricalAntennaTiltValue) values (1, " +
       s(SECTOR) + ", 25)");

  auto cfm = trigger("CONVERT");
  ASSERT_TRUE(cfm);
  ASSERT_EQ(cfm->result, 0);

  using Words = std::vector<int32_t>;
  /* {n, n x {froId, maxTotalOutputPower}} */
  EXPECT_EQ(request(MPSW_TA_AUE_SET_OUTPUTPOWER_REQ, {1, DEV_A2, 430})->words, Words{0});
  /* {n, n x {retDeviceFroId, sectorFroId, sectorAntennaFroId}} */
  EXPECT_EQ(request(MPSW_TA_AUE_SET_DEVICE_DATA_REQ, {1, DEV_A1, SECTOR, SECTOR_ANTENNA})->words, Words{0});
  /* {n, n x {deviceType, parentFroId, froId}}: a power amplifier after DEV_A2 */
  EXPECT_EQ(request(MPSW_TA_AUE_ADD_WUSK_TPA_DEV_REQ, {1, DEVICE_TYPE_TPA, SET_A, 0})->words,
            (Words{0, 1, DEVICE_TYPE_TPA, SET_A, DEV_A3, 0, 0, 0}));
  EXPECT_EQ(request(MPSW_TA_AUE_CREATE_DEVICE_REQ, {-1, 0})->words, (Words{0, -1}));
  EXPECT_EQ(request(MPSW_TA_AUE_CREATE_DEVICE_REQ, {SET_A, DEVICE_TYPE_TPA})->words, (Words{0, DEV_A4}));
  EXPECT_EQ(request(MPSW_TA_AUE_CREATE_DEVICE_REQ, {SET_C, DEVICE_TYPE_ALARM})->words, (Words{0, DEV_C1}));
  /* The device list reads EcDevDeviceData_4, which the later devices are not in. */
  EXPECT_EQ(request(MPSW_TA_AUE_GET_DEVICE_INFO_REQ, {2, SET_A, SET_C})->words,
            (Words{0, 3, SET_A, DEV_A3, SET_A, DEV_A2, SET_A, DEV_A1, 0, 0}));

  stop_service();
  start_service();
  cfm = trigger("FINISH");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0);
  /* Of the device tables only the newest versions remain (other families'
  ** tables went their own ways). */
  Names deviceTables;
  for (const std::string &name : table_names())
    if (name.find("devdevicedata") != std::string::npos || name.find("devmgtdata") != std::string::npos)
      deviceTables.push_back(name);
  EXPECT_EQ(deviceTables, (Names{"ecdevdevicedata_7", "ecdevmgtdata_2"}));
  EXPECT_EQ(table_rows("EcDevDeviceData_7"),
            (std::vector<Row>{{s(DEV_A1), "1", "1", "2", s(SET_A), "-1", "25", s(SECTOR_ANTENNA), "-1", "-1", "0"},
                              {s(DEV_A2), "1", "0", "3", s(SET_A), "430", "0", "0", "-1", "-1", "0"},
                              {s(DEV_A3), "1", "0", "3", s(SET_A), "430", "-1", "-1", "-1", "-1", "0"},
                              {s(DEV_A4), "1", "0", "3", s(SET_A), "430", "0", "0", "-1", "-1", "0"},
                              {s(DEV_B1), "0", "1", "0", s(SET_B), "-1", "0", "0", "-1", "-1", "0"},
                              {s(DEV_C1), "0", "1", "0", s(SET_C), "-1", "0", "0", "-1", "-1", "0"}}));
  EXPECT_EQ(table_rows("EcDevMgtData_2"), (std::vector<Row>{{s(DEV_A1), "17"}, {s(DEV_A2), "8"}, {s(DEV_A3), "8"},
                                                            {s(DEV_A4), "8"}, {s(DEV_B1), "15"}, {s(DEV_C1), "15"}}));
}

/* SET_DEVICE_DATA runs the management link and the next device link after
** its own; the first that fails ends the request without an answer. */
TEST_F(DeviceChainTest, AFailingFollowUpOfSetDeviceDataEndsTheRequestWithoutAnAnswer) {
  seed_devices("EcDevDeviceData_1", {{DEV_A1, 1, 1, 2, SET_A, -1}});
  seed_management("EqcNehDevMgtData_1", {{DEV_A1, 17}});
  library().fail_statements("insert into ecdevmgtdata_1");
  auto response = request(MPSW_TA_AUE_SET_DEVICE_DATA_REQ, {1, DEV_A1, -1, SECTOR_ANTENNA});
  library().fail_statements("");
  EXPECT_FALSE(response);
  EXPECT_EQ(node.traces_with("EcConvert_EqcNehDevMgtData_1_to_EcDevMgtData_1 failed during conversion.").size(), 1u);
  EXPECT_TRUE(has_table("EcDevDeviceData_2"));
  EXPECT_FALSE(has_table("EcDevDeviceData_3"));
}

/* A request whose first link fails leaves no table it created: the same
** request again converts every row (else each retry would fail on the
** empty table, and FINISH would drop the old rows). The insert fails by
** the test hook, or the tilt lookup meets a NULL tilt; the trace names the
** cause, not the create. */
TEST_F(DeviceChainTest, AFailedRequestLeavesNoNewTableAndItsRetryConvertsEveryRow) {
  using Words = std::vector<int32_t>;
  struct Case {
    const char *name;
    SIGSELECT request;
    Words words;
    const char *oldTable;
    const char *newTable;
    const char *failing;    /* statements the test hook fails; "" none */
    const char *nullTilt;   /* a NULL tilt in the resource table; "" none */
    const char *cause;      /* traced in group 1 */
  };
  const Case cases[] = {
      {"SET_OUTPUTPOWER, a failed insert", MPSW_TA_AUE_SET_OUTPUTPOWER_REQ, {1, DEV_A2, 430}, "EqcNehDeviceData_2",
       "EcDevDeviceData_1", "insert into ecdevdevicedata_1", "", "Failed to write new table ecdevdevicedata_1"},
      {"SET_DEVICE_DATA, a NULL tilt", MPSW_TA_AUE_SET_DEVICE_DATA_REQ, {1, DEV_A1, SECTOR, SECTOR_ANTENNA},
       "EcDevDeviceData_1", "EcDevDeviceData_2", "", "yes", "Error when copying electricalAntennaTiltValue column"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string &table : table_names()) exec("drop table " + table);
    const std::vector<SeedRow> devices = {{DEV_A1, 1, 1, 2, SET_A}, {DEV_A2, 1, 0, 3, SET_A}};
    seed_devices(c.oldTable, devices);
    seed_management("EqcNehDevMgtData_1", {{DEV_A1, 17}, {DEV_A2, 8}});
    create("SccRcResMgrC_1", layout_of(resourceManagerFamily, "SccRcResMgrC_1"));
    exec("insert into SccRcResMgrC_1 (theclientsuniqueid, sectorFroId, electricalAntennaTiltValue) values (1, " +
         s(SECTOR) + ", " + (*c.nullTilt ? "NULL" : "25") + ")");
    const std::vector<Row> oldRows = table_rows(c.oldTable);
    node.traces().clear();

    library().fail_statements(c.failing);
    auto response = request(c.request, c.words);
    library().fail_statements("");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->words, Words{1});
    EXPECT_FALSE(has_table(c.newTable));
    EXPECT_EQ(table_rows(c.oldTable), oldRows);
    EXPECT_EQ(node.traces_with(c.cause).size(), 1u);
    EXPECT_TRUE(node.traces_with("Failed to create").empty());

    exec("update SccRcResMgrC_1 set electricalAntennaTiltValue = 25");
    response = request(c.request, c.words);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->words, Words{0});
    EXPECT_EQ(table_rows(c.newTable).size(), devices.size());
  }
}

/* A first link that fails is answered with result 1, and the follow-ups do
** not run. */
TEST_F(DeviceChainTest, AFailingFirstLinkIsAnsweredWithResultOne) {
  seed_devices("EcDevDeviceData_1", {{DEV_A1, 1, 1, 2, SET_A, -1}});
  seed_management("EqcNehDevMgtData_1", {{DEV_A1, 17}});
  library().fail_statements("insert into ecdevdevicedata_2");
  auto response = request(MPSW_TA_AUE_SET_DEVICE_DATA_REQ, {1, DEV_A1, -1, SECTOR_ANTENNA});
  library().fail_statements("");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->words, (std::vector<int32_t>{1}));
  EXPECT_FALSE(has_table("EcDevMgtData_1"));
}

}  // namespace
