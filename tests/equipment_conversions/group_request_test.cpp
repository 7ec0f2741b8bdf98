/*
** MPSW_TA_AUE_SET_QNIV_CONF_GROUP_REQ and MPSW_TA_AUE_CREATE_DEVGRP_REQ
** through Vesmar's own service process and its request table: the rows
** they write, the response words, and whether the answer comes before or
** after the disconnect.
*/
#include <gtest/gtest.h>

#include "conversion_kit.h"
#include "equipment_requests.h"
#include "group_tables.h"
#include "request_service.h"

using namespace conversion_test;

namespace {

// Each seed uses the column layout groupFamily gives that table name, so a test gives a row as
// bare values in that order.
struct GroupRequestTest : equipment_test::EquipmentRequestTest {
  void seed_groups(const std::string &table, const std::vector<SeedRow> &rows) {
    seed(table, layout_of(groupFamily, table), rows);
  }
};

TEST_F(GroupRequestTest, QnivBoardsGetTheirConfigurationGroupAndTheAnswerComesBeforeTheDisconnect) {
  seed_groups("ecGrpResMgrQnivData_1", {{10, 0}, {11, 7}});
  // Words after the signal number: a count of 2, then boards 10 and 12.
  auto response = request(MPSW_TA_AUE_SET_QNIV_CONF_GROUP_REQ, {2, 10, 12});
  ASSERT_TRUE(response);
  // The one response word is the result, 0 here; the answer is sent before the connection closes.
  EXPECT_EQ(response->words, (std::vector<int32_t>{0}));
  EXPECT_TRUE(response->connectedAtAnswer);
  // Board 10 had group 0 and gets 4; board 11, not listed, keeps 7; board 12, listed but not in
  // the table, is added with 4. The rows come out in board order.
  EXPECT_EQ(table_rows("ecGrpResMgrQnivData_2"), (std::vector<Row>{{"10", "4"}, {"11", "7"}, {"12", "4"}}));
}

TEST_F(GroupRequestTest, AQnivRequestWhoseCountDoesNotFitItsSignalChangesNothing) {
  seed_groups("ecGrpResMgrQnivData_1", {{10, 0}});
  // A count of 3 with only one board word, and a negative count, both claim more or fewer boards
  // than the signal holds.
  for (int32_t count : {3, -1}) {
    SCOPED_TRACE(count);
    auto response = request(MPSW_TA_AUE_SET_QNIV_CONF_GROUP_REQ, {count, 10});
    ASSERT_TRUE(response);
    // Result 1 for both.
    EXPECT_EQ(response->words, (std::vector<int32_t>{1}));
  }
  // Neither request made ecGrpResMgrQnivData_2: the old table is the only one.
  EXPECT_EQ(table_names(), std::vector<std::string>{"ecgrpresmgrqnivdata_1"});
}

TEST_F(GroupRequestTest, AGroupIsCreatedAndAnsweredWithItsFroIdAfterTheDisconnect) {
  // Two groups of type 7; the higher id, 0x08000007, fixes the next one.
  seed_groups("EcGrpResMgrData_6", {{0x08000003, 1, 1, 0, 0, 0, 0, 7}, {0x08000007, 1, 1, 0, 0, 0, 0, 7}});
  // Type 7 for the new group, then 0x0A000002, which the row below shows in two of its columns.
  auto response = request(MPSW_TA_AUE_CREATE_DEVGRP_REQ, {7, 0x0A000002});
  ASSERT_TRUE(response);
  // 12 bytes: the signal number, the result and the FRO id.
  EXPECT_EQ(response->size, 12u);
  // 0x08000007 + 1 = 0x08000008.
  EXPECT_EQ(response->words, (std::vector<int32_t>{0, 0x08000008}));
  // Unlike the QNIV request, this answer comes after the disconnect.
  EXPECT_FALSE(response->connectedAtAnswer);
  // 134217736 is 0x08000008 and 167772162 is 0x0A000002; slot and subrack are -1, and the six
  // trailing columns are the new-column defaults.
  EXPECT_EQ(table_rows("EcGrpResMgrData_6").back(),
            (Row{"134217736", "167772162", "167772162", "-1", "-1", "0", "0", "7", "-1", "-1", "0", "", "0", ""}));
}

TEST_F(GroupRequestTest, WithoutTheGroupTableOrWithoutGroupsTheAnswerCarriesNoFroId) {
  // No group table at all: result 0, FRO id -1.
  auto absent = request(MPSW_TA_AUE_CREATE_DEVGRP_REQ, {7, 77});
  ASSERT_TRUE(absent);
  EXPECT_EQ(absent->words, (std::vector<int32_t>{0, -1}));
  // An empty table answers the same, and no row is written into it.
  seed_groups("EcGrpResMgrData_6", {});
  auto empty = request(MPSW_TA_AUE_CREATE_DEVGRP_REQ, {7, 77});
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->words, (std::vector<int32_t>{0, -1}));
  EXPECT_EQ(table_rows("EcGrpResMgrData_6").size(), 0u);
}

// One group already there, so the failing insert is the only thing that stops the creation.
TEST_F(GroupRequestTest, AFailedInsertIsAnsweredWithResult1AndNoFroId) {
  seed_groups("EcGrpResMgrData_6", {{0x08000003, 1, 1, 0, 0, 0, 0, 7}});
  library().fail_statements("insert into EcGrpResMgrData_6");
  auto response = request(MPSW_TA_AUE_CREATE_DEVGRP_REQ, {7, 77});
  library().fail_statements("");
  ASSERT_TRUE(response);
  // Result 1, and -1 in place of an id.
  EXPECT_EQ(response->words, (std::vector<int32_t>{1, -1}));
  // The seeded row is still the only one.
  EXPECT_EQ(table_rows("EcGrpResMgrData_6").size(), 1u);
}

/* The largest FRO id is the last a group can get: the request after it is
** refused as a failed insert is, and writes no negative id. */
TEST_F(GroupRequestTest, TheLastGroupFroIdIsAnsweredAndTheRequestAfterItRefused) {
  // highest is the one seeded id; rows is the count expected afterwards, as text, since rows()
  // returns strings.
  struct Case {
    const char *what;
    int32_t highest;
    std::vector<int32_t> answer;
    const char *rows;
  };
  // 0x7FFFFFFE + 1 = 0x7FFFFFFF, the largest int32_t, and is given out. With 0x7FFFFFFF seeded,
  // one more would not fit.
  const Case cases[] = {
      {"the edge: one below the largest id", 0x7FFFFFFE, {0, 0x7FFFFFFF}, "2"},
      {"one past it: the largest id taken", 0x7FFFFFFF, {1, -1}, "1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a table holding only its own seed.
    exec("drop table if exists EcGrpResMgrData_6");
    seed_groups("EcGrpResMgrData_6", {{c.highest, 1, 1, 0, 0, 0, 0, 7}});
    auto response = request(MPSW_TA_AUE_CREATE_DEVGRP_REQ, {7, 77});
    ASSERT_TRUE(response);
    EXPECT_EQ(response->words, c.answer);
    EXPECT_EQ(rows("select count(*) from EcGrpResMgrData_6"), (std::vector<Row>{{c.rows}}));
    // No id written past the largest one has turned negative.
    EXPECT_EQ(rows("select count(*) from EcGrpResMgrData_6 where theclientsuniqueid < 0"),
              (std::vector<Row>{{"0"}}));
  }
  // Only the second case refuses, so the refusal is traced once.
  EXPECT_EQ(traced(TE_ERROR, "No FRO id left above 2147483647 in table EcGrpResMgrData_6").size(), 1u);
}

TEST_F(GroupRequestTest, GroupsCreatedBeforeConvertAreKeptByTheTriggerRuns) {
  // A version 5 group; CONVERT carries it on to version 6.
  seed_groups("EcGrpResMgrData_5", {{0x08000001, 1, 1, 2, 0, 0, 0, 7}});
  auto cfm = trigger("CONVERT");
  ASSERT_TRUE(cfm);
  ASSERT_EQ(cfm->result, 0) << cfm->reason;
  // The new group is one above the converted group: 0x08000001 + 1.
  ASSERT_EQ(request(MPSW_TA_AUE_CREATE_DEVGRP_REQ, {7, 77})->words, (std::vector<int32_t>{0, 0x08000002}));
  stop_service(); /* FINISH comes to the service's next life */
  start_service();
  auto finish = trigger("FINISH");
  ASSERT_TRUE(finish);
  EXPECT_EQ(finish->result, 0) << finish->reason;
  auto names = table_names();
  // FINISH drops the old version.
  EXPECT_EQ(std::count(names.begin(), names.end(), "ecgrpresmgrdata_5"), 0);
  // The converted group and the one created after CONVERT.
  EXPECT_EQ(table_rows("EcGrpResMgrData_6").size(), 2u);
}

}  // namespace
