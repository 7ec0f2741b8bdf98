/*
** Tarnik's four shell commands, registered by the start-up: two orders to
** the order peer, the text command (run one at a time by the text-command
** process, which hands each text to the text execution service) and the
** pair command. Each command runs in a process of its own that the
** run-time library's command proxy creates, and prints with console_printf.
*/
#pragma once

#include <cstddef>

#include "kernel.h"
#include "shell.h"

/* Texts of the text command. */
constexpr size_t LM_TEXT_WORK_SIZE = 2048;
constexpr size_t LM_TEXT_MAX = 2046; /* longest command text */
inline constexpr char LM_TEXT_SHOW_KEYWORD[] = "show";   /* prints both status lists */
inline constexpr char LM_TEXT_LIST1_KEYWORD[] = "list1"; /* sends status list 1 */
inline constexpr char LM_TEXT_LIST2_KEYWORD[] = "list2"; /* sends status list 2 */

/* Registers a command; with a non-zero block environment number under a
** name composed of the name and that number. */
void addShellCommand(const char *name, const char *usage, const char *description, ShellCommandHandler handler);
/* The four commands, in their order. */
void lmRegisterCommands();

int lmOrderCommand1(int argc, char **argv);
int lmOrderCommand2(int argc, char **argv);
int lmTextCommand(int argc, char **argv);
int lmPairCommand(int argc, char **argv);

/* Entry of the text-command process. */
void lmTextCommandProc();

/* Formats status list 1 or 2 into the buffer (LM_TEXT_WORK_SIZE bytes). */
void lmFormatStatusList(int list, char *buffer);
