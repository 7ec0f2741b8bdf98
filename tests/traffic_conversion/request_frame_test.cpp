/*
** The request frame with table services and steps that the test supplies,
** on a real database file: follow-up steps and resets, the ways a request
** ends without a response, element lists in the service's word order,
** requests that do not fit their signal, FRO ids of creations that created
** nothing, the device-table conversion of CREATE_DEVICE, the aux piu type
** service, and requests in every service state.
*/
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "request_fixture.h"
#include "te_handlers.h"

using namespace request_test;

namespace {

using RequestFrameTest = RequestServiceTest;
using Words = std::vector<int32_t>;
using Names = std::vector<std::string>;

/* Statements of the log that created the tables of these calls, in order. */
Names createdTables(const std::vector<std::string> &statements) {
  Names names;
  for (const std::string &s : statements) {
    if (s.rfind("create table ", 0) != 0) continue;
    std::string name = s.substr(13, s.find('_') - 13);
    names.push_back(name);
  }
  return names;
}

const MpSwAueRequestDescriptor kSectorRows[] = {
    {&MPSWAUE_SET_PARENTID_AB, converts, {MPSWAUE_FOLLOW_UP(StepA), MPSWAUE_FOLLOW_UP(StepB)}},
    {&MPSWAUE_SET_SECTOR_ID, converts, {MPSWAUE_FOLLOW_UP(StepA), MPSWAUE_FOLLOW_UP(StepB)}},
    {&MPSWAUE_ADD_WUSK_TPA_DEV, addsDevices, {MPSWAUE_FOLLOW_UP(ListStepD)}},
    {},
};

/* The follow-ups run in order on the service's connection, each after a
** reset of the context and the reason text, and the list steps get the
** request's list. */
TEST_F(RequestFrameTest, FollowUpsRunInOrderEachAfterAReset) {
  use(kSectorRows);
  Served served = serve(MPSW_TA_AUE_SET_SECTOR_ID_REQ, {1, 0x30000001, 4});
  ASSERT_TRUE(served.answered);
  EXPECT_EQ(served.words, Words{0});
  EXPECT_EQ(script.calls, (Names{"Service", "StepA", "StepB"}));
  EXPECT_EQ(createdTables(statements()), (Names{"Service", "StepA", "StepB"}));
  EXPECT_TRUE(has_table("StepB_3"));

  script.calls.clear();
  script.stepReasons.clear();
  served = serve(MPSW_TA_AUE_ADD_WUSK_TPA_DEV_REQ, {2, 8, 1, 0, 8, 1, 0});
  EXPECT_EQ(script.calls, (Names{"Service", "ListStepD"}));
  EXPECT_EQ(script.listCount, 2);
  EXPECT_EQ(script.stepReasons, Names{""});
}

/* A service that leaves state in the context: the next step starts clean. */
BOOL leavesState(MpSwAueRequestCall *call) {
  BOOL result = converts(call);
  call->dbEnv->activeQueryHandle = 77;
  strcpy(call->reason, "written by the service");
  return result;
}

TEST_F(RequestFrameTest, TheContextIsResetBeforeEachFollowUp) {
  const MpSwAueRequestDescriptor rows[] = {{&MPSWAUE_SET_SECTOR_ID_2, leavesState, {MPSWAUE_FOLLOW_UP(StepA)}}, {}};
  use(rows);
  serve(MPSW_TA_AUE_SET_SECTOR_ID_2_REQ, {0});
  ASSERT_EQ(script.stepEnvs.size(), 1u);
  EXPECT_EQ(script.stepEnvs[0].activeQueryHandle, 0u);
  EXPECT_EQ(script.stepReasons[0], "");
}

TEST_F(RequestFrameTest, AServiceReturningFalseIsAnsweredWithResultOneAndSkipsTheFollowUps) {
  use(kSectorRows);
  script.result = FALSE;
  Served served = serve(MPSW_TA_AUE_SET_SECTOR_ID_REQ, {1, 0x30000001, 4});
  ASSERT_TRUE(served.answered);
  EXPECT_EQ(served.words, Words{1});
  EXPECT_EQ(script.calls, Names{"Service"});
  EXPECT_FALSE(connectionOpen());
  EXPECT_EQ(served.usedMask, 0u);
}

/* A failing follow-up ends the request: no response in either order, the
** step's text in group 1 with no error status after it, the connection left
** open. The next request takes the connection over, and its service starts
** with a clean context (the failed step left an error flag, a query handle
** and a reason text). */
TEST_F(RequestFrameTest, AFailingFollowUpEndsTheRequestWithoutAResponse) {
  use(kSectorRows);
  script.failingStep = "StepA";
  script.failingStepLeavesState = true;
  for (SIGSELECT number : {MPSW_TA_AUE_SET_PARENTID_AB_REQ, MPSW_TA_AUE_SET_SECTOR_ID_REQ}) {
    SCOPED_TRACE(number);
    script.calls.clear();
    size_t before = connections();
    Served served = serve(number, {1, 5, 9});
    EXPECT_TRUE(served.wasRequest);
    EXPECT_FALSE(served.answered);
    EXPECT_EQ(script.calls, (Names{"Service", "StepA"}));
    EXPECT_TRUE(connectionOpen());
    EXPECT_EQ(served.usedMask, 0u);
    EXPECT_LE(connections(), before + 1);
  }
  EXPECT_EQ(traced(TE_ERROR, "StepA failed during conversion.").size(), 2u);
  EXPECT_TRUE(traced(TE_ERROR_STATUS, "").empty());
  EXPECT_EQ(env().error, 1u);

  script.failingStep.clear();
  size_t before = connections();
  Served served = serve(MPSW_TA_AUE_SET_SECTOR_ID_REQ, {0});
  EXPECT_TRUE(served.answered);
  EXPECT_EQ(served.words, Words{0});
  EXPECT_EQ(connections(), before);
  EXPECT_EQ(script.envAtEntry.error, 0u);
  EXPECT_EQ(script.envAtEntry.activeQueryHandle, 0u);
  EXPECT_EQ(script.reasonAtEntry, "");
}

TEST_F(RequestFrameTest, AFailedConnectEndsTheRequestWithoutAResponse) {
  use(kSectorRows);
  library().refuse_connects(true);
  Served served = serve(MPSW_TA_AUE_SET_PARENTID_AB_REQ, {1, 5, 9});
  library().refuse_connects(false);
  EXPECT_TRUE(served.wasRequest);
  EXPECT_FALSE(served.answered);
  EXPECT_TRUE(script.calls.empty());
  EXPECT_EQ(served.usedMask, 0u);
  EXPECT_EQ(traced(TE_ERROR, "Received: MPSW_TA_AUE_SET_PARENTID_AB_REQ, connect to db failed").size(), 1u);
  /* The next request connects. */
  served = serve(MPSW_TA_AUE_SET_PARENTID_AB_REQ, {1, 5, 9});
  EXPECT_EQ(served.words, Words{0});
}

/* A connection lost under the service is found when the request's work
** ends: the marker that holds it under way cannot be dropped, so the
** request fails (result 1), whichever order of answer and disconnect its
** kind has, and the marker stays for FINISH and CONVERT to refuse. */
TEST_F(RequestFrameTest, AConnectionLostUnderTheServiceFailsTheRequest) {
  const MpSwAueRequestDescriptor rows[] = {{&MPSWAUE_SET_PARENTID_AB, converts, {}},
                                           {&MPSWAUE_SET_SECTOR_ID, converts, {}}, {}};
  use(rows);
  script.dropConnection = true;
  Served served = serve(MPSW_TA_AUE_SET_PARENTID_AB_REQ, {0});
  EXPECT_TRUE(served.answered);
  EXPECT_EQ(served.words, Words{1});
  EXPECT_EQ(traced(TE_ERROR, "Failed to drop table SueStepUnderWay_MPSW_TA_AUE_SET_PARENTID_AB_REQ").size(), 1u);

  served = serve(MPSW_TA_AUE_SET_SECTOR_ID_REQ, {0});
  EXPECT_TRUE(served.answered);
  EXPECT_EQ(served.words, Words{1});
  EXPECT_EQ(traced(TE_ERROR, "Failed to drop table SueStepUnderWay_MPSW_TA_AUE_SET_SECTOR_ID_REQ").size(), 1u);
}

/* The services read the elements in their own word order; the response of
** ADD_WUSK_TPA_DEV turns them back. */
TEST_F(RequestFrameTest, ElementsReachTheServiceInItsWordOrder) {
  struct Case {
    const MpSwAueRequestKind *kind;
    size_t width;
    Words request;
    Words list;
  };
  const Case cases[] = {
      {&MPSWAUE_SET_PARENTID_AB, 2, {2, 5, 9, 6, 10}, {9, 5, 10, 6}},
      {&MPSWAUE_SET_DEVICE_DATA, 3, {1, 0x18000001, 0x30000002, 0x58000003}, {0x18000001, 0x58000003, 0x30000002}},
      {&MPSWAUE_ADD_WUSK_TPA_DEV, 3, {1, 8, 0x10000000, 0}, {0, 0x10000000, 8}},
      {&MPSWAUE_SET_CABLE_DATA, 3, {1, 1, 2, 3}, {1, 2, 3}},
      {&MPSWAUE_SET_ANTENNA_DATA, 4, {1, 1, 2, 3, 4}, {1, 2, 3, 4}},
      {&MPSWAUE_SET_OUTPUTPOWER, 2, {1, 1, 2}, {1, 2}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.kind->name);
    const MpSwAueRequestDescriptor rows[] = {{c.kind, converts, {}}, {}};
    use(rows);
    script.listWords = c.width;
    Served served = serve(c.kind->number, c.request);
    EXPECT_TRUE(served.answered);
    EXPECT_EQ(script.listCount, c.request[0]);
    EXPECT_EQ(script.list, c.list);
  }
  /* An empty list: the service still runs, with no elements. */
  const MpSwAueRequestDescriptor rows[] = {{&MPSWAUE_SET_QEB, converts, {}}, {}};
  use(rows);
  script.calls.clear();
  Served served = serve(MPSW_TA_AUE_SET_QEB_REQ, {0});
  EXPECT_EQ(served.words, Words{0});
  EXPECT_EQ(script.calls, Names{"Service"});
  EXPECT_EQ(script.listCount, 0);
  EXPECT_TRUE(script.listNull);
}

/* A count that is negative, that the request does not hold, or above the
** limit: result 1, no connection, no service call. */
TEST_F(RequestFrameTest, ACountThatDoesNotFitIsAnsweredWithResultOne) {
  struct Case {
    const MpSwAueRequestKind *kind;
    Words request;
    Words response;
  };
  const Case cases[] = {
      {&MPSWAUE_SET_QEB, {3, 1, 2}, {1}},
      {&MPSWAUE_SET_QEB, {-1}, {1}},
      {&MPSWAUE_SET_QEB, {0x7FFFFFFF, 1}, {1}},
      {&MPSWAUE_SET_PARENTID_AB, {2, 5, 9, 6}, {1}},
      {&MPSWAUE_SET_ANTENNA_DATA, {1, 1, 2, 3}, {1}},
      {&MPSWAUE_ADD_WUSK_TPA_DEV, {-2}, {1, 0, 0, 0, 0}},
      {&MPSWAUE_GET_DEVICE_INFO, {5, 1}, {1, 0, 0, 0}},
      {&MPSWAUE_CREATE_ANT_FEEDER_CABLE, {-5}, {1, 0, 0, 0}},
      {&MPSWAUE_CREATE_SA, {-1}, {1, 0, 0}},
      {&MPSWAUE_CREATE_SA, {MPSWAUE_MAX_ELEMENTS + 1}, {1, 0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.kind->name) + " count " + std::to_string(c.request[0]));
    const MpSwAueRequestDescriptor rows[] = {{c.kind, c.kind == &MPSWAUE_CREATE_SA ? createsIds : converts, {}}, {}};
    use(rows);
    size_t before = connections();
    script.calls.clear();
    Served served = serve(c.kind->number, c.request);
    ASSERT_TRUE(served.answered);
    EXPECT_EQ(served.words, c.response);
    EXPECT_TRUE(script.calls.empty());
    EXPECT_EQ(connections(), before);
    EXPECT_NE(served.usedMask & (1u << TE_ERROR), 0u);
  }
  EXPECT_EQ(traced(TE_ERROR, "Received: MPSW_TA_AUE_SET_QEB_REQ with count 3 that its 16 bytes do not hold").size(),
            1u);
  EXPECT_EQ(traced(TE_ERROR, "Received: MPSW_TA_AUE_CREATE_SA_REQ with count -1, out of range 0 to 65536").size(), 1u);
  /* Elements beyond the count are not read: they are no error. */
  const MpSwAueRequestDescriptor rows[] = {{&MPSWAUE_SET_QEB, converts, {}}, {}};
  use(rows);
  script.listWords = 1;
  Served served = serve(MPSW_TA_AUE_SET_QEB_REQ, {1, 4, 5});
  EXPECT_EQ(served.words, Words{0});
  EXPECT_EQ(script.list, Words{4});
}

/* A service that succeeds without creating anything writes no FRO id. */
BOOL createsNothing(MpSwAueRequestCall *call) { return converts(call); }

/* A creation that created nothing answers FRO id -1, never the value of an
** earlier request; array responses are zero where the service wrote nothing. */
TEST_F(RequestFrameTest, NothingCreatedAnswersFroIdMinusOne) {
  const MpSwAueRequestDescriptor made[] = {{&MPSWAUE_CREATE_AUXPIU, creates, {}}, {}};
  use(made);
  EXPECT_EQ(serve(MPSW_TA_AUE_CREATE_AUXPIU_REQ, {1, 2}).words, (Words{0, CREATED_FRO_ID}));
  const MpSwAueRequestDescriptor nothing[] = {{&MPSWAUE_CREATE_AUXPIU, createsNothing, {}}, {}};
  use(nothing);
  EXPECT_EQ(serve(MPSW_TA_AUE_CREATE_AUXPIU_REQ, {1, 2}).words, (Words{0, -1}));

  /* Seven sector antennas are more than the service takes. */
  const MpSwAueRequestDescriptor antennas[] = {{&MPSWAUE_CREATE_SA, refuses, {}}, {}};
  use(antennas);
  Served served = serve(MPSW_TA_AUE_CREATE_SA_REQ, {7});
  EXPECT_EQ(served.size, 44u);
  EXPECT_EQ(served.words, (Words{1, 7, 0, 0, 0, 0, 0, 0, 0, 0}));
}

/* CREATE_DEVICE for device set -1 converts the device table three versions
** on instead of creating a device; a request for a real set goes to the
** creation. */
TEST_F(RequestFrameTest, CreateDeviceWithoutADeviceSetConvertsTheDeviceTable) {
  const MpSwAueRequestDescriptor rows[] = {
      {&MPSWAUE_CREATE_DEVICE, creates, {}},
      {&MPSWAUE_CREATE_DEVICE_CONVERT, nullptr,
       {MPSWAUE_FOLLOW_UP_TRACED(StepA, MPSWAUE_DEVICE_DATA_DONE_TEXTS[0]),
        MPSWAUE_FOLLOW_UP_TRACED(StepB, MPSWAUE_DEVICE_DATA_DONE_TEXTS[1]),
        MPSWAUE_FOLLOW_UP_TRACED(StepC, MPSWAUE_DEVICE_DATA_DONE_TEXTS[2])}},
      {}};
  use(rows);
  Served served = serve(MPSW_TA_AUE_CREATE_DEVICE_REQ, {-1, 8});
  EXPECT_EQ(served.words, (Words{0, -1}));
  EXPECT_FALSE(served.connectedAtAnswer);
  EXPECT_EQ(script.calls, (Names{"StepA", "StepB", "StepC"}));
  EXPECT_EQ(traced(TE_REQUEST_DETAIL, "DeviceSet froId = -1, convert EcDevDeviceData_").size(), 3u);
  EXPECT_TRUE(traced(TE_REQUEST_DETAIL, "returned").empty());

  script.calls.clear();
  served = serve(MPSW_TA_AUE_CREATE_DEVICE_REQ, {0x10000000, 8});
  EXPECT_EQ(served.words, (Words{0, CREATED_FRO_ID}));
  EXPECT_EQ(script.calls, Names{"Service"});

  /* Any of the three failing, the first included, ends the request. */
  for (const char *failing : {"StepA", "StepC"}) {
    script.calls.clear();
    script.failingStep = failing;
    served = serve(MPSW_TA_AUE_CREATE_DEVICE_REQ, {-1, 8});
    EXPECT_FALSE(served.answered);
    EXPECT_EQ(traced(TE_ERROR, std::string(failing) + " failed during conversion.").size(), 1u);
  }
}

/* SET_AUTYPE_KWTR: the update ends the request when it fails, makes the
** conversion unnecessary when it handled the tables, and otherwise the
** conversion's result decides and its follow-ups run. */
struct AuxPiu {
  BOOL update;
  BOOL tablesHandled;
  BOOL convert;
} auxPiu;

BOOL updateAuxPiuType(DbClientEnvironment *dbEnv, char *reason, MpSwAueElementList *, BOOL *tablesHandled) {
  script.calls.push_back("update");
  *tablesHandled = auxPiu.tablesHandled;
  return auxPiu.update ? StepA(dbEnv, reason) : FALSE;
}

BOOL convertAuxPiu(DbClientEnvironment *, char *, MpSwAueElementList *list) {
  script.calls.push_back("convert");
  script.listCount = list->numberOfElements;
  return auxPiu.convert;
}

TEST_F(RequestFrameTest, TheAuxPiuTypeServiceConvertsOnlyWhatTheUpdateLeft) {
  const MpSwAueRequestDescriptor rows[] = {
      {&MPSWAUE_SET_AUTYPE_KWTR,
       [](MpSwAueRequestCall *call) { return MPSWAUE_auxPiuTypeService(call, updateAuxPiuType, convertAuxPiu); },
       {MPSWAUE_FOLLOW_UP(StepB), MPSWAUE_FOLLOW_UP(StepC)}},
      {}};
  use(rows);
  struct Case {
    AuxPiu aux;
    bool answered;
    Words response;
    Names calls;
  };
  const Case cases[] = {
      {{FALSE, FALSE, TRUE}, false, {}, {"update"}},
      {{TRUE, TRUE, TRUE}, true, {0}, {"update", "StepA"}},
      {{TRUE, FALSE, FALSE}, true, {1}, {"update", "StepA", "convert"}},
      {{TRUE, FALSE, TRUE}, true, {0}, {"update", "StepA", "convert", "StepB", "StepC"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.calls));
    auxPiu = c.aux;
    script.calls.clear();
    Served served = serve(MPSW_TA_AUE_SET_AUTYPE_KWTR_REQ, {2, 0x28000001, 0x28000002});
    EXPECT_EQ(served.answered, c.answered);
    EXPECT_EQ(served.words, c.response);
    EXPECT_EQ(script.calls, c.calls);
  }
  EXPECT_EQ(traced(TE_ERROR, "ecUpdateAuxPiuType failed during update!").size(), 1u);
  const char *handled = "ecUpdateAuxPiuType returned tablesHandled! No need for aux piu table conversion!";
  EXPECT_EQ(traced(TE_REQUEST_DETAIL, handled).size(), 1u);
  EXPECT_EQ(traced(TE_REQUEST_DETAIL, "EcConvert_EcNehAuxPiuData_8_to_EcXpuAuxPiuData_1 returned: ").size(), 2u);
  EXPECT_EQ(script.listCount, 2);
}

/* The service state plays no part: a request is served alike in each. */
TEST_F(RequestFrameTest, RequestsAreServedInEveryState) {
  const MpSwAueRequestDescriptor rows[] = {{&MPSWAUE_CREATE_BASEBAND_POOL, creates, {}}, {}};
  use(rows);
  for (uint32_t state = MPSWAUE_ALLOCATED; state <= MPSWAUE_COMPLETED; state++) {
    SCOPED_TRACE(state);
    self().MPSWAUE_state = state;
    Served served = serve(MPSW_TA_AUE_CREATE_BASEBAND_POOL_REQ, {0, 3});
    EXPECT_EQ(served.words, (Words{0, CREATED_FRO_ID}));
    EXPECT_EQ(self().MPSWAUE_state, state);
  }
}

/* A request whose table service is not in the table is answered with
** result 1; a number that is no request is left to the frame. */
TEST_F(RequestFrameTest, ARequestWithoutATableServiceIsAnsweredWithResultOne) {
  const MpSwAueRequestDescriptor rows[] = {{&MPSWAUE_CREATE_DEVICE, creates, {}}, {}};
  use(rows);
  Served served = serve(MPSW_TA_AUE_CREATE_DEVICE_REQ, {-1, 8});
  EXPECT_EQ(served.words, (Words{1, -1}));
  EXPECT_EQ(traced(TE_ERROR, "Received: MPSW_TA_AUE_CREATE_DEVICE_REQ, no table service for it").size(), 1u);
  EXPECT_TRUE(script.calls.empty());

  served = serve(0x103E006, {1, 2});
  EXPECT_FALSE(served.wasRequest);
  EXPECT_FALSE(served.answered);
}

/* Each row of the module's table serves a request kind, one row per kind. */
TEST_F(RequestFrameTest, TheModuleTableHoldsOneRowPerKind) {
  std::vector<const MpSwAueRequestKind *> seen;
  for (const MpSwAueRequestDescriptor *row = mpswAueRequestTable; row->kind != nullptr; row++) {
    EXPECT_NE(MPSWAUE_requestKind(row->kind->number), nullptr) << row->kind->name;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), row->kind), 0) << row->kind->name;
    seen.push_back(row->kind);
  }
}

}  // namespace
