/*
** The node program's options: one table that the parser looks every option
** up in (an option that is not in it is refused) and that `node --help` and
** the synopsis of the usage are made from, so that neither can name an
** option the parser does not know. A test holds docs/node.md's synopsis to
** the one the help prints, and runs the parser on every option the help
** gives.
*/
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace host {

/* The defaults of the numeric options, as the program starts with them. */
struct NodeDefaults {
  uint32_t settle_ms, timeout_ms, run_ms, shell_wait_ms;
};

struct NodeOptionInfo {
  const char *name;  /* "--module" */
  const char *words; /* what follows it: "FILE"; "" for none */
  enum Use { Once, Repeats, Required, RequiredRepeats, Alone } use;
  const char *does;  /* what it does, with a default that is no number */
  uint32_t NodeDefaults::*default_ms = nullptr; /* the numeric default, if any */

  bool required() const { return use == Required || use == RequiredRepeats; }
};

/* Every option, in the order of the synopsis. */
std::span<const NodeOptionInfo> node_options();

/* The option of that name; none for another word. */
const NodeOptionInfo *find_node_option(const std::string &name);

/* "--root DIR" */
std::string node_option_form(const NodeOptionInfo &option);

/* The synopsis: how to call the program ("usage: node ...", three forms). */
std::string node_synopsis();

/* The whole help: the synopsis, a line per option, the words of every
** request of --request and the settings --set takes. */
void print_node_help(FILE *out, const NodeDefaults &defaults);

}  // namespace host
