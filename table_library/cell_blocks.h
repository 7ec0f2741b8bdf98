/*
** Blocks of table cells: where they come from and which are kept for reuse
** by the process that gave them up.
**
** A conversion step holds whole tables in memory, column after column, and
** goes through them row after row: each cell of a row lies in another part
** of the block. With small pages that is a page fault for every page first
** written and a translation miss for nearly every cell. So a large block
** is mapped on its own, aligned to a huge page and offered to the kernel
** for huge pages (where the system has none, it is an ordinary mapping);
** smaller blocks come from the heap.
**
** A mapped block grows where it lies (the system moves its pages, it
** copies none), so a table read row by row never holds its old and its new
** block at once; the room between the columns that its growth leaves is
** given back page by page.
**
** A process also keeps the two largest blocks it gave up (of 256 KiB or
** more) while it is connected to the database, and a table that grows
** takes one of them when it is large enough, or grows the largest of them
** when none is: the steps of a run convert tables of like sizes one after
** the other (each version a few columns wider than the one before), and a
** kept block costs neither the faults nor the kernel's clearing of fresh
** pages again. They are as large as the old and the new table of the
** widest step, which the run needed at once anyway. BlibSueDisConnectFromDb gives them back to the system, so nothing
** is held between trigger runs and requests. Each process (thread) has its
** own kept blocks, so no lock is needed for them; a block may be given back
** by another process than the one that took it.
*/
#pragma once

#include <cstddef>

/* A block of at least *bytes, not initialised; *bytes becomes the size of
** the block handed out (a kept block may be larger). 'growing': the table
** may grow further (a read row by row), so the largest kept block is
** taken; otherwise the smallest that fits. A new block is made somewhat
** larger than asked, so that the next table of the run, a little wider,
** finds it large enough. Null when memory ran out. */
void *cellBlockTake(size_t *bytes, bool growing);
/* A kept block of at least *bytes, chosen as cellBlockTake chooses; null
** when none is kept that large. */
void *cellBlockTakeKept(size_t *bytes, bool growing);
/* The largest kept block grown where it lies to at least *bytes, when it
** is a mapped block larger than 'own' (the block the caller has now);
** *bytes becomes its size. Its content is not the caller's. Null (nothing
** taken) otherwise. A table that outgrows every kept block so grows the
** largest of them rather than a block beside it, which would be held in
** addition to the tables of every later step. */
void *cellBlockGrowKept(size_t *bytes, void *own);
/* A new block of bytes, every byte zero (never a kept block). Null when
** memory ran out. */
void *cellBlockTakeZeroed(size_t bytes);
/* A mapped block grown to at least *bytes, its content kept; *bytes becomes
** its size. It may have moved. Null (the block unchanged) for a heap block
** or when the system refuses. */
void *cellBlockGrow(void *block, size_t *bytes);
/* A part of a mapped block no longer holds anything: the system takes
** back the whole huge pages (2 MiB) in it, and they read as zero when used
** again. Smaller pieces stay: giving back part of a huge page would split
** it into small pages for good. */
void cellBlockDiscard(void *from, size_t bytes);
/* Gives up a block of the size it was taken with (or less: the size its
** table uses of it); it is kept or freed. */
void cellBlockGive(void *block, size_t bytes);
/* Frees every kept block of the calling process. */
void cellBlocksRelease();
