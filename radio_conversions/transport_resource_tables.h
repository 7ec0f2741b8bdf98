/*
** Transport resource handler and HSDPA Iub data tables of the radio
** resource handler side, and the steps that move them along their versions.
**
** The transport resource handler table says which transport the Iub
** interface uses (ATM, IPv4) and the IP host it runs on:
**   chctrhresourcehandlerc_1 -> chctrhresourcehandlerc_2
**
** The HSDPA Iub data table holds the HSDPA rate and flow-control settings
** of the Iub interface; its last link moves it into the HS-scheduler's Iub
** manager table, whose later versions are in hs_scheduler_iub_tables.h:
**   EqcRrhHsdpaIubData_1 -> EqcRrhHsdpaIubData_2 -> ChcRrhHsdpaIubData_1
**   -> ChcHschIubMgrC_1
** The trigger runs convert from ChcRrhHsdpaIubData_1 on; the two first
** links' steps exist but no list calls them.
*/
#pragma once

#include "conversion_context.h"
#include "sue_step.h"

extern const SueFamily transportResourceFamily;

BOOL ChcConvert_ChcTrhResourceHandlerC_1_to_ChcTrhResourceHandlerC_2(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcRrhHsdpaIubData_1_to_ChcHschIubMgrC_1(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_EqcRrhHsdpaIubData_1_to_EqcRrhHsdpaIubData_2(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_EqcRrhHsdpaIubData_2_to_ChcRrhHsdpaIubData_1(DbClientEnvironment *dbEnv, char *reason);

BOOL Finish_ChcTrhResourceHandlerC_1(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcRrhHsdpaIubData_1(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_EqcRrhHsdpaIubData_1(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_EqcRrhHsdpaIubData_2(DbClientEnvironment *dbEnv, char *reason);
