/*
** The conversion service frame shared by Vesmar's MPSWAUE_main and Qolden's
** MPSWSYSCONSTAUE_main: the service record, its states, the upgrade-trigger
** state machine with its failure exit and error-status check, and the hooks
** through which each service plugs in its own trigger runs and requests.
*/
#pragma once

#include <cstddef>
#include <cstdint>

#include "conversion_context.h"
#include "conversion_steps.h"
#include "kernel.h"
#include "upgrade_control_proxy.h"

enum MpSwAueState : uint32_t {
  MPSWAUE_ALLOCATED = 0,
  MPSWAUE_NOT_INITIATED = 1,
  MPSWAUE_INITIATED = 2,
  MPSWAUE_CONVERTED = 3,
  MPSWAUE_FINISHED = 4,
  MPSWAUE_COMPLETED = 5,
};

/* The service record, one per service process, allocated once. */
struct MpSwAueSelf {
  uint32_t MPSWAUE_state;
  VirtaUciHandle *uciHandle;
  DbClientEnvironment *dbEnv;
  char reason[SUE_REASON_SIZE]; /* what the steps of a run write, for the confirmation */
  uint32_t selectedPv;
};
/* The record is 272 bytes on the 32-bit target. */
static_assert(sizeof(void *) != 4 || (offsetof(MpSwAueSelf, reason) == 12 && sizeof(MpSwAueSelf) == 272));
/* The trigger's confirmation carries the reason the record holds whole. */
static_assert(SUE_REASON_SIZE <= UCI_TEXT_LENGTH);

/* One entry of a trigger run's list: its position in the full list (from 1),
** the step, and the name its failure message carries; and where that name
** is not the step's own, the name of the step's row in its family. */
struct SueListEntry {
  uint32_t position;
  SueStep step;
  const char *name;
  const char *rowName = nullptr;
};

/* What a service plugs into the frame. Runs confirm their trigger
** themselves; requests may be null (Qolden has none). */
struct MpSwAueService {
  const char *unit;            /* trace unit of the frame */
  const char *receivedName;    /* name in the received-signal trace */
  const char *subscriberName;  /* given to VirtaUci2_subscribe */
  const char *doneText;        /* group-4 text after CONFIRMED */
  const char *finishStateText; /* group-13 text on FINISH, with %d for the state */
  bool zbtInitiate;            /* "ZBTINITIATE" is a known trigger */
  void (*convert)(MpSwAueSelf *self_p, SIGNAL *trigger);
  void (*finish)(MpSwAueSelf *self_p, SIGNAL *trigger);
  void (*zbtInitiate_run)(MpSwAueSelf *self_p, SIGNAL *trigger);
  /* TRUE when the signal was one of the service's requests (then handled);
  ** FALSE leaves it to the frame as an unexpected signal. */
  BOOL (*request)(MpSwAueSelf *self_p, SIGNAL *signal);
};

/* Runs the service process for ever. */
[[noreturn]] void MPSWAUE_runService(const MpSwAueService &service);

void MPSWAUE_resetDbClientEnvironment(MpSwAueSelf *self_p);
BOOL MPSWAUE_strncmp(const void *a, const void *b, size_t n);
/* The trigger name of an indication (byte 36), terminated within the signal. */
const char *MPSWAUE_triggerName(SIGNAL *trigger);
/* Runs a list of steps as the trigger runs do: reset before each step, stop
** at the first FALSE with "%s failed during conversion." (marking) and a
** confirmation with result 1 and reason. TRUE when every step succeeded. */
BOOL MPSWAUE_runList(MpSwAueSelf *self_p, SIGNAL *trigger, const SueListEntry *list, size_t count);
void MPSWAUE_confirm(MpSwAueSelf *self_p, SIGNAL *trigger, uint32_t result, const char *text);

/* Vesmar's process. */
[[noreturn]] void MPSWAUE_main();
