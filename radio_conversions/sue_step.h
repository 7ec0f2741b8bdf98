/*
** Conversion steps: what every conversion, creation and Finish step shares,
** and the engine that runs a step described by a row of its family's table.
**
** A step is called as step(dbEnv, reason) by the CONVERT and FINISH runs,
** and request-driven steps also get the request's element list. It returns
** TRUE when it converted its table or had nothing to do (old table absent),
** FALSE when it failed; a failing step may leave a text of at most 255
** characters in reason, which the run sends with the trigger confirmation.
**
** Most steps only read the old table, copy it by column name into the new
** layout (defaults for new columns, value rules per cell) and write the new
** table. Such a step is a row of its family's table plus one line that
** defines the named function:
**
**   constexpr SueStepRow kPoolSteps[] = {
**     // step                                        style       old table          layout
**     {"Convert_ChcRrhBbpData_1_to_ChcRrhBbpData_2", SUE_MODIFY, "ChcRrhBbpData_1", kChcRrhBbpData_1,
**                                                                "ChcRrhBbpData_2", kChcRrhBbpData_2},
**     {"Finish_ChcRrhBbpData_1", SUE_FINISH, "ChcRrhBbpData_1"},
**   };
**   SUE_DEFINE_STEP(kPoolSteps, Convert_ChcRrhBbpData_1_to_ChcRrhBbpData_2)
**   SUE_DEFINE_STEP(kPoolSteps, Finish_ChcRrhBbpData_1)
**
** A definition whose name has no row does not compile. Steps that do more
** (their own SQL, a second table, a lookup before the copy) are written out
** in the family's file beside the rows.
**
** The styles (the way the step does its work):
**  - A, one library call: BlibSueModifyTable or a variant; an absent old
**    table is traced by the library and gives TRUE; read and write failures
**    leave the library's text in reason. SUE_CHECKED_MODIFY asks
**    SueCheckSourceTable first and converts only when the table is there.
**  - B, longhand (SUE_LONGHAND): the step chains create, read, copy and
**    write itself, with the capacity and options of its row; reason stays
**    empty. Its value rules may reach both tables through the row's context.
**  - C, generic (SUE_GENERIC): SueCheckSourceTable, then SueConvertTable
**    (24 rows, 4096-byte statements); reason stays empty.
**  - D, own SQL: written out in the family's file with the statement
**    routines of sue_statements.h.
**  - Finish (SUE_FINISH): BlibSueRemoveTable of the old table. The older
**    form checks presence itself first (SUE_FINISH_CHECKED, or
**    SUE_FINISH_CHECKED_DROP which drops with BlibSueRemoveOldTable).
**
** Every step traces its entry (group 2; the row's entry text, else its
** name) and its return (group 3), under its own name as the trace unit.
**
** The signatures SueStep and SueRequestStep and the request element list
** MpSwAueElementList are declared with the conversion context
** (conversion_context.h), which the conversion services share.
*/
#pragma once

#include <cstddef>
#include <cstdint>

#include "conversion_context.h"
#include "sue_templates.h"
#include "table_conversion.h"

enum SueStyle : uint32_t {
  SUE_MODIFY,              /* A: BlibSueModifyTable */
  SUE_MODIFY_INT_ONLY,     /* A: BlibSueModifyTableIntOnly */
  SUE_MODIFY_MAX_ROWS,     /* A: BlibSueModifyTableMaxRows with the row's capacity */
  SUE_MODIFY_INT_BIG,      /* A: BlibSueModifyIntBigTable */
  SUE_CHECKED_MODIFY,      /* A: SueCheckSourceTable, then BlibSueModifyTable */
  SUE_LONGHAND,            /* B */
  SUE_GENERIC,             /* C */
  SUE_FINISH,              /* BlibSueRemoveTable */
  SUE_FINISH_CHECKED,      /* BlibSueCheckTable, then BlibSueRemoveTable */
  SUE_FINISH_CHECKED_DROP, /* BlibSueCheckTable, then BlibSueRemoveOldTable */
};

/* Options of a longhand step (SUE_LONGHAND), or'ed into the row's flags. */
constexpr uint32_t SUE_CHECK_SOURCE = 1u << 0;          /* SueCheckSourceTable before anything else */
constexpr uint32_t SUE_SKIP_WHEN_NEW_PRESENT = 1u << 1; /* reads the new table too; converts only when absent */
constexpr uint32_t SUE_WRITE_BIG = 1u << 2;             /* BlibSueWriteBigTable (4096-byte statements) */

/* The texts a style traces where steps differ. Formats take the table
** name; a text without %s is traced as it is. */
struct SueStepTexts {
  /* longhand: creating the in-memory tables failed (group 1) */
  const char *createOldFailed;
  const char *createNewFailed;
  /* older Finish form */
  const char *checkFailed;  /* group 1 */
  const char *absent;       /* group 5; null traces nothing */
  const char *removeFailed; /* group 1 */
  const char *removed;      /* group 4 */
};

/* "... resource mgr table", and the older Finish texts with BlibSueRemoveTable. */
extern const SueStepTexts kSueStandardTexts;
/* "... node resource mgr table" (the HS-scheduler node-level steps). */
extern const SueStepTexts kSueNodeResourceMgrTexts;
/* The older Finish texts with BlibSueRemoveOldTable. */
extern const SueStepTexts kSueDropFinishTexts;

/* What a step's value rules may reach while the step runs: the step's
** arguments, and for longhand and generic steps its two in-memory tables
** (the old table's row r is the source of the new table's row r). A family
** keeps one in its unit and names it in the rows whose rules need it; the
** engine fills it for the call and clears it afterwards. */
struct SueStepContext {
  DbClientEnvironment *dbEnv;
  char *reason;
  BlibSueTable *oldTable;
  BlibSueTable *newTable;
};

/* One step of a family. Finish rows name only the table they drop (as the
** old table). Fields after newColumns are optional. */
struct SueStepRow {
  const char *name;                    /* the step's function name */
  SueStyle style;
  const char *oldTable = nullptr;      /* as spelled in the statements */
  SueTemplate oldColumns = {};
  const char *newTable = nullptr;
  SueTemplate newColumns = {};
  const char *entry = nullptr;         /* entry trace text when it is not the name */
  uint32_t capacity = 0;               /* rows of the in-memory tables (B, MaxRows); 0 = the default */
  uint32_t flags = 0;                  /* longhand options */
  const SueStepTexts *texts = nullptr; /* null: the style's standard texts */
  SueStepContext *context = nullptr;   /* null: the rules need nothing */
};

/* A family's steps as a whole, for what looks at them all (the tests, the
** layouts of its table versions by table name). */
struct SueFamily {
  const char *name;
  const SueStepRow *rows;
  size_t rowCount;
};

/* The layout a family's steps give the table of that name (compared
** without regard to case), as the new table of the step that writes it or
** else as the old table of a step that reads it; count 0 when none does. */
SueTemplate sueLayoutOf(const SueFamily &family, const char *table);

/* What a value rule writes when it sets a value: an integer cell, so that
** the value is stored even where the old row held NULL. */
inline void sueSetInt(BlibSueCell *cell, int32_t value) {
  cell->type = BLIB_SUE_INT;
  cell->data.i_value = value;
}

/* Runs the step a row describes. */
BOOL sueRunStep(const SueStepRow *row, DbClientEnvironment *dbEnv, char *reason);

/* The longhand chain (style B) with explicit options; SueConvertTable and
** the generic style use it. unit names the trace unit; context, when not
** null, receives the two tables while they exist. */
struct SueLonghand {
  const char *unit;
  uint32_t capacity;
  uint32_t flags;
  const SueStepTexts *texts;
  SueStepContext *context;
};
BOOL sueLonghandConvert(const SueLonghand *options, const char *oldName, SueTemplate oldColumns,
                        const char *newName, SueTemplate newColumns, DbClientEnvironment *dbEnv);

/* The row of a family's table that defines the named step; a name without
** a row stops the build. */
constexpr bool sueSameText(const char *a, const char *b) {
  for (; *a != '\0' && *a == *b; a++, b++) {
  }
  return *a == *b;
}

template <size_t N>
consteval const SueStepRow *sueRowOf(const SueStepRow (&rows)[N], const char *name) {
  const SueStepRow *found = nullptr;
  for (const SueStepRow &row : rows) {
    if (!sueSameText(row.name, name)) continue;
    if (found != nullptr) throw "two rows define this step";
    found = &row;
  }
  if (found == nullptr) throw "no row defines this step";
  return found;
}

/* Defines the step function of that name from its row. */
#define SUE_DEFINE_STEP(rows, step)                           \
  BOOL step(DbClientEnvironment *dbEnv, char *reason) {       \
    return sueRunStep(sueRowOf(rows, #step), dbEnv, reason); \
  }
