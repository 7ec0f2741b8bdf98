/*
** Tarnik's requests to node processes, written on the signal library
** (signal_library.h): finding a process by name, and the three request
** wrappers (the text execution, the pair request and the application's
** start request).
**
** A wait for an answer also watches the peer, so a peer that ends before
** it answers ends the wait with a traced error instead of holding the
** caller for ever.
*/
#pragma once

#include <cstdint>
#include <optional>

#include "kernel.h"
#include "signal_library.h"
#include "tarnik_protocol.h"

constexpr int32_t LM_SERVICE_ABSENT = -11; /* no such process, or it ended before answering */
constexpr int32_t LM_TEXT_TOO_LONG = -13;
constexpr int32_t LM_NO_RESULT = -1;       /* an answer too short to carry its result word */

/* Hunts the name with a 4-byte hunt signal of that number and waits until
** the process exists; traces in group 5 when it does not exist yet. */
PROCESS lmFindProcess(const char *name, SIGSELECT huntSignal);

/* A request whose confirmation gives 0 and whose other answers (of the
** answer list) give their result word at +4; LM_SERVICE_ABSENT when the
** peer ended first. Errors are traced in group 1. */
int32_t lmResultRequest(tnk::Signal &&request, PROCESS peer, const tnk::SelectList &answers,
                        SIGSELECT confirmation);

/* The result word of an answer; LM_NO_RESULT, traced, when it has none. */
int32_t lmResultWord(SIGSELECT answerNumber, std::optional<uint32_t> result);

/* Sends the text to the text execution service and returns its result. */
uint32_t lmExecuteText(const char *text);

/* Sends the two texts to the pair service: 0, its result, or
** LM_SERVICE_ABSENT / LM_TEXT_TOO_LONG without sending anything. */
int32_t lmPairRequest(const char *first, const char *second);

/* The application main process's start request to the application peer;
** true when the peer confirmed it. */
bool huntAndRequest();
