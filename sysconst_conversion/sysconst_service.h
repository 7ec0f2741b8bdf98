/*
** Qolden's conversion service (unit ZbtTASwSysConstAue): the shared service
** frame with Qolden's names and trigger runs. "CONVERT" runs the
** system-constants step; "FINISH" has nothing to drop and only confirms;
** "ZBTINITIATE" is not a trigger of this service, and it serves no requests.
*/
#pragma once

#include "mpswaue_service.h"

/* What Qolden plugs into the frame. */
extern const MpSwAueService MPSWSYSCONSTAUE_service;

/* The trigger runs. */
void MPSWSYSCONSTAUE_sueConvert(MpSwAueSelf *self_p, SIGNAL *trigger);
void MPSWSYSCONSTAUE_sueFinish(MpSwAueSelf *self_p, SIGNAL *trigger);

/* Qolden's static process. */
[[noreturn]] void MPSWSYSCONSTAUE_main();
