/*
** Error and restart reporting client: fatal failures go to the kernel's
** error handling with a record that names the reporting unit and line;
** code 0xF0F0F0F2 restarts the node. Also wraps the error-reporting
** extension "rsqInit" and the restart request to "Vs_shutdown_proc".
*/
#pragma once

#include <cstdint>

#include "kernel.h"

constexpr OSERRCODE RSQ_FATAL_RESTART = 0xF0F0F0F2;
constexpr OSERRCODE RSQ_ERROR_REPORT = 0xF0F0F0F3;
constexpr OSERRCODE RSQ_SHORT_REPORT = 0xF0F0F0F4;
constexpr uint32_t RSQ_RECORD_TAG = 0x80010109;
constexpr SIGSELECT VS_SHUTDOWN_REQ = 0x104F4;

struct RsqErrorRecord {
  uint32_t kind;
  uint32_t a;
  uint32_t b;
  const char *text;
  uint32_t textLength;
  uint32_t tag;
  uint32_t line;
  const char *file;
};

struct RsqShortRecord {
  uint32_t kind;
  uint32_t a;
  uint32_t b;
  uint32_t tag;
  uint32_t line;
  const char *file;
};

struct VsShutdownReq {
  SIGSELECT sigNo;
  uint32_t word;
};
static_assert(sizeof(VsShutdownReq) == 8);

void rsqReportRestart(uint32_t line, const char *file, uint32_t kind, const char *text, uint32_t textLength,
                      uint32_t a, uint32_t b);
void rsqReportError(uint32_t line, const char *file, uint32_t kind, const char *text, uint32_t textLength,
                    uint32_t a, uint32_t b);
intptr_t rsqFunction1(intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5, intptr_t a6);
intptr_t rsqFunction2();
intptr_t rsqFunction3(intptr_t a1, intptr_t a2);
intptr_t rsqFunction4();
intptr_t rsqFunction5();
intptr_t rsqFunction7(intptr_t a1, intptr_t a2, intptr_t a3);
intptr_t rsqFunction8(intptr_t a1, intptr_t a2, intptr_t a3);
intptr_t rsqFunction9(intptr_t a1, intptr_t a2, intptr_t a3);
intptr_t rsqFunction10(uint32_t line, const char *file, uint32_t kind, uint32_t a, uint32_t b);
void rsqRequestShutdown(uint32_t word);
