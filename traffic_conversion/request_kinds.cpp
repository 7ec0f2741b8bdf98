/*
** What the request protocol fixes for each table request of the list in
** traffic_request_protocol.h, which gives their names and numbers (see
** request_service.h): layouts, element orders, responses, the order of
** disconnect and answer, and the request-detail texts the service traces.
**
** Requests that carry an element list have one fixed word, the count, and
** then the elements. Three requests hand their elements to the service in
** another word order than they carry them.
*/
#include "request_service.h"

namespace {

// Selects the db environment pointer, cut to 32 bits, as a value of a trace text.
constexpr auto DBENV = MPSWAUE_V_DBENV;
// Fixed word 0 of the request. For a list request this word is the count, which is why the
// received texts print it as the number of elements. An ARGn past the kind's fixed words traces as
// 0.
constexpr auto ARG0 = MPSWAUE_V_ARG0;
constexpr auto ARG1 = MPSWAUE_V_ARG1;
constexpr auto ARG2 = MPSWAUE_V_ARG2;
constexpr auto ARG3 = MPSWAUE_V_ARG3;
// The FRO id of the call. The frame sets it to -1 before the service runs, so a received text
// traces -1 here.
constexpr auto FRO_ID = MPSWAUE_V_FRO_ID;
// What the table service returned, before it is turned into the result word.
constexpr auto RAW = MPSWAUE_V_RAW;
constexpr auto RESULT = MPSWAUE_V_RESULT;
// The response's count word. It is computed from the prepared output, not from the request, and is
// 0 when preparation failed.
constexpr auto COUNT = MPSWAUE_V_COUNT;

// With DISCONNECT_FIRST the frame disconnects, then sends the answer. If the disconnect fails, the
// failure exit ends the request and no answer is sent.
constexpr bool DISCONNECT_FIRST = true;
// With ANSWER_FIRST the answer is sent before the disconnect, so a failed disconnect is only
// traced after the sender already has its result.
constexpr bool ANSWER_FIRST = false;

// Row guards for findRow. They read fixed word 0, which fitsLayout has already shown the signal
// holds. A row is taken only when its guard is null or returns TRUE.
BOOL deviceSetGiven(const int32_t *args) { return args[0] != -1 ? TRUE : FALSE; }
BOOL deviceSetNone(const int32_t *args) { return args[0] == -1 ? TRUE : FALSE; }

/* The request's name as its line of the request list gives it; null for a
** number without a line (a kind of it then fails the check below). */
constexpr const char *requestName(SIGSELECT number) {
  // A linear search over the request list. It runs at compile time for every kind below.
  for (const MpSwTaAueRequestName &request : MPSW_TA_AUE_REQUESTS)
    if (request.number == number) return request.fullName;
  // A null name makes kindsMatchTheirRequests false, so the static_assert stops the build.
  return nullptr;
}

/* A request carrying a list of elements of that many words. */
constexpr MpSwAueRequestKind listRequest(SIGSELECT number, uint8_t elementWords,
                                         bool disconnectFirst, MpSwAueRequestText received,
                                         MpSwAueRequestText returned, MpSwAueRequestText sent) {
  // One fixed word, the count. counted makes fitsLayout accept a count only from 0 to
  // MPSWAUE_MAX_ELEMENTS and only while the signal's bytes hold that many elements. The order is
  // the identity, and the answer is the result word alone.
  return {.number = number,
          .name = requestName(number),
          .applies = nullptr,
          .fixedWords = 1,
          .counted = true,
          .elementWords = elementWords,
          .order = {0, 1, 2, 3},
          .maxCount = MPSWAUE_MAX_ELEMENTS,
          .response = MPSWAUE_RSP_RESULT,
          .disconnectFirst = disconnectFirst,
          .received = received,
          .returned = returned,
          .sent = sent,
          .copyText = nullptr,
          .sentTracedBeforeSend = false,
          .returnedTracedAfterDisconnect = false};
}

/* A request of fixed words only, answered with its result and the new FRO id. */
constexpr MpSwAueRequestKind creationRequest(SIGSELECT number, uint8_t fixedWords,
                                             MpSwAueRequestText received, MpSwAueRequestText returned,
                                             MpSwAueRequestText sent) {
  // A layout with no count and no elements, so fitsLayout checks only the length. The answer is
  // {result, froId} after a disconnect-first.
  return {.number = number,
          .name = requestName(number),
          .applies = nullptr,
          .fixedWords = fixedWords,
          .counted = false,
          .elementWords = 0,
          .order = {0, 1, 2, 3},
          .maxCount = 0,
          .response = MPSWAUE_RSP_FRO_ID,
          .disconnectFirst = DISCONNECT_FIRST,
          .received = received,
          .returned = returned,
          .sent = sent,
          .copyText = nullptr,
          .sentTracedBeforeSend = false,
          .returnedTracedAfterDisconnect = false};
}

// Takes the kind by value and returns the edited copy, so the kind it starts from is left
// unchanged. The lambda has to be callable in a constant expression.
template <class Edit>
constexpr MpSwAueRequestKind with(MpSwAueRequestKind kind, Edit edit) {
  edit(kind);
  return kind;
}

}  // namespace

// Served only when deviceSetFroId (ARG0) is not -1. findRow sends a -1 to the _CONVERT variant,
// which shares this number.
constexpr MpSwAueRequestKind MPSWAUE_CREATE_DEVICE = with(
    creationRequest(MPSW_TA_AUE_CREATE_DEVICE_REQ, 2,
                    {"MPSW_TA_AUE_CREATE_DEVICE_REQ received with deviceSetFroId = %d : deviceType = %d", {ARG0, ARG1}},
                    {"ecCreateDevice_2() returned: result = %d, deviceFroId = %d", {RAW, FRO_ID}},
                    {"MPSW_TA_AUE_CREATE_DEVICE_RSP sent with result = %d", {RESULT}}),
    [](MpSwAueRequestKind &k) { k.applies = deviceSetGiven; });

// Keeps the layout and texts of MPSWAUE_CREATE_DEVICE but guards the opposite case.
constexpr MpSwAueRequestKind MPSWAUE_CREATE_DEVICE_CONVERT = with(MPSWAUE_CREATE_DEVICE, [](MpSwAueRequestKind &k) {
  k.applies = deviceSetNone;
  // An empty text has a null format, and traceText skips it, so no returned line is traced for
  // this variant.
  k.returned = {};
});

// One text per conversion of the chain 4 to 5, 5 to 6 and 6 to 7.
constexpr const char *MPSWAUE_DEVICE_DATA_DONE_TEXTS[3] = {
    "DeviceSet froId = -1, convert EcDevDeviceData_4 to EcDevDeviceData_5",
    "DeviceSet froId = -1, convert EcDevDeviceData_5 to EcDevDeviceData_6",
    "DeviceSet froId = -1, convert EcDevDeviceData_6 to EcDevDeviceData_7",
};

// Its returned text is traced in serve between the disconnect and the answer, not straight after
// the service. A failed disconnect therefore leaves it untraced.
constexpr MpSwAueRequestKind MPSWAUE_CREATE_DEVICE_SET = with(
    creationRequest(MPSW_TA_AUE_CREATE_DEVICE_SET_REQ, 3,
                    {"MPSW_TA_AUE_CREATE_DEVICE_SET_REQ received calling ecCreateAlmDeviceSet() with dbEnv = %d : "
                     "parentFroId = %d : piuInstanceId = %d, devSetType = %d",
                     {DBENV, ARG0, ARG1, ARG2}},
                    {"ecCreateAlmDeviceSet() returned: result = %d, setFroId = %d", {RAW, FRO_ID}},
                    {"MPSW_TA_AUE_CREATE_DEV_SET_RSP sent", {}}),
    [](MpSwAueRequestKind &k) { k.returnedTracedAfterDisconnect = true; });

// Built as a creation request for its one-word layout, then answered with the result only. The
// response holds no FRO id word.
constexpr MpSwAueRequestKind MPSWAUE_SET_ZBT_TYPE = with(
    creationRequest(MPSW_TA_AUE_SET_ZBT_TYPE_REQ, 1,
                    {"MPSW_TA_AUE_SET_ZBT_TYPE_REQ received calling eqcCreate_EqcClimCabinetParams_4() with "
                     "dbEnv = %d, zbtType = %d",
                     {DBENV, ARG0}},
                    {"eqcCreate_EqcClimCabinetParams_4 returned: %d", {RAW}},
                    {"MPSW_TA_AUE_SET_ZBT_TYPE_RSP sent with result = %d", {RESULT}}),
    [](MpSwAueRequestKind &k) { k.response = MPSWAUE_RSP_RESULT; });

// Elements of 2 words. With count 3, the signal needs at least sizeof(SIGSELECT) + 4 + 3 * 8
// bytes, or fitsLayout refuses it.
constexpr MpSwAueRequestKind MPSWAUE_SET_OUTPUTPOWER =
    listRequest(MPSW_TA_AUE_SET_OUTPUTPOWER_REQ, 2, DISCONNECT_FIRST,
                {"MPSW_TA_AUE_SET_OUTPUTPOWER_REQ received calling "
                 "EcConvert_EqcNehDeviceData_2_to_EcDevDeviceData_1() with dbEnv = %d, numberOfElements = %d",
                 {DBENV, ARG0}},
                {"EcConvert_EqcNehDeviceData_2_to_EcDevDeviceData_1 returned: %d", {RAW}},
                {"MPSW_TA_AUE_SET_OUTPUTPOWER_RSP sent with result = %d", {RESULT}});

/* Its service traces what it returned itself (MPSWAUE_auxPiuTypeService). */
constexpr MpSwAueRequestKind MPSWAUE_SET_AUTYPE_KWTR =
    listRequest(MPSW_TA_AUE_SET_AUTYPE_KWTR_REQ, 1, DISCONNECT_FIRST,
                {"MPSW_TA_AUE_SET_AUTYPE_KWTR_REQ received calling "
                 "EcConvert_EcNehAuxPiuData_8_to_EcXpuAuxPiuData_1() with dbEnv = %d, numberOfElements = %d",
                 {DBENV, ARG0}},
                {}, {"MPSW_TA_AUE_SET_AUTYPE_KWTR_RSP sent with result = %d", {RESULT}});

/* The count asks for that many FRO ids; the request carries no elements. */
constexpr MpSwAueRequestKind MPSWAUE_CREATE_SA = with(
    listRequest(MPSW_TA_AUE_CREATE_SA_REQ, 0, DISCONNECT_FIRST,
                {"MPSW_TA_AUE_CREATE_SA_REQ received calling EcCreate_EcNprSectorAntennaData_1() with dbEnv = %d, "
                 "numberOfSectorAntenna = %d",
                 {DBENV, ARG0}},
                {"EcCreate_EcNprSectorAntennaData_1 returned: %d", {RAW}},
                {"MPSW_TA_AUE_CREATE_SA_RSP sent with result = %d, numberOfElements = %d", {RESULT, COUNT}}),
    [](MpSwAueRequestKind &k) {
      // With 0 element words, the count is limited only by maxCount and nothing is copied.
      // prepareOutput allocates count zeroed ids. For count 2 the answer is {result, 2, id, id}
      // plus one spare zero word.
      k.response = MPSWAUE_RSP_ID_ARRAY;
      // The sent trace comes before SEND_FL. Its count value is taken from the Request record, not
      // from the signal.
      k.sentTracedBeforeSend = true;
    });

// A carried word w is handed over at the position where order names it: elements[e + w] = from[e +
// order[w]].
constexpr MpSwAueRequestKind MPSWAUE_SET_PARENTID_AB = with(
    listRequest(MPSW_TA_AUE_SET_PARENTID_AB_REQ, 2, DISCONNECT_FIRST,
                {"MPSW_TA_AUE_SET_PARENTID_AB_REQ received calling "
                 "EcConvert_EqcNprAntennaBranchData_2_to_EcNprAntennaBranchData_3() with dbEnv = %d, "
                 "numberOfElements = %d",
                 {DBENV, ARG0}},
                {"EcConvert_EqcNprAntennaBranchData_2_to_EcNprAntennaBranchData_3 returned: %d", {RAW}},
                {"MPSW_TA_AUE_SET_PARENTID_AB_RSP sent with result = %d", {RESULT}}),
    [](MpSwAueRequestKind &k) {
      /* {antennaBranchFroId, parentFroId} -> {parentFroId, antennaBranchFroId} */
      k.order[0] = 1;
      // With order {1, 0, 2, 3}, a carried {5, 9} reaches the service as {9, 5}. The answer is the
      // result alone, so the order is never reversed.
      k.order[1] = 0;
    });

// Answered before the disconnect, like each list request from here on.
constexpr MpSwAueRequestKind MPSWAUE_SET_SECTOR_ID =
    listRequest(MPSW_TA_AUE_SET_SECTOR_ID_REQ, 2, ANSWER_FIRST,
                {"MPSW_TA_AUE_SET_SECTOR_ID_REQ received calling EcConvert_EcNprSectorData_2_to_EcNprSectorData_3() "
                 "with dbEnv = %d, numberOfElements = %d",
                 {DBENV, ARG0}},
                {"EcConvert_EcNprSectorData_2_to_EcNprSectorData_3 returned: %d", {RAW}},
                {"MPSW_TA_AUE_SET_SECTOR_ID_RSP sent with result = %d", {RESULT}});

// Three words per cable element.
constexpr MpSwAueRequestKind MPSWAUE_SET_CABLE_DATA =
    listRequest(MPSW_TA_AUE_SET_CABLE_DATA_REQ, 3, ANSWER_FIRST,
                {"MPSW_TA_AUE_SET_CABLE_DATA_REQ received calling "
                 "EcConvert_EqcNprRfCableData_2_to_EcNprRfCableData_1() with dbEnv = %d, numberOfCables = %d",
                 {DBENV, ARG0}},
                {"EcConvert_EqcNprRfCableData_2_to_EcNprRfCableData_1 returned: %d", {RAW}},
                {"MPSW_TA_AUE_SET_CABLE_DATA_RSP sent with result = %d", {RESULT}});

// Four element words use the whole order array, left as the identity.
constexpr MpSwAueRequestKind MPSWAUE_SET_ANTENNA_DATA =
    listRequest(MPSW_TA_AUE_SET_ANTENNA_DATA_REQ, 4, ANSWER_FIRST,
                {"MPSW_TA_AUE_SET_ANTENNA_DATA_REQ received calling "
                 "EcConvert_EcNprSectorAntennaData_1_to_EcNprSectorAntennaData_2() with dbEnv = %d, "
                 "numberOfSectorAntennas = %d",
                 {DBENV, ARG0}},
                {"EcConvert_EcNprSectorAntennaData_1_to_EcNprSectorAntennaData_2 returned: %d", {RAW}},
                {"MPSW_TA_AUE_SET_ANTENNA_DATA_RSP sent with result = %d", {RESULT}});

// Swaps the service's positions 1 and 2 and leaves word 0 in place.
constexpr MpSwAueRequestKind MPSWAUE_SET_DEVICE_DATA = with(
    listRequest(MPSW_TA_AUE_SET_DEVICE_DATA_REQ, 3, ANSWER_FIRST,
                {"MPSW_TA_AUE_SET_DEVICE_DATA_REQ received calling EcConvert_EcDevDeviceData_1_to_EcDevDeviceData_2() "
                 "with dbEnv = %d, numberOfElements = %d",
                 {DBENV, ARG0}},
                {"EcConvert_EcDevDeviceData_1_to_EcDevDeviceData_2 returned: %d", {RAW}},
                {"MPSW_TA_AUE_SET_DEVICE_DATA_RSP sent with result = %d", {RESULT}}),
    [](MpSwAueRequestKind &k) {
      /* {retDeviceFroId, sectorFroId, sectorAntennaFroId} -> {retDeviceFroId, sectorAntennaFroId, sectorFroId} */
      k.order[1] = 2;
      // For example, a carried {1, 2, 3} reaches the service as {1, 3, 2}.
      k.order[2] = 1;
    });

// Same layout as MPSWAUE_SET_SECTOR_ID, but a separate request number and service.
constexpr MpSwAueRequestKind MPSWAUE_SET_SECTOR_ID_2 =
    listRequest(MPSW_TA_AUE_SET_SECTOR_ID_2_REQ, 2, ANSWER_FIRST,
                {"MPSW_TA_AUE_SET_SECTOR_ID_2_REQ received calling "
                 "EcConvert_EcNprSectorData_5_to_EcNprSectorData_6() with dbEnv = %d, numberOfElements = %d",
                 {DBENV, ARG0}},
                {"EcConvert_EcNprSectorData_5_to_EcNprSectorData_6 returned: %d", {RAW}},
                {"MPSW_TA_AUE_SET_SECTOR_ID_2_RSP sent with result = %d", {RESULT}});

// One-word elements copied in their own order.
constexpr MpSwAueRequestKind MPSWAUE_SET_QEB =
    listRequest(MPSW_TA_AUE_SET_QEB_REQ, 1, ANSWER_FIRST,
                {"MPSW_TA_AUE_SET_QEB_REQ received calling "
                 "EcConvert_EcNprSectorAntennaData_2_to_EcNprSectorAntennaData_3() with dbEnv = %d, "
                 "numberOfElements = %d",
                 {DBENV, ARG0}},
                {"EcConvert_EcNprSectorAntennaData_2_to_EcNprSectorAntennaData_3 returned: %d", {RAW}},
                {"MPSW_TA_AUE_SET_QEB_RSP sent with result = %d", {RESULT}});

// copyText is traced at detail group 11 just before the element copy is allocated. For count 5 of
// 1-word elements, it traces "allocate 20 bytes for qniv froIds".
constexpr MpSwAueRequestKind MPSWAUE_SET_QNIV_CONF_GROUP = with(
    listRequest(MPSW_TA_AUE_SET_QNIV_CONF_GROUP_REQ, 1, ANSWER_FIRST,
                {"MPSW_TA_AUE_SET_QNIV_CONF_GROUP_REQ received calling "
                 "EcConvert_EcGrpResMgrQnivData_1_to_EcGrpResMgrQnivData_2() with dbEnv = %d, numOfElems=%d",
                 {DBENV, ARG0}},
                {"EcConvert_EcGrpResMgrQnivData_1_to_EcGrpResMgrQnivData_2 returned: %d", {RAW}},
                {"MPSW_TA_AUE_SET_QNIV_CONF_GROUP_RSP sent with result = %d", {RESULT}}),
    [](MpSwAueRequestKind &k) { k.copyText = "allocate %d bytes for qniv froIds"; });

// The service gets the elements reordered, and the answer carries them back.
constexpr MpSwAueRequestKind MPSWAUE_ADD_WUSK_TPA_DEV = with(
    listRequest(MPSW_TA_AUE_ADD_WUSK_TPA_DEV_REQ, 3, ANSWER_FIRST,
                {"MPSW_TA_AUE_ADD_WUSK_TPA_DEV_REQ received calling EcConvert_EcDevDeviceData_3_to_EcDevDeviceData_4() "
                 "and EcConvert_EcDevMgtData_1_to_EcDevMgtData_2 with dbEnv = %d, numberOfElements = %d",
                 {DBENV, ARG0}},
                {"EcConvert_EcDevDeviceData_3_to_EcDevDeviceData_4 returned: %d", {RAW}},
                {"MPSW_TA_AUE_ADD_WUSK_TPA_DEV_RSP sent with result = %d", {RESULT}}),
    [](MpSwAueRequestKind &k) {
      /* {deviceType, parentFroId, froId} -> {froId, parentFroId, deviceType} */
      k.order[0] = 2;
      // Order {2, 1, 0} is its own inverse. fillEntries writes entries[e + order[w]] = elements[e
      // + w], so a carried {7, 8, 9} reaches the service as {9, 8, 7} and returns to the sender as
      // {7, 8, 9}.
      k.order[2] = 0;
      // The answer's count is the element list's numberOfElements.
      k.response = MPSWAUE_RSP_ELEMENTS;
    });

// The output holds one record per element, the set word then MPSWAUE_DEVICES_PER_SET device words.
// The answer has one {set, device} pair per non-zero device of every record whose set word is not
// 0, so its count can be larger than the request's.
constexpr MpSwAueRequestKind MPSWAUE_GET_DEVICE_INFO = with(
    listRequest(MPSW_TA_AUE_GET_DEVICE_INFO_REQ, 1, ANSWER_FIRST,
                {"MPSW_TA_AUE_GET_DEVICE_INFO_REQ received calling EcGetDevices with dbEnv = %d, numOfElems=%d",
                 {DBENV, ARG0}},
                {"EcGetDevices returned: %d", {RAW}},
                {"MPSW_TA_AUE_GET_DEVICE_INFO_RSP sent with result = %d", {RESULT}}),
    [](MpSwAueRequestKind &k) { k.response = MPSWAUE_RSP_DEVICE_PAIRS; });

// No fixed words, so any signal holding its number fits. There is no received or returned text.
constexpr MpSwAueRequestKind MPSWAUE_CREATE_SUPPORT_SYSTEM_AVAILABLE = with(
    creationRequest(MPSW_TA_AUE_CREATE_SUPPORT_SYSTEM_AVAILABLE_REQ, 0,
                    {}, {}, {"MPSW_TA_AUE_CREATE_SUPPORT_SYSTEM_AVAILABLE_RSP sent with result = %d", {RESULT}}),
    [](MpSwAueRequestKind &k) {
      // Reset from the creation default, so no FRO id word is sent.
      k.response = MPSWAUE_RSP_RESULT;
      // Answers before the disconnect, unlike the other creation requests.
      k.disconnectFirst = ANSWER_FIRST;
    });

// The output has 2 * count zeroed words, with each even slot preloaded with the carried element.
// The answer's count is the service's call.count clamped to the range 0 to the request's count.
constexpr MpSwAueRequestKind MPSWAUE_CREATE_ANT_FEEDER_CABLE = with(
    listRequest(MPSW_TA_AUE_CREATE_ANT_FEEDER_CABLE_REQ, 1, ANSWER_FIRST,
                {"MPSW_TA_AUE_CREATE_ANT_FEEDER_CABLE_REQ received calling ecNprCreateAntFeedCable_5 with "
                 "dbEnv = %d, numOfElems=%d",
                 {DBENV, ARG0}},
                {"ecNprCreateAntFeedCable_5 returned: %d", {RAW}},
                {"MPSW_TA_AUE_CREATE_ANT_FEEDER_CABLE_RSP sent with result = %d", {RESULT}}),
    [](MpSwAueRequestKind &k) { k.response = MPSWAUE_RSP_CABLE_PAIRS; });

// The received text prints bbpFroId, but it is traced before the service runs, so it always shows
// -1. The FRO id set by the service first appears in the returned text.
constexpr MpSwAueRequestKind MPSWAUE_CREATE_BASEBAND_POOL =
    creationRequest(MPSW_TA_AUE_CREATE_BASEBAND_POOL_REQ, 2,
                    {"MPSW_TA_AUE_CREATE_BASEBAND_POOL_REQ received calling chcCreateBasebandPool() with dbEnv = %d : "
                     "bbpType = %d : bbpId = %d: bbpFroId= %d",
                     {DBENV, ARG0, ARG1, FRO_ID}},
                    {"chcCreateBasebandPool() returned: result = %d, bbpFroId = %d", {RAW, FRO_ID}},
                    {"MPSW_TA_AUE_CREATE_BASEBAND_POOL_RSP sent", {}});

// Two fixed words, auxPiuType and piuFroId. The received text's auxPiuFroId traces -1 as with
// MPSWAUE_CREATE_BASEBAND_POOL.
constexpr MpSwAueRequestKind MPSWAUE_CREATE_AUXPIU =
    creationRequest(MPSW_TA_AUE_CREATE_AUXPIU_REQ, 2,
                    {"MPSW_TA_AUE_CREATE_AUXPIU_REQ received calling ecCreateAuxPiu() with dbEnv = %d : "
                     "auxPiuType = %d : piuFroId = %d: auxPiuFroId = %d",
                     {DBENV, ARG0, ARG1, FRO_ID}},
                    {"ecCreateAuxPiu() returned: result = %d, auxPiuFroId = %d", {RAW, FRO_ID}},
                    {"MPSW_TA_AUE_CREATE_AUXPIU_RSP sent", {}});

// Two fixed words, groupType and auxPiuFroId. The received text's groupFroId traces -1 as with
// MPSWAUE_CREATE_BASEBAND_POOL.
constexpr MpSwAueRequestKind MPSWAUE_CREATE_DEVGRP =
    creationRequest(MPSW_TA_AUE_CREATE_DEVGRP_REQ, 2,
                    {"MPSW_TA_AUE_CREATE_DEVGRP_REQ received calling ecCreateGroup() with dbEnv = %d : "
                     "groupType = %d : auxPiuFroId = %d: groupFroId = %d",
                     {DBENV, ARG0, ARG1, FRO_ID}},
                    {"ecCreateGroup() returned: result = %d, groupFroId = %d", {RAW, FRO_ID}},
                    {"MPSW_TA_AUE_CREATE_DEVGRP_RSP sent", {}});

// Four fixed words, the most a received text can show through ARG0 to ARG3.
constexpr MpSwAueRequestKind MPSWAUE_CREATE_CABLE =
    creationRequest(MPSW_TA_AUE_CREATE_CABLE_REQ, 4,
                    {"MPSW_TA_AUE_CREATE_CABLE_REQ received calling ecNprCreateNujCable() with dbEnv = %d : "
                     "cableType = %d : objectAFroId = %d: objectAConnectorId = %d, objectBFroId = %d, cableFroId = %d",
                     {DBENV, ARG0, ARG1, ARG2, ARG3, FRO_ID}},
                    {"ecNprCreateNujCable() returned: result = %d, cableFroId = %d", {RAW, FRO_ID}},
                    {"MPSW_TA_AUE_CREATE_CABLE_RSP sent", {}});

namespace {

/* One kind per request of the list, in its order: MPSWAUE_<name>, the kind
** whose layout the size check uses. A request added to the list without
** its kind does not compile. */
#define MPSWAUE_KIND_OF(name, ...) &MPSWAUE_##name,
// Guarded variants such as MPSWAUE_CREATE_DEVICE_CONVERT are not entries here. They are reached
// only through table rows that point at them.
constexpr const MpSwAueRequestKind *kRequestKinds[] = {MPSW_TA_AUE_REQUEST_LIST(MPSWAUE_KIND_OF)};
#undef MPSWAUE_KIND_OF

/* Each kind carries its own request's number (and so its name). */
constexpr bool kindsMatchTheirRequests() {
  // Index i pairs the i-th kind with the i-th line of the list, so the two must be in the same
  // order.
  for (size_t i = 0; i < MPSW_TA_AUE_REQUEST_COUNT; i++)
    if (kRequestKinds[i]->number != MPSW_TA_AUE_REQUESTS[i].number || kRequestKinds[i]->name == nullptr) return false;
  // Every kind passed both the number and the name check.
  return true;
}
// Fails the build at the first kind out of step with its line.
static_assert(kindsMatchTheirRequests());

/* Each kind's layout has as many fixed and element words as the request
** list names (what the node program's help shows a user). */
constexpr bool layoutsMatchTheirWords() {
  // Compares word counts, not field names, so two fields swapped within a layout still pass.
  for (size_t i = 0; i < MPSW_TA_AUE_REQUEST_COUNT; i++)
    if (kRequestKinds[i]->fixedWords != mpswTaAueWordCount(MPSW_TA_AUE_REQUESTS[i].fields) ||
        kRequestKinds[i]->elementWords != mpswTaAueWordCount(MPSW_TA_AUE_REQUESTS[i].elementFields))
      return false;
  // Each layout matches its line.
  return true;
}
// A kind whose layout disagrees with the request list stops the build.
static_assert(layoutsMatchTheirWords());

}  // namespace

// MPSWAUE_handleRequestFrom uses this kind for the size checks and then takes the kind of the row
// it finds. A null return leaves the signal to the frame as unexpected.
const MpSwAueRequestKind *MPSWAUE_requestKind(SIGSELECT number) {
  // The first kind with the number wins, which is the listed base kind, never a guarded variant.
  for (const MpSwAueRequestKind *kind : kRequestKinds)
    if (kind->number == number) return kind;
  // A number not on the request list.
  return nullptr;
}
