/*
** The CEM table conversion routine: converts a table with statements of its
** own instead of in-memory tables, driven by two lists of column records
** (CemColumnRecord), one for the old layout and one for the new, which are
** at once the column definitions and a one-row working buffer.
**
** The routine checks whether there is anything to convert (new table
** absent, old table present), creates the new table from the new records,
** and selects every row of the old table. The select's row callback reads
** the row into the old records, merges them by exact column name into the
** new records (a new column without an old one keeps its initial value in
** every row) and sends the statements that write the row: an insert of the
** key, one update of every integer column, one update per text column. One
** pending counter covers the select and every statement; the routine waits
** until it is back at 0, and any failure on the way ends as the error flag
** of the DbClientEnvironment, which fails the conversion ("DB transaction
** failure"). A new table the routine created is dropped again when the
** conversion fails, so that a later run does not take a half-written table
** for a converted one.
**
** The CEM families (cem_database_id_tables.cpp, cem_zbt_database_id_tables.cpp)
** write each conversion as a row of the step engine whose run routine calls
** cemConvertStep, and each Finish step as a row with kCemFinishTexts.
*/
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "conversion_context.h"
#include "sue_step.h"

/* The value types come in two generations of type codes: the oldest CEM
** unit uses the first, every later one the second. */
enum CemGeneration : int32_t {
  CEM_GENERATION_1 = 1,
  CEM_GENERATION_2 = 2,
};

constexpr int32_t CEM_INTEGER = 0;      /* both generations: read size 4, " integer" */
constexpr int32_t CEM_G1_CHARACTER = 1; /* one character, " char" */
constexpr int32_t CEM_G1_TEXT_400 = 2;  /* varchar(400) */
constexpr int32_t CEM_G1_TEXT_100 = 3;  /* varchar(100) */
constexpr int32_t CEM_G2_TEXT_400 = 1;
constexpr int32_t CEM_G2_TEXT_100 = 2;

constexpr size_t CEM_NAME_SIZE = 64;
constexpr size_t CEM_VALUE_SIZE = 400;

/* One column: its name as written into SQL (exact case), its type code and
** its current value (an integer, a terminated text, or one character). */
struct CemColumnRecord {
  char name[CEM_NAME_SIZE];
  int32_t type;
  union {
    int32_t integer;
    char character;
    char text[CEM_VALUE_SIZE];
  } value;
};
static_assert(sizeof(CemColumnRecord) == CEM_NAME_SIZE + 4 + CEM_VALUE_SIZE);

/* The read size of a type code (4, 1, 400 or 100); an unknown code is
** traced and gives 0. */
int32_t DbTypeSize(CemGeneration generation, int32_t type);

/* Records written by hand. */
CemColumnRecord cemIntegerColumn(const char *name, int32_t initial = 0);
CemColumnRecord cemTextColumn(const char *name, int32_t type, const char *initial = "");
CemColumnRecord cemCharacterColumn(const char *name, char initial);

/* A text column of a family and how many bytes its values take (400 or
** 100, the terminator included). */
struct CemTextColumn {
  const char *name;
  int32_t readSize;
};

/* The records of a layout in the generation's type codes: integer columns
** with their integer default, text columns with the read size the family
** gives them and their text default. */
std::vector<CemColumnRecord> cemRecordsOf(SueTemplate layout, CemGeneration generation,
                                          std::span<const CemTextColumn> texts);

struct CemTable;

/* What a unit's preparation found. */
enum class CemPrepared {
  Convert, /* go on */
  Done,    /* nothing to convert: the step succeeds */
  Failed,  /* the step fails */
};

/* What a unit does beyond the routine; every field may be left empty. */
struct CemUnitWork {
  /* Runs after the applicability check, before the new table is created. */
  CemPrepared (*prepare)(CemTable &table) = nullptr;
  /* A column whose NULLs are set to 0 in the old table after the new table
  ** was created and before the select; a failed repair fails the step
  ** ("Failed to update NULL <column> to 0"). */
  const char *nullRepairColumn = nullptr;
  /* Changes an old record before it is merged into the new one. */
  void (*normalise)(CemTable &table, CemColumnRecord &old) = nullptr;
  /* Sends further statements for the row just written (cemSend), after
  ** its text updates. */
  void (*afterRow)(CemTable &table, int32_t id) = nullptr;
};

/* One conversion: what the caller fills in, then what the routine keeps
** while it runs. */
struct CemTable {
  const char *unit; /* the trace unit: the step's name */
  CemGeneration generation;
  const char *source;                    /* the old table, as spelled in the statements */
  const char *destination;               /* the new table */
  std::span<CemColumnRecord> oldColumns; /* record 0 is the key theclientsuniqueid */
  std::span<CemColumnRecord> newColumns; /* with the initial values of the new columns */
  const CemUnitWork *work = nullptr;

  DbClientEnvironment *dbEnv = nullptr;
  int32_t pending = 0; /* the select and every statement not yet completed */
};

/* Converts the table: TRUE when converted, or when there was nothing to
** convert (new table present, or neither table present); FALSE when it
** failed. reason is never written. */
BOOL cemConvertTable(CemTable &table, DbClientEnvironment *dbEnv);

/* Sends one statement of the conversion, counted on its pending counter;
** its completion checks the connection's outcome. */
void cemSend(CemTable &table, const char *statement);

/* The new record of that name (without regard to case), or null. */
const CemColumnRecord *cemNewColumn(const CemTable &table, const char *name);

/* The run routine of a CEM conversion row: the records of the row's two
** layouts, then the routine under the step's name. */
BOOL cemConvertStep(SueStepContext &step, CemGeneration generation, std::span<const CemTextColumn> texts,
                    const CemUnitWork *work = nullptr);

/* Drops the table a failed step created, so that a later run does not take
** it for converted; the error flag stays set, as the step has failed. */
void cemDropIncompleteTable(const char *unit, DbClientEnvironment *dbEnv, const char *table);

/* The Finish step of a CEM unit is an older Finish row that drops with
** BlibSueRemoveOldTable, with these texts and this before routine, which
** traces the table it is about to drop:
**   {.name = "Finish_SccCemDbId_1", .style = SUE_FINISH_CHECKED_DROP, .oldTable = "scccemdbid_1",
**    .texts = &kCemFinishTexts, .before = cemTraceTableToDelete}   */
extern const SueStepTexts kCemFinishTexts;
BOOL cemTraceTableToDelete(SueStepContext &step);
