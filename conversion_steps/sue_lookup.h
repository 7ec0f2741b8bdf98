/*
** A lookup table that a step's value rules ask by one integer key column,
** read at most once per step instead of queried for every row the rules
** work on ("select * ... where <key>=%d" per row): per key, the value
** column of the last row read (the order such a query delivers the rows
** in).
**
** The table is read at the first lookup a rule asks for, not before: a
** step none of whose rows asks anything reads nothing, as a query per row
** would have, so a fault of the table (a column its query names is
** missing, say) fails no step that would never have queried it. A read
** that fails (the error flag set, so the step's write fails and writes
** nothing) makes every lookup of the step find nothing, and the step's
** reason names the table (the engine writes it: unreadLookup in
** sue_step.h). An absent table is traced once, by the read.
**
** A query per row delivers only the rows of the key a rule asks for, so a
** value it cannot read (NULL, a text that is no integer) fails only a rule
** that asks for that key, and a row whose key cannot be read is never
** delivered at all. The one read keeps to that: it reads every row but
** holds back what a row it could not read would cost, and charges it only
** to a rule that asks for that row's key (the step then fails, its reason
** naming the table as above). A table whose faults lie in rows nobody
** asks for converts as it would have, row by row. A lookup made with
** SueUnreadableValue::CountsAsNoRow counts such a row for no key instead,
** for a rule to which a row without a value is as good as none.
**
** The unit runs the query (its own counted statement set and row callback,
** sue_queries.h), and selects what the query per row would: every column.
**
**   SueTables fetchCarriers() {
**     return sueQueryIfPresent<carrierLookup>(TE_UNIT, "SccRcCarrier_4",
**                                             "select * from SccRcCarrier_4 where sectorFroId is not null",
**                                             getSectorAntennaFroIdValue);
**   }
**   struct Carriers : SueStepScratch {
**     SueKeyedLookup groupOfSector{"SccRcCarrier_4", "sectorFroId", "zeqdevicegroupref", fetchCarriers};
**   };
**   before routine: sueStartScratch<Carriers>(step); (after routine: sueEndScratch)
**   row callback:   sueRunningScratch<Carriers>().groupOfSector.take(static_cast<const SueCallbackRecord *>(context));
**   rule:           int32_t group = -1;  // a key without rows leaves it
**                   if (sueRunningScratch<Carriers>().groupOfSector.find(TE_UNIT, sectorFroId, &group) !=
**                       SueFound::Unknown) ...
*/
#pragma once

#include <cstdint>
#include <unordered_map>

#include "sue_statements.h"
#include "table_checks.h"

/* What a rule's lookup of one key found. */
enum class SueFound {
  Value,   /* the key's last row gave the value */
  None,    /* no row has the key */
  Unknown, /* nothing to go by: the table is absent (traced), it could not be read, or a row of the key
              had a value that could not be read (traced, error flag set, which fails the step) */
};

/* What a row whose value cannot be read stands for. */
enum class SueUnreadableValue {
  FailsItsKey,   /* a rule that asks for its key finds nothing and fails the step (above) */
  CountsAsNoRow, /* nothing: the row counts for no key */
};

class SueKeyedLookup {
 public:
  /* The unit's query of the rows, each handed to take() by its row
  ** callback: Present when it ran, Absent when the table is absent (traced),
  ** Failed when the database failed (error flag set). sueQueryIfPresent
  ** with the unit's statement set is one. */
  using Read = SueTables (*)();

  /* table is the name the step's reason gives a failed read: a constant,
  ** since the reason is written after the lookup is gone. */
  SueKeyedLookup(const char *table, const char *keyColumn, const char *valueColumn, Read read,
                 SueUnreadableValue unreadable = SueUnreadableValue::FailsItsKey)
      : table_(table), keyColumn_(keyColumn), valueColumn_(valueColumn), read_(read), unreadable_(unreadable) {}

  /* Takes the row a row callback was given; the last row of a key wins.
  ** Nothing it cannot read is traced or fails the read (see above). */
  void take(const SueCallbackRecord *record);

  /* The value of the key's last row in *value (left as it is unless
  ** Value), the table read first when no lookup of the step has read it.
  ** A key with a value that could not be read fails the rule's lookup as
  ** the query of its rows would have: traced under the unit ("Error when
  ** copying %s column, error = %d") with the running step's error flag set,
  ** which fails the step's write, and the table named for its reason. */
  SueFound find(const char *unit, int32_t key, int32_t *value);

 private:
  enum class Reading { NotYet, Done, Absent, Failed };
  struct Entry {
    int32_t value = 0;
    bool unreadable = false; /* some row of the key had a value that could not be read */
    int32_t error = 0;       /* the client's error for the first such row */
  };

  void readRows();

  const char *table_;
  const char *keyColumn_;
  const char *valueColumn_;
  Read read_;
  SueUnreadableValue unreadable_;
  Reading reading_ = Reading::NotYet;
  std::unordered_map<int32_t, Entry> entries_;
};
