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

/* What the tester saw of one answer. */
struct Response {
  OSBUFSIZE size = 0;
  std::vector<int32_t> words; /* after the signal number */
  bool connectedAtAnswer = false;
};

/* Vesmar's service process with its own request table and step lists. */
class DeviceRunTest : public ConversionRunTest {
 public:
  void SetUp() override {
    ConversionRunTest::SetUp();
    node.traces().set_mask("MPSWAUE_main", TE_DEFAULT_MASK | (1u << TE_INFO) | (1u << TE_DETAIL5) |
                                               (1u << TE_DETAIL8) | (1u << TE_REQUEST_DETAIL));
  }
  void seed_devices(const std::string &table, const std::vector<SeedRow> &rows) {
    seed(table, layout_of(deviceTableFamily, table), rows);
  }
  void seed_management(const std::string &table, const std::vector<SeedRow> &rows) {
    seed(table, layout_of(deviceManagementFamily, table), rows);
  }

  /* Sends the request with these words after its number (in a buffer of
  ** `size` bytes, default 4 + 4 x words) and waits for its answer; none when
  ** the request ended without one. The tester runs the moment the answer is
  ** sent, so it sees the service's connection as it was then. */
  std::optional<Response> request(SIGSELECT number, const std::vector<int32_t> &words, OSBUFSIZE size = 0) {
    if (size == 0) size = static_cast<OSBUFSIZE>(4 + 4 * words.size());
    SIGNAL *s = alloc(size, number);
    int32_t *w = reinterpret_cast<int32_t *>(s) + 1;
    for (size_t i = 0; i < words.size() && 4 + 4 * i < size; i++) w[i] = words[i];
    send(&s, service);
    SIGNAL *answer = t.receive_w_tmo(10000, {number + 1});
    if (answer == nullptr) return std::nullopt;
    Response response;
    response.size = sigsize(&answer);
    const int32_t *r = reinterpret_cast<int32_t *>(answer) + 1;
    response.words.assign(r, r + (response.size - 4) / 4);
    auto logs = library().connection_logs();
    response.connectedAtAnswer = !logs.empty() && logs.back().open;
    free_buf(&answer);
    t.run_for(10); /* the service ends its handling */
    return response;
  }
};

}  // namespace device_test
