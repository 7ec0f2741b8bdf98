/*
** The table request service of Vesmar's conversion service: the 22
** MPSW_TA_AUE_..._REQ requests of the traffic application, served by one
** frame driven by a table of request descriptors.
**
** What the protocol fixes for a request is its MpSwAueRequestKind (defined
** in request_kinds.cpp, one per request of the list in
** traffic_request_protocol.h, which gives its number and name): the words it
** carries, the element count limit, the word order in which its table
** service reads the elements, the response it gets, whether the connection
** is closed before or after the response, and its request-detail texts. A
** MpSwAueRequestDescriptor binds a kind to its table service and follow-up
** steps. The module's request table (request_table.cpp) holds a descriptor
** for each request whose table service exists; a request without one is
** answered with result 1.
**
** The frame, for each request:
**   1. checks the request's size against its layout; a request shorter than
**      its layout, or whose element count is negative, does not fit the
**      request or exceeds the kind's limit, is answered with result 1 and
**      touches nothing;
**   2. connects ("Received: <name>, connect to db failed" ends it), traces
**      the "received" text, takes the sender as the response's destination,
**      copies the elements into a MpSwAueElementList in the service's word
**      order and prepares the output the service fills;
**   3. resets the conversion context and calls the table service; its
**      result decides the result word (FALSE: 1);
**   4. only when it returned TRUE runs the follow-up steps, each after a
**      reset; one returning FALSE ends the request ("<step> failed during
**      conversion.");
**   5. disconnects then answers, or answers then disconnects, as the kind
**      says ("DisConnect from db failed" ends it). Responses are
**      zero-filled; a creation's FRO id is -1 unless the service wrote one.
** A request that "ends" takes the service's failure exit: its text traced in
** group 1 with the marking form, no response (none further, for a request
** that answers first), the connection left open for the next request or
** trigger to take over. The used mask is cleared after that text, so the
** frame's end-of-signal error-status check adds nothing to it.
**
** Adding a request whose table service now exists is one row in
** request_table.cpp, for example:
**
**   {&MPSWAUE_CREATE_BASEBAND_POOL, [](MpSwAueRequestCall *c) {
**      return chcCreateBasebandPool(c->dbEnv, c->args[0], c->args[1], &c->froId); }},
**   {&MPSWAUE_SET_SECTOR_ID_2, MPSWAUE_listService<EcConvert_EcNprSectorData_5_to_EcNprSectorData_6>,
**    {MPSWAUE_FOLLOW_UP(EcConvert_EcNprSectorData_6_to_EcNprSectorData_7)}},
**
** The comment at each kind below says what its service is called with and
** which follow-ups it runs.
*/
#pragma once

#include <cstddef>
#include <cstdint>

#include "mpswaue_service.h"
#include "traffic_request_protocol.h"

/* The requests' numbers (MPSW_TA_AUE_..._REQ) come from their one list,
** traffic_request_protocol.h; each response is its request's number + 1. */
constexpr size_t MPSWAUE_REQUEST_COUNT = MPSW_TA_AUE_REQUEST_COUNT;
/* The most elements a request may carry (or, for CREATE_SA, ask for). */
constexpr int32_t MPSWAUE_MAX_ELEMENTS = 65536;
/* GET_DEVICE_INFO: device FRO ids per record the service fills. */
constexpr int32_t MPSWAUE_DEVICES_PER_SET = 10;

/* ---- what a table service sees of its request ---- */

struct MpSwAueRequestCall {
  DbClientEnvironment *dbEnv;
  char *reason;             /* the service's reason text, empty on entry */
  const int32_t *args;      /* the request's words after the signal number (a list's count is args[0]) */
  MpSwAueElementList list;  /* requests with elements: a copy in the service's word order */
  int32_t froId;            /* creations: -1 until the service writes the new FRO id */
  int32_t count;            /* array outputs: CREATE_SA's n; CREATE_ANT_FEEDER_CABLE's c (in: n, out: c) */
  int32_t *output;          /* array outputs, zero-filled: CREATE_SA n FRO ids; GET_DEVICE_INFO n records
                            ** of 1 + MPSWAUE_DEVICES_PER_SET words; CREATE_ANT_FEEDER_CABLE n pairs
                            ** {antFeedCableFroId, 0} */
  const char *exitText;     /* set by a service to end the request without a response */
  BOOL skipFollowUps;       /* set by a service whose TRUE leaves the follow-ups nothing to do */
};

/* The first call of a request; its result decides the result word. */
using MpSwAueTableService = BOOL (*)(MpSwAueRequestCall *call);

/* Services of the two common forms, for a row of the table. */
template <SueStep step>
BOOL MPSWAUE_stepService(MpSwAueRequestCall *call) {
  return step(call->dbEnv, call->reason);
}
template <SueRequestStep step>
BOOL MPSWAUE_listService(MpSwAueRequestCall *call) {
  return step(call->dbEnv, call->reason, &call->list);
}

/* SET_AUTYPE_KWTR's service: the update, and the conversion from the old aux
** piu table only when the update did not handle the tables itself. */
using MpSwAueUpdateStep = BOOL (*)(DbClientEnvironment *dbEnv, char *reason, MpSwAueElementList *list,
                                   BOOL *tablesHandled);
BOOL MPSWAUE_auxPiuTypeService(MpSwAueRequestCall *call, MpSwAueUpdateStep update, SueRequestStep convert);

/* A follow-up step: a step or a list step, its name as its failure text
** gives it, and an optional group-13 text traced when it succeeds. */
struct MpSwAueFollowUp {
  SueStep step;
  SueRequestStep listStep;
  const char *name;
  const char *doneText;
};
constexpr MpSwAueFollowUp MPSWAUE_followUp(SueStep step, const char *name, const char *doneText = nullptr) {
  return {step, nullptr, name, doneText};
}
constexpr MpSwAueFollowUp MPSWAUE_followUp(SueRequestStep step, const char *name, const char *doneText = nullptr) {
  return {nullptr, step, name, doneText};
}
#define MPSWAUE_FOLLOW_UP(step) MPSWAUE_followUp((step), #step)
#define MPSWAUE_FOLLOW_UP_TRACED(step, doneText) MPSWAUE_followUp((step), #step, (doneText))
constexpr size_t MPSWAUE_MAX_FOLLOW_UPS = 3;

/* ---- what the protocol fixes for a request ---- */

/* The response's words after the result. */
enum MpSwAueResponseShape : uint8_t {
  MPSWAUE_RSP_RESULT,       /* none */
  MPSWAUE_RSP_FRO_ID,       /* the new FRO id */
  MPSWAUE_RSP_ID_ARRAY,     /* n, n FRO ids: CREATE_SA */
  MPSWAUE_RSP_ELEMENTS,     /* k, k elements back in the request's word order: ADD_WUSK_TPA_DEV */
  MPSWAUE_RSP_DEVICE_PAIRS, /* m, m {deviceSetFroId, deviceFroId}: GET_DEVICE_INFO */
  MPSWAUE_RSP_CABLE_PAIRS,  /* c, c {oldFroId, newFroId}: CREATE_ANT_FEEDER_CABLE */
};

/* The values a request-detail text prints, in the order of its %d. */
enum MpSwAueTextValue : uint8_t {
  MPSWAUE_V_END = 0,
  MPSWAUE_V_DBENV,  /* the address of the conversion context */
  MPSWAUE_V_ARG0,   /* the request's words after the signal number */
  MPSWAUE_V_ARG1,
  MPSWAUE_V_ARG2,
  MPSWAUE_V_ARG3,
  MPSWAUE_V_FRO_ID, /* the creation's output variable as it is at the trace */
  MPSWAUE_V_RAW,    /* what the table service returned */
  MPSWAUE_V_RESULT, /* the result word */
  MPSWAUE_V_COUNT,  /* the response's count word */
};
constexpr size_t MPSWAUE_TEXT_VALUES = 6;

struct MpSwAueRequestText {
  const char *format; /* null: no text */
  MpSwAueTextValue values[MPSWAUE_TEXT_VALUES];
};

struct MpSwAueRequestKind {
  SIGSELECT number;
  const char *name;                     /* "MPSW_TA_AUE_..._REQ" */
  BOOL (*applies)(const int32_t *args); /* null: every request of the number */
  uint8_t fixedWords;                   /* words after the signal number, before any elements */
  bool counted;                         /* args[0] counts the elements (or CREATE_SA's FRO ids) */
  uint8_t elementWords;                 /* words per element after the fixed words; 0: no elements */
  uint8_t order[4];                     /* list word i is word order[i] of the request's element */
  int32_t maxCount;                     /* the largest count served */
  MpSwAueResponseShape response;
  bool disconnectFirst;                 /* disconnect, then answer; else answer, then disconnect */
  MpSwAueRequestText received;          /* group 13, after the connect */
  MpSwAueRequestText returned;          /* group 13, after the service */
  MpSwAueRequestText sent;              /* group 13, after the response has gone */
  const char *copyText;                 /* group 11 before the copy, with its size in bytes */
  bool sentTracedBeforeSend;
  bool returnedTracedAfterDisconnect;
};

/* The kinds; each comment gives the table service's call and its follow-ups. */
/* ecCreateDevice_2(dbEnv, args[1] deviceType, args[0] deviceSetFroId, &froId); deviceSetFroId not -1 */
extern const MpSwAueRequestKind MPSWAUE_CREATE_DEVICE;
/* deviceSetFroId -1: no service; follow-ups EcConvert_EcDevDeviceData_4_to_EcDevDeviceData_5,
** _5_to_..._6 and _6_to_..._7, each traced with MPSWAUE_DEVICE_DATA_DONE_TEXTS when done */
extern const MpSwAueRequestKind MPSWAUE_CREATE_DEVICE_CONVERT;
extern const char *const MPSWAUE_DEVICE_DATA_DONE_TEXTS[3];
/* ecCreateAlmDeviceSet(dbEnv, args[2] devSetType, args[0] parentFroId, args[1] piuInstanceId, &froId, reason) */
extern const MpSwAueRequestKind MPSWAUE_CREATE_DEVICE_SET;
/* eqcCreate_EqcClimCabinetParams_4(dbEnv, args[0] zbtType);
** follow-up EcConvert_EqcClimCabinetParams_4_to_EcNehClimCabinetParams_1 */
extern const MpSwAueRequestKind MPSWAUE_SET_ZBT_TYPE;
/* list service EcConvert_EqcNehDeviceData_2_to_EcDevDeviceData_1 */
extern const MpSwAueRequestKind MPSWAUE_SET_OUTPUTPOWER;
/* MPSWAUE_auxPiuTypeService(call, ecUpdateAuxPiuType, EcConvert_EcNehAuxPiuData_8_to_EcXpuAuxPiuData_1);
** follow-ups EcConvert_EcXpuAuxPiuData_1_to_EcXpuAuxPiuData_2, _2_to_..._3, _3_to_..._4 */
extern const MpSwAueRequestKind MPSWAUE_SET_AUTYPE_KWTR;
/* EcCreate_EcNprSectorAntennaData_1(dbEnv, reason, count, output) */
extern const MpSwAueRequestKind MPSWAUE_CREATE_SA;
/* list service EcConvert_EqcNprAntennaBranchData_2_to_EcNprAntennaBranchData_3, elements
** {parentFroId, antennaBranchFroId}; follow-ups EcConvert_EcNprAntennaBranchData_3_to_..._4, _4_to_..._5 */
extern const MpSwAueRequestKind MPSWAUE_SET_PARENTID_AB;
/* list service EcConvert_EcNprSectorData_2_to_EcNprSectorData_3;
** follow-ups EcConvert_EcNprSectorData_3_to_EcNprSectorData_4, _4_to_..._5 */
extern const MpSwAueRequestKind MPSWAUE_SET_SECTOR_ID;
/* list service EcConvert_EqcNprRfCableData_2_to_EcNprRfCableData_1 */
extern const MpSwAueRequestKind MPSWAUE_SET_CABLE_DATA;
/* list service EcConvert_EcNprSectorAntennaData_1_to_EcNprSectorAntennaData_2 */
extern const MpSwAueRequestKind MPSWAUE_SET_ANTENNA_DATA;
/* list service EcConvert_EcDevDeviceData_1_to_EcDevDeviceData_2, elements {retDeviceFroId,
** sectorAntennaFroId, sectorFroId}; follow-ups EcConvert_EqcNehDevMgtData_1_to_EcDevMgtData_1,
** EcConvert_EcDevDeviceData_2_to_EcDevDeviceData_3 */
extern const MpSwAueRequestKind MPSWAUE_SET_DEVICE_DATA;
/* list service EcConvert_EcNprSectorData_5_to_EcNprSectorData_6;
** follow-up EcConvert_EcNprSectorData_6_to_EcNprSectorData_7 */
extern const MpSwAueRequestKind MPSWAUE_SET_SECTOR_ID_2;
/* list service EcConvert_EcNprSectorAntennaData_2_to_EcNprSectorAntennaData_3 */
extern const MpSwAueRequestKind MPSWAUE_SET_QEB;
/* list service EcConvert_EcGrpResMgrQnivData_1_to_EcGrpResMgrQnivData_2 */
extern const MpSwAueRequestKind MPSWAUE_SET_QNIV_CONF_GROUP;
/* list service EcConvert_EcDevDeviceData_3_to_EcDevDeviceData_4, elements {froId, parentFroId,
** deviceType}, the new FRO ids written into the froId words; list follow-up
** EcConvert_EcDevMgtData_1_to_EcDevMgtData_2 */
extern const MpSwAueRequestKind MPSWAUE_ADD_WUSK_TPA_DEV;
/* ecGetDevices(dbEnv, reason, list.numberOfElements, MPSWAUE_DEVICES_PER_SET, list.elements, output) */
extern const MpSwAueRequestKind MPSWAUE_GET_DEVICE_INFO;
/* step service EcConvert_EcNehSupportSysData_1_Create_Force_False */
extern const MpSwAueRequestKind MPSWAUE_CREATE_SUPPORT_SYSTEM_AVAILABLE;
/* ecCreateCable(dbEnv, output, &count) */
extern const MpSwAueRequestKind MPSWAUE_CREATE_ANT_FEEDER_CABLE;
/* chcCreateBasebandPool(dbEnv, args[0] bbpType, args[1] bbpId, &froId) */
extern const MpSwAueRequestKind MPSWAUE_CREATE_BASEBAND_POOL;
/* ecCreateAuxPiu(dbEnv, args[0] auxPiuType, args[1] piuFroId, &froId) */
extern const MpSwAueRequestKind MPSWAUE_CREATE_AUXPIU;
/* ecCreateGroup(dbEnv, args[0] groupType, args[1] auxPiuFroId, &froId) */
extern const MpSwAueRequestKind MPSWAUE_CREATE_DEVGRP;
/* ecCreateNujCable(dbEnv, args[1] objectAFroId, args[2] objectAConnectorId, args[3] objectBFroId, &froId);
** args[0] cableType is only traced */
extern const MpSwAueRequestKind MPSWAUE_CREATE_CABLE;

/* The kind that gives the layout of a request number; null for any other number. */
const MpSwAueRequestKind *MPSWAUE_requestKind(SIGSELECT number);

/* ---- the table ---- */

/* One row: a request kind served by its table service (null: none, the
** follow-ups do the work) and then its follow-up steps (unused ones null). */
struct MpSwAueRequestDescriptor {
  const MpSwAueRequestKind *kind; /* null ends a table */
  MpSwAueTableService service;
  MpSwAueFollowUp followUps[MPSWAUE_MAX_FOLLOW_UPS];
};

/* The module's rows, ended by a row without a kind. */
extern const MpSwAueRequestDescriptor mpswAueRequestTable[];

/* The request hook of the service frame: TRUE when the signal is one of the
** 22 requests (then it has been handled, and the caller frees it), FALSE
** for any other signal. Serves from the module's table, or the one that
** MPSWAUE_useRequestTable installed. */
BOOL MPSWAUE_handleRequest(MpSwAueSelf *self_p, SIGNAL *signal);
/* The same with the rows given (ended by a row without a kind). */
BOOL MPSWAUE_handleRequestFrom(const MpSwAueRequestDescriptor *table, MpSwAueSelf *self_p, SIGNAL *signal);
/* Serves MPSWAUE_handleRequest from these rows instead (tests); null
** restores the module's table. */
void MPSWAUE_useRequestTable(const MpSwAueRequestDescriptor *table);
