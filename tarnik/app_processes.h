/*
** Tarnik's application processes, the module's static processes besides
** its service layer (service_layer.h):
**   Tarnik_main      sets up the application and sends the start request to
**                    the application peer (huntAndRequest), then reports the
**                    outcome on the console;
**   Tarnik_console   prints the lines other processes of the module hand it,
**                    so they never wait for the node's print process;
**   Tarnik_appWatch  follows the application peer and traces when it ends
**                    and when it is back.
** Each entry runs an object of its process class (module_process.h).
*/
#pragma once

#include <cstddef>

#include "kernel.h"

constexpr SIGSELECT TARNIK_CONSOLE_IND = 0x01016130; /* +4 a text, terminated */
constexpr SIGSELECT TARNIK_APP_WATCH_HUNT_SIG = 0x01016131;
constexpr SIGSELECT TARNIK_CONSOLE_HUNT_SIG = 0x01016132;

void tarnikMainProc();
void tarnikConsoleProc();
void tarnikAppWatchProc();

/* Hands a line to Tarnik_console without waiting for it to be printed. */
void tarnikConsoleLine(const char *text);
