/*
** Device management tables: the family's common checks, the first link
** that converts only along with the device table, its cabinet clean-up
** (which, unlike the device table's, drops every device of the sets below
** the cabinet's groups), and the rows ADD_WUSK_TPA_DEV's elements give.
*/
#include <gtest/gtest.h>

#include "device_fixture.h"

using namespace device_test;

namespace {

CONVERSION_FAMILY_CHECKS(DeviceManagementFamily, deviceManagementFamily, {
    .rules = {},
    .otherTables = {{"EcDevDeviceData_2", layout_of(deviceTableFamily, "EcDevDeviceData_2")}},
});

using DeviceManagementTest = DeviceTest;

TEST_F(DeviceManagementTest, WithoutTheDeviceTableNothingIsConverted) {
  seed_management("EqcNehDevMgtData_1", {{DEV_A1, 8}});
  EXPECT_TRUE(run(EcConvert_EqcNehDevMgtData_1_to_EcDevMgtData_1));
  EXPECT_EQ(table_names(), Names{"eqcnehdevmgtdata_1"});
  EXPECT_EQ(traced(TE_INFO, "Source table 'EcDevDeviceData_2' not present in DB, no conversion will be done").size(),
            1u);
}

TEST_F(DeviceManagementTest, WithoutItsOldTableTheFirstLinkSaysSo) {
  EXPECT_TRUE(run(EcConvert_EqcNehDevMgtData_1_to_EcDevMgtData_1));
  EXPECT_EQ(traced(TE_INFO, "Source table 'EqcNehDevMgtData_1' not present in DB").size(), 1u);
}

/* With the cabinet table: restype 9 and 10 go, and every device of the sets
** below groups 49580 and 49581, the power amplifier DEV_A3 included (the
** device table keeps it). */
TEST_F(DeviceManagementTest, TheCabinetCleanUpDropsEveryDeviceBelowTheCabinetsGroups) {
  seed_cabinet_devices();
  ASSERT_TRUE(run(EcConvert_EqcNehDevMgtData_1_to_EcDevMgtData_1));
  EXPECT_EQ(table_rows("EcDevMgtData_1"), (std::vector<Row>{{s(DEV_C1), "15"}}));
  const auto sql = statements();
  EXPECT_NE(std::find(sql.begin(), sql.end(), "delete FROM EcDevMgtData_1 WHERE resType in (9, 10);"), sql.end());
}

TEST_F(DeviceManagementTest, ACleanUpWithoutItsGroupTableFailsWithAnEmptyReason) {
  seed_cabinet_devices();
  exec("drop table EqcGrpResMgrData_5");
  EXPECT_FALSE(run(EcConvert_EqcNehDevMgtData_1_to_EcDevMgtData_1));
  EXPECT_STREQ(reason, "");
  EXPECT_FALSE(has_table("EcDevMgtData_1")); /* converted, then dropped with the failed step */
  EXPECT_EQ(traced(TE_INFO, "Source table 'EqcGrpResMgrData_5' not present in DB, no conversion will be done").size(),
            1u);
}

TEST_F(DeviceManagementTest, AFailingDeleteFailsTheStep) {
  seed_cabinet_devices();
  library().fail_statements("delete FROM EcDevMgtData_1");
  EXPECT_FALSE(run(EcConvert_EqcNehDevMgtData_1_to_EcDevMgtData_1));
  library().fail_statements("");
  EXPECT_EQ(traced(TE_ERROR, "Failed to complete a transaction on the new table").size(), 1u);
}

/* Elements {froId, parentFroId, deviceType} as the device step left them:
** a row per device added; FRO id 0 means none was, and gets no row. */
TEST_F(DeviceManagementTest, EachAddedDeviceGetsItsRowAndNoneIsMadeForFroIdZero) {
  seed_management("EcDevMgtData_1", {{DEV_A1, 17}});
  ASSERT_TRUE(run(EcConvert_EcDevMgtData_1_to_EcDevMgtData_2, {DEV_A2, SET_A, 8, 0, SET_C, 8, DEV_B1, SET_B, 15}, 3));
  EXPECT_EQ(table_rows("EcDevMgtData_2"),
            (std::vector<Row>{{s(DEV_A1), "17"}, {s(DEV_A2), "8"}, {s(DEV_B1), "15"}}));
  EXPECT_EQ(traced(TE_INFO, "No device added for parentFroId = " + s(SET_C) + ", no management row").size(), 1u);
}

TEST_F(DeviceManagementTest, AnEmptyListOnlyCopiesTheTable) {
  seed_management("EcDevMgtData_1", {{DEV_A1, 17}, {DEV_A2, 8}});
  ASSERT_TRUE(run(EcConvert_EcDevMgtData_1_to_EcDevMgtData_2, {}, 3));
  EXPECT_EQ(table_rows("EcDevMgtData_2"), (std::vector<Row>{{s(DEV_A1), "17"}, {s(DEV_A2), "8"}}));
  EXPECT_EQ(traced(TE_ENTRY, "EcConvert_ecdevmgtdata_1_to_ecdevmgtdata_2").size(), 1u);
}

}  // namespace
