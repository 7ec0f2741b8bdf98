/*
** The conversion context that every table-library call and every conversion
** step takes (argument dbEnv), and the TRUE/FALSE results of the conversion
** code. The step signatures and the request element list are the services'
** (conversion_steps/conversion_steps.h).
**
** A failing step or library call may leave a reason for the trigger's
** confirmation in a buffer of SUE_REASON_SIZE characters, the one size
** every writer of a reason bounds its text by.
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

/* The size of a step's reason: 255 characters and the end. */
constexpr size_t SUE_REASON_SIZE = 256;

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

/* The context is 56 bytes on the 32-bit target, the batch word its last. */
static_assert(sizeof(void *) != 4 ||
              (sizeof(DbClientEnvironment) == 56 && offsetof(DbClientEnvironment, statementBatch) == 52));
