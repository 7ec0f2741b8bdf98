/*
** What the conversion services and the conversion steps agree on: the
** signature of a step that a trigger run or a request calls, and the element
** list that a request hands to the steps it drives.
**
** The services (the frame Vesmar and Qolden share, Vesmar's runs and request
** service) call steps through these types; the table families define them.
*/
#pragma once

#include <cstdint>

#include "conversion_context.h"

/* A conversion, creation or Finish step of a trigger run: (dbEnv, reason)
** -> TRUE when it converted its table or had nothing to do, FALSE when it
** failed; a failing step may leave a text of at most 255 characters in
** reason (SUE_REASON_SIZE). */
using SueStep = BOOL (*)(DbClientEnvironment *dbEnv, char *reason);

/* The element list of a request: a heap copy of the request's element
** array, which the request handler builds and releases. numberOfElements is
** the request's element count (0, and elements null, when it gives none);
** each element is the request's group of words, in the order the step
** reads them. */
struct MpSwAueElementList {
  int32_t numberOfElements;
  int32_t *elements;
};

/* A step that a request drives with its elements. */
using SueRequestStep = BOOL (*)(DbClientEnvironment *dbEnv, char *reason, MpSwAueElementList *list);
