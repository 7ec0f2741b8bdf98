/*
** Routines the conversion steps share (unit SueCommon; see sue_common.h).
**
** The in-memory tables here are created with the capacities the steps have
** always used (24 rows for a conversion, 3 for the cell table unless the
** caller names another number); a table that holds more rows grows, so
** every row is converted or searched.
*/
#include "sue_common.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "database_access.h"
#include "sue_step.h"
#include "system_constants_table.h"
#include "table_conversion.h"
#include "te_handlers.h"

namespace {

constexpr char TE_UNIT[] = "SueCommon";

/* The system-constants table's columns as this unit reads them. */
constexpr auto kSystemConstantsColumns = sueColumns(sueInt("theclientsuniqueid", 0), sueText("systemconstants", ""));

/* The cell table of the identifier mapping, as this unit reads it (its
** later version scccemdbid_3 has the same columns). */
constexpr char kCellTable[] = "scccemdbid_3_tmp";
constexpr uint32_t kCellTableRows = 3;
constexpr auto kCellTableColumns = sueColumns(
    sueInt("theclientsuniqueid"), sueInt("localCellId"), sueInt("cellCarrierFroId"),
    sueInt("cellCarrierFroId2", -1), sueInt("cellCarrierFroId3", -1), sueInt("cellCarrierFroId4", -1),
    sueInt("cellCarrierFroId5", -1), sueInt("cellCarrierFroId6", -1),
    sueInt("ocnsIsConfigured"), sueInt("ocnsIsActive"), sueInt("ocnsPowerVariation"),
    sueInt("ocnsContinuousTransmissionOn"), sueInt("ocnsStandardDeviation"), sueInt("ocnsCorrelationTime", 1),
    sueInt("ocnsSpeechNumOfUsers"), sueText("ocnsSpeechAvgPow"), sueInt("ocnsSpeechActivityFactor"),
    sueInt("ocnsSpeechRandomizationOn"), sueInt("ocnsInteractiveNumOfUsers"), sueText("ocnsInteractiveAvgPow"),
    sueInt("ocnsInteractiveAvgRequestSize"), sueInt("ocnsInteractiveAvgInterArrivalTime", 600),
    sueInt("ocnsInteractiveRandomizationOn"),
    sueInt("ocnsVideoNumOfUsers"), sueText("ocnsVideoAvgPow"), sueInt("ocnsHsdpaNumOfUsers"),
    sueInt("ocnsHsdpaTransmissionProbability"),
    sueInt("coherenceMode", 2), sueInt("featureStateMimo"), sueInt("featureState64QamMimo"));
static_assert(kCellTableColumns.size() == 30);

/* One decimal integer as "%d" reads it (leading blanks skipped); false
** when there is none or it does not fit 32 bits. */
bool readInteger(const char **text, int32_t *value) {
  const char *p = *text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) p++;
  char *end = nullptr;
  errno = 0;
  long read = strtol(p, &end, 10);
  if (end == p || errno == ERANGE || read < INT32_MIN || read > INT32_MAX) return false;
  *value = static_cast<int32_t>(read);
  *text = end;
  return true;
}

/* A piece "number:value" as "%d:%d" reads it. */
bool readPair(const char *piece, int32_t *number, int32_t *value) {
  return readInteger(&piece, number) && *piece++ == ':' && readInteger(&piece, value);
}

/* Looks the constant up in the text: pieces separated by ",", empty pieces
** skipped, the first piece with the number wins. The whole text is read,
** however long, and nothing is written outside the local piece buffer. */
bool findConstant(const char *text, int32_t number, int32_t *value) {
  char piece[sizeof(BlibSueCell{}.data.s_value)];
  while (*text != '\0') {
    size_t length = strcspn(text, ",");
    if (length > 0 && length < sizeof piece) {
      memcpy(piece, text, length);
      piece[length] = '\0';
      int32_t pieceNumber = 0;
      int32_t pieceValue = 0;
      if (readPair(piece, &pieceNumber, &pieceValue) && pieceNumber == number) {
        *value = pieceValue;
        return true;
      }
    }
    text += length;
    if (*text == ',') text++;
  }
  return false;
}

/* Rows whose cellCarrierFroId is NULL are left out. */
void fillLookup(BlibSueTable *table, SueCellLookup *lookup) {
  lookup->cellOfCarrier.clear();
  lookup->cellOfCarrier.reserve(static_cast<size_t>(table->rowCount));
  for (int32_t row = 1; row <= table->rowCount; row++) {
    BlibSueCell *key = BlibSueGetCell(table, "cellCarrierFroId", row);
    BlibSueCell *id = BlibSueGetCell(table, "theclientsuniqueid", row);
    if (key == nullptr || id == nullptr || key->type == BLIB_SUE_NULL) continue;
    lookup->cellOfCarrier.emplace(key->data.i_value, id->data.i_value); /* the first row wins */
  }
}

/* The cell lookup in the step's scratch record; null when the step keeps
** none (outside a step, or a step that does not start one). */
SueCellLookup *cellLookupOf(const SueStepContext *step) {
  return step != nullptr ? dynamic_cast<SueCellLookup *>(step->scratch.get()) : nullptr;
}

/* The lookup of the running step for the table, when it read it already. */
const SueCellLookup *keptLookup(const char *cellTable) {
  const SueCellLookup *lookup = cellLookupOf(sueRunningStep());
  if (lookup == nullptr || lookup->table != cellTable) return nullptr;
  return lookup;
}

/* Keeps what the running step found (a read or an absent table), when the
** step keeps a lookup. */
SueCellLookup *lookupToKeep(const char *cellTable) {
  SueCellLookup *lookup = cellLookupOf(sueRunningStep());
  if (lookup == nullptr) return nullptr;
  lookup->table = cellTable;
  lookup->present = false;
  lookup->unreadable = false;
  lookup->cellOfCarrier.clear();
  return lookup;
}

/* A check or read of the cell table that failed: the rest of the running
** step's lookups fail at once, and the step can tell (sueCellTableWasRead). */
void keepUnreadable(const char *cellTable, DbClientEnvironment *dbEnv) {
  dbEnv->error = 1;
  if (SueCellLookup *lookup = lookupToKeep(cellTable)) lookup->unreadable = true;
}

BOOL cellOfCarrier(const SueCellLookup &lookup, int32_t cellCarrierFroId, int32_t *cellFroId) {
  auto found = lookup.cellOfCarrier.find(cellCarrierFroId);
  if (found == lookup.cellOfCarrier.end()) return FALSE;
  *cellFroId = found->second;
  return TRUE;
}

}  // namespace

BOOL SueCheckSourceTable(DbClientEnvironment *dbEnv, const char *table, uint32_t *present, char *reason) {
  if (!BlibSueCheckTable(dbEnv, table, present, reason)) {
    TE_TRACEF(TE_ERROR, "Failed to check presence of table: %s", table);
    TE_LEAVE(FALSE);
  }
  if (*present == 0) TE_TRACEF(TE_INFO, "Source table '%s' not present in DB, conversion not needed", table);
  TE_LEAVE(TRUE);
}

BOOL SueConvertTable(const char *oldName, const BlibSueColumn *oldColumns, int32_t oldCount, const char *newName,
                     const BlibSueColumn *newColumns, int32_t newCount, DbClientEnvironment *dbEnv, char *) {
  const SueLonghand options = {TE_UNIT, 24, SUE_WRITE_BIG, &kSueStandardTexts};
  SueTemplate from;
  from.columns = oldColumns;
  from.count = oldCount;
  SueTemplate to;
  to.columns = newColumns;
  to.count = newCount;
  TE_LEAVE(sueLonghandConvert(&options, oldName, from, newName, to, dbEnv));
}

BOOL SueGetSystemConstant(DbClientEnvironment *dbEnv, int32_t number, int32_t *value, char *reason) {
  BlibSueTable *table = BlibSueCreateTable(SYSCONST_TABLE, nullptr, 0, static_cast<int32_t>(kSystemConstantsColumns.size()),
                                           kSystemConstantsColumns.data());
  if (table == nullptr) {
    TE_TRACE(TE_ERROR, "DB Action failed (bcnmsysconsthandlerc_1)");
    TE_LEAVE(FALSE);
  }
  BOOL found = FALSE;
  uint32_t present = 0;
  if (!BlibSueReadTable(table, &present, dbEnv, reason)) {
    TE_TRACE(TE_ERROR, "Failed to read bcnmsysconsthandlerc_1");
  } else if (present == 0) {
    TE_TRACE(TE_INFO, "Could not find bcnmsysconsthandlerc_1");
  } else if (table->rowCount == 0) {
    TE_TRACE(TE_INFO, "bcnmsysconsthandlerc_1 seems to be empty");
  } else {
    const BlibSueCell *text = BlibSueGetCell(table, "systemconstants", 1);
    if (text != nullptr && text->type == BLIB_SUE_STRING && findConstant(text->data.s_value, number, value))
      found = TRUE;
  }
  BlibSueDestroyTable(table);
  TE_LEAVE(found);
}

BOOL sueReadStepConstant(SueStepContext &step, const SueStepConstant &constant) {
  int32_t &value = sueStartScratch<SueConstantRead>(step).value;
  if (SueGetSystemConstant(step.dbEnv, constant.number, &value, step.reason)) {
    TE_UNIT_TRACEF(step.row->name, TE_INFO, constant.found, static_cast<int>(value));
    return TRUE;
  }
  /* A node without the constant keeps the copied values. A table that could
  ** not be read is a database fault: the step fails rather than convert
  ** with values the node may not have. */
  return step.dbEnv->error == 0 ? TRUE : FALSE;
}

BOOL sueCellFroIdOfCarrier(const char *cellTable, uint32_t rows, DbClientEnvironment *dbEnv, int32_t cellCarrierFroId,
                           int32_t *cellFroId, char *reason) {
  if (const SueCellLookup *kept = keptLookup(cellTable)) {
    if (kept->unreadable) {
      dbEnv->error = 1; /* traced at the first lookup; the step must still fail */
      return FALSE;
    }
    if (!kept->present) TE_TRACEF(TE_INFO, "Could not find table %s", cellTable);
    return kept->present ? cellOfCarrier(*kept, cellCarrierFroId, cellFroId) : FALSE;
  }
  uint32_t present = 0;
  if (!BlibSueCheckTable(dbEnv, cellTable, &present, reason)) {
    TE_TRACEF(TE_ERROR, "DB Action failed to check table %s", cellTable);
    keepUnreadable(cellTable, dbEnv);
    return FALSE;
  }
  if (present == 0) {
    lookupToKeep(cellTable);
    TE_TRACEF(TE_INFO, "Could not find table %s", cellTable);
    return FALSE;
  }
  BlibSueTable *table =
      BlibSueCreateTable(cellTable, nullptr, rows, static_cast<int32_t>(kCellTableColumns.size()), kCellTableColumns.data());
  if (table == nullptr) {
    TE_TRACEF(TE_ERROR, "DB Action failed to create table %s", cellTable);
    return FALSE;
  }
  BOOL found = FALSE;
  if (!BlibSueReadTable(table, &present, dbEnv, reason)) {
    TE_TRACEF(TE_ERROR, "Failed to read table %s", cellTable);
    keepUnreadable(cellTable, dbEnv);
  } else {
    SueCellLookup once;
    SueCellLookup *lookup = lookupToKeep(cellTable);
    if (lookup == nullptr) lookup = &once;
    lookup->present = true; /* a table gone between check and read is read as empty, as before */
    fillLookup(table, lookup);
    found = cellOfCarrier(*lookup, cellCarrierFroId, cellFroId);
  }
  BlibSueDestroyTable(table);
  return found;
}

BOOL GetCellFroIdWithCellCarrierFroId(DbClientEnvironment *dbEnv, int32_t cellCarrierFroId, int32_t *cellFroId,
                                      char *reason) {
  TE_ENTRY_TRACE("GetCellFroIdWithCellCarrierFroId");
  TE_LEAVE(sueCellFroIdOfCarrier(kCellTable, kCellTableRows, dbEnv, cellCarrierFroId, cellFroId, reason));
}

BOOL sueCellTableWasRead(const SueStepContext &step, const char *newTable) {
  const SueCellLookup *lookup = cellLookupOf(&step);
  if (lookup == nullptr || !lookup->unreadable) return TRUE;
  TE_UNIT_TRACEF(step.row->name, TE_ERROR, "Failed to read %s, table %s not written", lookup->table.c_str(),
                 newTable);
  return FALSE;
}

void sueDropHalfWrittenTable(const char *table, DbClientEnvironment *dbEnv) {
  const uint32_t writeError = dbEnv->error;
  dbEnv->error = 0;
  BlibSueRemoveTable(table, dbEnv, nullptr);
  dbEnv->error |= writeError;
}
