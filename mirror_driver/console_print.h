/*
** Console print routine: printf-style operator output.
**
** In a process that runs a shell command (it has the environment variable
** "ARGV") the text goes to the process's own standard output, so it reaches
** the invoking shell. Anywhere else it goes to the platform's print process
** "Vs_printf_proc", which writes it to the node's console and sends the
** buffer back; the caller waits for that, and on its first message also
** waits until the print process exists.
*/
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "kernel.h"

constexpr SIGSELECT VS_PRINTF_SIG = 0x10040;
constexpr SIGSELECT CONSOLE_HUNT_SIG = 0x1002C; /* the platform clients' hunt signal */

/* +4 the text with its terminator (at most 1024 bytes); +1028 one byte, 0. */
struct VsPrintfSig {
  SIGSELECT sigNo;
  char text[1024];
  uint8_t last;
  uint8_t unused[3];
};
static_assert(offsetof(VsPrintfSig, text) == 4 && offsetof(VsPrintfSig, last) == 1028 && sizeof(VsPrintfSig) == 1032);

/* Both return the number of characters the format produced, as vsnprintf does. */
int console_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
int console_vprintf(const char *format, va_list args);
