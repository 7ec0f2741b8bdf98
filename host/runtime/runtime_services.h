/*
** What the run-time library needs running in every node: the RAM log and
** the shell daemon. System parameters and per-process streams need nothing
** started.
*/
#pragma once

namespace host {

class Node;

void start_runtime_services(Node &node);

}  // namespace host
