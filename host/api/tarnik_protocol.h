/*
** Signals between the Tarnik load module and the node processes it talks
** to: its start peer, the order peer, the text-command execution service,
** the pair service and the application peer. Shared by the module and the
** host stand-ins of those processes (tarnik_peers.h).
**
** Answers other than a confirmation carry a result word at +4; the
** refusal numbers below are the ones Tarnik waits for besides the
** confirmations.
*/
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel.h"

/* The module's block and main process, as its LMCONF names them
** (OSE_LM_MAIN_NAME): how the node program knows the module, whatever its
** file is called. */
#define TARNIK_LM_MAIN_NAME "Tarnik_lm"

/* The node processes the module talks to. */
inline constexpr char TARNIK_START_PEER[] = "Tnk_startHandler";
inline constexpr char TARNIK_ORDER_PEER[] = "Tnk_orderHandler";
inline constexpr char TARNIK_TEXT_EXEC_SERVICE[] = "Tnk_textExecutor";
inline constexpr char TARNIK_PAIR_SERVICE[] = "Tnk_pairHandler";
inline constexpr char TARNIK_APP_PEER[] = "Tnk_appController";

constexpr SIGSELECT LM_START_HUNT_SIG = 0x0100CD67; /* hunt signal of the start peer and the order peer */
constexpr SIGSELECT LM_START_IND = 0x0100CD6E;
constexpr SIGSELECT LM_START_CFM = 0x0100CD6F;
constexpr SIGSELECT LM_START_REJ = 0x0100CD70;
constexpr SIGSELECT LM_ORDER1_SIG = 0x0100D138; /* no data */
constexpr SIGSELECT LM_ORDER2_SIG = 0x0100D139; /* no data */
constexpr SIGSELECT LM_TEXT_CMD_REQ = 0x0100D546;
constexpr SIGSELECT LM_TEXT_CMD_RSP = 0x0100D547;
constexpr SIGSELECT LM_TEXT_EXEC_REQ = 0x0100D130;
constexpr SIGSELECT LM_TEXT_EXEC_CFM = 0x0100D131;
constexpr SIGSELECT LM_TEXT_EXEC_REJ = 0x0100D132;
constexpr SIGSELECT LM_PAIR_REQ = 0x0100CC51;
constexpr SIGSELECT LM_PAIR_CFM = 0x0100CC52;
constexpr SIGSELECT LM_PAIR_REJ = 0x0100CC53;
constexpr SIGSELECT APP_HUNT_SIG = 0x01016100;
constexpr SIGSELECT APP_START_REQ = 0x01016101;
constexpr SIGSELECT APP_START_CFM = 0x01016102;
constexpr SIGSELECT APP_START_REJ = 0x01016103;

constexpr uint32_t LM_START_IND_WORD = 113;

struct LmStartInd {
  SIGSELECT sigNo;
  uint32_t word113;
  uint32_t zero;
  uint32_t blockEnvNumber; /* of the sending process */
};
static_assert(sizeof(LmStartInd) == 16 && offsetof(LmStartInd, blockEnvNumber) == 12);

/* LM_TEXT_CMD_REQ and LM_TEXT_EXEC_REQ: the text, terminated; the buffer
** is the text length + 8 bytes long. */
struct LmTextReq {
  SIGSELECT sigNo;
  char text[4];
};
constexpr OSBUFSIZE lmTextReqSize(size_t textLength) { return static_cast<OSBUFSIZE>(textLength + 8); }

/* LM_TEXT_CMD_RSP, and every answer that carries a result word. */
struct LmResult {
  SIGSELECT sigNo;
  uint32_t result;
};
static_assert(sizeof(LmResult) == 8);

constexpr size_t LM_PAIR_FIRST_MAX = 199;
constexpr size_t LM_PAIR_SECOND_MAX = 35;

struct LmPairReq {
  SIGSELECT sigNo;
  char first[LM_PAIR_FIRST_MAX + 1];
  char second[LM_PAIR_SECOND_MAX + 1];
};
static_assert(sizeof(LmPairReq) == 240 && offsetof(LmPairReq, first) == 4 && offsetof(LmPairReq, second) == 204);

struct AppStartReq {
  SIGSELECT sigNo;
  uint32_t reserved; /* not set by the sender */
};
static_assert(sizeof(AppStartReq) == 8);
