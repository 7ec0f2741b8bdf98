/*
** The small SQL routines of the CEM table conversions (see
** cem_statements.h): two instances of the shared statement routines, each
** with its own pending counter and texts.
*/
#include "cem_statements.h"

#include "database_access.h"
#include "sql_text.h"
#include "sue_statements.h"
#include "sue_step.h"
#include "te_handlers.h"

namespace {

// Default trace unit for both statement sets; the sccSue set swaps in the running step's name on
// each call.
constexpr char TE_UNIT[] = "SccCemSueSmallSqlApi";

// Each set is a separate object with its own counters, so SccCemSueSynchronize waits only for
// statements sent through SccCemSuePrepareAction, never for those of the sccSue set.
SueStatementSet sccCemSue{TE_UNIT, &SueTexts_SccCemSue, 0, 0};
using SccCemSue = SueStatements<sccCemSue>;

SueStatementSet sccSue{TE_UNIT, &SueTexts_sccSue, 0, 0};
using SccSue = SueStatements<sccSue>;

}  // namespace

DbiHandle SccCemSuePrepareAction(DbClientEnvironment *dbEnv, const char *statement) {
  return SccCemSue::execute(dbEnv, statement);
}

BOOL SccCemSueSynchronize(DbClientEnvironment *dbEnv) { return SccCemSue::synchronize(dbEnv); }

void SccCemSueTransactionFinished(void *record) { SccCemSue::transactionFinished(record); }

DbiHandle sccSuePrepareAction(DbClientEnvironment *dbEnv, const char *statement) {
  const SueStepContext *step = sueRunningStep();
  // Outside a running step the unit falls back to TE_UNIT.
  sccSue.unit = step != nullptr ? step->row->name : TE_UNIT;
  return SccSue::execute(dbEnv, statement);
}

BOOL sccSueSynchronize(DbClientEnvironment *dbEnv) { return SccSue::synchronize(dbEnv); }

BOOL SccCemSueTableExists(DbClientEnvironment *dbEnv, const char *pattern, uint32_t *present, char *) {
  TE_ENTRY_TRACE("SccCemSueTableExists");
  *present = 0;
  // The fixed prefix takes 40 of the 200 bytes, leaving the rest for the quoted pattern.
  char buffer[200];
  SqlText sql;
  sqlTextInit(&sql, buffer, sizeof buffer);
  sqlAppend(&sql, "select name from tables where name like ");
  sqlAppendLiteral(&sql, pattern);
  BOOL result = FALSE;
  // An over-long pattern is never sent; the result stays FALSE.
  if (sql.overflow)
    TE_TRACEF(TE_ERROR, "Table name pattern too long: %.100s", pattern);
  else
    result = BlibSueAskCatalogue(dbEnv, buffer, present);
  TE_RETURN_TRACE();
  return result;
}
