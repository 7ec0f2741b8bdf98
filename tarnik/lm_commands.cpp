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
#include <optional>

#include "console_print.h"
#include "lm_requests.h"
#include "lm_start.h"
#include "module_process.h"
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
  tnk::Signal request(lmTextReqSize(length), LM_TEXT_CMD_REQ);
  memcpy(request.view<LmTextReq>()->text, text, length + 1);
  try {
    tnk::Signal answer = tnk::request(std::move(request), textCommandProcess(), {LM_TEXT_CMD_RSP}, LM_TEXT_CMD_RSP);
    auto *rsp = answer.view<LmResult>();
    return static_cast<uint32_t>(lmResultWord(answer.number(), rsp ? std::optional(rsp->result) : std::nullopt));
  } catch (const tnk::PeerEnded &ended) {
    TE_TRACE(TE_ERROR, ended.what());
    textCmdPid = 0; /* gone: the next text command starts a new one */
    return static_cast<uint32_t>(LM_SERVICE_ABSENT);
  }
}

/* The text-command process: runs the texts it is sent one at a time. */
class TextCommandProcess : public ModuleProcess {
  void started() override { TE_TRACE(TE_INFO, "Tarnik text command process started"); }

  void handle(tnk::Signal &sig) override {
    if (sig.number() == LM_TEXT_CMD_REQ)
      serve(sig);
    else
      TE_TRACEF(TE_ERROR, "Unexpected signal %x from %x", sig.number(), sig.sender());
  }

  static void serve(const tnk::Signal &req) {
    uint32_t result;
    if (req.holdsText(offsetof(LmTextReq, text))) {
      result = lmExecuteText(req.view<LmTextReq>()->text);
    } else {
      TE_TRACEF(TE_ERROR, "Text command from %x without a terminated text", req.sender());
      result = static_cast<uint32_t>(LM_NO_RESULT);
    }
    tnk::Signal rsp(sizeof(LmResult), LM_TEXT_CMD_RSP);
    rsp.view<LmResult>()->result = result;
    rsp.send(req.sender());
  }
};

void copyReplacingQuotes(const char *from, char *to) {
  for (; *from != '\0'; from++) *to++ = *from == '\'' ? '"' : *from;
  *to = '\0';
}

int orderCommand(SIGSELECT order, int number) {
  guardEntry([&] {
    PROCESS peer = lmFindProcess(TARNIK_ORDER_PEER, LM_START_HUNT_SIG);
    tnk::Signal sig(sizeof(SIGSELECT), order);
    TE_TRACEF(TE_INFO, "Sending order %d to %s", number, TARNIK_ORDER_PEER);
    sig.send(peer);
  });
  return 0;
}

}  // namespace

void addShellCommand(const char *name, const char *usage, const char *description, ShellCommandHandler handler) {
  uint32_t number = getOwnBlockEnvNumber();
  std::optional<tnk::Signal> composed; /* freed after the registration */
  const char *registered = name;
  if (number != 0) {
    size_t size = strlen(name) + 18;
    composed.emplace(static_cast<OSBUFSIZE>(size), 0);
    snprintf(composed->bytes(), size, TARNIK_COMPOSED_COMMAND_FORMAT, name, number);
    registered = composed->bytes();
  }
  int result = register_shell_command(registered, usage, description, handler);
  if (result != SHELL_OK) TE_TRACEF(TE_ERROR, "Shell command %s not registered (%d)", registered, result);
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

namespace {

/* The text command's argument: a status list shown, or a command text sent. */
void runTextArgument(const char *argument) {
  tnk::Signal work(LM_TEXT_WORK_SIZE, 0); /* freed on every way out */
  char *text = work.bytes();
  if (strcmp(argument, LM_TEXT_SHOW_KEYWORD) == 0) {
    for (int list = 1; list <= 2; list++) {
      lmFormatStatusList(list, text);
      console_printf(kStatusListFormats[list - 1], text);
    }
    return;
  }
  if (strcmp(argument, LM_TEXT_LIST1_KEYWORD) == 0) {
    lmFormatStatusList(1, text);
  } else if (strcmp(argument, LM_TEXT_LIST2_KEYWORD) == 0) {
    lmFormatStatusList(2, text);
  } else if (strlen(argument) > LM_TEXT_MAX) {
    console_printf(kTooLongFormat, static_cast<int>(LM_TEXT_MAX + 1));
    return;
  } else {
    copyReplacingQuotes(argument, text);
  }
  console_printf(kTextResultFormat, text, runTextCommand(text));
}

}  // namespace

int lmTextCommand(int argc, char **argv) {
  if (argc != 2) {
    console_printf(kUsageFormat, kTextUsage);
    return 0;
  }
  guardEntry([argv] { runTextArgument(argv[1]); });
  return 0;
}

void lmTextCommandProc() { TextCommandProcess().run(); }

int lmPairCommand(int argc, char **argv) {
  if (argc != 3) {
    console_printf(kUsageFormat, kPairUsage);
    return 0;
  }
  guardEntry([argv] { console_printf(kPairResultFormat, argv[1], argv[2], lmPairRequest(argv[1], argv[2])); });
  return 0;
}
