/*
** The conversion context that every table-library call and every conversion
** step takes (argument dbEnv), and the TRUE/FALSE results of the conversion
** code.
**
** A conversion service allocates one DbClientEnvironment for its life, puts
** the database client handle into it and hands it to the library, which
** keeps the connection, the handle of the query whose rows are being read,
** and the flags through which the database client's callbacks tell a
** waiting operation what happened.
*/
#pragma once

#include <cstddef>
#include <cstdint>

#include "database_api.h"

using BOOL = int;
constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

struct DbClientEnvironment {
  DbiHandle clientHandle;      /* from dbiGetClient; given to dbiConnect and dbiDispatch */
  DbiHandle connectionHandle;  /* from dbiConnect */
  DbiHandle activeQueryHandle; /* the query whose row callbacks read columns */
  uint32_t connected;          /* 1 while the connection is open */
  uint32_t done;               /* 1 when the awaited single operation has completed */
  uint32_t error;              /* 1 after any failure a callback reported */
  uint32_t *present;           /* the present flag of the table check under way */
  uint32_t spare[6];
  uint32_t statementBatch;     /* cleared with the done flag before a batch of statements */
};

/* The context is 56 bytes on the 32-bit target. */
static_assert(sizeof(void *) != 4 || sizeof(DbClientEnvironment) == 56);

/* A conversion, creation or Finish step of a trigger run: (dbEnv, reason)
** -> TRUE when it converted its table or had nothing to do, FALSE when it
** failed; a failing step may leave a text of at most 255 characters in
** reason. */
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
