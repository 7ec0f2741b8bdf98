/*
** The table that marks a conversion under way in a database: its name is
** a fixed prefix and the name of the work it marks. The conversion engine
** makes it (committed on its own) before work that writes more than one
** statement and drops it once the work ended, so it stays only where the
** work did not end (the node stopped, a write failed) and the database is
** converted in part. Every trigger that changes tables refuses a database
** that holds one, and the upgrade control keeps no copy of it (a copy of a
** half-converted file is no way back). This file is the one place that
** spells the prefix, for the engine and the platform alike.
*/
#pragma once

#include <strings.h>

#include <cstddef>

constexpr char STEP_UNDER_WAY_PREFIX[] = "SueStepUnderWay_";

/* Whether the table (any case) marks work under way. */
inline bool isStepUnderWayMarker(const char *table) {
  const size_t length = sizeof STEP_UNDER_WAY_PREFIX - 1;
  return table != nullptr && strncasecmp(table, STEP_UNDER_WAY_PREFIX, length) == 0 && table[length] != '\0';
}

/* The name of the work a marker table marks, as the table spells it. */
inline const char *stepMarkedUnderWay(const char *table) { return table + sizeof STEP_UNDER_WAY_PREFIX - 1; }
