/*
** The module's request table: one row per request whose table service
** exists, in any order (request_service.h says how a row is written and
** what each request's service is called with). A request without a row is
** answered with result 1.
*/
#include "request_service.h"

#include "baseband_pool_tables.h"
#include "group_tables.h"

namespace {

BOOL createBasebandPool(MpSwAueRequestCall *call) {
  return chcCreateBasebandPool(call->dbEnv, call->args[0], static_cast<uint32_t>(call->args[1]), &call->froId);
}

BOOL createDeviceGroup(MpSwAueRequestCall *call) {
  return ecCreateGroup(call->dbEnv, call->args[0], call->args[1], &call->froId);
}

}  // namespace

const MpSwAueRequestDescriptor mpswAueRequestTable[] = {
    {&MPSWAUE_CREATE_BASEBAND_POOL, createBasebandPool, {}},
    {&MPSWAUE_SET_QNIV_CONF_GROUP, MPSWAUE_listService<EcConvert_EcGrpResMgrQnivData_1_to_EcGrpResMgrQnivData_2>, {}},
    {&MPSWAUE_CREATE_DEVGRP, createDeviceGroup, {}},
    {nullptr, nullptr, {}}, /* end of the table */
};
