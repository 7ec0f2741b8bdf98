/*
** The platform processes and kernel extensions every node starts: the name
** server "ose_ns", the process-variable server "Vs_procVar_proc", the print
** process "Vs_printf_proc", and the extensions "traceAndErrorInit" and
** "rsqInit"; then the run-time services (RAM log, shell daemon) and the
** storage services (file-system server, "ose_afm_/c", configured disks).
*/
#pragma once

#include <cstdint>

#include "kernel.h"

namespace host {

class Node;

void start_base_services(Node &node);

/* Name-server signals as the node's processes speak them. */
constexpr SIGSELECT NS_PUBLISH_REQ = 31600;
constexpr SIGSELECT NS_PUBLISH_RSP = 31601;
constexpr SIGSELECT NS_UNPUBLISH_REQ = 31602; /* withdraw own publication: byte 4 the name */
constexpr SIGSELECT NS_SUBSCRIBE_REQ = 31608;
constexpr SIGSELECT NS_SUBSCRIBE_CFM = 31610;
constexpr SIGSELECT NS_PUBLISHED_IND = 31611;
constexpr SIGSELECT NS_UNPUBLISHED_IND = 31612;
constexpr SIGSELECT NS_SUBSCRIBE_SIG_REQ = 31617;
/* A subscription with its own indication number n gets n on publication
** and n + 3 on withdrawal, each with the publisher as sender. */
constexpr SIGSELECT NS_SIG_WITHDRAWN_OFFSET = 3;

/* +8 offset; +16 the service name; +16 + offset the publisher's process name */
struct NsPublicationInd {
  SIGSELECT sig_no;
  uint32_t reserved;
  uint32_t offset;
  uint32_t reserved2;
  char names[1];
};

constexpr SIGSELECT VS_PRINTF_SIG = 0x10040;

}  // namespace host
