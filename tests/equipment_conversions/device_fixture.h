/*
** What the device family tests share: the layouts of the tables of other
** families that the device steps read, seeding from the device families'
** own layouts, and requests sent to Vesmar's own service process as the
** traffic application sends them.
*/
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "conversion_kit.h"
#include "equipment_requests.h"
#include "device_management_tables.h"
#include "device_tables.h"
#include "request_service.h"

namespace device_test {

using namespace conversion_test;
using Names = std::vector<std::string>;

/* A FRO id or value as the database gives it back. */
inline std::string s(int64_t value) { return std::to_string(value); }

/* Device sets and the FRO ids their devices get. */
constexpr int32_t SET_A = 0x10020000;
constexpr int32_t SET_B = 0x10030000;
constexpr int32_t SET_C = 0x10040000;
constexpr int32_t DEV_A1 = 0x18020001;
constexpr int32_t DEV_A2 = 0x18020002;
constexpr int32_t DEV_A3 = 0x18020003;
constexpr int32_t DEV_A4 = 0x18020004;
constexpr int32_t DEV_B1 = 0x18030001;
constexpr int32_t DEV_B2 = 0x18030002;
constexpr int32_t DEV_C1 = 0x18040001;

/* Tables of other families, with the columns the device steps read. */
constexpr auto kCabinetMarker = sueColumns(sueInt("theclientsuniqueid"));
constexpr auto kGroupTable = sueColumns(sueInt("theclientsuniqueid"), sueInt("restype"));
constexpr auto kDeviceSetTable = sueColumns(sueInt("theclientsuniqueid"), sueInt("parentFroId"), sueInt("piuInstanceId"));
constexpr auto kDeviceSetMgtTable = sueColumns(sueInt("theclientsuniqueid"), sueInt("restype"), sueInt("dlAttenuation", -1),
                                               sueInt("dlTrafficDelay", -1), sueInt("ulTrafficDelay", -1));
/* Alarm device sets in the device-set management table. */
constexpr int32_t ALARM_SET_TYPE = 49767;

/* Seeding from the device families' layouts. */
class DeviceTest : public ConversionTest {
 public:
  /* Devices of the cabinet clean-ups, in EcDevDeviceData_2 and
  ** EqcNehDevMgtData_1 (restype), with the cabinet table present:
  **   DEV_A1 (9), DEV_A2 (15), DEV_A3 (8) in SET_A, below group 501 (49580);
  **   DEV_B1 (16) in SET_B, below group 502 (49581);
  **   DEV_C1 (15), DEV_C1 + 1 (10) in SET_C, below group 503 (100). */
  void seed_cabinet_devices() {
    seed_devices("EcDevDeviceData_2", {{DEV_A1, 1, 1, 0, SET_A}, {DEV_A2, 1, 1, 0, SET_A}, {DEV_A3, 1, 0, 3, SET_A, 430},
                                       {DEV_B1, 0, 1, 0, SET_B}, {DEV_C1, 0, 1, 0, SET_C}, {DEV_C1 + 1, 1, 1, 1, SET_C}});
    seed_management("EqcNehDevMgtData_1", {{DEV_A1, 9}, {DEV_A2, 15}, {DEV_A3, 8}, {DEV_B1, 16}, {DEV_C1, 15},
                                           {DEV_C1 + 1, 10}});
    seed("EqcNehDevSetData_2", kDeviceSetTable, {{SET_A, 501}, {SET_B, 502}, {SET_C, 503}});
    seed("EqcGrpResMgrData_5", kGroupTable, {{501, 49580}, {502, 49581}, {503, 100}});
    seed("EcNehCabinetPidParams_1", kCabinetMarker, {{1}});
  }
  void SetUp() override {
    ConversionTest::SetUp();
    node.traces().set_mask("tester", TE_DEFAULT_MASK | (1u << TE_ENTRY) | (1u << TE_INFO) | (1u << TE_DETAIL5) |
                                         (1u << TE_DETAIL6) | (1u << TE_DETAIL8));
  }
  void seed_devices(const std::string &table, const std::vector<SeedRow> &rows) {
    seed(table, layout_of(deviceTableFamily, table), rows);
  }
  void seed_management(const std::string &table, const std::vector<SeedRow> &rows) {
    seed(table, layout_of(deviceManagementFamily, table), rows);
  }
};

/* Vesmar's service process with its own request table and step lists. */
class DeviceRunTest : public equipment_test::EquipmentRequestTest {
 public:
  void SetUp() override {
    EquipmentRequestTest::SetUp();
    node.traces().set_mask("MPSWAUE_main", TE_DEFAULT_MASK | (1u << TE_INFO) | (1u << TE_DETAIL5) |
                                               (1u << TE_DETAIL8) | (1u << TE_REQUEST_DETAIL));
  }
  void seed_devices(const std::string &table, const std::vector<SeedRow> &rows) {
    seed(table, layout_of(deviceTableFamily, table), rows);
  }
  void seed_management(const std::string &table, const std::vector<SeedRow> &rows) {
    seed(table, layout_of(deviceManagementFamily, table), rows);
  }
};

}  // namespace device_test
