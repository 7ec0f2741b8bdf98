/*
** Conversion steps: what every conversion, creation and Finish step shares,
** and the engine that runs a step described by a row of its family's table.
** The engine and what every family shares live in conversion_steps/, below
** both family folders (radio_conversions/, equipment_conversions/); the
** service frame and the step lists (traffic_conversion/) call the steps.
**
** A step is called as step(dbEnv, reason) by the CONVERT and FINISH runs,
** and a step that a request drives as step(dbEnv, reason, list) with the
** request's element list. It returns TRUE when it converted its table or had
** nothing to do (old table absent), FALSE when it failed; a failing step may
** leave a text of at most 255 characters in reason (SUE_REASON_SIZE), which
** the run sends with the trigger confirmation.
**
** Every step of a family is a row of the family's table plus one line that
** defines the named function. The engine traces the entry (group 2; the
** row's entry text, else its name) and the return (group 3) under the
** step's name as the trace unit, fills the step's context and traces the
** failure texts, for every row alike:
**
**   constexpr SueStepRow kSteps[] = {
**     // step                                        style       old table          layout
**     {"Convert_ChcRrhBbpData_1_to_ChcRrhBbpData_2", SUE_MODIFY, "ChcRrhBbpData_1", kChcRrhBbpData_1,
**                                                                "ChcRrhBbpData_2", kChcRrhBbpData_2},
**     {"Finish_ChcRrhBbpData_1", SUE_FINISH, "ChcRrhBbpData_1"},
**   };
**   SUE_DEFINE_STEP(kSteps, Convert_ChcRrhBbpData_1_to_ChcRrhBbpData_2)
**   SUE_DEFINE_STEP(kSteps, Finish_ChcRrhBbpData_1)
**
** A definition whose name has no row does not compile; nor does a row whose
** fields do not fit together (below). Fields after newColumns are optional
** and are best named (.entry = ..., .flags = ...).
**
** The styles (the way the step does its work):
**  - A, one library call: SUE_MODIFY (BlibSueModifyTable), SUE_MODIFY_INT_ONLY
**    (BlibSueModifyTableIntOnly), SUE_MODIFY_MAX_ROWS (BlibSueModifyTableMaxRows
**    with the row's capacity), SUE_MODIFY_INT_BIG (BlibSueModifyIntBigTable).
**    An absent old table is traced by the library and gives TRUE; read and
**    write failures leave the library's text in reason. SUE_CHECKED_MODIFY
**    asks SueCheckSourceTable first and calls BlibSueModifyTable only when
**    the table is there.
**  - B, longhand (SUE_LONGHAND): the engine chains create, read, copy and
**    write, with the capacity of the row (0: the library's default) and its
**    texts; reason stays empty. The value rules reach both tables through
**    the step's context.
**  - C, generic (SUE_GENERIC): SueCheckSourceTable, then the longhand chain
**    with 24 rows and 4096-byte statements; reason stays empty.
**  - Finish (SUE_FINISH): BlibSueRemoveTable of the old table. The older
**    form checks presence itself first (SUE_FINISH_CHECKED, or
**    SUE_FINISH_CHECKED_DROP which drops with BlibSueRemoveOldTable). A
**    Finish step that drops a second table names it in .alsoDrops: the
**    step drops it first, then the old table. The tables a Finish step
**    drops are those its row names (sueTablesDroppedBy), and nothing
**    else: FINISH's check reads the same function to know what it drops.
**  - Own (SUE_OWN): the step written out by hand (style D, or any sequence
**    of its own), as the row's run routine:
**      {.name = "EqcConvert_EqcBdhSlotData_to_EqcNprSlotData_1", .style = SUE_OWN, .run = convertSlots},
**
** What a row may add around its style, in this order:
**  1. Guard, flag SUE_GUARD_NEW_TABLE: the step checks its new table first
**     (BlibSueCheckTable); a failed check sets the error flag and fails the
**     step, a present table is traced (group 4, texts.targetPresent,
**     "Target table '%s' present in DB, conversion not needed" with the new
**     table) and the step succeeds without converting.
**       {.name = "EcConvert_EcDevDeviceData_4_to_EcDevDeviceData_5", .style = SUE_MODIFY_INT_ONLY,
**        .oldTable = "ecdevdevicedata_4", .oldColumns = kDev_4, .newTable = "ecdevdevicedata_5",
**        .newColumns = kDev_5, .entry = "Convert_ecdevdevicedata_4_to_ecdevdevicedata_5",
**        .flags = SUE_GUARD_NEW_TABLE, .texts = &kDev5Texts}   // targetPresent names 'EcDevDeviceData_5'
**  2. Presence check of the old table: SUE_CHECK_SOURCE asks SueCheckSourceTable
**     (its own texts, under SueCommon); SUE_CHECK_OLD_TABLE has the step
**     check it itself (BlibSueCheckTable: a failed check sets the error flag
**     and fails the step, an absent table is traced in group 4 with
**     texts.sourceAbsent and the step succeeds).
**  3. Before routine (.before): runs after the checks, before the work, for
**     instance to make the scratch record whose lookups the value rules ask
**     (read at the first lookup a rule asks for, sue_lookup.h); FALSE fails
**     the step without the work.
**  4. The work: the style's library call or chain, or the run routine. When
**     it fails after a lookup of its rules could not read its table (or the
**     value a rule asked for), the reason says so instead of the library's
**     text:
**       "Execution error: Data conversion failure for database table %s to
**       %s, Error reading lookup table %s." (old, new, lookup table)
**  5. After routine (.after): runs whenever the before routine ran (also
**     after a failure), to release what it took.
**  6. Cabinet clean-up (.cleanUp, a list of statements on the new table;
**     .cleanUpNeeds, the tables they read), only after the work succeeded:
**     while the table EcNehCabinetPidParams_1 exists the statements run one
**     after the other, and the first that fails fails the step (the
**     completion traces "Failed to complete a transaction on the new table,
**     ..."). An absent marker is traced ("Source table
**     'EcNehCabinetPidParams_1' not present in DB, new table will be equal
**     to old") and keeps the converted rows; an absent needed table is
**     traced with its own text and fails the step (reason empty). A failed
**     check of either sets the error flag and fails the step.
**       constexpr const char *kAux4CleanUp[] = {"delete from EcXpuAuxPiuData_4 where auxpiutype in (49166, ...)"};
**       {..., .flags = SUE_CHECK_OLD_TABLE, .texts = &kAux3Texts, .cleanUp = kAux4CleanUp}
**
** Request steps: a step that a request drives is defined with
** SUE_DEFINE_REQUEST_STEP; its value rules and routines find the request's
** element list in the step's context (sueRunningStep()->list):
**   SUE_DEFINE_REQUEST_STEP(kSteps, EcConvert_EcNehAuxPiuData_8_to_EcXpuAuxPiuData_1)
**
** The step's context (SueStepContext, sueRunningStep() while the step runs)
** holds its row, dbEnv, reason, the request's list, the two in-memory
** tables of a longhand or generic step, and the scratch record in which
** the step keeps what it works out for its rules; routines get it as their
** argument, value rules ask sueRunningStep(). A routine runs a statement of
** its own with sueExecuteAndWait (traced under the step's name).
**
** What a step works out for its rules lives in its scratch record, never in
** a file-scope variable, so that nothing one run finds stands in for what
** another run should look up:
**   struct CarrierScratch : SueStepScratch { int32_t slotPosition = 0; };
**   BOOL findCarriers(SueStepContext &step) { sueStartScratch<CarrierScratch>(step); ... }
**   void forgetCarriers(SueStepContext &step) { sueEndScratch(step); }
**   rule: sueRunningScratch<CarrierScratch>().slotPosition
**   {..., .before = findCarriers, .after = forgetCarriers}
**
** Failure and information texts: a row's texts (SueStepTexts) replace the
** standard ones field by field where its family gives its own; a format
** takes the table name(s) the field says, a text without %s is traced as it
** stands.
*/
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "conversion_context.h"
#include "step_marker.h"
#include "conversion_steps.h"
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
  SUE_OWN,                 /* the row's run routine */
};

/* What a row adds to its style, or'ed into its flags. */
constexpr uint32_t SUE_CHECK_SOURCE = 1u << 0;          /* SueCheckSourceTable before the work */
constexpr uint32_t SUE_SKIP_WHEN_NEW_PRESENT = 1u << 1; /* longhand: reads the new table too; converts only when absent */
constexpr uint32_t SUE_WRITE_BIG = 1u << 2;             /* longhand: BlibSueWriteBigTable (4096-byte statements) */
constexpr uint32_t SUE_GUARD_NEW_TABLE = 1u << 3;       /* succeeds without converting when the new table exists */
constexpr uint32_t SUE_CHECK_OLD_TABLE = 1u << 4;       /* the step's own presence check of the old table */

/* The texts the engine traces where steps differ. Each field that a row's
** texts leave null takes the standard text. Formats take the tables named. */
struct SueStepTexts {
  const char *sourceAbsent = nullptr;    /* group 4 (old): the old table is absent */
  const char *targetPresent = nullptr;   /* group 4 (new): the guard found the new table */
  const char *createOldFailed = nullptr; /* group 1: longhand, creating the in-memory tables failed */
  const char *createNewFailed = nullptr;
  const char *readFailed = nullptr;      /* group 1 (old): longhand, reading a table failed */
  const char *copyFailed = nullptr;      /* group 1 (old, new) */
  const char *writeFailed = nullptr;     /* group 1 (new) */
  const char *checkFailed = nullptr;     /* group 1 (old): older Finish, the presence check failed */
  const char *absent = nullptr;          /* group 5 (old): older Finish, nothing to drop; standard: no trace */
  const char *removeFailed = nullptr;    /* group 1 (old) */
  const char *removed = nullptr;         /* group 4 (old) */
};

/* The standard texts: "... resource mgr table", the longhand chain's, and
** the older Finish texts with BlibSueRemoveTable. */
extern const SueStepTexts kSueStandardTexts;
/* "... node resource mgr table" (the HS-scheduler node-level steps). */
extern const SueStepTexts kSueNodeResourceMgrTexts;

struct SueStepRow;

/* What one run of a step works out for its value rules and routines (a
** helper table it read, values a lookup found): a family derives its own
** record from this, the step's before routine makes it in the step's
** context (sueStartScratch) and its after routine releases it
** (sueEndScratch); the rules find it there (sueRunningScratch). Being the
** run's own, it never carries over into another step or run, nor into an
** outer step that a routine's inner step would otherwise overwrite. */
struct SueStepScratch {
  virtual ~SueStepScratch() = default;
};

/* What a step's routines and value rules may reach while the step runs: its
** row and arguments, a request's element list, for longhand and generic
** steps its two in-memory tables (the old table's row r is the source of
** the new table's row r), and its scratch record. */
struct SueStepContext {
  const SueStepRow *row;
  DbClientEnvironment *dbEnv;
  char *reason;
  MpSwAueElementList *list; /* request steps: the request's elements; null otherwise */
  BlibSueTable *oldTable;   /* longhand and generic steps, while the tables exist */
  BlibSueTable *newTable;
  uint32_t run;             /* this run of a step, never 0, different for every run in the process */
  std::unique_ptr<SueStepScratch> scratch = nullptr; /* from the before routine to the after routine */
  /* A lookup table of the rules that could not be read, or whose value
  ** for a key a rule asked for could not be (sue_lookup.h); a constant
  ** name: the reason of the failed step names it. */
  const char *unreadLookup = nullptr;
};

/* The step that runs now (the innermost, when a routine runs another
** step); null between steps. Value rules reach their step through it. */
SueStepContext *sueRunningStep();

/* Makes the step's scratch record of the family's type (its fields as
** the type initialises them, from the arguments its constructor takes), for
** its before routine. */
template <typename Scratch, typename... Arguments>
Scratch &sueStartScratch(SueStepContext &step, Arguments &&...arguments) {
  assert(step.scratch == nullptr); /* one record per run */
  auto made = std::make_unique<Scratch>(std::forward<Arguments>(arguments)...);
  Scratch &scratch = *made;
  step.scratch = std::move(made);
  return scratch;
}

/* The step's scratch record, for its routines; the before routine made it. */
template <typename Scratch>
Scratch &sueScratchOf(SueStepContext &step) {
  auto *scratch = dynamic_cast<Scratch *>(step.scratch.get());
  assert(scratch != nullptr); /* the row's before routine makes the record its rules use */
  return *scratch;
}

/* The running step's scratch record, for its value rules and callbacks. */
template <typename Scratch>
Scratch &sueRunningScratch() {
  SueStepContext *step = sueRunningStep();
  assert(step != nullptr); /* a value rule runs inside its step */
  return sueScratchOf<Scratch>(*step);
}

/* Releases the step's scratch record: the after routine of a step whose
** before routine made one, or called by its own after routine. Internal to
** each file, so that the compiler can check a row naming it (a shared
** function's address is no constant in the sanitizer builds). */
static inline void sueEndScratch(SueStepContext &step) { step.scratch.reset(); }

/* A scratch record of one in-memory table that the before routine read
** for the rules; the table is destroyed with the record. */
struct SueTableScratch : SueStepScratch {
  BlibSueTable *table = nullptr;
  SueTableScratch() = default;
  SueTableScratch(const SueTableScratch &) = delete;
  SueTableScratch &operator=(const SueTableScratch &) = delete;
  ~SueTableScratch() override {
    if (table != nullptr) BlibSueDestroyTable(table);
  }
};

/* A row's own run routine or before routine: TRUE goes on. */
using SueStepRoutine = BOOL (*)(SueStepContext &step);
/* A row's after routine. */
using SueStepRelease = void (*)(SueStepContext &step);

/* A table that a clean-up reads, and the group-4 text (format: the table)
** that fails the step when it is absent. */
struct SueReference {
  const char *table;
  const char *absent;
};

/* One step of a family. Finish rows name only the table they drop (as the
** old table). Fields after newColumns are optional. */
struct SueStepRow {
  const char *name; /* the step's function name */
  SueStyle style;
  const char *oldTable = nullptr; /* as spelled in the statements */
  SueTemplate oldColumns = {};
  const char *newTable = nullptr;
  SueTemplate newColumns = {};
  const char *entry = nullptr;         /* entry trace text when it is not the name */
  uint32_t capacity = 0;               /* rows of the in-memory tables (B, MaxRows); 0 = the default */
  uint32_t flags = 0;                  /* SUE_GUARD_NEW_TABLE, SUE_CHECK_..., longhand options */
  const SueStepTexts *texts = nullptr; /* the family's own texts; null fields take the standard */
  SueStepRoutine run = nullptr;        /* SUE_OWN: the step written out */
  SueStepRoutine before = nullptr;     /* after the checks, before the work */
  SueStepRelease after = nullptr;      /* after the work, whenever before ran */
  std::span<const char *const> cleanUp = {};       /* cabinet clean-up statements */
  std::span<const SueReference> cleanUpNeeds = {}; /* checked before the statements */
  const char *alsoDrops = nullptr;                  /* Finish: a table dropped before the old table */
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

/* One version of a table chain: its name as the family's steps spell it
** (the first as asked for) and its layout. */
struct SueTableVersion {
  const char *name;
  SueTemplate columns;
};

/* The versions of the table's chain from that table on, oldest first:
** each followed by the new table of the family's first conversion that
** reads it, up to the one that no conversion of the family reads (the
** newest). What looks for whichever version a node holds (a request that
** adds rows to it) takes its versions from here, so a version that a new
** step adds to the family is one it finds. Empty when no step of the
** family reads or writes the table. */
std::vector<SueTableVersion> sueChainFrom(const SueFamily &family, const char *table);

/* While a step that may create tables works, a table of the database
** marks it under way: the prefix and the step's name. The engine makes it
** before the work and drops it after (whether the work succeeded or
** failed), so it stays only where the node stopped during the step, and
** with it whatever the step had written by then: a new table created but
** not (or not wholly) filled. FINISH drops nothing while such a table is
** there; the tables it marks are no converted ones. */
std::string sueUnderWayMarker(const char *step);
/* Whether the table (any case) marks a step under way (step_marker.h). */
bool sueIsUnderWayMarker(const std::string &table);

/* Runs work that writes more than one statement, marked under way by the
** table sueUnderWayMarker(name) (step_marker.h) from before it begins
** until it ended, whatever its outcome. FALSE (error flag set, traced
** under unit) when the work failed or the marker could not be made or
** dropped; a marker that was there already (work that did not end before)
** fails it before it begins. */
bool sueMarkUnderWay(DbClientEnvironment *dbEnv, const char *unit, const std::string &marker);
bool sueEndUnderWay(DbClientEnvironment *dbEnv, const char *unit, const std::string &marker);
template <typename Work>
BOOL sueRunMarked(DbClientEnvironment *dbEnv, const char *unit, const char *name, Work work) {
  const std::string marker = sueUnderWayMarker(name);
  if (!sueMarkUnderWay(dbEnv, unit, marker)) return FALSE;
  BOOL result = work();
  if (!sueEndUnderWay(dbEnv, unit, marker)) result = FALSE;
  return result;
}

/* The first table of the database that marks work under way: "" when
** none does; false when the catalogue could not be read. */
bool sueFindUnderWayMarker(DbClientEnvironment *dbEnv, std::string *marker);

/* What a marker that stayed says of the work it marks (work: as a reason
** names it): "WORK did not end (the node stopped, ...)". */
std::string sueDidNotEnd(const std::string &work);

/* Why a trigger that changes tables is refused on a database that holds
** the marker: the work it marks did not end, so the database is converted
** in part. It says what was found; the way back (which copy, which
** triggers and requests to send again) is the node's to say. */
size_t sueUnderWayRefusal(char *reason, const char *trigger, const std::string &marker);

/* Puts text in reason (SUE_REASON_SIZE), cut to fit; returns its length
** there. A reason that quotes the database's own words may outgrow it. */
size_t sueSetReason(char *reason, const std::string &text);

/* The names of the database's tables as its catalogue lists them (lower
** case), sorted; false when the catalogue could not be read. */
bool sueReadTableNames(DbClientEnvironment *dbEnv, std::vector<std::string> *names);

/* Whether the table holds a row; false when it could not be read. */
bool sueTableHoldsRows(DbClientEnvironment *dbEnv, const char *table, bool *holdsRows);

/* What a value rule writes when it sets a value: an integer cell, so that
** the value is stored even where the old row held NULL. */
inline void sueSetInt(BlibSueCell *cell, int32_t value) {
  cell->type = BLIB_SUE_INT;
  cell->data.i_value = value;
}

/* Runs the step a row describes; list is the request's, or null. */
BOOL sueRunStep(const SueStepRow *row, DbClientEnvironment *dbEnv, char *reason, MpSwAueElementList *list = nullptr);

/* The table whose presence marks a node with cabinet PID parameters: while
** it exists (FINISH drops it) the steps with cabinet clean-up run it. */
constexpr char SUE_CABINET_MARKER_TABLE[] = "EcNehCabinetPidParams_1";

/* The cabinet clean-up of the running step's row (step 6 above), for a run
** routine that does its own work and then the clean-up. */
BOOL sueCabinetCleanUp(SueStepContext &step);

/* Clears the done flag and the statement-batch word, executes one
** statement and waits for it; TRUE when it succeeded. A failure is traced
** under the step's name ("Failed to complete a transaction on the new
** table, ...") and sets the error flag. */
BOOL sueExecuteAndWait(SueStepContext &step, const char *statement);

/* The longhand chain (style B) with explicit options; SueConvertTable and
** the generic style use it. unit names the trace unit; the running step's
** context, if any, receives the two tables while they exist. */
struct SueLonghand {
  const char *unit;
  uint32_t capacity;
  uint32_t flags;
  const SueStepTexts *texts;
};
BOOL sueLonghandConvert(const SueLonghand *options, const char *oldName, SueTemplate oldColumns,
                        const char *newName, SueTemplate newColumns, DbClientEnvironment *dbEnv);

/* ---- the row of a step, checked when the step is defined ---- */

constexpr bool sueSameText(const char *a, const char *b) {
  for (; *a != '\0' && *a == *b; a++, b++) {
  }
  return *a == *b;
}

/* A Finish step: it drops its old table and creates none. */
constexpr bool sueDropsTable(const SueStepRow &row) {
  return row.style == SUE_FINISH || row.style == SUE_FINISH_CHECKED || row.style == SUE_FINISH_CHECKED_DROP;
}

/* The tables a step drops, in the order it drops them: a Finish step's
** second table (if it names one), then its old table; none for any other
** step. What the step drops and what FINISH's check reads before it come
** from here alone. */
inline std::vector<const char *> sueTablesDroppedBy(const SueStepRow &row) {
  if (!sueDropsTable(row)) return {};
  if (row.alsoDrops != nullptr) return {row.alsoDrops, row.oldTable};
  return {row.oldTable};
}

/* What makes a row unable to work: the fields its style and flags need,
** or null when it has them all. A defined step's row is checked when it
** compiles (sueRowOf), and the engine asserts it for every row it runs. */
constexpr const char *sueRowFault(const SueStepRow &row) {
  const bool converts = row.style != SUE_OWN && !sueDropsTable(row);
  if (row.style > SUE_OWN) return "an unknown style";
  if ((row.style == SUE_OWN) != (row.run != nullptr)) return "an own step, and only an own step, names its run routine";
  if (row.style != SUE_OWN && row.oldTable == nullptr) return "the step names its old table";
  if (converts && row.newTable == nullptr) return "a conversion names its new table";
  if ((row.flags & (SUE_SKIP_WHEN_NEW_PRESENT | SUE_WRITE_BIG)) && row.style != SUE_LONGHAND && row.style != SUE_OWN)
    return "the longhand options on a step that is neither longhand nor its own";
  if ((row.flags & SUE_GUARD_NEW_TABLE) && row.newTable == nullptr) return "the guard checks the new table";
  if ((row.flags & (SUE_CHECK_SOURCE | SUE_CHECK_OLD_TABLE)) && row.oldTable == nullptr)
    return "the presence check needs the old table";
  if (!row.cleanUpNeeds.empty() && row.cleanUp.empty()) return "tables the clean-up needs, without a clean-up";
  if (row.after != nullptr && row.before == nullptr) return "an after routine releases what a before routine took";
  if (row.alsoDrops != nullptr && !sueDropsTable(row)) return "only a Finish step drops a second table";
  return nullptr;
}

/* The row the engine runs, asserted able to work: a row that cannot work
** is never run (Debug and sanitizer builds check it). */
inline const SueStepRow *sueWorkableRow(const SueStepRow *row) {
  assert(row != nullptr && sueRowFault(*row) == nullptr);
  return row;
}

/* Stops the build on a row that cannot work (the fault names why). */
consteval void sueCheckRow(const SueStepRow &row) {
  if (const char *fault = sueRowFault(row)) throw fault;
}

/* The row of a family's table that defines the named step; a name without
** a row stops the build. */
template <size_t N>
consteval const SueStepRow *sueRowOf(const SueStepRow (&rows)[N], const char *name) {
  const SueStepRow *found = nullptr;
  for (const SueStepRow &row : rows) {
    if (!sueSameText(row.name, name)) continue;
    if (found != nullptr) throw "two rows define this step";
    found = &row;
  }
  if (found == nullptr) throw "no row defines this step";
  sueCheckRow(*found);
  return found;
}

/* Defines the step function of that name from its row. */
#define SUE_DEFINE_STEP(rows, step)                           \
  BOOL step(DbClientEnvironment *dbEnv, char *reason) {       \
    return sueRunStep(sueRowOf(rows, #step), dbEnv, reason); \
  }

/* Defines the request-driven step of that name from its row: the request's
** element list is in the step's context while it runs. */
#define SUE_DEFINE_REQUEST_STEP(rows, step)                                     \
  BOOL step(DbClientEnvironment *dbEnv, char *reason, MpSwAueElementList *list) { \
    return sueRunStep(sueRowOf(rows, #step), dbEnv, reason, list);             \
  }
