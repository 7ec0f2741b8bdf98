/*
** Device tables: the family's common checks, the output powers and the
** RET values taken from a request's elements, the tilt lookup in the radio
** resource table, the row count before the first link, and the cabinet
** clean-up of EcDevDeviceData_3.
*/
#include <gtest/gtest.h>

#include "device_fixture.h"
#include "resource_manager_tables.h"

using namespace device_test;

namespace {

CONVERSION_FAMILY_CHECKS(DeviceTableFamily, deviceTableFamily, {.rules = {
    {"EcConvert_EqcNehDeviceData_2_to_EcDevDeviceData_1", {"maxtotaloutputpower"}},
    {"EcConvert_EcDevDeviceData_1_to_EcDevDeviceData_2", {"electricalAntennaTiltValue", "sectorAntennaFroId"}},
}});

struct DeviceTablesTest : DeviceTest {
  /* SccRcResMgrC_1 rows {key, sectorFroId, electricalAntennaTiltValue}. */
  void seed_resources(const std::vector<std::array<int32_t, 3>> &rows) {
    create("SccRcResMgrC_1", layout_of(resourceManagerFamily, "SccRcResMgrC_1"));
    for (const auto &r : rows)
      exec("insert into SccRcResMgrC_1 (theclientsuniqueid, sectorFroId, electricalAntennaTiltValue) values (" +
           s(r[0]) + "," + s(r[1]) + "," + s(r[2]) + ")");
  }
  void seed_ret_devices() {
    seed_devices("EcDevDeviceData_1", {{DEV_A1, 1, 1, 2, SET_A, -1}, {DEV_A2, 1, 0, 3, SET_A, 430},
                                       {DEV_B1, 0, 1, 0, SET_B, -1}, {DEV_C1, 0, 1, 0, SET_C, -1}});
  }
};

/* ---- EqcNehDeviceData_2 -> EcDevDeviceData_1 ---- */

TEST_F(DeviceTablesTest, EachNamedDeviceGetsTheFirstPowerItsElementsGive) {
  seed_devices("EqcNehDeviceData_2", {{DEV_A1, 1, 1, 0, SET_A}, {DEV_A2, 1, 0, 3, SET_A}, {DEV_B1, 0, 1, 0, SET_B}});
  ASSERT_TRUE(run(EcConvert_EqcNehDeviceData_2_to_EcDevDeviceData_1, {DEV_A2, 430, DEV_B1, 200, DEV_A2, 999}, 2));
  EXPECT_EQ(table_rows("EcDevDeviceData_1"), (std::vector<Row>{{s(DEV_A1), "1", "1", "0", s(SET_A), "-1"},
                                                               {s(DEV_A2), "1", "0", "3", s(SET_A), "430"},
                                                               {s(DEV_B1), "0", "1", "0", s(SET_B), "200"}}));
  EXPECT_EQ(traced(TE_DETAIL5, "TPA device with froid " + s(DEV_A2) + " got new maxTotalOutputPower 430").size(), 1u);
}

TEST_F(DeviceTablesTest, TheOldTableIsCountedFirstAndAnEmptyOneGivesAnEmptyNewTable) {
  seed_devices("EqcNehDeviceData_2", {});
  ASSERT_TRUE(run(EcConvert_EqcNehDeviceData_2_to_EcDevDeviceData_1, {DEV_A1, 400}, 2));
  EXPECT_TRUE(has_table("EcDevDeviceData_1"));
  EXPECT_EQ(table_rows("EcDevDeviceData_1"), std::vector<Row>{});
  auto sql = statements();
  auto count = std::find(sql.begin(), sql.end(), "select count(*) as noOfRows from eqcnehdevicedata_2");
  auto read = std::find(sql.begin(), sql.end(), "select * from eqcnehdevicedata_2");
  EXPECT_LT(count, read);
}

TEST_F(DeviceTablesTest, AFailedRowCountFailsTheStepBeforeAnyTableIsRead) {
  seed_devices("EqcNehDeviceData_2", {{DEV_A1, 1, 1, 0, SET_A}});
  library().fail_statements("count(*)");
  EXPECT_FALSE(run(EcConvert_EqcNehDeviceData_2_to_EcDevDeviceData_1, {}, 2));
  library().fail_statements("");
  EXPECT_FALSE(has_table("EcDevDeviceData_1"));
  EXPECT_EQ(traced(TE_ERROR, "Failed to complete a query on the old table").size(), 1u);
}

/* Counting a table that is not there would fail the request; an absent
** old table is nothing to convert. */
TEST_F(DeviceTablesTest, AnAbsentOldTableIsNotCounted) {
  EXPECT_TRUE(run(EcConvert_EqcNehDeviceData_2_to_EcDevDeviceData_1, {DEV_A1, 400}, 2));
  EXPECT_STREQ(reason, "");
  for (const std::string &statement : statements()) EXPECT_EQ(statement.find("count("), std::string::npos);
  EXPECT_EQ(traced(TE_INFO, "Source table 'eqcnehdevicedata_2' not present in DB, conversion not needed").size(), 1u);
}

/* ---- EcDevDeviceData_1 -> EcDevDeviceData_2 ---- */

/* Elements {retDeviceFroId, sectorAntennaFroId, sectorFroId}: the tilt of
** the last resource row of the sector; sector -1 or a sector without a row
** gives 0; the sector antenna is set in every case. */
TEST_F(DeviceTablesTest, RetDevicesTakeTheirSectorAntennaAndTheTiltOfTheirSector) {
  seed_ret_devices();
  seed_resources({{1, 0x30000001, 20}, {2, 0x30000001, 35}, {3, 0x30000002, 50}});
  ASSERT_TRUE(run(EcConvert_EcDevDeviceData_1_to_EcDevDeviceData_2,
                  {DEV_A1, 0x58000001, 0x30000001, DEV_B1, 0x58000002, -1, DEV_C1, 0x58000003, 0x30000009}, 3));
  EXPECT_EQ(table_rows("EcDevDeviceData_2"),
            (std::vector<Row>{{s(DEV_A1), "1", "1", "2", s(SET_A), "-1", "35", s(0x58000001)},
                              {s(DEV_A2), "1", "0", "3", s(SET_A), "430", "0", "0"},
                              {s(DEV_B1), "0", "1", "0", s(SET_B), "-1", "0", s(0x58000002)},
                              {s(DEV_C1), "0", "1", "0", s(SET_C), "-1", "0", s(0x58000003)}}));
  EXPECT_EQ(traced(TE_DETAIL5, "RET device with froid " + s(DEV_A1) + " found electricalAntennaTiltValue Value 35").size(),
            1u);
}

TEST_F(DeviceTablesTest, WithoutTheResourceTableTheTiltStaysZero) {
  seed_ret_devices();
  ASSERT_TRUE(run(EcConvert_EcDevDeviceData_1_to_EcDevDeviceData_2, {DEV_A1, 0x58000001, 0x30000001}, 3));
  EXPECT_EQ(table_rows("EcDevDeviceData_2")[0], (Row{s(DEV_A1), "1", "1", "2", s(SET_A), "-1", "0", s(0x58000001)}));
  EXPECT_EQ(traced(TE_INFO, "Source table SccRcResMgrC_1 not present in DB").size(), 1u);
}

TEST_F(DeviceTablesTest, AFailedTiltLookupFailsTheStep) {
  seed_ret_devices();
  seed_resources({{1, 0x30000001, 20}});
  library().fail_statements("where sectorFroId=");
  EXPECT_FALSE(run(EcConvert_EcDevDeviceData_1_to_EcDevDeviceData_2, {DEV_A1, 0x58000001, 0x30000001}, 3));
  library().fail_statements("");
  EXPECT_EQ(traced(TE_ERROR, "Failed to write new table ecdevdevicedata_2").size(), 1u);
  /* The lookup failed, not the create: the table is not made. */
  EXPECT_EQ(traced(TE_ERROR, "Failed to create").size(), 0u);
  EXPECT_FALSE(has_table("EcDevDeviceData_2"));
}

/* ---- EcDevDeviceData_2 -> EcDevDeviceData_3 ---- */

/* With the cabinet table: the devices of management type 9 and 10 go, and
** alarm devices (15, 16) of sets below groups 49580 and 49581; the power
** amplifier of such a set stays. */
TEST_F(DeviceTablesTest, TheCabinetCleanUpDropsTheDevicesTheCabinetNoLongerHas) {
  seed_cabinet_devices();
  ASSERT_TRUE(run(EcConvert_EcDevDeviceData_2_to_EcDevDeviceData_3));
  EXPECT_EQ(table_rows("EcDevDeviceData_3"), (std::vector<Row>{{s(DEV_A3), "1", "0", "3", s(SET_A), "430", "0", "0"},
                                                               {s(DEV_C1), "0", "1", "0", s(SET_C), "-1", "0", "0"}}));
}

TEST_F(DeviceTablesTest, WithoutTheCabinetTableTheNewTableEqualsTheOld) {
  seed_cabinet_devices();
  exec("drop table EcNehCabinetPidParams_1");
  ASSERT_TRUE(run(EcConvert_EcDevDeviceData_2_to_EcDevDeviceData_3));
  EXPECT_EQ(table_rows("EcDevDeviceData_3").size(), 6u);
  EXPECT_EQ(traced(TE_INFO, "Source table 'EcNehCabinetPidParams_1' not present in DB, new table will be equal to old")
                .size(),
            1u);
}

/* The step fails; the new table, written but not cleaned up, goes again
** with it, so that a run after the missing table is back converts anew. */
TEST_F(DeviceTablesTest, ACleanUpWithoutItsTablesFailsWithAnEmptyReasonAndLeavesNoNewTable) {
  seed_cabinet_devices();
  exec("drop table EqcNehDevSetData_2");
  EXPECT_FALSE(run(EcConvert_EcDevDeviceData_2_to_EcDevDeviceData_3));
  EXPECT_STREQ(reason, "");
  EXPECT_FALSE(has_table("EcDevDeviceData_3"));
  EXPECT_EQ(table_rows("EcDevDeviceData_2").size(), 6u);
  EXPECT_EQ(traced(TE_INFO, "Source table 'EqcNehDevSetData_2' not present in DB, no conversion will be done").size(),
            1u);
}

TEST_F(DeviceTablesTest, WithoutItsOldTableTheStepSaysTheNewTableWillEqualTheOld) {
  EXPECT_TRUE(run(EcConvert_EcDevDeviceData_2_to_EcDevDeviceData_3));
  EXPECT_EQ(traced(TE_INFO, "Source table 'EcDevDeviceData_2' not present in DB, new table will be equal to old").size(),
            1u);
}

/* ---- EcDevDeviceData_4 -> _5 -> _6 -> _7 ---- */

TEST_F(DeviceTablesTest, TheLastLinksDoNothingWhenTheirNewTableExists) {
  seed_devices("EcDevDeviceData_4", {{DEV_A1, 1, 1, 2, SET_A, 430, 5, 0x58000001}});
  seed_devices("EcDevDeviceData_6", {});
  ASSERT_TRUE(run(EcConvert_EcDevDeviceData_4_to_EcDevDeviceData_5));
  ASSERT_TRUE(run(EcConvert_EcDevDeviceData_5_to_EcDevDeviceData_6));
  EXPECT_EQ(table_rows("EcDevDeviceData_6"), std::vector<Row>{});
  EXPECT_EQ(traced(TE_INFO, "Target table 'EcDevDeviceData_6' present in DB, conversion not needed").size(), 1u);
  ASSERT_TRUE(run(EcConvert_EcDevDeviceData_6_to_EcDevDeviceData_7));
  EXPECT_EQ(table_names(), (Names{"ecdevdevicedata_4", "ecdevdevicedata_5", "ecdevdevicedata_6", "ecdevdevicedata_7"}));
  EXPECT_EQ(table_rows("EcDevDeviceData_5"),
            (std::vector<Row>{{s(DEV_A1), "1", "1", "2", s(SET_A), "430", "5", s(0x58000001), "-1"}}));
}

}  // namespace
