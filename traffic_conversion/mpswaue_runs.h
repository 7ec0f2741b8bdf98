/*
** Vesmar's trigger runs: CONVERT (the list, the publication of the request
** service "mpswtaaue", the log directories), FINISH and ZBTINITIATE, and the
** lists of steps they call.
*/
#pragma once

#include <vector>

#include "mpswaue_service.h"

constexpr SIGSELECT MPSWAUE_HUNT_SIG = 0x103E3DA;
constexpr SIGSELECT NS_PUBLISH_REQ = 31600;
constexpr SIGSELECT NS_PUBLISH_RSP = 31601;

/* The step lists in their fixed order, holding every step that exists;
** each entry carries its position in the full list. */
extern const std::vector<SueListEntry> MPSWAUE_convertList;    /* of 162 */
extern const std::vector<SueListEntry> MPSWAUE_finishList;     /* of 177 */
extern const std::vector<SueListEntry> MPSWAUE_zbtInitiateList; /* of 3 */
constexpr uint32_t MPSWAUE_CONVERT_STEPS = 162;
constexpr uint32_t MPSWAUE_FINISH_STEPS = 177;
constexpr uint32_t MPSWAUE_ZBT_STEPS = 3;

/* Vesmar's service as MPSWAUE_main runs it. */
extern const MpSwAueService MPSWAUE_service;

void MPSWAUE_sueConvert(MpSwAueSelf *self_p, SIGNAL *trigger);
void MPSWAUE_sueFinish(MpSwAueSelf *self_p, SIGNAL *trigger);
void MPSWAUE_sueZbtInitiateConvert(MpSwAueSelf *self_p, SIGNAL *trigger);
/* The same runs over a given list (the service runs its own lists). */
void MPSWAUE_sueConvertList(MpSwAueSelf *self_p, SIGNAL *trigger, const std::vector<SueListEntry> &list);
void MPSWAUE_sueFinishList(MpSwAueSelf *self_p, SIGNAL *trigger, const std::vector<SueListEntry> &list);
void MPSWAUE_sueZbtInitiateList(MpSwAueSelf *self_p, SIGNAL *trigger, const std::vector<SueListEntry> &list);
BOOL MPSWAUE_createDir();
BOOL makeDirectory(const char *path);
