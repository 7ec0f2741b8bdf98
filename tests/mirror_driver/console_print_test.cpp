/*
** console_printf from a load module: through the print process outside a
** shell command, to the command's own output inside one, and waiting for
** the print process when it does not exist yet.
*/
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>

#include "console_print.h"
#include "shell.h"
#include "testkit.h"

using namespace testkit;

namespace {

// Must match the module's selectors: the request carries NUL-terminated text after 4 bytes, the
// response an int32 count after 4 bytes.
constexpr SIGSELECT CONSOLE_TEST_REQ = 0x7E000001;
constexpr SIGSELECT CONSOLE_TEST_RSP = 0x7E000002;

/* What a stand-in print process received. */
struct Printed {
  std::string text;
  OSBUFSIZE size;
  uint8_t last;
};

// Shared by the test thread and the recording process, which holds its own shared_ptr; copy()
// takes a snapshot under the lock.
struct PrintLog {
  std::mutex mutex;
  std::vector<Printed> lines;
  std::vector<Printed> copy() {
    std::lock_guard<std::mutex> lock(mutex);
    return lines;
  }
};

struct ConsolePrintTest : ::testing::Test {
  TempDir dir;
  TestNode node{dir};
  Tester t{node};
  std::shared_ptr<PrintLog> log = std::make_shared<PrintLog>();

  /* Replaces the platform's print process by one that records what it gets. */
  void remove_print_process() {
    PROCESS platform = node.kernel().find_process("Vs_printf_proc");
    ASSERT_NE(platform, 0u);
    kill_proc(platform);
  }
  void start_recording_print_process() {
    auto shared = log;
    node.start_platform_process("Vs_printf_proc", [shared] {
      // The first element is the count of selectors, so only VS_PRINTF_SIG is received.
      static const SIGSELECT sel[] = {1, VS_PRINTF_SIG};
      for (;;) {
        SIGNAL *sig = receive(sel);
        auto *view = sig_view<VsPrintfSig>(sig);
        // A null view gives empty text and last 0xFF; strnlen bounds the read to the array even
        // when the text has no terminator.
        Printed p{view ? std::string(view->text, strnlen(view->text, sizeof view->text)) : "", sigsize(&sig),
                  view ? view->last : uint8_t{0xFF}};
        {
          std::lock_guard<std::mutex> lock(shared->mutex);
          shared->lines.push_back(p);
        }
        // Sending the buffer back to its sender is what lets the waiting caller of console_printf
        // go on.
        send(&sig, sender(&sig));
      }
    });
  }
  void load_module() {
    node.load("console_module");
    // Gives the module time to start console_client before ask_to_print looks it up.
    t.run_for(10);
  }
  void ask_to_print(const std::string &text) {
    PROCESS client = node.kernel().find_process("console_client");
    ASSERT_NE(client, 0u);
    // Header of 4 bytes, then text and its NUL: "short line" gives 15 bytes.
    SIGNAL *req = alloc(static_cast<OSBUFSIZE>(4 + text.size() + 1), CONSOLE_TEST_REQ);
    memcpy(reinterpret_cast<char *>(req) + 4, text.c_str(), text.size() + 1);
    send(&req, client);
  }
  /* The count console_printf returned, or -2 when no answer came. */
  int answer(OSTIME ms = 1000) {
    // -2 stays apart from the -1 the client answers for a malformed request.
    SIGNAL *rsp = t.receive_w_tmo(ms, {CONSOLE_TEST_RSP});
    if (rsp == nullptr) return -2;
    int count = reinterpret_cast<int32_t *>(rsp)[1];
    free_buf(&rsp);
    return count;
  }
};

TEST_F(ConsolePrintTest, LongTextReachesThePrintProcessCutTo1023Characters) {
  remove_print_process();
  start_recording_print_process();
  load_module();
  ask_to_print(std::string(2000, 'y'));
  // The count is 2000 while the print process sees only 1023 characters in a 1032-byte signal.
  EXPECT_EQ(answer(), 2000) << "the count is what the format produced";
  ask_to_print("short line");
  EXPECT_EQ(answer(), 10);
  auto lines = log->copy();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, std::string(1023, 'y'));
  EXPECT_EQ(lines[0].size, 1032u);
  EXPECT_EQ(lines[0].last, 0);
  EXPECT_EQ(lines[1].text, "short line");
}

TEST_F(ConsolePrintTest, FirstMessageWaitsUntilThePrintProcessExists) {
  remove_print_process();
  load_module();
  ask_to_print("waiting line");
  // A full minute with no answer shows console_printf is still blocked rather than failing.
  EXPECT_EQ(answer(60000), -2) << "no print process: the caller still waits";
  start_recording_print_process();
  EXPECT_EQ(answer(), 12);
  auto lines = log->copy();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "waiting line");
}

TEST_F(ConsolePrintTest, InAShellCommandEveryLineGoesToItsOutputAndNoSignalIsSent) {
  remove_print_process();
  start_recording_print_process();
  load_module();
  // The quoted argument stays one argv entry, so it prints on one line.
  host::ShellResult result = host::shell_execute(node, "cprint first \"second line\" third");
  ASSERT_TRUE(result.answered);
  ASSERT_TRUE(result.found);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "first\nsecond line\nthird\n");
  EXPECT_TRUE(log->copy().empty());
}

TEST_F(ConsolePrintTest, ThePlatformPrintProcessReturnsTheBufferSoTheCallerGoesOn) {
  // Uses the platform's own print process, which must not report errors.
  load_module();
  for (int i = 0; i < 3; i++) {
    ask_to_print("console line\n");
    EXPECT_EQ(answer(), 13);
  }
  EXPECT_TRUE(node.errors().empty());
}

}  // namespace
