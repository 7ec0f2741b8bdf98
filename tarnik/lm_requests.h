/*
** Tarnik's requests to node processes and the waits they share: finding a
** process by name, sending a request and waiting for its answer, and the
** three request wrappers (the text execution, the pair request and the
** application's start request).
**
** A wait for an answer also watches the peer, so a peer that ends before
** it answers ends the wait with an error instead of holding the caller for
** ever.
*/
#pragma once

#include <cstdint>
#include <initializer_list>

#include "kernel.h"
#include "tarnik_protocol.h"

constexpr int32_t LM_SERVICE_ABSENT = -11; /* no such process, or it ended before answering */
constexpr int32_t LM_TEXT_TOO_LONG = -13;
constexpr int32_t LM_NO_RESULT = -1;       /* an answer too short to carry its result word */

/* Attach signal of a peer that a request waits for. */
constexpr SIGSELECT TARNIK_PEER_LOST_SIG = 0x01016120;

/* Hunts the name with a 4-byte hunt signal of that number and waits until
** the process exists; traces in group 5 when it does not exist yet. */
PROCESS lmFindProcess(const char *name, SIGSELECT huntSignal);

/* Sends the request and waits for one of the answer numbers; null when the
** peer ended first (traced in group 1). The caller frees the answer. */
SIGNAL *lmRequest(SIGNAL **request, PROCESS peer, std::initializer_list<SIGSELECT> answers);

/* 0 for the confirmation, else the answer's result word at +4. */
int32_t lmAnswerResult(SIGNAL *answer, SIGSELECT confirmation);

/* Sends the text to the text execution service and returns its result. */
uint32_t lmExecuteText(const char *text);

/* Sends the two texts to the pair service: 0, its result, or
** LM_SERVICE_ABSENT / LM_TEXT_TOO_LONG without sending anything. */
int32_t lmPairRequest(const char *first, const char *second);

/* The application main process's start request to the application peer;
** true when the peer confirmed it. */
bool huntAndRequest();
