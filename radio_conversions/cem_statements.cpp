/*
** The small SQL routines of the CEM table conversions (see
** cem_statements.h): an instance of the shared statement routines with
** this unit's own pending counter and texts.
*/
#include "cem_statements.h"

#include "database_access.h"
#include "sql_text.h"
#include "sue_statements.h"
#include "te_handlers.h"

namespace {

constexpr char TE_UNIT[] = "SccCemSueSmallSqlApi";

SueStatementSet sccCemSue{TE_UNIT, &SueTexts_SccCemSue, 0, 0};
using SccCemSue = SueStatements<sccCemSue>;

}  // namespace

DbiHandle SccCemSuePrepareAction(DbClientEnvironment *dbEnv, const char *statement) {
  return SccCemSue::execute(dbEnv, statement);
}

BOOL SccCemSueSynchronize(DbClientEnvironment *dbEnv) { return SccCemSue::synchronize(dbEnv); }

void SccCemSueTransactionFinished(void *record) { SccCemSue::transactionFinished(record); }

BOOL SccCemSueTableExists(DbClientEnvironment *dbEnv, const char *pattern, uint32_t *present, char *) {
  TE_ENTRY_TRACE("SccCemSueTableExists");
  *present = 0;
  char buffer[200];
  SqlText sql;
  sqlTextInit(&sql, buffer, sizeof buffer);
  sqlAppend(&sql, "select name from tables where name like ");
  sqlAppendLiteral(&sql, pattern);
  BOOL result = FALSE;
  if (sql.overflow)
    TE_TRACEF(TE_ERROR, "Table name pattern too long: %.100s", pattern);
  else
    result = BlibSueAskCatalogue(dbEnv, buffer, present);
  TE_RETURN_TRACE();
  return result;
}
