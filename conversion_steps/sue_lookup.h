/*
** A lookup table that a step reads once for its value rules, by one integer
** key column, instead of querying it for every row the rules work on
** ("select ... where <key>=%d" per row): per key, the value column of the
** last row read (the order such a query delivers the rows in).
**
** A query per row delivers only the rows of the key a rule asks for, so a
** value it cannot read (NULL, a text that is no integer) fails only a rule
** that asks for that key, and a row whose key cannot be read is never
** delivered at all. The one read keeps to that: it reads every row but
** holds back what a row it could not read would cost, and charges it only
** to a rule that asks for that row's key. A table whose faults lie in rows
** nobody asks for converts as it would have, row by row.
**
**   struct Carriers : SueStepScratch {
**     bool read = false;
**     SueKeyedLookup groupOfSector{"sectorFroId", "zeqdevicegroupref"};
**   };
**   row callback: sueRunningScratch<Carriers>().groupOfSector.take(static_cast<const SueCallbackRecord *>(context));
**   rule:         int32_t group = -1;  // a key without rows leaves it
**                 if (carriers.groupOfSector.find(TE_UNIT, sectorFroId, &group) != SueFound::Failed) ...
*/
#pragma once

#include <cstdint>
#include <unordered_map>

#include "sue_statements.h"

/* What a rule's lookup of one key found. */
enum class SueFound {
  Value,  /* the key's last row gave the value */
  None,   /* no row has the key */
  Failed, /* a row of the key had a value that could not be read: traced, error flag set */
};

struct SueKeyedLookup {
  const char *keyColumn;
  const char *valueColumn;

  SueKeyedLookup(const char *key, const char *value) : keyColumn(key), valueColumn(value) {}

  /* Takes the row a row callback was given; the last row of a key wins.
  ** Nothing it cannot read is traced or fails the read (see above). */
  void take(const SueCallbackRecord *record);

  /* The value of the key's last row in *value (left as it is unless
  ** Value). A key with a value that could not be read fails the rule's
  ** lookup as the query of its rows would have: traced under the unit
  ** ("Error when copying %s column, error = %d") with the running step's
  ** error flag set, which fails the step's write. */
  SueFound find(const char *unit, int32_t key, int32_t *value) const;

 private:
  struct Entry {
    int32_t value = 0;
    bool unreadable = false; /* some row of the key had a value that could not be read */
    int32_t error = 0;       /* the client's error for the first such row */
  };
  std::unordered_map<int32_t, Entry> entries_;
};
