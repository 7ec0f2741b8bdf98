/*
** Tarnik's start: the late start hook lmStartRoutine, which finds the start
** peer, creates lmServerProc, sends the peer the start indication and
** registers the module's shell commands; lmServerProc, which keeps the
** module up only while the start peer lives and has not refused; and the
** block environment number that tells the module's instances apart.
*/
#pragma once

#include <cstdint>

#include "kernel.h"

/* Types of processes that never have a block environment number. */
constexpr uint32_t LM_PTYPE_NO_ENV_NUMBER_1 = 0x80;
constexpr uint32_t LM_PTYPE_NO_ENV_NUMBER_2 = 0x100;

/* The start peer, written by lmStartRoutine and read by lmServerProc. */
extern PROCESS lmStartPeer;

void lmStartRoutine();
void lmServerProc();

/* The number in the block environment variable of the process's block;
** 0 when it is absent and for processes of type 0x80 or 0x100. */
uint32_t getBlockEnvNumber(PROCESS pid);
uint32_t getOwnBlockEnvNumber();
