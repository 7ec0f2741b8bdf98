/*
** Tarnik's shell commands (see lm_commands.h).
**
** The text command sends either the operator's text or a status list as a
** command text. The shell removes double quotes from a command line, so the
** operator writes single quotes where the text needs double quotes.
**
** A status list is a head, then for each of four parameter groups the
** values of the group's parameters 0 up to the group's count that can be
** read, then a tail. Parameters come from the module's service layer.
*/
#include "lm_commands.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console_print.h"
#include "lm_requests.h"
#include "lm_start.h"
#include "process_data.h"
#include "service_layer.h"
#include "tarnik_names.h"
#include "tarnik_protocol.h"
#include "te_handlers.h"

namespace {

constexpr char TE_UNIT[] = "lm_commands";

constexpr char kUsageFormat[] = "Usage: %s\n";
constexpr char kTextUsage[] = "tnktext show | list1 | list2 | <command text>";
constexpr char kTextDescription[] = "Runs a command text (write ' for \"), or sends or shows a status list";
constexpr char kPairUsage[] = "tnkpair <first> <second>";
constexpr char kPairDescription[] = "Sends a pair of texts to the pair handler";
constexpr char kOrder1Description[] = "Sends order 1 to the order handler";
constexpr char kOrder2Description[] = "Sends order 2 to the order handler";
constexpr char kTooLongFormat[] = "Command text too long: at most %d characters with the terminator\n";
constexpr char kTextResultFormat[] = "Command: %s\nResult: %u\n";
constexpr char kPairResultFormat[] = "First: %s\nSecond: %s\nResult: %d\n";
constexpr char kStatusListFormats[2][24] = {"Status list 1: %s\n", "Status list 2: %s\n"};

constexpr OSADDRESS kTextCmdStack = 512;
constexpr OSPRIORITY kTextCmdPriority = 4;

/* ---- status lists ---- */

constexpr int kGroups = 4;
/* Five counts are read; the groups use the first four. */
constexpr const char *kCountParameters[] = {"tnk.count.a", "tnk.count.b", "tnk.count.c", "tnk.count.d",
                                            "tnk.count.e"};
constexpr unsigned kMaxGroupCount = 100;
constexpr char kParameterNameFormat[] = "%s%u";
constexpr char kValueFormat[] = " %s";

struct StatusList {
  const char *head;
  const char *groups[kGroups]; /* parameter names are the group's prefix and the number */
  const char *tail;
};

constexpr StatusList kStatusLists[2] = {
    {"STAT1", {"tnk.s1.a", "tnk.s1.b", "tnk.s1.c", "tnk.s1.d"}, " END"},
    {"STAT2", {"tnk.s2.a", "tnk.s2.b", "tnk.s2.c", "tnk.s2.d"}, " END"},
};

/* Appends to a buffer of LM_TEXT_WORK_SIZE bytes; a text that does not fit is cut. */
void appendf(char *buffer, size_t *used, const char *format, ...) __attribute__((format(printf, 3, 4)));
void appendf(char *buffer, size_t *used, const char *format, ...) {
  size_t room = LM_TEXT_WORK_SIZE - *used;
  if (room <= 1) return;
  va_list args;
  va_start(args, format);
  int n = vsnprintf(buffer + *used, room, format, args);
  va_end(args);
  if (n > 0) *used += static_cast<size_t>(n) < room ? static_cast<size_t>(n) : room - 1;
}

unsigned readCount(const char *name) {
  char value[256];
  if (!serviceReadParameter(name, value, sizeof value)) return 0;
  unsigned long count = strtoul(value, nullptr, 0);
  if (count <= kMaxGroupCount) return static_cast<unsigned>(count);
  TE_TRACEF(TE_ERROR, "Parameter %s = %lu, using %u", name, count, kMaxGroupCount);
  return kMaxGroupCount;
}

/* ---- the text-command process ---- */

PROCESS textCmdPid = 0; /* created by the first text command */

PROCESS textCommandProcess() {
  if (textCmdPid == 0) {
    textCmdPid = create_process(OS_PRI_PROC, TARNIK_TEXT_CMD_PROC, lmTextCommandProc, kTextCmdStack,
                                kTextCmdPriority, 0, 0, nullptr, 0, 0);
    start(textCmdPid);
  }
  return textCmdPid;
}

uint32_t runTextCommand(const char *text) {
  size_t length = strlen(text);
  SIGNAL *request = alloc(lmTextReqSize(length), LM_TEXT_CMD_REQ);
  memcpy(reinterpret_cast<LmTextReq *>(request)->text, text, length + 1);
  SIGNAL *answer = lmRequest(&request, textCommandProcess(), {LM_TEXT_CMD_RSP});
  if (answer == nullptr) {
    textCmdPid = 0; /* gone: the next text command starts a new one */
    return static_cast<uint32_t>(LM_SERVICE_ABSENT);
  }
  auto result = static_cast<uint32_t>(lmAnswerResult(answer, 0));
  free_buf(&answer);
  return result;
}

void serveTextCommand(SIGNAL *req) {
  OSBUFSIZE size = sigsize(&req);
  const char *text = reinterpret_cast<LmTextReq *>(req)->text;
  uint32_t result;
  if (size > offsetof(LmTextReq, text) && memchr(text, '\0', size - offsetof(LmTextReq, text)) != nullptr) {
    result = lmExecuteText(text);
  } else {
    TE_TRACEF(TE_ERROR, "Text command from %x without a terminated text", sender(&req));
    result = static_cast<uint32_t>(LM_NO_RESULT);
  }
  auto *rsp = reinterpret_cast<LmResult *>(alloc(sizeof(LmResult), LM_TEXT_CMD_RSP));
  rsp->result = result;
  send(reinterpret_cast<SIGNAL **>(&rsp), sender(&req));
}

void copyReplacingQuotes(const char *from, char *to) {
  for (; *from != '\0'; from++) *to++ = *from == '\'' ? '"' : *from;
  *to = '\0';
}

int orderCommand(SIGSELECT order, int number) {
  PROCESS peer = lmFindProcess(TARNIK_ORDER_PEER, LM_START_HUNT_SIG);
  SIGNAL *sig = alloc(sizeof(SIGSELECT), order);
  TE_TRACEF(TE_INFO, "Sending order %d to %s", number, TARNIK_ORDER_PEER);
  send(&sig, peer);
  return 0;
}

}  // namespace

void addShellCommand(const char *name, const char *usage, const char *description, ShellCommandHandler handler) {
  uint32_t number = getOwnBlockEnvNumber();
  SIGNAL *composed = nullptr;
  const char *registered = name;
  if (number != 0) {
    size_t size = strlen(name) + 18;
    composed = alloc(static_cast<OSBUFSIZE>(size), 0);
    snprintf(reinterpret_cast<char *>(composed), size, TARNIK_COMPOSED_COMMAND_FORMAT, name, number);
    registered = reinterpret_cast<char *>(composed);
  }
  int result = register_shell_command(registered, usage, description, handler);
  if (result != SHELL_OK) TE_TRACEF(TE_ERROR, "Shell command %s not registered (%d)", registered, result);
  if (composed != nullptr) free_buf(&composed);
}

void lmRegisterCommands() {
  addShellCommand(TARNIK_ORDER1_COMMAND, TARNIK_ORDER1_COMMAND, kOrder1Description, lmOrderCommand1);
  addShellCommand(TARNIK_ORDER2_COMMAND, TARNIK_ORDER2_COMMAND, kOrder2Description, lmOrderCommand2);
  addShellCommand(TARNIK_TEXT_COMMAND, kTextUsage, kTextDescription, lmTextCommand);
  addShellCommand(TARNIK_PAIR_COMMAND, kPairUsage, kPairDescription, lmPairCommand);
}

int lmOrderCommand1(int, char **) { return orderCommand(LM_ORDER1_SIG, 1); }
int lmOrderCommand2(int, char **) { return orderCommand(LM_ORDER2_SIG, 2); }

void lmFormatStatusList(int list, char *buffer) {
  const StatusList &layout = kStatusLists[list == 2 ? 1 : 0];
  unsigned counts[std::size(kCountParameters)];
  for (size_t i = 0; i < std::size(kCountParameters); i++) counts[i] = readCount(kCountParameters[i]);
  size_t used = 0;
  buffer[0] = '\0';
  appendf(buffer, &used, "%s", layout.head);
  for (int group = 0; group < kGroups; group++) {
    for (unsigned i = 0; i < counts[group]; i++) {
      char name[64], value[256];
      snprintf(name, sizeof name, kParameterNameFormat, layout.groups[group], i);
      if (serviceReadParameter(name, value, sizeof value)) appendf(buffer, &used, kValueFormat, value);
    }
  }
  appendf(buffer, &used, "%s", layout.tail);
}

int lmTextCommand(int argc, char **argv) {
  if (argc != 2) {
    console_printf(kUsageFormat, kTextUsage);
    return 0;
  }
  SIGNAL *work = alloc(LM_TEXT_WORK_SIZE, 0);
  char *text = reinterpret_cast<char *>(work);
  const char *argument = argv[1];
  bool send = true;
  if (strcmp(argument, LM_TEXT_SHOW_KEYWORD) == 0) {
    for (int list = 1; list <= 2; list++) {
      lmFormatStatusList(list, text);
      console_printf(kStatusListFormats[list - 1], text);
    }
    send = false;
  } else if (strcmp(argument, LM_TEXT_LIST1_KEYWORD) == 0) {
    lmFormatStatusList(1, text);
  } else if (strcmp(argument, LM_TEXT_LIST2_KEYWORD) == 0) {
    lmFormatStatusList(2, text);
  } else if (strlen(argument) > LM_TEXT_MAX) {
    console_printf(kTooLongFormat, static_cast<int>(LM_TEXT_MAX + 1));
    send = false;
  } else {
    copyReplacingQuotes(argument, text);
  }
  if (send) console_printf(kTextResultFormat, text, runTextCommand(text));
  free_buf(&work);
  return 0;
}

void lmTextCommandProc() {
  ProcessDataScope processData;
  teRegisterProcess();
  TE_TRACE(TE_INFO, "Tarnik text command process started");
  static const SIGSELECT any[] = {0};
  for (;;) {
    SIGNAL *sig = receive(any);
    if (sig->sig_no == LM_TEXT_CMD_REQ)
      serveTextCommand(sig);
    else
      TE_TRACEF(TE_ERROR, "Unexpected signal %x from %x", sig->sig_no, sender(&sig));
    free_buf(&sig);
  }
}

int lmPairCommand(int argc, char **argv) {
  if (argc != 3) {
    console_printf(kUsageFormat, kPairUsage);
    return 0;
  }
  console_printf(kPairResultFormat, argv[1], argv[2], lmPairRequest(argv[1], argv[2]));
  return 0;
}
