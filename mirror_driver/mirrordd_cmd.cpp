/*
** mirrordd_cmd: the shell command "mirror", with its one subcommand
** "mirror status".
**
** The shell's command proxy runs each invocation in a process of its own
** inside the module, so the output goes to the invoking shell. The command
** is table driven: keywords (stored in upper case) with entry lists of
** subkeywords, help texts and handlers; any unambiguous prefix of a keyword
** selects it, in any case. Help texts longer than a screen are paged.
**
** The status is printed from one copy of the driver's state taken before
** the first line: the driver may run between two lines, and a status made
** of values from before and after an update would contradict itself. A
** master whose peer is not valid says why, and when it asks the peer to
** mount again if nothing else is on its way.
*/
#include <cstring>

#include "console_print.h"
#include "mirrordd_cmd.h"
#include "mirrordd_internal.h"
#include "process_stdio.h"
#include "shell.h"

namespace {

typedef int (*MirrorHandler)(int argc, char **argv);

struct MirrorCommandEntry {
  const char *subkeyword; /* null: the entry describes the keyword itself */
  const char *help;
  MirrorHandler handler;
};

struct MirrorKeyword {
  const char *keyword;
  const MirrorCommandEntry *entries;
};

constexpr int MIRROR_OK = 0;
constexpr int MIRROR_SYNTAX_ERROR = 20;
constexpr int HELP_PAGE_LINES = 22;
constexpr size_t MATCH_WORD_MAX = 99;

const char COMMAND_HELP[] = "\r\nCommand usage:\r\n\r\n mirror status\r\n\r\n";
const char STATUS_HELP[] =
    "\r\nDisplays the status of the mirror driver.\r\n\r\nCommand usage:\r\n\r\n mirror status [?]\r\n\r\n"
    "   ?  Views this help\r\n\r\n";
const char SYNTAX_ERROR[] = "\r\n Syntax error...\r\n\r\n";

int mirrorStatus(int argc, char **argv);

const MirrorCommandEntry statusEntries[] = {
    {nullptr, STATUS_HELP, mirrorStatus},
    {nullptr, nullptr, nullptr},
};

const MirrorKeyword mirrorKeywordTable[] = {
    {"STATUS", statusEntries},
    {nullptr, nullptr},
};

int syntaxError() {
  process_printf("%s", SYNTAX_ERROR);
  return MIRROR_SYNTAX_ERROR;
}

/* "mirror status" takes no word after it (a "?" was answered before). */
int mirrorStatus(int argc, char **argv) {
  if (argc > 1) return MIRROR_SYNTAX_ERROR;
  return mirror_statusCommand(argc, argv);
}

constexpr size_t MAX_WORDS = 16; /* keywords of the table, subkeywords of an entry list */

/* The keywords of the table as a null-terminated list, for matching. */
int matchKeyword(const char *word) {
  const char *keywords[MAX_WORDS + 1];
  size_t n = 0;
  for (; n < MAX_WORDS && mirrorKeywordTable[n].keyword != nullptr; n++) keywords[n] = mirrorKeywordTable[n].keyword;
  keywords[n] = nullptr;
  return mirror_matchKeyword(keywords, word);
}

int matchSubkeyword(const MirrorCommandEntry *entries, const char *word) {
  const char *subkeywords[MAX_WORDS + 1];
  size_t n = 0;
  for (; n < MAX_WORDS && entries[n].subkeyword != nullptr; n++) subkeywords[n] = entries[n].subkeyword;
  subkeywords[n] = nullptr;
  return mirror_matchKeyword(subkeywords, word);
}

/* Everything the status shows, copied at one moment. */
struct StatusSnapshot {
  MirrorddLocal local;
  MirrorddRemote remote;
  MirrorddSyncWindow window;
  uint32_t logCount;
  const char *notValidReason; /* a constant text, or null */
  OSTIME retryDueInMs;
};

StatusSnapshot takeSnapshot() {
  const MirrorddLocal *local;
  const MirrorddRemote *remote;
  const MirrorddWriteLog *log;
  const MirrorddSyncWindow *window;
  mirrordd_getStatus(&local, &remote, &log, &window);
  return StatusSnapshot{*local, *remote, *window, mirrordd::writeLogCount(log), mirrordd_peerNotValidReason(),
                        mirrordd::retryDueInMs()};
}

unsigned long syncPercent(const MirrorddSyncWindow &w) {
  if (w.syncEnd <= w.syncStart || w.syncPosition <= w.syncStart) return 0;
  uint64_t percent = (uint64_t{w.syncPosition} - w.syncStart) * 100 / (uint64_t{w.syncEnd} - w.syncStart);
  return static_cast<unsigned long>(percent > 100 ? 100 : percent);
}

}  // namespace

void mirror_registerCommand() {
  register_shell_command("mirror", "mirror ? | <subcmd>", "Prints the status of the mirror driver", mirror_command);
}

int mirror_command(int argc, char **argv) {
  if (argc <= 0) return syntaxError();
  if (mirror_printHelp(argc, argv, COMMAND_HELP)) return MIRROR_OK;
  int keyword = matchKeyword(argc > 1 ? argv[1] : nullptr);
  if (keyword < 0) return syntaxError();
  const MirrorCommandEntry *entry = mirrorKeywordTable[keyword].entries;
  int passedCount = argc - 1;
  char **passed = argv + 1;
  if (entry->subkeyword != nullptr) {
    int sub = matchSubkeyword(entry, argc > 2 ? argv[2] : nullptr);
    if (sub < 0) return syntaxError();
    entry += sub;
    passedCount = argc - 2;
    passed = argv + 2;
  } else if (entry->handler == nullptr) {
    return syntaxError();
  }
  if (mirror_printHelp(passedCount, passed, entry->help)) return MIRROR_OK;
  int result = entry->handler(passedCount, passed);
  if (result == MIRROR_SYNTAX_ERROR) process_printf("%s", SYNTAX_ERROR);
  return result;
}

int mirror_printHelp(int argc, char **argv, const char *help) {
  if (argc < 2 || argv[1] == nullptr || argv[1][0] != '?') return 0;
  if (help == nullptr) return 1;
  int untilPrompt = HELP_PAGE_LINES;
  const char *line = help;
  while (*line != '\0') {
    const char *newline = strchr(line, '\n');
    size_t length = newline != nullptr ? static_cast<size_t>(newline - line) : strlen(line);
    process_printf("%.*s", static_cast<int>(length), line);
    if (newline != nullptr) process_printf("\n");
    line += length + (newline != nullptr ? 1 : 0);
    if (--untilPrompt > 0 || *line == '\0') continue;
    process_printf("--more--");
    process_fflush();
    int answer = process_getchar();
    process_printf("\r        \r");
    process_fflush();
    if (answer == 'q' || answer == 'Q') return 1;
    if (answer == 's' || answer == 'S') {
      process_printf("%s", line);
      return 1;
    }
    untilPrompt = answer == '\r' ? 1 : HELP_PAGE_LINES;
  }
  return 1;
}

int mirror_matchKeyword(const char *const *keywords, const char *word) {
  if (word == nullptr) return -3;
  char upper[MATCH_WORD_MAX + 1];
  size_t length = 0;
  for (; length < MATCH_WORD_MAX && word[length] != '\0'; length++) {
    unsigned char c = static_cast<unsigned char>(word[length]);
    upper[length] = static_cast<char>(c > 0x60 ? c - 0x20 : c);
  }
  upper[length] = '\0';
  int found = -1;
  int candidates = 0;
  for (int i = 0; keywords[i] != nullptr; i++) {
    /* strncmp stops at a shorter keyword's end, which differs from the word. */
    if (strncmp(keywords[i], upper, length) != 0) continue;
    if (candidates++ == 0) found = i;
  }
  if (candidates == 0) return -1;
  return candidates == 1 ? found : -2;
}

int mirror_statusCommand(int, char **) {
  StatusSnapshot s = takeSnapshot();
  console_printf("\r\n");
  console_printf(" Mirror driver status:\r\n\r\n");
  console_printf("  Mount Status:      %s\r\n", !s.local.mounted ? "Not Mounted" : s.local.master ? "Active" : "Passive");
  if (s.local.mounted) {
    console_printf("  Peer Disk:         %s\r\n", s.remote.pid != 0 ? "Connected" : "Not Connected");
    if (s.local.master && s.remote.pid != 0) {
      console_printf("  Peer Disk Status:  %s\r\n",
                     s.remote.syncing ? "Syncing" : s.remote.valid ? "Valid" : "Not Valid");
      if (s.remote.syncing) console_printf("  Sync Progress:     %lu %%\r\n", syncPercent(s.window));
      if (!s.remote.syncing && s.notValidReason != nullptr)
        console_printf("  Not Valid Because: %s\r\n", s.notValidReason);
      if (s.retryDueInMs != mirrordd::MIRRORDD_WAIT_FOREVER)
        console_printf("  Retry Due In:      %lu ms\r\n", static_cast<unsigned long>(s.retryDueInMs));
    }
    if (s.local.master) {
      if (s.logCount == 0)
        console_printf("  Write Log:         Empty\r\n");
      else
        console_printf("  Write Log:         %lu entries\r\n", static_cast<unsigned long>(s.logCount));
    }
  }
  console_printf("\r\n");
  return MIRROR_OK;
}
