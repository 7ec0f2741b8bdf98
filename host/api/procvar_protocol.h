/*
** Signals of the process-variable service "Vs_procVar_proc", shared by the
** server and the client linked into modules. The variable's address and
** value are address-wide on this host.
*/
#pragma once

#include <cstddef>

#include "kernel.h"

constexpr SIGSELECT VS_PROCVAR_REGISTER_REQ = 0x10061;
constexpr SIGSELECT VS_PROCVAR_REGISTER_RSP = 0x10062;
constexpr SIGSELECT VS_PROCVAR_GET_REQ = 0x10063;
constexpr SIGSELECT VS_PROCVAR_GET_RSP = 0x10064;
constexpr SIGSELECT VS_PROCVAR_SET_REQ = 0x10065;
constexpr SIGSELECT VS_PROCVAR_SET_RSP = 0x10066;
constexpr SIGSELECT VS_PROCVAR_REGISTER2_REQ = 0x10067;

struct VsProcVarRegisterReq {
  SIGSELECT sigNo;
  PROCESS pid;
  OSADDRESS *variable;
  OSADDRESS value;
};

struct VsProcVarRegister2Req {
  SIGSELECT sigNo;
  uint32_t one;
  PROCESS pid;
  OSADDRESS *variable;
  OSADDRESS value;
  uint32_t oneAgain;
};

struct VsProcVarGetReq {
  SIGSELECT sigNo;
  uint32_t argument;
};

struct VsProcVarSetReq {
  SIGSELECT sigNo;
  uint32_t first;
  uint32_t second;
};

/* One answer layout serves all three: result, and the value for a get. */
struct VsProcVarRsp {
  SIGSELECT sigNo;
  uint32_t result;
  uint32_t value;
};
static_assert(offsetof(VsProcVarRsp, result) == 4 && offsetof(VsProcVarRsp, value) == 8);
static_assert(offsetof(VsProcVarGetReq, argument) == 4 && offsetof(VsProcVarSetReq, second) == 8);
static_assert(sizeof(VsProcVarGetReq) == 8 && sizeof(VsProcVarSetReq) == 12);
/* The register requests carry the variable's address: 16 and 24 bytes on the
** 32-bit target. */
static_assert(sizeof(void *) != 4 || (offsetof(VsProcVarRegisterReq, variable) == 8 && sizeof(VsProcVarRegisterReq) == 16));
static_assert(sizeof(void *) != 4 ||
              (offsetof(VsProcVarRegister2Req, variable) == 12 && offsetof(VsProcVarRegister2Req, oneAgain) == 20 &&
               sizeof(VsProcVarRegister2Req) == 24));
