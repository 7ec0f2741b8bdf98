/*
** What FINISH may drop. Each Finish step drops a table of an older layout
** (one drops two; its row names both), which is sound only where CONVERT
** (or ZBTINITIATE) carried the table's rows into a newer version first. The record beside the database says
** whether CONVERT was confirmed; the database itself says whether its rows
** are still only there: a copy put back by hand, a database written anew
** or one whose node table CONVERT does not read holds old tables that no
** newer version follows. So before the first Finish step drops anything,
** the FINISH run checks the database: every table its list would drop is
** absent or empty, or a newer version of its chain is present (the chains
** are the families' own: sueChainFrom over every family, MPSWAUE_families),
** or FINISH drops it by design (MPSWAUE_droppedByDesign, each with why).
** Otherwise FINISH drops nothing and confirms 1 with a reason that names
** the first such table of the list and what to do. Nor does it drop
** anything while a step's work is marked under way in the database (the
** node stopped during the step): a newer version that step created may be
** empty or half written, and would pass for one that holds the rows.
*/
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "mpswaue_service.h"
#include "request_service.h"

/* A table that FINISH drops whatever rows it holds and whether or not a
** newer version of it is present, and why. */
struct MpSwAueDroppedByDesign {
  const char *table;
  const MpSwAueRequestKind *request; /* the only request that carries its rows on, after CONVERT; or null */
  const char *why;
  /* The list step that carries it on only where the database holds another
  ** table, and otherwise succeeds leaving it as it was; or null. */
  const char *leftBy = nullptr;
};
extern const std::span<const MpSwAueDroppedByDesign> MPSWAUE_droppedByDesign;

/* The tables a list entry's step drops, in the order it drops them (its
** row's, sueTablesDroppedBy); none for a step that is no Finish step of any
** family. */
std::vector<const char *> MPSWAUE_tablesDroppedBy(const SueListEntry &entry);

/* The newer versions of a table's chain, as the families' steps spell
** them, through every family: the versions its conversions lead to. */
std::vector<std::string> MPSWAUE_newerVersionsOf(const char *table);

/* True for a table of the chain that ZBTINITIATE converts (an old or new
** table of its steps): restored, its rows need ZBTINITIATE before CONVERT. */
bool MPSWAUE_inZbtInitiateChain(const char *table);

/* Writes the reason of a FINISH that would drop the rows of the table into
** reason (SUE_REASON_SIZE); returns the length the whole text needs. For a
** table of the chain ZBTINITIATE converts it says so. */
size_t MPSWAUE_finishLossReason(char *reason, const char *table);

/* The work a marker table (step_marker.h) marks, as a reason names it:
** "step NAME" for a step of a family (", whose table ZBTINITIATE
** converts," added for one of that chain), "request NAME" for a request of
** the traffic application, the name alone for other work (another
** service's). */
std::string MPSWAUE_workMarkedBy(const std::string &marker);

/* Writes the reason of a FINISH refused because the work that the marker
** table marks was left under way (sue_step.h) into reason; returns the
** length the text needs. It says what was found; the way back is the
** node's to say. */
size_t MPSWAUE_finishUnderWayReason(char *reason, const std::string &marker);

/* The check before the list's first step, on the connected database: TRUE
** when the list drops no rows that only its tables hold; otherwise FALSE,
** with the trigger confirmed 1 and the reason (traced in group 1). */
BOOL MPSWAUE_finishKeepsEveryRow(MpSwAueSelf *self_p, SIGNAL *trigger, std::span<const SueListEntry> list);
