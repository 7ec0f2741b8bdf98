/*
** The RAM log: a node's in-memory log of platform and driver notes that
** survives what the console does not. ramlog_printf is the run-time call;
** tests and the node program read the log through the host side.
*/
#pragma once

#include <string>

/* Appends the formatted text to the calling process's node's RAM log;
** returns the number of characters, or -1 outside a node. */
int ramlog_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));

namespace host {

class Node;

/* The log keeps its newest kRamLogCapacity bytes. */
constexpr size_t kRamLogCapacity = 256 * 1024;

void start_ramlog(Node &node);
std::string ramlog_text(Node &node);
void ramlog_clear(Node &node);

}  // namespace host
