/*
** Device information: GET_DEVICE_INFO through Vesmar's own service (the
** pairs of each set's devices, highest FRO id first, answered before the
** disconnect; a missing table; counts that do not fit), and ecGetDevices'
** records (at most ten devices a set, a set without devices, a failing
** query).
*/
#include <gtest/gtest.h>

#include "device_fixture.h"
#include "device_information.h"

using namespace device_test;

namespace {

using DeviceInfoRequestTest = DeviceRunTest;

// Only SET_B's devices come back, DEV_B2 before DEV_B1; SET_A has none and adds no pair, only a
// trace. The same request is sent twice, so it must answer the same each time, and the no-devices
// trace is counted once per request (2).
TEST_F(DeviceInfoRequestTest, TheDevicesOfEachSetAreAnsweredHighestFirstBeforeTheDisconnect) {
  seed_devices("EcDevDeviceData_4", {{DEV_B1, 0, 1, 0, SET_B}, {DEV_B2, 0, 1, 0, SET_B}, {DEV_C1, 0, 1, 0, SET_C}});
  for (int time = 1; time <= 2; time++) {
    SCOPED_TRACE(time);
    auto response = request(MPSW_TA_AUE_GET_DEVICE_INFO_REQ, {2, SET_A, SET_B});
    ASSERT_TRUE(response);
    EXPECT_EQ(response->size, 36u);
    EXPECT_EQ(response->words, (std::vector<int32_t>{0, 2, SET_B, DEV_B2, SET_B, DEV_B1, 0, 0}));
    EXPECT_TRUE(response->connectedAtAnswer);
  }
  EXPECT_EQ(node.traces_with("No devs connected to setFroId " + s(SET_A) + " ").size(), 2u);
}

// Only EcDevDeviceData_7 exists, but the request reads EcDevDeviceData_4 alone, so it answers
// result 0 with a count of 0 instead of failing.
TEST_F(DeviceInfoRequestTest, WithoutTheDeviceTableNoDeviceIsListed) {
  seed_devices("EcDevDeviceData_7", {{DEV_B1, 0, 1, 0, SET_B}});
  auto response = request(MPSW_TA_AUE_GET_DEVICE_INFO_REQ, {1, SET_B});
  ASSERT_TRUE(response);
  EXPECT_EQ(response->words, (std::vector<int32_t>{0, 0, 0, 0}));
  EXPECT_EQ(node.traces_with("Table 'ecdevdevicedata_4' doesn't exist. No get needed!").size(), 1u);
}

// A count of 0 answers with no pairs, and no statement on the last connection may filter by
// parentfroid, so no per-set query is sent.
TEST_F(DeviceInfoRequestTest, NoSetsAskedForListNoDevices) {
  seed_devices("EcDevDeviceData_4", {{DEV_B1, 0, 1, 0, SET_B}});
  auto response = request(MPSW_TA_AUE_GET_DEVICE_INFO_REQ, {0});
  ASSERT_TRUE(response);
  EXPECT_EQ(response->words, (std::vector<int32_t>{0, 0, 0, 0}));
  const auto logs = library().connection_logs();
  ASSERT_FALSE(logs.empty());
  for (const std::string &statement : logs.back().statements)
    EXPECT_EQ(statement.find("parentfroid="), std::string::npos) << statement;
}

// Count 3 asks for more sets than the one word sent, and -2 is negative; both are answered with
// result 1 and a zero count.
TEST_F(DeviceInfoRequestTest, ACountThatDoesNotFitIsAnsweredWithResultOne) {
  seed_devices("EcDevDeviceData_4", {{DEV_B1, 0, 1, 0, SET_B}});
  for (const std::vector<int32_t> &words : {std::vector<int32_t>{3, SET_B}, std::vector<int32_t>{-2, SET_B}}) {
    auto response = request(MPSW_TA_AUE_GET_DEVICE_INFO_REQ, words);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->words, (std::vector<int32_t>{1, 0, 0, 0}));
  }
}

/* ---- the records ---- */

struct DeviceRecordsTest : DeviceTest {
  // A record is the set's FRO id followed by room for ten devices, matching the limit of 10 passed
  // to ecGetDevices.
  static constexpr int32_t kWidth = 1 + 10;
  // Three records prefilled with 7, so slots ecGetDevices never wrote stay apart from zeros it did
  // write.
  std::vector<int32_t> records = std::vector<int32_t>(3 * kWidth, 7);
  BOOL get(const std::vector<int32_t> &sets) {
    // Cleared before each call so an earlier error does not carry over.
    env.error = 0;
    return ecGetDevices(&env, reason, static_cast<int32_t>(sets.size()), 10, sets.data(), records.data());
  }
  // Slices the i-th record, e.g. record(1) is words 11 to 21.
  std::vector<int32_t> record(int i) {
    return std::vector<int32_t>(records.begin() + i * kWidth, records.begin() + (i + 1) * kWidth);
  }
};

// Twelve devices, DEV_A1 to DEV_A1 + 11: highest first, the record holds +11 down to +2, and the
// two lowest are left out, matching the two too-many traces.
TEST_F(DeviceRecordsTest, ASetOfTwelveDevicesListsItsTenHighest) {
  std::vector<SeedRow> devices;
  for (int32_t d = 0; d < 12; d++) devices.push_back({DEV_A1 + d, 0, 1, 0, SET_A});
  seed_devices("EcDevDeviceData_4", devices);
  ASSERT_TRUE(get({SET_A}));
  EXPECT_EQ(record(0), (std::vector<int32_t>{SET_A, DEV_A1 + 11, DEV_A1 + 10, DEV_A1 + 9, DEV_A1 + 8, DEV_A1 + 7,
                                             DEV_A1 + 6, DEV_A1 + 5, DEV_A1 + 4, DEV_A1 + 3, DEV_A1 + 2}));
  EXPECT_EQ(traced(TE_ERROR, "Found too many  devices in dev table ecdevdevicedata_4 10").size(), 2u);
}

// SET_A without devices gets zeros even in its set-id slot; only two sets are asked, so record 2
// keeps its 7s.
TEST_F(DeviceRecordsTest, ASetWithoutDevicesGetsARecordOfZeros) {
  seed_devices("EcDevDeviceData_4", {{DEV_B1, 0, 1, 0, SET_B}});
  ASSERT_TRUE(get({SET_A, SET_B}));
  EXPECT_EQ(record(0), std::vector<int32_t>(kWidth, 0));
  EXPECT_EQ(record(1), (std::vector<int32_t>{SET_B, DEV_B1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(record(2), std::vector<int32_t>(kWidth, 7));
}

// Without the device table the call still succeeds and writes no record.
TEST_F(DeviceRecordsTest, WithoutTheDeviceTableTheRecordsAreUntouched) {
  ASSERT_TRUE(get({SET_A}));
  EXPECT_EQ(records, std::vector<int32_t>(3 * kWidth, 7));
}

// Only SET_B's query fails: SET_A's record, filled before it, stays, SET_B's keeps its 7s, and the
// trace carries the full failed query.
TEST_F(DeviceRecordsTest, AFailingQueryFailsAndKeepsTheRecordsFilledBefore) {
  seed_devices("EcDevDeviceData_4", {{DEV_A1, 0, 1, 0, SET_A}, {DEV_B1, 0, 1, 0, SET_B}});
  library().fail_statements("parentfroid=" + s(SET_B));
  EXPECT_FALSE(get({SET_A, SET_B}));
  library().fail_statements("");
  EXPECT_EQ(record(0), (std::vector<int32_t>{SET_A, DEV_A1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(record(1), std::vector<int32_t>(kWidth, 7));
  EXPECT_EQ(traced(TE_ERROR, "Failed query (select * from ecdevdevicedata_4 where parentfroid=" + s(SET_B) +
                                 " order by theclientsuniqueid DESC) in ecdevdevicedata_4")
                .size(),
            1u);
}

}  // namespace
