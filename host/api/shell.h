/*
** The shell: the shell daemon "ose_shelld" with its command proxy, the
** run-time call that registers a shell command, and the host calls that run
** a command line and collect its output.
**
** A module registers a command with register_shell_command; the command
** belongs to the registering process's block. Each invocation runs in a NEW
** process of that block (named "<command>_cmd", priority 20) whose process
** environment variable "ARGV" holds the command line, and whose standard
** output and input (process_stdio.h) are its own: the daemon collects the
** output and hands it to the invoker together with the handler's result
** once the process has ended.
**
** Command lines are split at blanks; double quotes group words and are
** removed. The daemon also knows "help", which lists the commands (unless a module
** registers a command of that name). A command goes with its block: once
** the block has ended, help no longer lists it and a line that names it is
** answered "command not found".
*/
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "kernel.h"

/* A command handler: argv[0] is the command name, argv[argc] is null. */
using ShellCommandHandler = int (*)(int argc, char **argv);

constexpr int SHELL_OK = 0;
constexpr int SHELL_ENO_DAEMON = 1;    /* the node runs no shell daemon */
constexpr int SHELL_EBAD_ARGUMENT = 2; /* no name, a name with blanks, or no handler */
constexpr int SHELL_ENAME_IN_USE = 3;  /* a live block of another module holds the name */

/* Registers the command for the calling process's block. A later
** registration from the same block, or after the holder's block has died,
** replaces the earlier one. Returns SHELL_OK (0) or an error above. */
int register_shell_command(const char *name, const char *usage, const char *description,
                           ShellCommandHandler handler);

namespace host {

class Node;

/* The result a command process leaves, and what it wrote. */
struct ShellResult {
  bool answered = false; /* false: the daemon did not answer in time */
  bool found = false;    /* false: no such command */
  int status = -1;       /* the handler's result; -1 when it ended without one */
  std::string output;
};

constexpr OSTIME kShellDefaultTimeout = 60000;

/* Starts the node's shell daemon. */
void start_shell(Node &node);

/* Runs one command line and waits for it; input is what the command reads
** from its standard input. Works from a process (a tester) and from a host
** thread (the node program), which becomes a process for the call. */
ShellResult shell_execute(Node &node, const std::string &line, const std::string &input = "",
                          OSTIME timeout_ms = kShellDefaultTimeout);

/* For the node program's console: runs the line, prints its output to out
** and returns the command's result. */
int shell_run_and_print(Node &node, const std::string &line, FILE *out = stdout);

/* Waits, on a host thread, until the command that the line names has been
** registered by a block that lives, and returns true; false when the
** processor halts first, or when quiet_ms pass without any registration
** (from the call, or from the last one): the commands that were to come
** with the others have come by then. "help" and an empty line need no
** registration. */
bool shell_wait_for_command(Node &node, const std::string &line, uint64_t quiet_ms);

/* On a host thread: the names of the commands that blocks that live have
** registered, in order, for a message that says which there are. */
std::vector<std::string> shell_command_names(Node &node);

/* The words of a command line as the daemon splits it. */
std::vector<std::string> split_command_line(const std::string &line);

}  // namespace host
