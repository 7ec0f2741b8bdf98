/*
** The platform processes and kernel extensions every node starts: the name
** server "ose_ns", the process-variable server "Vs_procVar_proc", the print
** process "Vs_printf_proc", and the extensions "traceAndErrorInit" and
** "rsqInit"; then the run-time services (RAM log, shell daemon) and the
** storage services (file-system server, "ose_afm_/c", configured disks).
*/
#pragma once

#include <cstdint>
#include <string>

#include "kernel.h"

namespace host {

class Node;

void start_base_services(Node &node);

/* A trace record written by platform code (no trace object of a module):
** the object name says which service wrote it. */
void platform_trace(Node &node, uint32_t group, const std::string &object, const std::string &text);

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
/* The calling process publishes a service in "ose_ns" and waits for the
** answer (false when the name server is missing or refuses); withdraw
** takes back every publication of that service by the calling process. */
bool ns_publish(const std::string &service);
void ns_withdraw(const std::string &service);

/* Host control of a platform process that publishes a service (database
** publisher, upgrade control): publish (1) or withdraw (0), answered with
** HOST_PUBLICATION_RSP carrying the same word. Never sent by modules. */
constexpr SIGSELECT HOST_PUBLICATION_REQ = 0x7FF10001;
constexpr SIGSELECT HOST_PUBLICATION_RSP = 0x7FF10002;
struct HostPublication {
  SIGSELECT sig_no;
  uint32_t publish;
};
/* Serves a HOST_PUBLICATION_REQ for the service (false: not such a
** request); the caller still frees the signal. */
bool serve_publication_request(SIGNAL *sig, const std::string &service);

struct NsPublicationInd {
  SIGSELECT sig_no;
  uint32_t reserved;
  uint32_t offset;
  uint32_t reserved2;
  char names[1];
};

constexpr SIGSELECT VS_PRINTF_SIG = 0x10040;

}  // namespace host
