/*
** Blocks of table cells kept for reuse by the process that gave them up.
**
** A conversion run creates and destroys two tables per step. A large block
** of cells that goes back to the system comes back to the next step as
** fresh pages, each costing a page fault when it is first written, which
** for a table of a thousand rows costs more than the conversion's own work.
** So a process keeps the two largest blocks it gave up (of 256 KiB to
** 8 MiB) while it is connected to the database, and a table that grows
** takes one of them when it is large enough. BlibSueDisConnectFromDb gives
** them back to the system, so nothing is held between trigger runs and
** requests.
**
** Each process (thread) has its own blocks, so no lock is needed.
*/
#pragma once

#include <cstddef>

/* A block of at least *bytes, not initialised; *bytes becomes the size of
** the block handed out (a kept block may be larger). Null when memory ran
** out. */
void *cellBlockTake(size_t *bytes);
/* Gives up a block of the size it was taken with; it is kept or freed. */
void cellBlockGive(void *block, size_t bytes);
/* Frees every kept block of the calling process. */
void cellBlocksRelease();
