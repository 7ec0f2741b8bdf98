/*
** Tarnik's named trace objects: 28 handles that the application code reads,
** and one definition hook per handle. The module's late hook list runs 26
** of the hooks in a fixed order after lmStartRoutine (modules/
** tarnik_config.cpp); the hooks of handles 25 and 27 are in no list.
*/
#pragma once

#include "te_handlers.h"

constexpr unsigned TARNIK_TRACE_OBJECT_COUNT = 28;

extern TeObject *tarnikTraceObjects[TARNIK_TRACE_OBJECT_COUNT];
extern const char *const tarnikTraceObjectNames[TARNIK_TRACE_OBJECT_COUNT];

/* Defines the named trace object of one handle. */
template <unsigned Handle>
void traceObjectStartHook() {
  static_assert(Handle < TARNIK_TRACE_OBJECT_COUNT);
  teDefineObject(tarnikTraceObjectNames[Handle], &tarnikTraceObjects[Handle]);
}
