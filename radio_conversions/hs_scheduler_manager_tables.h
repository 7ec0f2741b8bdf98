/*
** HS-scheduler manager tables: the scheduler settings of the high-speed
** downlink and enhanced uplink, one row per carrier, and the steps that move
** them along their versions.
**
** Chain: BcLrsHschMgrC_7 -> BcLrsHschMgrC_8 -> ChcHschMgrC_1 -> ... ->
** ChcHschMgrC_14, which is split into a cell table (the scheduler settings
** per cell) and a carrier table (the uplink-load settings per carrier):
** ChcHschCellMgrC_1 -> ChcHschCellMgrC_2 -> ChcHschCellMgrC_3 ->
** ChcHschCellMgrC_4, and ChcHschCarrierMgrC_1, which has no later version.
** On the way to ChcHschCellMgrC_2 the cell rows are re-keyed from the
** cell-carrier object identifier to the cell's identifier, as the cell
** table scccemdbid_3_tmp maps them.
**
** The older links BcLrsHschMgrC_4 -> _5 -> _6 -> _7 have their steps, but
** no list calls them.
*/
#pragma once

#include "conversion_context.h"
#include "sue_step.h"

extern const SueFamily hsSchedulerManagerFamily;

/* The system constant that gives every carrier its channel-quality offset. */
constexpr int32_t HSCH_CH_QUAL_OFFSET_CONSTANT = 136;

BOOL Convert_BcLrsHschMgrC_7_to_BcLrsHschMgrC_8(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_BcLrsHschMgrC_8_to_ChcHschMgrC_1(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcHschMgrC_1_to_ChcHschMgrC_2(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcHschMgrC_2_to_ChcHschMgrC_3(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcHschMgrC_3_to_ChcHschMgrC_4(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcHschMgrC_4_to_ChcHschMgrC_5(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcHschMgrC_5_to_ChcHschMgrC_6(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcHschMgrC_6_to_ChcHschMgrC_7(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcHschMgrC_7_to_ChcHschMgrC_8(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcHschMgrC_8_to_ChcHschMgrC_9(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcHschMgrC_9_to_ChcHschMgrC_10(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcHschMgrC_10_to_ChcHschMgrC_11(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcHschMgrC_11_to_ChcHschMgrC_12(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcHschMgrC_12_to_ChcHschMgrC_13(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcHschMgrC_13_to_ChcHschMgrC_14(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcHschMgrC_14_to_ChcHschCellMgrC_1_and_ChcHschCarrierMgrC_1(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcHschCellMgrC_1_to_ChcHschCellMgrC_2(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcHschCellMgrC_2_to_ChcHschCellMgrC_3(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcHschCellMgrC_3_to_ChcHschCellMgrC_4(DbClientEnvironment *dbEnv, char *reason);

BOOL Finish_BcLrsHschMgrC_7(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_BcLrsHschMgrC_8(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcHschMgrC_1(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcHschMgrC_2(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcHschMgrC_3(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcHschMgrC_4(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcHschMgrC_5(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcHschMgrC_6(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcHschMgrC_7(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcHschMgrC_8(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcHschMgrC_9(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcHschMgrC_10(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcHschMgrC_11(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcHschMgrC_12(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcHschMgrC_13(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcHschMgrC_14(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcHschCellMgrC_1(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcHschCellMgrC_2(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcHschCellMgrC_3(DbClientEnvironment *dbEnv, char *reason);

/* The older links, which no list calls. */
BOOL Convert_BcLrsHschMgrC_4_to_BcLrsHschMgrC_5(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_BcLrsHschMgrC_5_to_BcLrsHschMgrC_6(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_BcLrsHschMgrC_6_to_BcLrsHschMgrC_7(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_BcLrsHschMgrC_4(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_BcLrsHschMgrC_5(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_BcLrsHschMgrC_6(DbClientEnvironment *dbEnv, char *reason);
