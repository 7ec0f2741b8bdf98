/*
** Per-process standard input and output.
**
** A process that runs a shell command has its own output stream, which the
** shell collects for the invoker, and its own input stream; every other
** process writes to the node program's standard output and reads an empty
** input. Module code writes through these calls, never through plain printf,
** whenever the text is meant for "the process's standard output".
*/
#pragma once

#include <cstdarg>
#include <cstdio>

#include "kernel.h"

/* The calling process's streams. */
FILE *process_stdout();
FILE *process_stdin();

/* printf-style output to process_stdout(); returns the character count. */
int process_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
int process_vprintf(const char *format, va_list args);
int process_fflush();
/* One character of process_stdin(), or EOF. */
int process_getchar();

namespace host {

/* Host side: gives the process its own streams (the caller keeps owning
** them) until they are taken back. Pids are unique within the host process,
** so one table serves every node. */
void set_process_streams(PROCESS pid, FILE *out, FILE *in);
void clear_process_streams(PROCESS pid);

}  // namespace host
