/*
** The module's request table: one row per request whose table service
** exists, in any order (request_service.h says how a row is written and
** what each request's service is called with). A request without a row is
** answered with result 1.
*/
#include "request_service.h"

#include "antenna_branch_equipment_tables.h"
#include "aux_piu_requests.h"
#include "aux_piu_tables.h"
#include "baseband_pool_tables.h"
#include "device_set_requests.h"
#include "group_tables.h"
#include "cable_services.h"
#include "cable_tables.h"
#include "reference_model_tables.h"
#include "sector_antenna_creation.h"
#include "sector_antenna_tables.h"
#include "sector_tables.h"
#include "device_information.h"
#include "device_management_tables.h"
#include "device_requests.h"
#include "device_tables.h"

namespace {

// Reorders the request words for the call: with words {parent, piu, type} after the signal number,
// ecCreateAlmDeviceSet gets (type, parent, piu). The new FRO id goes into froId, which stays -1 in
// the response unless the call writes it.
BOOL createDeviceSet(MpSwAueRequestCall *call) {
  return ecCreateAlmDeviceSet(call->dbEnv, call->args[2], call->args[0], call->args[1], &call->froId, call->reason);
}

// The device type, args[1], is passed before the device set FRO id, args[0]. This row serves only
// deviceSetFroId other than -1; a -1 request goes to the CREATE_DEVICE_CONVERT row, whose
// follow-ups do the work.
BOOL createDevice(MpSwAueRequestCall *call) {
  return ecCreateDevice_2(call->dbEnv, call->args[1], call->args[0], &call->froId);
}

// ecGetDevices reads the copied elements and fills one record of 1 + MPSWAUE_DEVICES_PER_SET words
// per element into output. For example, 3 elements use 3 × 11 = 33 zero-filled words.
BOOL getDeviceInfo(MpSwAueRequestCall *call) {
  return ecGetDevices(call->dbEnv, call->reason, call->list.numberOfElements, MPSWAUE_DEVICES_PER_SET,
                      call->list.elements, call->output);
}

// The cast turns a negative bbpId word into a large unsigned value; for example, -1 becomes
// 4294967295.
BOOL createBasebandPool(MpSwAueRequestCall *call) {
  return chcCreateBasebandPool(call->dbEnv, call->args[0], static_cast<uint32_t>(call->args[1]), &call->froId);
}

// The arguments keep the request's order, and the new group FRO id goes into froId.
BOOL createDeviceGroup(MpSwAueRequestCall *call) {
  return ecCreateGroup(call->dbEnv, call->args[0], call->args[1], &call->froId);
}

// The arguments keep the request's order, and the new aux piu FRO id goes into froId.
BOOL createAuxPiu(MpSwAueRequestCall *call) {
  return ecCreateAuxPiu(call->dbEnv, call->args[0], call->args[1], &call->froId);
}

// count is the n the request asked for. The cast lets the service write its n FRO ids as unsigned
// words straight into the zero-filled int32_t output.
BOOL createSectorAntennas(MpSwAueRequestCall *call) {
  return EcCreate_EcNprSectorAntennaData_1(call->dbEnv, call->reason, call->count,
                                           reinterpret_cast<uint32_t *>(call->output));
}

// ecUpdateAuxPiuType runs first, and the aux piu conversion runs only when the update did not
// handle the tables itself. The row's three XpuAuxPiuData follow-ups run only if this returns
// TRUE.
BOOL setAuxPiuTypeKwtr(MpSwAueRequestCall *call) {
  return MPSWAUE_auxPiuTypeService(call, ecUpdateAuxPiuType, EcConvert_EcNehAuxPiuData_8_to_EcXpuAuxPiuData_1);
}

// count is both in and out: it enters as n and leaves as the c pairs written, each
// {antFeedCableFroId, 0}.
BOOL createAntFeederCables(MpSwAueRequestCall *call) { return ecCreateCable(call->dbEnv, call->output, &call->count); }

// args[0], the cable type, is not passed here; it is only traced.
BOOL createCable(MpSwAueRequestCall *call) {
  return ecCreateNujCable(call->dbEnv, call->args[1], call->args[2], call->args[3], &call->froId);
}

}  // namespace

// Rows may come in any order, but the final row with a null kind must stay, because it ends the
// table. An empty {} leaves every follow-up null. The CREATE_DEVICE_CONVERT row has no service, so
// only its three traced follow-ups run.
const MpSwAueRequestDescriptor mpswAueRequestTable[] = {
    {&MPSWAUE_CREATE_DEVICE_SET, createDeviceSet, {}},
    {&MPSWAUE_SET_AUTYPE_KWTR, setAuxPiuTypeKwtr,
     {MPSWAUE_FOLLOW_UP(EcConvert_EcXpuAuxPiuData_1_to_EcXpuAuxPiuData_2),
      MPSWAUE_FOLLOW_UP(EcConvert_EcXpuAuxPiuData_2_to_EcXpuAuxPiuData_3),
      MPSWAUE_FOLLOW_UP(EcConvert_EcXpuAuxPiuData_3_to_EcXpuAuxPiuData_4)}},
    {&MPSWAUE_CREATE_SA, createSectorAntennas, {}},
    {&MPSWAUE_SET_ANTENNA_DATA, MPSWAUE_listService<EcConvert_EcNprSectorAntennaData_1_to_EcNprSectorAntennaData_2>,
     {}},
    {&MPSWAUE_SET_QEB, MPSWAUE_listService<EcConvert_EcNprSectorAntennaData_2_to_EcNprSectorAntennaData_3>, {}},
    {&MPSWAUE_CREATE_DEVICE, createDevice, {}},
    {&MPSWAUE_CREATE_DEVICE_CONVERT, nullptr,
     {MPSWAUE_FOLLOW_UP_TRACED(EcConvert_EcDevDeviceData_4_to_EcDevDeviceData_5, MPSWAUE_DEVICE_DATA_DONE_TEXTS[0]),
      MPSWAUE_FOLLOW_UP_TRACED(EcConvert_EcDevDeviceData_5_to_EcDevDeviceData_6, MPSWAUE_DEVICE_DATA_DONE_TEXTS[1]),
      MPSWAUE_FOLLOW_UP_TRACED(EcConvert_EcDevDeviceData_6_to_EcDevDeviceData_7, MPSWAUE_DEVICE_DATA_DONE_TEXTS[2])}},
    {&MPSWAUE_SET_OUTPUTPOWER, MPSWAUE_listService<EcConvert_EqcNehDeviceData_2_to_EcDevDeviceData_1>, {}},
    {&MPSWAUE_SET_DEVICE_DATA, MPSWAUE_listService<EcConvert_EcDevDeviceData_1_to_EcDevDeviceData_2>,
     {MPSWAUE_FOLLOW_UP(EcConvert_EqcNehDevMgtData_1_to_EcDevMgtData_1),
      MPSWAUE_FOLLOW_UP(EcConvert_EcDevDeviceData_2_to_EcDevDeviceData_3)}},
    {&MPSWAUE_ADD_WUSK_TPA_DEV, MPSWAUE_listService<EcConvert_EcDevDeviceData_3_to_EcDevDeviceData_4>,
     {MPSWAUE_FOLLOW_UP(EcConvert_EcDevMgtData_1_to_EcDevMgtData_2)}},
    {&MPSWAUE_GET_DEVICE_INFO, getDeviceInfo, {}},
    {&MPSWAUE_CREATE_BASEBAND_POOL, createBasebandPool, {}},
    {&MPSWAUE_SET_QNIV_CONF_GROUP, MPSWAUE_listService<EcConvert_EcGrpResMgrQnivData_1_to_EcGrpResMgrQnivData_2>, {}},
    {&MPSWAUE_CREATE_DEVGRP, createDeviceGroup, {}},
    {&MPSWAUE_CREATE_AUXPIU, createAuxPiu, {}},
    {&MPSWAUE_SET_PARENTID_AB,
     MPSWAUE_listService<EcConvert_EqcNprAntennaBranchData_2_to_EcNprAntennaBranchData_3>,
     {MPSWAUE_FOLLOW_UP(EcConvert_EcNprAntennaBranchData_3_to_EcNprAntennaBranchData_4),
      MPSWAUE_FOLLOW_UP(EcConvert_EcNprAntennaBranchData_4_to_EcNprAntennaBranchData_5)}},
    {&MPSWAUE_SET_SECTOR_ID, MPSWAUE_listService<EcConvert_EcNprSectorData_2_to_EcNprSectorData_3>,
     {MPSWAUE_FOLLOW_UP(EcConvert_EcNprSectorData_3_to_EcNprSectorData_4),
      MPSWAUE_FOLLOW_UP(EcConvert_EcNprSectorData_4_to_EcNprSectorData_5)}},
    {&MPSWAUE_SET_SECTOR_ID_2, MPSWAUE_listService<EcConvert_EcNprSectorData_5_to_EcNprSectorData_6>,
     {MPSWAUE_FOLLOW_UP(EcConvert_EcNprSectorData_6_to_EcNprSectorData_7)}},
    {&MPSWAUE_SET_CABLE_DATA, MPSWAUE_listService<EcConvert_EqcNprRfCableData_2_to_EcNprRfCableData_1>, {}},
    {&MPSWAUE_CREATE_SUPPORT_SYSTEM_AVAILABLE, MPSWAUE_stepService<EcConvert_EcNehSupportSysData_1_Create_Force_False>,
     {}},
    {&MPSWAUE_CREATE_ANT_FEEDER_CABLE, createAntFeederCables, {}},
    {&MPSWAUE_CREATE_CABLE, createCable, {}},
    {nullptr, nullptr, {}}, /* end of the table */
};
