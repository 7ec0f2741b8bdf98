/*
** MPSW_TA_AUE_CREATE_BASEBAND_POOL_REQ through Vesmar's own service
** process and its request table: the new pool row, the response words and
** size, and the answer sent after the disconnect.
*/
#include <gtest/gtest.h>

#include "baseband_pool_tables.h"
#include "conversion_kit.h"
#include "request_service.h"

using namespace conversion_test;

namespace {

// Drives the request through Vesmar's service process, as the traffic application does.
struct BasebandPoolRequestTest : ConversionRunTest {
  struct Response {
    OSBUFSIZE size = 0;
    std::vector<int32_t> words;
    bool connectedAtAnswer = true;
  };
  /* Sends the request as the traffic application does; the tester runs
  ** the moment the answer is sent, so it sees the connection as it was. */
  std::optional<Response> request(int32_t bbpType, int32_t bbpId) {
    // Twelve bytes: sig_no, then the pool type and the pool id as 32-bit words.
    SIGNAL *s = alloc(12, MPSW_TA_AUE_CREATE_BASEBAND_POOL_REQ);
    reinterpret_cast<int32_t *>(s)[1] = bbpType;
    reinterpret_cast<int32_t *>(s)[2] = bbpId;
    send(&s, service);
    // The answer's number is the request's plus one. No answer within 10000 ticks gives nullopt.
    SIGNAL *answer = t.receive_w_tmo(10000, {MPSW_TA_AUE_CREATE_BASEBAND_POOL_REQ + 1});
    if (answer == nullptr) return std::nullopt;
    Response response;
    response.size = sigsize(&answer);
    // The words after sig_no; a 12-byte answer gives two words, the result and the FRO id.
    const int32_t *w = reinterpret_cast<int32_t *>(answer) + 1;
    response.words.assign(w, w + (response.size - 4) / 4);
    // The last connection log shows whether the database connection was still open when the answer
    // was sent.
    auto logs = library().connection_logs();
    response.connectedAtAnswer = !logs.empty() && logs.back().open;
    free_buf(&answer);
    t.run_for(10);
    return response;
  }
  void seed_pools(const std::string &table, const std::vector<SeedRow> &rows) {
    seed(table, layout_of(basebandPoolFamily, table), rows);
  }
};

// The highest id among 1, 2 and 7 is 7, so the new pool gets 8. The uplink row gets 128, 160 and
// 1, and the answer comes after the disconnect.
TEST_F(BasebandPoolRequestTest, APoolIsCreatedWithTheNextFroIdAndAnsweredAfterTheDisconnect) {
  seed_pools("ChcRrhBbpData_4", {{1, 1, 0, 128, -1, 1}, {2, 1, 1, -1, 160, 1}, {7, 2, 0, 128, -1, 1}});
  auto response = request(BBP_TYPE_UPLINK, 3);
  ASSERT_TRUE(response);
  EXPECT_EQ(response->size, 12u);
  EXPECT_EQ(response->words, (std::vector<int32_t>{0, 8}));
  EXPECT_FALSE(response->connectedAtAnswer);
  EXPECT_EQ(table_rows("ChcRrhBbpData_4").back(), (Row{"8", "3", "1", "128", "160", "1"}));
  EXPECT_EQ(node.traces_with("chcCreateBasebandPool() returned: result = 1, bbpFroId = 8").size(), 1u);
}

// An empty table starts at FRO id 1, and the downlink row gets every column.
TEST_F(BasebandPoolRequestTest, AnEmptyTableGetsPoolOneWithEveryColumn) {
  seed_pools("ChcRrhBbpData_2", {});
  auto response = request(BBP_TYPE_DOWNLINK, 4);
  ASSERT_TRUE(response);
  EXPECT_EQ(response->words, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(table_rows("ChcRrhBbpData_2"), (std::vector<Row>{{"1", "4", "0", "128", "160"}}));
}

// Pool id 5 is rejected with result 1 and FRO id -1, and no row is added.
TEST_F(BasebandPoolRequestTest, AnInvalidPoolIdIsAnsweredWithResult1) {
  seed_pools("ChcRrhBbpData_4", {{1, 1, 0, 128, -1, 1}});
  auto response = request(BBP_TYPE_DOWNLINK, 5);
  ASSERT_TRUE(response);
  EXPECT_EQ(response->words, (std::vector<int32_t>{1, -1})); /* no FRO id was given */
  EXPECT_FALSE(response->connectedAtAnswer);
  EXPECT_EQ(table_rows("ChcRrhBbpData_4").size(), 1u);
}

// With no pool table, the request succeeds without a pool, and no table is created.
TEST_F(BasebandPoolRequestTest, WithoutAPoolTableTheRequestIsDoneWithoutAPool) {
  auto response = request(BBP_TYPE_DOWNLINK, 3);
  ASSERT_TRUE(response);
  EXPECT_EQ(response->words, (std::vector<int32_t>{0, -1}));
  EXPECT_EQ(table_names(), std::vector<std::string>{});
}

// The two requests write ids 3 and 4 into the three-column table. CONVERT then runs them through
// the chain like seeded rows, so uplink 3 gets -1 channels and downlink 4 gets no MDS window.
TEST_F(BasebandPoolRequestTest, PoolsCreatedBeforeConvertAreConverted) {
  seed_pools("EqcRrhBbpData_3", {{1, 1, 0}, {2, 1, 1}});
  ASSERT_EQ(request(BBP_TYPE_UPLINK, 3)->words, (std::vector<int32_t>{0, 3}));
  ASSERT_EQ(request(BBP_TYPE_DOWNLINK, 3)->words, (std::vector<int32_t>{0, 4}));
  auto cfm = trigger("CONVERT");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0);
  EXPECT_EQ(table_rows("ChcRrhBbpData_4"),
            (std::vector<Row>{{"1", "1", "0", "128", "-1", "1"}, {"2", "1", "1", "-1", "160", "1"},
                              {"3", "3", "1", "-1", "160", "1"}, {"4", "3", "0", "128", "-1", "1"}}));
}

}  // namespace
