/*
** The kernel calls of the platform clients. Most modules build the clients
** with the plain calls; the driver module builds them with the forms that
** pass the caller's source unit and line (PLATFORM_CLIENTS_FILE_LINE), so
** its buffers and errors name the client's code.
*/
#pragma once

#include "kernel.h"

#ifdef PLATFORM_CLIENTS_FILE_LINE
#define PC_SEND(sig, to) send_fl((sig), (to), __FILE__, __LINE__)
#define PC_RECEIVE(sel) receive_fl((sel), __FILE__, __LINE__)
#define PC_FREE_BUF(sig) free_buf_fl((sig), __FILE__, __LINE__)
#define PC_SENDER(sig) sender_fl((sig), __FILE__, __LINE__)
#define PC_ALLOC(size, no) alloc_fl((size), (no), __FILE__, __LINE__)
#else
#define PC_SEND(sig, to) send((sig), (to))
#define PC_RECEIVE(sel) receive(sel)
#define PC_FREE_BUF(sig) free_buf(sig)
#define PC_SENDER(sig) sender(sig)
#define PC_ALLOC(size, no) alloc((size), (no))
#endif

/* Hunt signal every client uses to wait for a platform process. */
constexpr SIGSELECT VIRTA_HUNT_SIG = 0x1002C;

/* Waits without limit until the named process exists; returns its pid. */
PROCESS pcWaitForProcess(const char *name, SIGSELECT hunt_signal = VIRTA_HUNT_SIG);
