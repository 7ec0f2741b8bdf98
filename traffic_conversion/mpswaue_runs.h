/*
** Vesmar's trigger runs: CONVERT (the list, the publication of the request
** service "mpswtaaue", the log directories), FINISH and ZBTINITIATE over the
** lists of steps they call (sue_lists.h).
*/
#pragma once

#include <cstdint>
#include <span>

#include "mpswaue_service.h"
#include "sue_lists.h"

constexpr SIGSELECT MPSWAUE_HUNT_SIG = 0x103E3DA;
constexpr SIGSELECT NS_PUBLISH_REQ = 31600;
constexpr SIGSELECT NS_PUBLISH_RSP = 31601;

/* The number of steps of each list (sue_lists.h). */
constexpr uint32_t MPSWAUE_CONVERT_STEPS = MPSWAUE_convertList.size();
constexpr uint32_t MPSWAUE_FINISH_STEPS = MPSWAUE_finishList.size();
constexpr uint32_t MPSWAUE_ZBT_STEPS = MPSWAUE_zbtInitiateList.size();

/* Vesmar's service as MPSWAUE_main runs it. */
extern const MpSwAueService MPSWAUE_service;

void MPSWAUE_sueConvert(MpSwAueSelf *self_p, SIGNAL *trigger);
void MPSWAUE_sueFinish(MpSwAueSelf *self_p, SIGNAL *trigger);
void MPSWAUE_sueZbtInitiateConvert(MpSwAueSelf *self_p, SIGNAL *trigger);
/* The same runs over a given list (the service runs its own lists). */
void MPSWAUE_sueConvertList(MpSwAueSelf *self_p, SIGNAL *trigger, std::span<const SueListEntry> list);
void MPSWAUE_sueFinishList(MpSwAueSelf *self_p, SIGNAL *trigger, std::span<const SueListEntry> list);
void MPSWAUE_sueZbtInitiateList(MpSwAueSelf *self_p, SIGNAL *trigger, std::span<const SueListEntry> list);
BOOL MPSWAUE_createDir();
BOOL makeDirectory(const char *path);
