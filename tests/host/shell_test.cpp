/*
** The shell daemon and its command proxy: each invocation runs in a new
** process of the registering block, with "ARGV" set on that process and
** with its own standard output and input; registration rules; commands
** that are unknown, killed or blocked; the node program's entry.
*/
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "process_stdio.h"
#include "shell.h"
#include "testkit.h"

using namespace testkit;

namespace {

/* What the last run of the probe command saw of itself. */
struct Seen {
  PROCESS pid = 0;
  PROCESS bid = 0;
  std::string argv_env;
  std::vector<std::string> args;
  std::string process_name;
};
Seen seen;

// Records into seen the process it runs in, that process's block, its ARGV environment value and
// its arguments, then prints the argument count and each argument in brackets. With no arguments
// beyond the name it returns 20, so a test can tell this handler's status from the 0 of a run with
// arguments and from other_probe's 5.
int probe_command(int argc, char **argv) {
  seen.pid = current_process();
  seen.bid = get_bid(seen.pid);
  char *env = get_env(seen.pid, "ARGV");
  seen.argv_env = env != nullptr ? env : "<none>";
  if (env != nullptr) free_buf(reinterpret_cast<SIGNAL **>(&env));
  seen.args.assign(argv, argv + argc);
  seen.process_name = host::current_kernel()->process_name(seen.pid);
  // The argument vector is expected to end with a null pointer after the last argument, as a C
  // main's does.
  EXPECT_EQ(argv[argc], nullptr);
  process_printf("probe %d:", argc);
  for (int i = 1; i < argc; i++) process_printf(" [%s]", argv[i]);
  process_printf("\r\n");
  return argc == 1 ? 20 : 0;
}

/* Echoes its standard input, character by character, in upper case. */
int shout_command(int, char **) {
  // c is an int so that EOF stays distinct from every character read.
  int c;
  while ((c = process_getchar()) != EOF) fputc(toupper(c), process_stdout());
  // Flushing before the return makes the echoed text part of the command's captured output.
  process_fflush();
  return 0;
}

/* Writes, then waits for ever. */
int stuck_command(int, char **) {
  // This line is the output that KilledCommandAnswersWithItsOutputAndNoResult expects back once
  // the process is killed during the delay.
  process_printf("before the wait\n");
  delay(1000000);
  return 0;
}

// The status 5 and the text "other" show that this handler ran rather than probe_command.
int other_probe(int, char **) {
  process_printf("other\n");
  return 5;
}

/* A module block whose main process registers commands and then serves nothing. */
PROCESS module_block(host::Node &node, const std::string &name, std::function<void()> registrations) {
  // Creates a block and its main process, named name plus "_main". The process runs the
  // registrations, then receives and frees every signal forever so the block stays alive. The
  // block id it returns is what tests compare with the block a command ran in.
  PROCESS bid = node.kernel().new_block(name);
  PROCESS main = node.kernel().new_process(bid, name + "_main", [registrations] {
    registrations();
    static const SIGSELECT any[] = {0};
    for (;;) {
      SIGNAL *s = receive(any);
      free_buf(&s);
    }
  }, 10);
  node.kernel().start_process(main);
  return bid;
}

// Members are built in order, so dir, node and the Tester exist before module_block creates the
// "redundancy" block that registers mirror, shout and stuck.
struct ShellTest : ::testing::Test {
  TempDir dir;
  TestNode node{dir};
  Tester t{node};
  PROCESS bid = module_block(node, "redundancy", [] {
    EXPECT_EQ(register_shell_command("mirror", "mirror ? | <subcmd>", "Prints the status of the mirror driver",
                                     probe_command),
              SHELL_OK);
    EXPECT_EQ(register_shell_command("shout", "shout", "echoes its input", shout_command), SHELL_OK);
    EXPECT_EQ(register_shell_command("stuck", "stuck", "never ends", stuck_command), SHELL_OK);
  });

  void SetUp() override {
    // seen is global, so it is reset before each test to show only that test's runs.
    seen = Seen{};
    // Running for one step lets the module's main process carry out its registrations before any
    // command is executed.
    t.run_for(1);
  }
};

TEST_F(ShellTest, EachInvocationRunsInANewProcessOfTheRegisteringBlockWithArgv) {
  // The line holds a double space and a quoted pair of words. ARGV must keep the line exactly,
  // while argv is split so that the quotes group "two words".
  host::ShellResult r = host::shell_execute(node, "mirror status  \"two words\"");
  ASSERT_TRUE(r.answered);
  EXPECT_TRUE(r.found);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, "probe 3: [status] [two words]\r\n");
  EXPECT_EQ(seen.bid, bid);
  EXPECT_EQ(seen.argv_env, "mirror status  \"two words\"");
  EXPECT_EQ(seen.args, (std::vector<std::string>{"mirror", "status", "two words"}));
  EXPECT_EQ(seen.process_name, "mirror_cmd");
  PROCESS first = seen.pid;
  EXPECT_FALSE(node.kernel().process_alive(first)) << "the process ends with the command";

  r = host::shell_execute(node, "mirror");
  EXPECT_EQ(r.status, 20);
  EXPECT_EQ(r.output, "probe 1:\r\n");
  EXPECT_NE(seen.pid, first);
  // The tester's process and every process left in the block must lack ARGV, which shows the
  // variable was set on the command process alone.
  char *env = get_env(t.pid(), "ARGV");
  EXPECT_EQ(env, nullptr) << "ARGV belongs to the command process only";
  for (PROCESS p : node.kernel().processes_of(bid)) {
    char *e = get_env(p, "ARGV");
    EXPECT_EQ(e, nullptr);
  }
}

TEST_F(ShellTest, OtherProcessesWriteToTheRealStandardOutput) {
  // Outside a command process the output is the real stdout, and input is at its end at once.
  EXPECT_EQ(process_stdout(), stdout);
  EXPECT_EQ(process_getchar(), EOF);
}

TEST_F(ShellTest, CommandReadsItsOwnStandardInput) {
  // The carriage return passes through unchanged while letters are upper-cased; with no input
  // given the output is empty.
  host::ShellResult r = host::shell_execute(node, "shout", "q\rs");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, "Q\rS");
  r = host::shell_execute(node, "shout");
  EXPECT_EQ(r.output, "");
}

TEST_F(ShellTest, UnknownAndEmptyLines) {
  // "mirrorx" is not taken for "mirror": names match whole. A blank line counts as found, with
  // status 0 and no output.
  host::ShellResult r = host::shell_execute(node, "mirrorx status");
  EXPECT_TRUE(r.answered);
  EXPECT_FALSE(r.found);
  EXPECT_EQ(r.output, "mirrorx: command not found\n");
  r = host::shell_execute(node, "   ");
  EXPECT_TRUE(r.answered) << r.output;
  EXPECT_TRUE(r.found);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, "");
}

TEST_F(ShellTest, HelpListsCommands) {
  host::ShellResult r = host::shell_execute(node, "help");
  EXPECT_NE(r.output.find("mirror: mirror ? | <subcmd>\n    Prints the status of the mirror driver\n"),
            std::string::npos);
}

TEST_F(ShellTest, CommandsRunSideBySideAndAKilledOneKeepsItsOutput) {
  // The call returns unanswered while stuck is still in its delay, and the mirror call after it
  // still completes.
  host::ShellResult stuck = host::shell_execute(node, "stuck", "", 5000);
  EXPECT_FALSE(stuck.answered) << "the invoker waits for the command";
  host::ShellResult mirror = host::shell_execute(node, "mirror x");
  EXPECT_EQ(mirror.status, 0) << "a blocked command holds up no other";
  PROCESS stuck_pid = node.kernel().find_process("stuck_cmd");
  ASSERT_NE(stuck_pid, 0u);

  /* The stuck command's answer arrives when its process is killed, after
  ** its invoker gave up: the next call must not take it for its own. */
  kill_proc(stuck_pid);
  // The time run here lets the killed command's late answer arrive before the next call, which
  // must not treat it as its own.
  t.run_for(10);
  host::ShellResult again = host::shell_execute(node, "mirror y");
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.output, "probe 2: [y]\r\n");
}

TEST_F(ShellTest, KilledCommandAnswersWithItsOutputAndNoResult) {
  auto result = std::make_shared<host::ShellResult>();
  host::Node *n = &node;
  // Running the invoker in its own platform process leaves the tester free to run time and kill
  // stuck meanwhile. The shared result outlives the lambda that fills it.
  node.start_platform_process("invoker", [n, result] { *result = host::shell_execute(*n, "stuck"); });
  t.run_for(10);
  PROCESS stuck_pid = node.kernel().find_process("stuck_cmd");
  ASSERT_NE(stuck_pid, 0u);
  kill_proc(stuck_pid);
  t.run_for(10);
  EXPECT_TRUE(result->answered);
  EXPECT_EQ(result->status, -1);
  EXPECT_EQ(result->output, "before the wait\n");
}

TEST_F(ShellTest, RegistrationRules) {
  // The results are set inside the tarnik block's main process and read here after run_for.
  std::atomic<int> from_other{-1}, again_same{-1}, bad_name{-1}, no_handler{-1};
  module_block(node, "tarnik", [&] {
    // The cases are a name held by another block, a name containing a space, and a null handler.
    from_other = register_shell_command("mirror", "u", "d", other_probe);
    bad_name = register_shell_command("two words", "u", "d", other_probe);
    no_handler = register_shell_command("x", "u", "d", nullptr);
  });
  t.run_for(1);
  EXPECT_EQ(from_other, SHELL_ENAME_IN_USE);
  EXPECT_EQ(bad_name, SHELL_EBAD_ARGUMENT);
  EXPECT_EQ(no_handler, SHELL_EBAD_ARGUMENT);
  EXPECT_EQ(host::shell_execute(node, "mirror").status, 20) << "the first holder keeps the name";

  /* Once the holder's block is gone its commands go with it, from help too,
  ** and the name is free. */
  kill_proc(bid);
  t.run_for(1);
  // Help lists only commands whose registering block still lives; every tarnik registration
  // failed, so the list is empty.
  EXPECT_EQ(host::shell_execute(node, "help").output, "") << "no block that registered a command lives";
  EXPECT_FALSE(host::shell_execute(node, "mirror").found);
  module_block(node, "tarnik2", [&] { again_same = register_shell_command("mirror", "u", "d", other_probe); });
  t.run_for(1);
  EXPECT_EQ(again_same, SHELL_OK);
  host::ShellResult r = host::shell_execute(node, "mirror");
  EXPECT_EQ(r.status, 5);
  EXPECT_EQ(r.output, "other\n");
}

TEST(ShellSplit, QuotesGroupWords) {
  // Runs of spaces or tabs separate words, quotes group text and join what touches them (e"f g"h
  // gives "ef gh"), and "" yields an empty word. An empty line yields no words.
  EXPECT_EQ(host::split_command_line(" a  b\t\"c d\" e\"f g\"h \"\" "),
            (std::vector<std::string>{"a", "b", "c d", "ef gh", ""}));
  EXPECT_TRUE(host::split_command_line("").empty());
}

TEST(ShellNodeProgram, RunAndPrintFromAHostThread) {
  TempDir dir;
  NodeConfig config;
  // These tests use no Tester; the calls below are made from the test's own thread with deadlines
  // in milliseconds.
  config.virtual_time = false;
  TestNode node(dir, config);
  module_block(node, "redundancy", [] { register_shell_command("mirror", "u", "d", probe_command); });
  // The module block registers asynchronously, so the command is awaited before it is run.
  ASSERT_TRUE(host::shell_wait_for_command(node, "mirror status", 60000));
  char *text = nullptr;
  size_t length = 0;
  // open_memstream gathers the printed text into a buffer allocated for text, which is freed after
  // the check.
  FILE *out = open_memstream(&text, &length);
  int status = host::shell_run_and_print(node, "mirror status", out);
  fclose(out);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(std::string(text, length), "probe 2: [status]\r\n");
  free(text);
  EXPECT_EQ(host::current_kernel(), nullptr) << "the thread is no process afterwards";
}

TEST(ShellNodeProgram, WaitingForACommandEndsWithItsRegistrationOrTheDeadline) {
  TempDir dir;
  NodeConfig config;
  config.virtual_time = false;
  TestNode node(dir, config);
  // A zero deadline still succeeds for the daemon's own "help" and for a blank line.
  EXPECT_TRUE(host::shell_wait_for_command(node, "help", 0)) << "the daemon's own";
  EXPECT_TRUE(host::shell_wait_for_command(node, "  ", 0));
  EXPECT_FALSE(host::shell_wait_for_command(node, "mirror status", 20)) << "nobody registers it";

  /* Registered once a signal lets the module go on. */
  PROCESS bid = module_block(node, "redundancy", [] {
    // The select list names signal 1001, so the module registers only after the signal injected
    // below arrives.
    static const SIGSELECT go[] = {1, 1001};
    SIGNAL *s = receive(go);
    free_buf(&s);
    register_shell_command("mirror", "u", "d", probe_command);
  });
  PROCESS main = node.kernel().processes_of(bid).at(0);
  node.kernel().inject(node.kernel().alloc_unowned(sizeof(SIGSELECT), 1001), 0, main);
  EXPECT_TRUE(host::shell_wait_for_command(node, "mirror status", 60000));
  EXPECT_EQ(host::shell_execute(node, "mirror x").output, "probe 2: [x]\r\n");

  // Ending the block's only process drops its command again, so the wait runs out its deadline.
  node.kernel().end_process(main);
  EXPECT_FALSE(host::shell_wait_for_command(node, "mirror status", 20)) << "its block is gone";
}

}  // namespace
