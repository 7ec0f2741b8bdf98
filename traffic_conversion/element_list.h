/*
** The element list that the request service hands to a request-driven
** conversion step: the count and a private copy of the elements a request
** carried, in the word order the step reads them.
**
** The request service builds the list for one request and releases the
** copy when the request has been handled; a step may write into the
** elements (a creation step puts the new FRO id of each element there) but
** keeps no pointer to them.
*/
#pragma once

#include <cstdint>

#include "conversion_context.h"

struct MpSwAueElementList {
  int32_t numberOfElements; /* 0 for an empty list */
  int32_t *elements;        /* numberOfElements elements of fixed width; null when empty */
};

/* A request-driven step: (dbEnv, reason, list) -> TRUE done or nothing to do, FALSE failed. */
using MpSwAueListStep = BOOL (*)(DbClientEnvironment *dbEnv, char *reason, MpSwAueElementList *list);
