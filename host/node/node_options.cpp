/*
** The node program's table of options and the help made from it (see
** node_options.h), with the words of each table request, the settings and
** the exit statuses.
*/
#include "node_options.h"

#include "exit_status.h"
#include "node.h"
#include "traffic_requests.h"

namespace host {

namespace {

using U = NodeOptionInfo::Use;

/* In the order of the synopsis. */
constexpr NodeOptionInfo kOptions[] = {
    {"--root", "DIR", U::Required,
     "the host folder of the node's file system (its /c/... lives below it)"},
    {"--module", "FILE", U::RequiredRepeats,
     "a load module (build/modules/NAME.so) to load and start, in order"},
    {"--trace", "FILE", U::Once, "appends every trace record to FILE (default: no trace file)"},
    {"--trace-mask", "OBJECT=MASK", U::Repeats,
     "the enable mask of a trace object: 32 bits, decimal or 0x hexadecimal"},
    {"--set", "KEY=VALUE", U::Repeats, "a setting of the platform stand-ins (the keys are listed below)"},
    {"--db", "[NAME=]FILE", U::Repeats,
     "the SQLite file of database NAME; without NAME=, of every other name; it must exist"},
    {"--create-db", "", U::Once, "a --db file that does not exist is made anew (default: refused)"},
    {"--trigger", "NAME", U::Repeats,
     "an upgrade trigger (CONVERT, FINISH, CONFIRMED, ...), sent in order once the services subscribed"},
    {"--settle-ms", "N", U::Once,
     "the time without a new subscriber before the first trigger", &NodeDefaults::settle_ms},
    {"--timeout-ms", "N", U::Once,
     "the longest wait for subscribers, a confirmation or an answer", &NodeDefaults::timeout_ms},
    {"--virtual-time", "", U::Once,
     "the clock jumps to the next timer when every process waits (default: real time)"},
    {"--run-ms", "N", U::Once,
     "the length of a run without --trigger or --request; 0: until SIGINT, SIGTERM or SIGHUP, but a signal "
     "ignored at start stays ignored (a job started with & from a script ignores SIGINT)", &NodeDefaults::run_ms},
    {"--request", "NAME WORD...", U::Repeats,
     "after the triggers, a table request with its words (below); prints the answer"},
    {"--shell", "LINE", U::Repeats,
     "runs a shell command line once its command is registered, and prints its output"},
    {"--shell-wait-ms", "N", U::Once,
     "how long a --shell line waits for its command once no new command is registered",
     &NodeDefaults::shell_wait_ms},
    {"--link", "NAME=listen:PORT|NAME=connect:HOST:PORT", U::Repeats,
     "joins another node program over TCP; its processes are hunted as NAME/process"},
    {"--system-manager", "LINK", U::Once,
     "starts the System Manager stand-in: the peer behind that --link is alive while it is up"},
    {"--ok-mount", "", U::Once, "the System Manager stand-in allows slave mounts (default: refused)"},
    {"--ok-sync", "", U::Once, "the System Manager stand-in allows total syncs (default: refused)"},
    {"--control", "SOCKET", U::Once,
     "takes command lines on a local socket once the run's own work is done"},
    {"--send", "SOCKET LINE", U::Alone,
     "alone: runs LINE on the node of --control SOCKET and prints its output; status 0 when it succeeded, 1 when "
     "it failed"},
    {"--help", "", U::Alone, "prints this help (-h too)"},
};

/* How the option stands in the synopsis: "--root DIR", "[--trace FILE]",
** "--module FILE [--module FILE ...]", "[--set KEY=VALUE ...]". */
std::string synopsis_form(const NodeOptionInfo &o) {
  // The form is wrapped by how the option may be given: a Required option stands bare, a
  // RequiredRepeats one is followed by a bracketed repeat, and a Repeats one is bracketed with an
  // ellipsis.
  std::string form = node_option_form(o);
  switch (o.use) {
    case U::Required:
      return form;
    case U::RequiredRepeats:
      return form + " [" + form + " ...]";
    case U::Repeats:
      return "[" + form + " ...]";
    case U::Once:
    case U::Alone:
      break;
  }
  // Reached by Once and Alone, which break out of the switch and get a single pair of brackets;
  // node_synopsis never passes an Alone option here.
  return "[" + form + "]";
}

/* "  LEFT   RIGHT", RIGHT in a column of its own; after a LEFT too wide for
** it, on the next line. */
void print_column(FILE *out, const std::string &left, const std::string &right) {
  // A left side of 32 characters or more leaves no room for the padded field and its space, so
  // RIGHT goes on a line of its own, padded by the same 32 blanks to stay in the column; "--link
  // NAME=listen:PORT|NAME=connect:HOST:PORT" (46 characters) is printed that way.
  constexpr int kColumn = 32;
  if (left.size() >= kColumn)
    fprintf(out, "  %s\n  %-*s %s\n", left.c_str(), kColumn, "", right.c_str());
  else
    fprintf(out, "  %-*s %s\n", kColumn, left.c_str(), right.c_str());
}

}  // namespace

// The span views the static table, so it stays valid for the whole run and its order is the
// synopsis order.
std::span<const NodeOptionInfo> node_options() { return kOptions; }

const NodeOptionInfo *find_node_option(const std::string &name) {
  // A linear, exact and case-sensitive match against each name; the first hit wins, and a word
  // that is no name of the table gives nullptr.
  for (const NodeOptionInfo &o : kOptions)
    if (name == o.name) return &o;
  return nullptr;
}

std::string node_option_form(const NodeOptionInfo &option) {
  // An empty words string means the option takes nothing, so no trailing space is added:
  // "--create-db" against "--root DIR"; words must never be null.
  return *option.words == '\0' ? option.name : std::string(option.name) + " " + option.words;
}

std::string node_synopsis() {
  constexpr size_t kWidth = 78;
  const std::string first = "usage: node";
  const std::string indent(first.size(), ' ');
  // text collects the whole synopsis while line holds only the current output line, whose length
  // alone decides the wrapping.
  std::string text = first, line = first;
  for (const NodeOptionInfo &o : kOptions) {
    // Alone options (--send, --help) are left out of the first form; each gets its own usage line
    // below, which gives the three forms.
    if (o.use == U::Alone) continue;
    std::string form = synopsis_form(o);
    // A form that would push the line past 78 columns starts a new line indented to the width of
    // "usage: node" (11), e.g. a line of 70 plus " [--trace FILE]" makes 85 and wraps.
    if (line.size() + 1 + form.size() > kWidth) {
      text += "\n" + indent;
      line = indent;
    }
    text += " " + form;
    line += " " + form;
  }
  text += "\n";
  for (const NodeOptionInfo &o : kOptions)
    if (o.use == U::Alone) text += "       node " + node_option_form(o) + "\n";
  return text;
}

void print_node_help(FILE *out, const NodeDefaults &defaults) {
  fputs(node_synopsis().c_str(), out);
  fprintf(out, "\noptions (times in milliseconds; numbers in decimal digits):\n");
  for (const NodeOptionInfo &o : kOptions) {
    std::string does = o.does;
    // default_ms points to a member of NodeDefaults, so the default printed is read from the
    // defaults passed in, the values the program starts with, e.g. settle_ms for --settle-ms.
    if (o.default_ms != nullptr) does += " (default " + std::to_string(defaults.*o.default_ms) + ")";
    if (o.use == U::Required) does += "; required";
    if (o.use == U::RequiredRepeats) does += "; at least one";
    print_column(out, node_option_form(o), does);
  }
  fprintf(out, "\nrequests of --request NAME WORD... and their words after the signal number, in order\n"
               "(MPSW_TA_AUE_NAME_REQ names a request too; n counts the elements that follow it):\n");
  // The later sections come from the tables of requests, settings and exit statuses themselves, so
  // the help lists just what those tables hold.
  for (const TrafficRequestName &r : kTrafficRequests) print_column(out, r.name, request_words(r));
  fprintf(out, "\nsettings of --set KEY=VALUE (any other key or value ends the run with status 2):\n");
  for (const SettingInfo &s : node_settings()) print_column(out, setting_form(s), setting_meaning(s));
  fprintf(out, "\nexit statuses:\n");
  for (const ExitStatusMeaning &e : exit_statuses()) print_column(out, std::to_string(e.status), e.meaning);
}

}  // namespace host
