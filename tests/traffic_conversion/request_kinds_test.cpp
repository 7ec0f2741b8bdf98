/*
** Each of the 22 requests through the frame with a table service that the
** test supplies: the response's words and size when the service did its
** work, when it failed, and when the request did not hold its layout; the
** largest element count served and one more refused; the order of
** disconnect and answer; the request-detail texts.
*/
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "request_fixture.h"
#include "te_handlers.h"

using namespace request_test;

namespace {

using RequestKindsTest = RequestServiceTest;

constexpr bool A = true;  /* disconnects, then answers */
constexpr bool B = false; /* answers, then disconnects */

struct KindCase {
  const MpSwAueRequestKind *kind;
  bool disconnectFirst;
  std::vector<int32_t> request;   /* words after the signal number */
  MpSwAueTableService service;
  std::vector<int32_t> done;      /* response words when the service did its work */
  std::vector<int32_t> failed;    /* when it returned FALSE and wrote nothing */
  std::vector<int32_t> unserved;  /* when the request did not hold its layout */
};

const int32_t ID = CREATED_FRO_ID;

const std::vector<KindCase> kCases = {
    {&MPSWAUE_CREATE_DEVICE, A, {10, 8}, creates, {0, ID}, {1, -1}, {1, -1}},
    {&MPSWAUE_CREATE_DEVICE_SET, A, {1, 2, 3}, creates, {0, ID}, {1, -1}, {1, -1}},
    {&MPSWAUE_SET_ZBT_TYPE, A, {2}, converts, {0}, {1}, {1}},
    {&MPSWAUE_SET_OUTPUTPOWER, A, {2, 1, 100, 2, 200}, converts, {0}, {1}, {1}},
    {&MPSWAUE_SET_AUTYPE_KWTR, A, {1, 5}, converts, {0}, {1}, {1}},
    {&MPSWAUE_CREATE_SA, A, {3}, createsIds,
     {0, 3, 0x58000000, 0x58000001, 0x58000002, 0}, {1, 3, 0, 0, 0, 0}, {1, 0, 0}},
    {&MPSWAUE_SET_PARENTID_AB, A, {1, 5, 9}, converts, {0}, {1}, {1}},
    {&MPSWAUE_SET_SECTOR_ID, B, {1, 1, 2}, converts, {0}, {1}, {1}},
    {&MPSWAUE_SET_CABLE_DATA, B, {1, 1, 2, 3}, converts, {0}, {1}, {1}},
    {&MPSWAUE_SET_ANTENNA_DATA, B, {1, 1, 2, 3, 4}, converts, {0}, {1}, {1}},
    {&MPSWAUE_SET_DEVICE_DATA, B, {1, 1, 2, 3}, converts, {0}, {1}, {1}},
    {&MPSWAUE_SET_SECTOR_ID_2, B, {1, 1, 2}, converts, {0}, {1}, {1}},
    {&MPSWAUE_SET_QEB, B, {2, 1, 2}, converts, {0}, {1}, {1}},
    {&MPSWAUE_SET_QNIV_CONF_GROUP, B, {1, 4}, converts, {0}, {1}, {1}},
    /* 12k + 24 bytes: the elements back in request order, the new FRO ids in their third word */
    {&MPSWAUE_ADD_WUSK_TPA_DEV, B, {2, 8, 100, 0, 15, 101, 0}, addsDevices,
     {0, 2, 8, 100, 0x18000001, 15, 101, 0x18000002, 0, 0, 0},
     {1, 2, 8, 100, 0, 15, 101, 0, 0, 0, 0}, {1, 0, 0, 0, 0}},
    /* sets 1 and 2, devices 7 and 8 in set 2: 8m + 20 bytes */
    {&MPSWAUE_GET_DEVICE_INFO, B, {2, 1, 2}, findsDevices, {0, 2, 2, 7, 2, 8, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}},
    {&MPSWAUE_CREATE_SUPPORT_SYSTEM_AVAILABLE, B, {}, converts, {0}, {1}, {1}},
    /* three cables of which the service handled two: 8c + 20 bytes */
    {&MPSWAUE_CREATE_ANT_FEEDER_CABLE, B, {3, 11, 12, 13}, createsCables,
     {0, 2, 11, 0x7001, 12, 0x7002, 0, 0}, {1, 3, 11, 0, 12, 0, 13, 0, 0, 0}, {1, 0, 0, 0}},
    {&MPSWAUE_CREATE_BASEBAND_POOL, A, {0, 3}, creates, {0, ID}, {1, -1}, {1, -1}},
    {&MPSWAUE_CREATE_AUXPIU, A, {1, 0x28000001}, creates, {0, ID}, {1, -1}, {1, -1}},
    {&MPSWAUE_CREATE_DEVGRP, A, {1, 2}, creates, {0, ID}, {1, -1}, {1, -1}},
    {&MPSWAUE_CREATE_CABLE, A, {1, 2, 3, 4}, creates, {0, ID}, {1, -1}, {1, -1}},
};

OSBUFSIZE sizeOf(const std::vector<int32_t> &words) { return static_cast<OSBUFSIZE>(4 + 4 * words.size()); }

TEST_F(RequestKindsTest, EveryRequestHasACase) {
  ASSERT_EQ(kCases.size(), MPSWAUE_REQUEST_COUNT);
  for (const KindCase &c : kCases) {
    EXPECT_EQ(MPSWAUE_requestKind(c.kind->number), c.kind) << c.kind->name;
    EXPECT_EQ(c.kind->disconnectFirst, c.disconnectFirst) << c.kind->name;
  }
  EXPECT_EQ(MPSWAUE_requestKind(0x103E006), nullptr);
  EXPECT_EQ(MPSWAUE_requestKind(MPSW_TA_AUE_CREATE_DEVICE_REQ + 1), nullptr);
}

/* Each request, served by a service that does its work and by one that
** fails: the response's words and size, and whether the connection was
** still open when the answer arrived. */
TEST_F(RequestKindsTest, EveryRequestAnswersInItsLayoutAndOrder) {
  for (const KindCase &c : kCases) {
    for (bool works : {true, false}) {
      SCOPED_TRACE(std::string(c.kind->name) + (works ? " done" : " failed"));
      const MpSwAueRequestDescriptor rows[] = {{c.kind, works ? c.service : refuses, {}}, {}};
      use(rows);
      script.calls.clear();
      Served served = serve(c.kind->number, c.request);
      const std::vector<int32_t> &expected = works ? c.done : c.failed;
      ASSERT_TRUE(served.answered);
      EXPECT_EQ(served.words, expected);
      EXPECT_EQ(served.size, sizeOf(expected));
      EXPECT_EQ(served.connectedAtAnswer, !c.disconnectFirst);
      EXPECT_FALSE(connectionOpen());
      EXPECT_EQ(script.calls, std::vector<std::string>{"Service"});
      EXPECT_EQ(served.usedMask, 0u);
    }
  }
}

/* A request one word shorter than its layout is answered with result 1
** without a connection or a service call. */
TEST_F(RequestKindsTest, ARequestShorterThanItsLayoutIsAnsweredWithResultOne) {
  for (const KindCase &c : kCases) {
    if (c.request.empty()) continue;
    SCOPED_TRACE(c.kind->name);
    const MpSwAueRequestDescriptor rows[] = {{c.kind, c.service, {}}, {}};
    use(rows);
    size_t before = connections();
    script.calls.clear();
    Served served = serve(c.kind->number, c.request, static_cast<OSBUFSIZE>(4 * c.kind->fixedWords));
    ASSERT_TRUE(served.answered);
    EXPECT_EQ(served.words, c.unserved);
    EXPECT_EQ(served.size, sizeOf(c.unserved));
    EXPECT_TRUE(script.calls.empty());
    EXPECT_EQ(connections(), before);
    EXPECT_NE(served.usedMask & (1u << TE_ERROR), 0u);
  }
  EXPECT_EQ(traced(TE_ERROR, "Received: MPSW_TA_AUE_CREATE_CABLE_REQ of 16 bytes, shorter than its layout").size(), 1u);
}

/* The kinds whose first word counts elements (or, for CREATE_SA, the FRO
** ids asked for), with the largest count a request may carry: 65536. */
struct LimitCase {
  const MpSwAueRequestKind *kind;
  size_t elementWords;                 /* words per element in the request's layout */
  MpSwAueTableService service;
  OSBUFSIZE servedSize;                /* the response's size in bytes at the limit */
  std::vector<int32_t> servedHead;     /* its first words */
  int32_t listed;                      /* the elements the service's list held */
  std::vector<int32_t> refused;        /* the whole response one past the limit */
};

/* Every word of element i is i + 1. */
const std::vector<LimitCase> kLimitCases = {
    {&MPSWAUE_SET_OUTPUTPOWER, 2, converts, 8, {0}, 65536, {1}},
    {&MPSWAUE_SET_AUTYPE_KWTR, 1, converts, 8, {0}, 65536, {1}},
    /* 4n + 16 bytes: n FRO ids */
    {&MPSWAUE_CREATE_SA, 0, createsIds, 262160, {0, 65536, 0x58000000, 0x58000001}, 0, {1, 0, 0}},
    {&MPSWAUE_SET_PARENTID_AB, 2, converts, 8, {0}, 65536, {1}},
    {&MPSWAUE_SET_SECTOR_ID, 2, converts, 8, {0}, 65536, {1}},
    {&MPSWAUE_SET_CABLE_DATA, 3, converts, 8, {0}, 65536, {1}},
    {&MPSWAUE_SET_ANTENNA_DATA, 4, converts, 8, {0}, 65536, {1}},
    {&MPSWAUE_SET_DEVICE_DATA, 3, converts, 8, {0}, 65536, {1}},
    {&MPSWAUE_SET_SECTOR_ID_2, 2, converts, 8, {0}, 65536, {1}},
    {&MPSWAUE_SET_QEB, 1, converts, 8, {0}, 65536, {1}},
    {&MPSWAUE_SET_QNIV_CONF_GROUP, 1, converts, 8, {0}, 65536, {1}},
    /* 12k + 24 bytes: every element back, with its new FRO id */
    {&MPSWAUE_ADD_WUSK_TPA_DEV, 3, addsDevices, 786456, {0, 65536, 1, 1, 0x18000001, 2, 2, 0x18000002}, 65536,
     {1, 0, 0, 0, 0}},
    /* set 2 is element 1: its devices 7 and 8, 8m + 20 bytes */
    {&MPSWAUE_GET_DEVICE_INFO, 1, findsDevices, 36, {0, 2, 2, 7, 2, 8, 0, 0}, 65536, {1, 0, 0, 0}},
    /* the service handles the first two cables: 8c + 20 bytes */
    {&MPSWAUE_CREATE_ANT_FEEDER_CABLE, 1, createsCables, 36, {0, 2, 1, 0x7001, 2, 0x7002, 0, 0}, 65536,
     {1, 0, 0, 0}},
};

/* A request of `count` elements in `elementWords` words each, all of which it holds. */
std::vector<int32_t> countedRequest(int32_t count, size_t elementWords) {
  std::vector<int32_t> words{count};
  for (int32_t i = 0; i < count; i++) words.insert(words.end(), elementWords, i + 1);
  return words;
}

TEST_F(RequestKindsTest, EveryCountedRequestHasALimitCase) {
  for (const KindCase &c : kCases) {
    bool listed = std::any_of(kLimitCases.begin(), kLimitCases.end(),
                              [&](const LimitCase &l) { return l.kind == c.kind; });
    EXPECT_EQ(listed, c.kind->counted) << c.kind->name;
  }
}

/* A request of the largest count, every element present, is served in
** full; one element more is answered with result 1 without a connection or
** a service call, though the request holds every element. */
TEST_F(RequestKindsTest, TheLargestCountIsServedAndOneMoreIsRefused) {
  for (const LimitCase &c : kLimitCases) {
    SCOPED_TRACE(c.kind->name);
    const MpSwAueRequestDescriptor rows[] = {{c.kind, c.service, {}}, {}};
    use(rows);
    script.calls.clear();
    Served served = serve(c.kind->number, countedRequest(65536, c.elementWords));
    ASSERT_TRUE(served.answered);
    EXPECT_EQ(served.size, c.servedSize);
    ASSERT_GE(served.words.size(), c.servedHead.size());
    EXPECT_EQ(std::vector<int32_t>(served.words.begin(), served.words.begin() + c.servedHead.size()), c.servedHead);
    EXPECT_EQ(script.calls, std::vector<std::string>{"Service"});
    EXPECT_EQ(script.listCount, c.listed);

    size_t before = connections();
    script.calls.clear();
    served = serve(c.kind->number, countedRequest(65537, c.elementWords));
    ASSERT_TRUE(served.answered);
    EXPECT_EQ(served.words, c.refused);
    EXPECT_TRUE(script.calls.empty());
    EXPECT_EQ(connections(), before);
    EXPECT_NE(served.usedMask & (1u << TE_ERROR), 0u);
    EXPECT_EQ(traced(TE_ERROR, std::string("Received: ") + c.kind->name + " with count 65537, out of range 0 to 65536")
                  .size(),
              1u);
  }
}

/* The request-detail texts print the request's words, the context's
** address, the output variable as it is at the trace, the service's raw
** result, the result word and the response's count. */
TEST_F(RequestKindsTest, TheTextsPrintTheRequestAndWhatTheServiceDid) {
  const MpSwAueRequestDescriptor rows[] = {{&MPSWAUE_CREATE_BASEBAND_POOL, creates, {}},
                                           {&MPSWAUE_CREATE_SA, refuses, {}},
                                           {&MPSWAUE_SET_QNIV_CONF_GROUP, converts, {}},
                                           {&MPSWAUE_CREATE_SUPPORT_SYSTEM_AVAILABLE, converts, {}},
                                           {}};
  use(rows);
  serve(MPSW_TA_AUE_CREATE_BASEBAND_POOL_REQ, {1, 4});
  serve(MPSW_TA_AUE_CREATE_SA_REQ, {7});
  serve(MPSW_TA_AUE_SET_QNIV_CONF_GROUP_REQ, {2, 0x700, 0x701});
  serve(MPSW_TA_AUE_CREATE_SUPPORT_SYSTEM_AVAILABLE_REQ, {});
  auto group13 = [&](const std::string &part) { return traced(TE_REQUEST_DETAIL, part); };
  EXPECT_EQ(group13("MPSW_TA_AUE_CREATE_BASEBAND_POOL_REQ received"),
            std::vector<std::string>{"MPSW_TA_AUE_CREATE_BASEBAND_POOL_REQ received calling chcCreateBasebandPool() "
                                     "with dbEnv = " + std::to_string(envWord()) +
                                     " : bbpType = 1 : bbpId = 4: bbpFroId= -1"});
  EXPECT_EQ(group13("chcCreateBasebandPool() returned"),
            std::vector<std::string>{"chcCreateBasebandPool() returned: result = 1, bbpFroId = " + std::to_string(ID)});
  EXPECT_EQ(group13("_RSP sent").size(), 4u);
  EXPECT_EQ(group13("MPSW_TA_AUE_CREATE_BASEBAND_POOL_RSP sent").size(), 1u);
  EXPECT_EQ(group13("EcCreate_EcNprSectorAntennaData_1 returned: 0").size(), 1u);
  EXPECT_EQ(group13("MPSW_TA_AUE_CREATE_SA_RSP sent with result = 1, numberOfElements = 7").size(), 1u);
  EXPECT_EQ(group13("numOfElems=2").size(), 1u);
  EXPECT_EQ(traced(11, "allocate 8 bytes for qniv froIds").size(), 1u);
  EXPECT_EQ(group13("MPSW_TA_AUE_CREATE_SUPPORT_SYSTEM_AVAILABLE_RSP sent with result = 0").size(), 1u);
  EXPECT_TRUE(group13("SUPPORT_SYSTEM_AVAILABLE_REQ").empty());
  /* No request of these wrote anything else in group 13. */
  EXPECT_EQ(traced(TE_REQUEST_DETAIL, "").size(), 10u);
}

/* CREATE_DEVICE_SET disconnects before it traces what its service returned. */
TEST_F(RequestKindsTest, TheDeviceSetCreationTracesItsResultAfterTheDisconnect) {
  const MpSwAueRequestDescriptor rows[] = {{&MPSWAUE_CREATE_DEVICE_SET, creates, {}}, {}};
  use(rows);
  serve(MPSW_TA_AUE_CREATE_DEVICE_SET_REQ, {0x20000001, 3, 1});
  int disconnect = traceIndex("BlibSueDisConnectFromDb");
  int returned = traceIndex("ecCreateAlmDeviceSet() returned: result = 1, setFroId = " + std::to_string(ID));
  ASSERT_GE(disconnect, 0);
  EXPECT_GT(returned, disconnect);
  EXPECT_EQ(traced(TE_REQUEST_DETAIL,
                   "with dbEnv = " + std::to_string(envWord()) + " : parentFroId = 536870913 : piuInstanceId = 3, "
                   "devSetType = 1")
                .size(),
            1u);
}

}  // namespace
