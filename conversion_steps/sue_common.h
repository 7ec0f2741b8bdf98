/*
** Routines the conversion steps share (unit SueCommon): the presence check
** with the standard not-present text, the generic longhand conversion for
** wide tables, the lookup of one system constant, and the mapping of a
** cell-carrier object identifier to its cell's identifier.
**
** None of them writes reason. A FALSE from SueGetSystemConstant or
** GetCellFroIdWithCellCarrierFroId means "not found": callers keep the
** value the copy put into the cell. A FALSE from SueCheckSourceTable or
** SueConvertTable fails the calling step.
*/
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "conversion_context.h"
#include "sue_step.h"
#include "sue_templates.h"

/* TRUE when the check ran (*present 1 or 0; an absent table is traced in
** group 4 as nothing to convert); FALSE when it failed. */
BOOL SueCheckSourceTable(DbClientEnvironment *dbEnv, const char *table, uint32_t *present, char *reason);

/* The longhand chain with in-memory tables of 24 rows (they grow when the
** table holds more) and 4096-byte statements. TRUE converted or old table
** absent. */
BOOL SueConvertTable(const char *oldName, const BlibSueColumn *oldColumns, int32_t oldCount, const char *newName,
                     const BlibSueColumn *newColumns, int32_t newCount, DbClientEnvironment *dbEnv, char *reason);

/* The value of constant 'number' in the one-row system-constants table
** (SYSCONST_TABLE), whose text holds pieces "number:value" separated
** by ","; the first piece with that number wins. TRUE and *value set when
** found; otherwise FALSE and *value untouched. */
BOOL SueGetSystemConstant(DbClientEnvironment *dbEnv, int32_t number, int32_t *value, char *reason);

/* A system constant that a step's value rules take over: its number and
** the text that traces the value found. */
struct SueStepConstant {
  int32_t number;
  const char *found; /* group 4 under the step's name, with the value */
};

/* The constant as the step's before routine read it, in the step's scratch
** record (its after routine, sueEndScratch, releases it): -1 when not found
** (the column then keeps its default). */
struct SueConstantRead : SueStepScratch {
  int32_t value = -1;
};

/* The read of a step's constant, for its before routine: read anew every
** run into the run's own scratch record, so that a value an earlier run
** found never stands in for one this database lacks. TRUE when the
** constant was found, or when the node has no such constant (the step then
** keeps the copied values); FALSE when the constants table could not be
** read (the error flag stays set), which fails the step. */
BOOL sueReadStepConstant(SueStepContext &step, const SueStepConstant &constant);

/* The running step's constant as its before routine read it, for its value
** rules; -1 when not found. */
inline int32_t sueStepConstant() { return sueRunningScratch<SueConstantRead>().value; }

/* Drops a table that a failed write left half made, so that the request
** or step, run again, makes it whole instead of finding it present and
** taking it as done. The failed write's error flag would fail the drop's own
** presence check, so the drop runs with it clear; the flag stays set. */
void sueDropHalfWrittenTable(const char *table, DbClientEnvironment *dbEnv);

/* The cell table as a lookup for the value rules of a step that re-keys its
** rows through it: each cell-carrier identifier with the theclientsuniqueid
** of the first row that has it. A rule maps every row of its table, and
** each mapping would read the whole cell table again, so the step keeps the
** lookup in its scratch record for the rest of its run, as it keeps a
** SueKeyedLookup (sue_lookup.h): its before routine makes it
** (sueStartCellLookup), its after routine releases it (sueEndScratch). No
** step that maps carriers writes a cell table, so every read within one run
** would give the same rows.
**   {..., .run = modifyRekeyed, .before = sueStartCellLookup, .after = sueEndScratch} */
struct SueCellLookup : SueStepScratch {
  std::string table;       /* the cell table the run read; empty until then */
  bool present = false;    /* it was there */
  bool unreadable = false; /* a check or read failed: the database is at fault, not the carrier */
  std::unordered_map<int32_t, int32_t> cellOfCarrier;
};

/* The before routine of a re-keying step: the run's cell lookup, read at
** its first mapping. Internal to each file, as sueEndScratch is. */
static inline BOOL sueStartCellLookup(SueStepContext &step) {
  sueStartScratch<SueCellLookup>(step);
  return TRUE;
}

/* The theclientsuniqueid of the first row of the cell table
** scccemdbid_3_tmp whose cellCarrierFroId is the given identifier. TRUE and
** *cellFroId set when a row matched; otherwise FALSE and *cellFroId
** untouched. The table is read anew at every call, but in a step that keeps
** a cell lookup: its first successful read, or its finding the table
** absent, serves the rest of the run. */
BOOL GetCellFroIdWithCellCarrierFroId(DbClientEnvironment *dbEnv, int32_t cellCarrierFroId, int32_t *cellFroId,
                                      char *reason);

/* Re-keying through a cell table (the value rules of a step map each row's
** cell carrier with the lookups above): a check or read of the cell table
** that failed is a database fault, not a carrier without a cell, so the
** step fails and its new table is not written, since its rows would keep
** keys of the wrong kind for good. The failed lookup sets the error flag,
** which stops the write; the later lookups of the run fail at once. The
** step asks this before (or instead of) its write: FALSE, traced "Failed to
** read <cell table>, table <newTable> not written" under the step, when a
** lookup of the step (which keeps a cell lookup) could not read its cell
** table. */
BOOL sueCellTableWasRead(const SueStepContext &step, const char *newTable);

/* The same mapping on another version of the cell table (same columns),
** read into an in-memory table of 'rows' rows at first; its failure texts
** name that table. For a caller that traces its own entry and return. */
BOOL sueCellFroIdOfCarrier(const char *cellTable, uint32_t rows, DbClientEnvironment *dbEnv, int32_t cellCarrierFroId,
                           int32_t *cellFroId, char *reason);
