/*
** Device creation through Vesmar's own service: CREATE_DEVICE with a set
** (the first device of a set, a device after its sibling, the older device
** table, missing tables, a failing insert, no FRO id left) and with set -1
** (the last three links of the device table), ADD_WUSK_TPA_DEV, and the
** alarm-device repair of CONVERT.
*/
#include <gtest/gtest.h>

#include "device_fixture.h"
#include "device_requests.h"

using namespace device_test;

namespace {

using CreateDeviceTest = DeviceRunTest;

/* The newest device table's row of a first device: states 0, 1, 0, no
** power (-1), no tilt or sector antenna, the two later powers -1, mode 0. */
Row firstDevice(int32_t froId, int32_t set) {
  return {s(froId), "0", "1", "0", s(set), "-1", "0", "0", "-1", "-1", "0"};
}

TEST_F(CreateDeviceTest, TheFirstDeviceOfASetGetsTheSetsFirstFroIdAndIsAnsweredAfterTheDisconnect) {
  seed_devices("EcDevDeviceData_7", {});
  seed_management("EcDevMgtData_2", {});
  auto response = request(MPSW_TA_AUE_CREATE_DEVICE_REQ, {SET_A, DEVICE_TYPE_ALARM});
  ASSERT_TRUE(response);
  EXPECT_EQ(response->size, 12u);
  EXPECT_EQ(response->words, (std::vector<int32_t>{0, DEV_A1}));
  EXPECT_FALSE(response->connectedAtAnswer);
  EXPECT_EQ(table_rows("EcDevDeviceData_7"), std::vector<Row>{firstDevice(DEV_A1, SET_A)});
  EXPECT_EQ(table_rows("EcDevMgtData_2"), (std::vector<Row>{{s(DEV_A1), "15"}}));
  EXPECT_EQ(node.traces_with("ecCreateDevice_2() returned: result = 1, deviceFroId = " + s(DEV_A1)).size(), 1u);
}

/* A device after its sibling takes the sibling's states and, by its type,
** the power amplifier's powers or the RET unit's tilt and sector antenna. */
TEST_F(CreateDeviceTest, ANextDeviceCopiesWhatItsTypeTakesFromTheHighestDeviceOfTheSet) {
  struct Case {
    int32_t type;
    Row created;
  };
  const Case cases[] = {
      {DEVICE_TYPE_TPA, {s(DEV_A3), "1", "0", "3", s(SET_A), "450", "0", "0", "200", "-1", "0"}},
      {DEVICE_TYPE_RET, {s(DEV_A3), "1", "0", "3", s(SET_A), "-1", "5", s(0x58000001), "-1", "-1", "0"}},
      {DEVICE_TYPE_ALARM, {s(DEV_A3), "1", "0", "3", s(SET_A), "-1", "0", "0", "-1", "-1", "0"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    exec("drop table if exists EcDevDeviceData_7; drop table if exists EcDevMgtData_2");
    seed_devices("EcDevDeviceData_7", {{DEV_A1, 0, 1, 0, SET_A}, {DEV_A2, 1, 0, 3, SET_A, 450, 5, 0x58000001, 200, 7, 1},
                                       {DEV_B1, 1, 1, 1, SET_B, 900, 9, 0x58000009, 800, 7, 1}});
    seed_management("EcDevMgtData_2", {});
    auto response = request(MPSW_TA_AUE_CREATE_DEVICE_REQ, {SET_A, c.type});
    ASSERT_TRUE(response);
    EXPECT_EQ(response->words, (std::vector<int32_t>{0, DEV_A3}));
    EXPECT_EQ(rows("select * from EcDevDeviceData_7 where theclientsuniqueid = " + s(DEV_A3)),
              std::vector<Row>{c.created});
    EXPECT_EQ(table_rows("EcDevMgtData_2"), (std::vector<Row>{{s(DEV_A3), s(c.type)}}));
  }
}

TEST_F(CreateDeviceTest, WhileTheNewestDeviceTableIsMissingDevicesGoToEcDevDeviceData4) {
  seed_devices("EcDevDeviceData_4", {{DEV_A1, 1, 0, 3, SET_A, 450, 5, 0x58000001}});
  seed_management("EcDevMgtData_2", {});
  EXPECT_EQ(request(MPSW_TA_AUE_CREATE_DEVICE_REQ, {SET_A, DEVICE_TYPE_TPA})->words, (std::vector<int32_t>{0, DEV_A2}));
  EXPECT_EQ(request(MPSW_TA_AUE_CREATE_DEVICE_REQ, {SET_B, DEVICE_TYPE_TPA})->words, (std::vector<int32_t>{0, DEV_B1}));
  EXPECT_EQ(table_rows("EcDevDeviceData_4"), (std::vector<Row>{{s(DEV_A1), "1", "0", "3", s(SET_A), "450", "5", s(0x58000001)},
                                                               {s(DEV_A2), "1", "0", "3", s(SET_A), "450", "0", "0"},
                                                               {s(DEV_B1), "0", "1", "0", s(SET_B), "-1", "0", "0"}}));
  EXPECT_EQ(table_rows("EcDevMgtData_2"), (std::vector<Row>{{s(DEV_A2), "8"}, {s(DEV_B1), "8"}}));
}

/* Nothing to create in: done, and no FRO id is given. */
TEST_F(CreateDeviceTest, WithoutItsTablesTheRequestIsDoneWithoutADevice) {
  auto response = request(MPSW_TA_AUE_CREATE_DEVICE_REQ, {SET_A, DEVICE_TYPE_TPA});
  ASSERT_TRUE(response);
  EXPECT_EQ(response->words, (std::vector<int32_t>{0, -1}));
  EXPECT_EQ(table_names(), Names{});
  seed_devices("EcDevDeviceData_7", {});
  EXPECT_EQ(request(MPSW_TA_AUE_CREATE_DEVICE_REQ, {SET_A, DEVICE_TYPE_TPA})->words, (std::vector<int32_t>{0, -1}));
  EXPECT_EQ(table_rows("EcDevDeviceData_7"), std::vector<Row>{});
  EXPECT_EQ(node.traces_with("Source table 'EcDevMgtData_2' not present in DB, conversion not needed").size(), 1u);
}

TEST_F(CreateDeviceTest, AFailingInsertIsAnsweredWithResultOneAndNoFroId) {
  seed_devices("EcDevDeviceData_7", {});
  seed_management("EcDevMgtData_2", {});
  library().fail_statements("insert into EcDevDeviceData_7");
  auto response = request(MPSW_TA_AUE_CREATE_DEVICE_REQ, {SET_A, DEVICE_TYPE_TPA});
  library().fail_statements("");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->words, (std::vector<int32_t>{1, -1}));
  EXPECT_EQ(table_rows("EcDevDeviceData_7"), std::vector<Row>{});
}

/* A set whose highest device holds the largest FRO id has no id left for
** the next: the request creates nothing, is answered with result 1 and no
** FRO id, and says why (a new id of 2147483647 + 1 would wrap to a
** negative one). */
TEST_F(CreateDeviceTest, NoFroIdLeftAboveTheHighestDeviceCreatesNothing) {
  seed_devices("EcDevDeviceData_7", {{INT32_MAX, 1, 0, 3, SET_A}});
  seed_management("EcDevMgtData_2", {});
  auto response = request(MPSW_TA_AUE_CREATE_DEVICE_REQ, {SET_A, DEVICE_TYPE_TPA});
  ASSERT_TRUE(response);
  EXPECT_EQ(response->words, (std::vector<int32_t>{1, -1}));
  EXPECT_EQ(table_rows("EcDevDeviceData_7").size(), 1u);
  EXPECT_EQ(table_rows("EcDevMgtData_2"), std::vector<Row>{});
  EXPECT_EQ(node.traces_with("No FRO id left after device 2147483647").size(), 1u);
}

/* A device row that cannot be written (its FRO id held by a device of
** another set) leaves nothing behind: the management row written before it
** goes again, since it would call the other device a RET unit; a
** management row that was there before (the other device's) stays. */
TEST_F(CreateDeviceTest, ADeviceRowThatCannotBeWrittenTakesItsManagementRowBack) {
  struct Case {
    const char *name;
    int32_t set;
    std::vector<SeedRow> devices;
    std::vector<SeedRow> management;
    bool removedAgain; /* the management row was written, then removed */
  };
  const Case cases[] = {
      {"after its sibling", SET_A, {{DEV_A1, 1, 0, 3, SET_A}, {DEV_A2, 0, 1, 0, SET_B}}, {{DEV_A1, 8}}, true},
      {"first of its set", SET_C, {{DEV_C1, 0, 1, 0, SET_B}}, {}, true},
      {"the other device has its management row", SET_A, {{DEV_A1, 1, 0, 3, SET_A}, {DEV_A2, 0, 1, 0, SET_B}},
       {{DEV_A1, 8}, {DEV_A2, 15}}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    exec("drop table if exists EcDevDeviceData_7; drop table if exists EcDevMgtData_2");
    seed_devices("EcDevDeviceData_7", c.devices);
    seed_management("EcDevMgtData_2", c.management);
    const std::vector<Row> devices = table_rows("EcDevDeviceData_7");
    const std::vector<Row> management = table_rows("EcDevMgtData_2");
    node.traces().clear();
    auto response = request(MPSW_TA_AUE_CREATE_DEVICE_REQ, {c.set, DEVICE_TYPE_RET});
    ASSERT_TRUE(response);
    EXPECT_EQ(response->words, (std::vector<int32_t>{1, -1}));
    EXPECT_EQ(table_rows("EcDevDeviceData_7"), devices);
    EXPECT_EQ(table_rows("EcDevMgtData_2"), management);
    EXPECT_EQ(node.traces_with("not added to EcDevDeviceData_7, its row in EcDevMgtData_2 is removed again").size(),
              c.removedAgain ? 1u : 0u);
  }
}

/* A device with FRO id 0 (of any set) is no sibling of a set whose devices
** have no FRO id above 0: the new device is the set's first. */
TEST_F(CreateDeviceTest, ADeviceZeroElsewhereIsNotTakenAsTheSibling) {
  seed_devices("EcDevDeviceData_7", {{0, 1, 1, 1, SET_B, 900}});
  seed_management("EcDevMgtData_2", {});
  EXPECT_EQ(request(MPSW_TA_AUE_CREATE_DEVICE_REQ, {SET_A, DEVICE_TYPE_TPA})->words, (std::vector<int32_t>{0, DEV_A1}));
  EXPECT_EQ(table_rows("EcDevDeviceData_7").back(), firstDevice(DEV_A1, SET_A));
}

/* Set -1 converts EcDevDeviceData_4 three versions on; asked again, every
** link finds its new table and nothing changes. */
TEST_F(CreateDeviceTest, SetMinusOneConvertsTheDeviceTableToItsNewestVersionOnce) {
  seed_devices("EcDevDeviceData_4", {{DEV_A1, 1, 0, 3, SET_A, 450, 5, 0x58000001}});
  for (int time = 1; time <= 2; time++) {
    SCOPED_TRACE(time);
    auto response = request(MPSW_TA_AUE_CREATE_DEVICE_REQ, {-1, DEVICE_TYPE_TPA});
    ASSERT_TRUE(response);
    EXPECT_EQ(response->words, (std::vector<int32_t>{0, -1}));
    EXPECT_FALSE(response->connectedAtAnswer);
    EXPECT_EQ(table_rows("EcDevDeviceData_7"),
              (std::vector<Row>{{s(DEV_A1), "1", "0", "3", s(SET_A), "450", "5", s(0x58000001), "-1", "-1", "0"}}));
  }
  EXPECT_EQ(node.traces_with("DeviceSet froId = -1, convert EcDevDeviceData_6 to EcDevDeviceData_7").size(), 2u);
  EXPECT_EQ(node.traces_with("Target table 'EcDevDeviceData_5' present in DB, conversion not needed").size(), 1u);
  EXPECT_TRUE(node.traces_with("ecCreateDevice_2() returned").empty());
}

TEST_F(CreateDeviceTest, AFailingLinkOfSetMinusOneEndsTheRequestWithoutAnAnswer) {
  seed_devices("EcDevDeviceData_4", {{DEV_A1, 1, 0, 3, SET_A, 450, 5, 0x58000001}});
  library().fail_statements("insert into ecdevdevicedata_6");
  auto response = request(MPSW_TA_AUE_CREATE_DEVICE_REQ, {-1, DEVICE_TYPE_TPA});
  library().fail_statements("");
  EXPECT_FALSE(response);
  EXPECT_EQ(node.traces_with("EcConvert_EcDevDeviceData_5_to_EcDevDeviceData_6 failed during conversion.").size(), 1u);
  EXPECT_TRUE(has_table("EcDevDeviceData_5"));
  EXPECT_FALSE(has_table("EcDevDeviceData_7"));
}

/* ---- ADD_WUSK_TPA_DEV ---- */

using AddTpaDeviceTest = DeviceRunTest;

/* Elements {deviceType, parentFroId, froId}: each device follows the
** highest device of its parent (the one the element before added too); a
** parent without devices gets none. Answered before the disconnect, with
** the elements in request order and the new FRO ids. */
TEST_F(AddTpaDeviceTest, EachElementAddsADeviceAndItsManagementRow) {
  seed_devices("EcDevDeviceData_3", {{DEV_A1, 1, 1, 2, SET_A, -1, 5, 0x58000001}, {DEV_A2, 1, 0, 3, SET_A, 430}});
  seed_management("EcDevMgtData_1", {{DEV_A1, 17}, {DEV_A2, 8}});
  auto response = request(MPSW_TA_AUE_ADD_WUSK_TPA_DEV_REQ, {3, 8, SET_A, 0, 17, SET_A, 0, 8, SET_C, 0});
  ASSERT_TRUE(response);
  EXPECT_EQ(response->size, 60u);
  EXPECT_EQ(response->words, (std::vector<int32_t>{0, 3, 8, SET_A, DEV_A3, 17, SET_A, DEV_A4, 8, SET_C, 0, 0, 0, 0}));
  EXPECT_TRUE(response->connectedAtAnswer);
  EXPECT_EQ(table_rows("EcDevDeviceData_4"),
            (std::vector<Row>{{s(DEV_A1), "1", "1", "2", s(SET_A), "-1", "5", s(0x58000001)},
                              {s(DEV_A2), "1", "0", "3", s(SET_A), "430", "0", "0"},
                              {s(DEV_A3), "1", "0", "3", s(SET_A), "430", "-1", "-1"},
                              {s(DEV_A4), "1", "0", "3", s(SET_A), "-1", "-1", "-1"}}));
  EXPECT_EQ(table_rows("EcDevMgtData_2"),
            (std::vector<Row>{{s(DEV_A1), "17"}, {s(DEV_A2), "8"}, {s(DEV_A3), "8"}, {s(DEV_A4), "17"}}));
}

/* A device that could not be added is answered with FRO id 0 and gets no
** management row; the request still converts both tables. */
TEST_F(AddTpaDeviceTest, ADeviceThatCouldNotBeAddedIsAnsweredWithFroIdZero) {
  seed_devices("EcDevDeviceData_3", {{DEV_A1, 1, 0, 3, SET_A, 430}});
  seed_management("EcDevMgtData_1", {{DEV_A1, 8}});
  library().fail_statements("insert into EcDevDeviceData_4 (theclientsuniqueid, admstate");
  auto response = request(MPSW_TA_AUE_ADD_WUSK_TPA_DEV_REQ, {1, 8, SET_A, 77});
  library().fail_statements("");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->words, (std::vector<int32_t>{0, 1, 8, SET_A, 0, 0, 0, 0}));
  EXPECT_EQ(table_rows("EcDevDeviceData_4").size(), 1u);
  EXPECT_EQ(table_rows("EcDevMgtData_2"), (std::vector<Row>{{s(DEV_A1), "8"}}));
}

/* Without the device table no element gets a device: each is answered with
** FRO id 0, whatever it arrived with, and gets no management row. */
TEST_F(AddTpaDeviceTest, WithoutTheDeviceTableEachElementIsAnsweredWithFroIdZero) {
  struct Case {
    const char *name;
    std::vector<SeedRow> management; /* EcDevMgtData_1; none: no table */
    Names tables;
  };
  const Case cases[] = {
      {"the management table there", {{DEV_A1, 8}}, {"ecdevmgtdata_1", "ecdevmgtdata_2"}},
      {"no table at all", {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    exec("drop table if exists EcDevMgtData_1; drop table if exists EcDevMgtData_2");
    if (!c.management.empty()) seed_management("EcDevMgtData_1", c.management);
    auto response = request(MPSW_TA_AUE_ADD_WUSK_TPA_DEV_REQ, {2, 8, SET_A, 77, 17, SET_B, 78});
    ASSERT_TRUE(response);
    EXPECT_EQ(response->words, (std::vector<int32_t>{0, 2, 8, SET_A, 0, 17, SET_B, 0, 0, 0, 0}));
    EXPECT_EQ(table_names(), c.tables);
    if (!c.management.empty()) {
      EXPECT_EQ(table_rows("EcDevMgtData_2"), (std::vector<Row>{{s(DEV_A1), "8"}}));
    }
  }
}

TEST_F(AddTpaDeviceTest, ACountThatDoesNotFitTheRequestChangesNothing) {
  seed_devices("EcDevDeviceData_3", {{DEV_A1, 1, 0, 3, SET_A, 430}});
  for (const std::vector<int32_t> &words : {std::vector<int32_t>{3, 8, SET_A, 0}, std::vector<int32_t>{-1}}) {
    auto response = request(MPSW_TA_AUE_ADD_WUSK_TPA_DEV_REQ, words);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->words, (std::vector<int32_t>{1, 0, 0, 0, 0}));
  }
  EXPECT_EQ(table_names(), Names{"ecdevdevicedata_3"});
}

/* ---- the alarm-device repair ---- */

struct RepairTest : DeviceTest {
  void seed_alarm_sets(const std::vector<SeedRow> &sets) { seed("ecsetdevsetmgtdata_2", kDeviceSetMgtTable, sets); }
};

/* Every alarm set ends with two devices: none gives the set's first and the
** one after it, one gives one after it; other sets are not looked at. */
TEST_F(RepairTest, EveryAlarmSetGetsTheDevicesItLacksOfItsTwo) {
  seed_alarm_sets({{SET_A, ALARM_SET_TYPE}, {SET_B, ALARM_SET_TYPE}, {SET_C, ALARM_SET_TYPE}, {0x10050000, 49761}});
  seed_devices("EcDevDeviceData_3", {{DEV_B1, 1, 1, 1, SET_B}, {DEV_C1, 0, 1, 0, SET_C}, {DEV_C1 + 1, 0, 1, 0, SET_C}});
  seed_management("EcDevMgtData_1", {{DEV_B1, 15}, {DEV_C1, 15}, {DEV_C1 + 1, 15}});
  ASSERT_TRUE(run(ecRepairDevice));
  EXPECT_EQ(table_rows("EcDevDeviceData_3"), (std::vector<Row>{{s(DEV_A1), "0", "1", "0", s(SET_A), "-1", "0", "0"},
                                                               {s(DEV_A2), "0", "1", "0", s(SET_A), "-1", "0", "0"},
                                                               {s(DEV_B1), "1", "1", "1", s(SET_B), "-1", "0", "0"},
                                                               {s(DEV_B2), "1", "1", "1", s(SET_B), "-1", "0", "0"},
                                                               {s(DEV_C1), "0", "1", "0", s(SET_C), "-1", "0", "0"},
                                                               {s(DEV_C1 + 1), "0", "1", "0", s(SET_C), "-1", "0", "0"}}));
  EXPECT_EQ(table_rows("EcDevMgtData_1"), (std::vector<Row>{{s(DEV_A1), "15"}, {s(DEV_A2), "15"}, {s(DEV_B1), "15"},
                                                            {s(DEV_B2), "15"}, {s(DEV_C1), "15"}, {s(DEV_C1 + 1), "15"}}));
  EXPECT_EQ(traced(TE_INFO, "Corrupt dev table for almset:" + s(SET_A) + ". Adding alm dev 1").size(), 1u);
  EXPECT_EQ(traced(TE_INFO, "Corrupt dev table for almset:" + s(SET_B) + ". Adding alm dev 2").size(), 1u);
  EXPECT_EQ(traced(TE_DETAIL6, "ALMS " + s(SET_C) + " have 2 devices in dev tables!").size(), 1u);
}

/* Sets come highest FRO id first; the 25th is traced and not repaired. */
TEST_F(RepairTest, TwentyFiveAlarmSetsLeaveTheLowestUnrepaired) {
  std::vector<SeedRow> sets;
  for (int index = 0; index < 25; index++) sets.push_back({0x10000000 + (index << 16), ALARM_SET_TYPE});
  seed_alarm_sets(sets);
  seed_devices("EcDevDeviceData_3", {});
  seed_management("EcDevMgtData_1", {});
  ASSERT_TRUE(run(ecRepairDevice));
  EXPECT_EQ(table_rows("EcDevDeviceData_3").size(), 48u);
  EXPECT_TRUE(rows("select * from EcDevDeviceData_3 where parentfroid = " + s(0x10000000)).empty());
  EXPECT_EQ(traced(TE_ERROR, "Found too many (25) ALMS in set table ecsetdevsetmgtdata_2").size(), 1u);
}

TEST_F(RepairTest, WithoutItsTablesThereIsNothingToRepair) {
  EXPECT_TRUE(run(ecRepairDevice));
  EXPECT_EQ(traced(TE_INFO, "Table 'ecsetdevsetmgtdata_2' doesn't exist. No repair possible!").size(), 1u);
  seed_alarm_sets({{SET_A, ALARM_SET_TYPE}});
  EXPECT_TRUE(run(ecRepairDevice));
  EXPECT_EQ(traced(TE_INFO, "Table 'ecdevdevicedata_3' doesn't exist. No repair needed!").size(), 1u);
  EXPECT_EQ(table_names(), Names{"ecsetdevsetmgtdata_2"});
}

TEST_F(RepairTest, AFailingQueryFailsTheRepairWithTheQuery) {
  seed_alarm_sets({{SET_A, ALARM_SET_TYPE}});
  seed_devices("EcDevDeviceData_3", {});
  library().fail_statements("where restype=");
  EXPECT_FALSE(run(ecRepairDevice));
  library().fail_statements("");
  EXPECT_EQ(traced(TE_ERROR, "Failed query (select * from ecsetdevsetmgtdata_2 where restype=49767 order by "
                             "theclientsuniqueid DESC) in ecsetdevsetmgtdata_2")
                .size(),
            1u);
}

/* ---- CONVERT ---- */

using DeviceConvertTest = DeviceRunTest;

/* Step 52 converts the management rows, 53 the devices, 61 repairs the
** alarm set that has no devices. */
TEST_F(DeviceConvertTest, ConvertConvertsBothTablesAndThenRepairsTheAlarmSets) {
  seed_devices("EcDevDeviceData_2", {{DEV_A1, 1, 0, 3, SET_A, 430}});
  seed_management("EqcNehDevMgtData_1", {{DEV_A1, 8}});
  seed("ecsetdevsetmgtdata_2", kDeviceSetMgtTable, {{SET_B, ALARM_SET_TYPE}});
  auto cfm = trigger("CONVERT");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0);
  EXPECT_EQ(table_rows("EcDevDeviceData_3"), (std::vector<Row>{{s(DEV_A1), "1", "0", "3", s(SET_A), "430", "0", "0"},
                                                               {s(DEV_B1), "0", "1", "0", s(SET_B), "-1", "0", "0"},
                                                               {s(DEV_B2), "0", "1", "0", s(SET_B), "-1", "0", "0"}}));
  EXPECT_EQ(table_rows("EcDevMgtData_1"), (std::vector<Row>{{s(DEV_A1), "8"}, {s(DEV_B1), "15"}, {s(DEV_B2), "15"}}));
}

TEST_F(DeviceConvertTest, AFailingDeviceLinkStopsConvertWithTheWriteFailureAsReason) {
  seed_devices("EcDevDeviceData_2", {{DEV_A1, 1, 0, 3, SET_A, 430}});
  seed("ecsetdevsetmgtdata_2", kDeviceSetMgtTable, {{SET_B, ALARM_SET_TYPE}});
  library().fail_statements("insert into ecdevdevicedata_3");
  auto cfm = trigger("CONVERT");
  library().fail_statements("");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 1);
  EXPECT_EQ(cfm->reason, "Execution error: Data converison failure for database table ecdevdevicedata_2 to "
                         "ecdevdevicedata_3, Error writing database.");
  EXPECT_TRUE(node.traces_with("ecRepairDevice").empty());
}

}  // namespace
