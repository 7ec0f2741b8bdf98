/*
** mirrordd_cmd: the shell command "mirror" of the redundancy module. The
** late start hook mirror_registerCommand (mirrordd.h) registers
** mirror_command with the shell daemon.
*/
#pragma once

/* argv[0] is the command name. 0 after help or a handler's success, 20
** after a syntax error (or a handler's own 20). */
int mirror_command(int argc, char **argv);

/* 1 when the second argument begins with "?" and the help was printed
** (paged every 22 lines), else 0. */
int mirror_printHelp(int argc, char **argv, const char *help);

/* Index of the one keyword of the null-terminated list that the word (in
** any case) begins; -1 none, -2 several, -3 no word. */
int mirror_matchKeyword(const char *const *keywords, const char *word);

/* Prints the driver's status; always 0. */
int mirror_statusCommand(int argc, char **argv);
