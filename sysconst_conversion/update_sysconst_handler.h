/*
** Conversion of the system-constants table BcNmSysConstHandlerC_1 (unit
** Update_BcNmSysConstHandlerC_1): Qolden's only conversion step.
**
** The table's single row holds the node's system constants as one text of
** pieces "key:value" separated by ","; the step keeps the constants 1000 to
** 1009, in that order, and writes the shortened text back into the same
** row with one update statement.
*/
#pragma once

#include <cstddef>

#include "conversion_context.h"
#include "system_constants_table.h"

/* The longest kept text; the buffer holds one more byte for its terminator. */
constexpr size_t SYSCONST_KEPT_SIZE = 400;

/* TRUE when the table was converted or is absent, FALSE on failure. */
BOOL Update_BcNmSysConstHandlerC_1(DbClientEnvironment *dbEnv, char *reason);

/* Appends "key:value" for each of the keys 1000 to 1009 found in constants,
** separated by ",", to out (which the caller zeroes and which holds size + 1
** bytes). 1 on success, 0 when the text is malformed or the kept text would
** be longer than size characters. */
int GetSystemConstantsToKeep(const char *constants, char *out, size_t size);

/* Looks the key up in constants. 1 when the text is well formed up to the
** key, with value holding the key's value (an empty text when the key is
** absent); 0 when it is malformed, or when the value does not fit the
** valueSize bytes of value. */
int FindSystemConstant(const char *key, const char *constants, char *value, size_t valueSize);

/* Completion of the update statement (context: a SueOpContext). */
void BcNmSueOpFinished(void *context);
