/*
** Tarnik's named trace objects (see trace_objects.h).
*/
#include "trace_objects.h"

// Null until each object is set up; an object and its name share an index.
TeObject *tarnikTraceObjects[TARNIK_TRACE_OBJECT_COUNT] = {};

// One name per index, in order: entry n is TNK_TRACE_ followed by n in two digits, up to 27.
const char *const tarnikTraceObjectNames[TARNIK_TRACE_OBJECT_COUNT] = {
    "TNK_TRACE_00", "TNK_TRACE_01", "TNK_TRACE_02", "TNK_TRACE_03", "TNK_TRACE_04", "TNK_TRACE_05", "TNK_TRACE_06",
    "TNK_TRACE_07", "TNK_TRACE_08", "TNK_TRACE_09", "TNK_TRACE_10", "TNK_TRACE_11", "TNK_TRACE_12", "TNK_TRACE_13",
    "TNK_TRACE_14", "TNK_TRACE_15", "TNK_TRACE_16", "TNK_TRACE_17", "TNK_TRACE_18", "TNK_TRACE_19", "TNK_TRACE_20",
    "TNK_TRACE_21", "TNK_TRACE_22", "TNK_TRACE_23", "TNK_TRACE_24", "TNK_TRACE_25", "TNK_TRACE_26", "TNK_TRACE_27",
};
