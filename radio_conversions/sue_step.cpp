/*
** The step engine (see sue_step.h): runs a step from its row, one function
** per style, and the longhand chain that style B and SueConvertTable share.
*/
#include "sue_step.h"

#include "database_access.h"
#include "sue_common.h"
#include "te_handlers.h"

// The fallback texts for the longhand chain and for the non-drop checked Finish when a row names
// none. Its absent text is null, so a missing table traces nothing.
const SueStepTexts kSueStandardTexts = {
    "Failed to create old resource mgr table",
    "Failed to create new resource mgr table",
    "Call to BlibSueCheckTable failed for table: %s",
    nullptr,
    "Call to BlibSueRemoveTable failed for table: %s",
    "Deleted table '%s'",
};

// Only the two create-failure texts differ from kSueStandardTexts. The check, remove and removed
// texts are taken over from it.
const SueStepTexts kSueNodeResourceMgrTexts = {
    "Failed to create old node resource mgr table",
    "Failed to create new node resource mgr table",
    kSueStandardTexts.checkFailed,
    nullptr,
    kSueStandardTexts.removeFailed,
    kSueStandardTexts.removed,
};

// The same as the standard texts except removeFailed, which names BlibSueRemoveOldTable.
// checkedFinish picks this set for SUE_FINISH_CHECKED_DROP rows that give no texts of their own.
const SueStepTexts kSueDropFinishTexts = {
    kSueStandardTexts.createOldFailed,
    kSueStandardTexts.createNewFailed,
    kSueStandardTexts.checkFailed,
    nullptr,
    "Call to BlibSueRemoveOldTable failed for table: %s",
    kSueStandardTexts.removed,
};

namespace {

/* Steps trace under their own name as the unit. */
#define STEP_TRACE(unit, group, text)                                          \
  do {                                                                         \
    if (TE_ON(group)) teTrace((group), (unit), __LINE__, (text), teCurrentObject); \
  } while (0)
// teSprintf runs only when the group is on, so a format and its arguments cost nothing while
// tracing is off.
#define STEP_TRACEF(unit, group, ...)                                                            \
  do {                                                                                           \
    if (TE_ON(group)) teTrace((group), (unit), __LINE__, teSprintf(__VA_ARGS__), teCurrentObject); \
  } while (0)

// Traced at TE_INFO when the longhand read finds no old table. The step still succeeds.
constexpr char kNotPresent[] = "Source table '%s' not present in DB, conversion not needed";

/* ---- style A ---- */

BOOL modify(const SueStepRow *row, DbClientEnvironment *dbEnv, char *reason) {
  // Both layouts go to the library as first column plus count, converted from the row's
  // SueTemplate.
  const SueTemplate &from = row->oldColumns;
  const SueTemplate &to = row->newColumns;
  switch (row->style) {
    // Each library variant takes the same arguments in the same order. Only MaxRows adds the row's
    // capacity.
    case SUE_MODIFY_INT_ONLY:
      return BlibSueModifyTableIntOnly(row->oldTable, from.columns, from.count, row->newTable, to.columns, to.count,
                                       dbEnv, reason);
    case SUE_MODIFY_MAX_ROWS:
      return BlibSueModifyTableMaxRows(row->oldTable, from.columns, from.count, row->newTable, to.columns, to.count,
                                       dbEnv, reason, row->capacity);
    case SUE_MODIFY_INT_BIG:
      return BlibSueModifyIntBigTable(row->oldTable, from.columns, from.count, row->newTable, to.columns, to.count,
                                      dbEnv, reason);
    // Also reached by SUE_CHECKED_MODIFY through checkedModify, which therefore ends in plain
    // BlibSueModifyTable.
    default:
      return BlibSueModifyTable(row->oldTable, from.columns, from.count, row->newTable, to.columns, to.count, dbEnv,
                                reason);
  }
}

BOOL checkedModify(const SueStepRow *row, DbClientEnvironment *dbEnv, char *reason) {
  uint32_t present = 0;
  // A failed presence check returns FALSE with reason passed to the check. An absent table returns
  // TRUE without calling the library.
  if (!SueCheckSourceTable(dbEnv, row->oldTable, &present, reason)) return FALSE;
  if (present == 0) return TRUE;
  return modify(row, dbEnv, reason);
}

/* ---- styles B and C ---- */

BOOL longhand(const SueStepRow *row, DbClientEnvironment *dbEnv) {
  // Passes every optional row field through to the chain. reason is not handed on, so it stays as
  // the caller left it.
  SueLonghand options = {row->name, row->capacity, row->flags, row->texts, row->context};
  return sueLonghandConvert(&options, row->oldTable, row->oldColumns, row->newTable, row->newColumns, dbEnv);
}

BOOL generic(const SueStepRow *row, DbClientEnvironment *dbEnv, char *reason) {
  uint32_t present = 0;
  if (!SueCheckSourceTable(dbEnv, row->oldTable, &present, reason)) return FALSE;
  if (present == 0) return TRUE;
  // Ignores the row's capacity, flags and texts and always uses 24 rows, big writes and the
  // standard texts. The presence check is done here with reason, rather than through
  // SUE_CHECK_SOURCE, which gives the check a null reason.
  SueLonghand options = {row->name, 24, SUE_WRITE_BIG, &kSueStandardTexts, row->context};
  return sueLonghandConvert(&options, row->oldTable, row->oldColumns, row->newTable, row->newColumns, dbEnv);
}

/* ---- Finish ---- */

BOOL checkedFinish(const SueStepRow *row, DbClientEnvironment *dbEnv, char *reason) {
  const char *unit = row->name;
  const char *table = row->oldTable;
  // Texts are chosen in this order: the row's own, then the drop set for SUE_FINISH_CHECKED_DROP,
  // then the standard set.
  const SueStepTexts *texts = row->texts != nullptr                       ? row->texts
                              : row->style == SUE_FINISH_CHECKED_DROP ? &kSueDropFinishTexts
                                                                        : &kSueStandardTexts;
  uint32_t present = 0;
  if (!BlibSueCheckTable(dbEnv, table, &present, reason)) {
    STEP_TRACEF(unit, TE_ERROR, texts->checkFailed, table);
    return FALSE;
  }
  if (present == 0) {
    // None of the three shared text sets has an absent text, so only a row with its own texts
    // traces this.
    if (texts->absent != nullptr) STEP_TRACEF(unit, TE_DETAIL5, texts->absent, table);
    return TRUE;
  }
  // The two remove calls take their arguments in different orders: environment first for the drop
  // form, table first for the other.
  BOOL removed = row->style == SUE_FINISH_CHECKED_DROP ? BlibSueRemoveOldTable(dbEnv, table, reason)
                                                       : BlibSueRemoveTable(table, dbEnv, reason);
  if (!removed) {
    STEP_TRACEF(unit, TE_ERROR, texts->removeFailed, table);
    return FALSE;
  }
  STEP_TRACEF(unit, TE_INFO, texts->removed, table);
  return TRUE;
}

// Each style value is dispatched here. SUE_FINISH removes the old table with no presence check of
// its own.
BOOL runStyle(const SueStepRow *row, DbClientEnvironment *dbEnv, char *reason) {
  switch (row->style) {
    case SUE_MODIFY:
    case SUE_MODIFY_INT_ONLY:
    case SUE_MODIFY_MAX_ROWS:
    case SUE_MODIFY_INT_BIG:
      return modify(row, dbEnv, reason);
    case SUE_CHECKED_MODIFY:
      return checkedModify(row, dbEnv, reason);
    case SUE_LONGHAND:
      return longhand(row, dbEnv);
    case SUE_GENERIC:
      return generic(row, dbEnv, reason);
    case SUE_FINISH:
      return BlibSueRemoveTable(row->oldTable, dbEnv, reason);
    case SUE_FINISH_CHECKED:
    case SUE_FINISH_CHECKED_DROP:
      return checkedFinish(row, dbEnv, reason);
  }
  // Reached only by a style value outside the enum. The step then fails with reason untouched.
  STEP_TRACEF(row->name, TE_ERROR, "Unknown step style %u", static_cast<unsigned>(row->style));
  return FALSE;
}

}  // namespace

// The first pass prefers the step that writes the table. For example, a table that one step writes
// and the next step reads returns the writer's newColumns.
SueTemplate sueLayoutOf(const SueFamily &family, const char *table) {
  for (size_t i = 0; i < family.rowCount; i++)
    if (family.rows[i].newTable != nullptr && sueSameName(family.rows[i].newTable, table)) return family.rows[i].newColumns;
  // The oldColumns.count > 0 test keeps Finish rows out, since they name only an old table with an
  // empty layout.
  for (size_t i = 0; i < family.rowCount; i++)
    if (family.rows[i].oldColumns.count > 0 && sueSameName(family.rows[i].oldTable, table))
      return family.rows[i].oldColumns;
  return {};
}

BOOL sueRunStep(const SueStepRow *row, DbClientEnvironment *dbEnv, char *reason) {
  STEP_TRACE(row->name, TE_ENTRY, row->entry != nullptr ? row->entry : row->name);
  // The context holds dbEnv and reason for the whole call. Its table pointers stay null until the
  // longhand chain sets them. It is reset to all-null afterwards, so nothing outside the step sees
  // stale arguments.
  if (row->context != nullptr) *row->context = {dbEnv, reason, nullptr, nullptr};
  BOOL result = runStyle(row, dbEnv, reason);
  if (row->context != nullptr) *row->context = {};
  STEP_TRACE(row->name, TE_RETURN, nullptr);
  return result;
}

BOOL sueLonghandConvert(const SueLonghand *options, const char *oldName, SueTemplate oldColumns,
                        const char *newName, SueTemplate newColumns, DbClientEnvironment *dbEnv) {
  const char *unit = options->unit;
  const SueStepTexts *texts = options->texts != nullptr ? options->texts : &kSueStandardTexts;
  uint32_t present = 0;
  // This check passes a null reason, so a longhand step never writes reason even when it fails.
  if (options->flags & SUE_CHECK_SOURCE) {
    if (!SueCheckSourceTable(dbEnv, oldName, &present, nullptr)) return FALSE;
    if (present == 0) return TRUE;
  }

  // The capacity is passed as given, including 0.
  BlibSueTable *oldTable = BlibSueCreateTable(oldName, nullptr, options->capacity, oldColumns.count,
                                              oldColumns.columns);
  if (oldTable == nullptr) {
    STEP_TRACE(unit, TE_ERROR, texts->createOldFailed);
    return FALSE;
  }
  BlibSueTable *newTable = BlibSueCreateTable(newName, nullptr, options->capacity, newColumns.count,
                                              newColumns.columns);
  if (newTable == nullptr) {
    STEP_TRACE(unit, TE_ERROR, texts->createNewFailed);
    BlibSueDestroyTable(oldTable);
    return FALSE;
  }
  // The tables become visible to value rules only once both exist. They are withdrawn before
  // destruction, so the context never points at freed tables.
  if (options->context != nullptr) {
    options->context->oldTable = oldTable;
    options->context->newTable = newTable;
  }

  BOOL result = FALSE;
  // newPresent starts at 0, so without SUE_SKIP_WHEN_NEW_PRESENT the following branch is skipped
  // and the copy always runs.
  uint32_t newPresent = 0;
  // Reading the old table overwrites present, which also serves as the presence result of
  // BlibSueReadTable.
  if (!BlibSueReadTable(oldTable, &present, dbEnv, nullptr)) {
    STEP_TRACE(unit, TE_ERROR, "Failed to read/check precense of old tables");
  } else if (present == 0) {
    STEP_TRACEF(unit, TE_INFO, kNotPresent, oldName);
    result = TRUE;
  } else if ((options->flags & SUE_SKIP_WHEN_NEW_PRESENT) &&
             !BlibSueReadTable(newTable, &newPresent, dbEnv, nullptr)) {
    STEP_TRACE(unit, TE_ERROR, "Failed to read/check precense of old tables");
  } else if (newPresent != 0) {
    result = TRUE; /* converted before: nothing to do */
  } else if (!BlibSueCopyTable(oldTable, newTable, nullptr)) {
    STEP_TRACEF(unit, TE_ERROR, "Failed to copy table: %s to %s", oldName, newName);
  } else if (!((options->flags & SUE_WRITE_BIG) ? BlibSueWriteBigTable(newTable, dbEnv, nullptr)
                                                : BlibSueWriteTable(newTable, dbEnv, nullptr))) {
    STEP_TRACEF(unit, TE_ERROR, "Failed to write new table: %s", newName);
  } else {
    result = TRUE;
  }

  if (options->context != nullptr) {
    options->context->oldTable = nullptr;
    options->context->newTable = nullptr;
  }
  // Both tables are destroyed on every path past creation, whatever the result, the new one first.
  BlibSueDestroyTable(newTable);
  BlibSueDestroyTable(oldTable);
  return result;
}
