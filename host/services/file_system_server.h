/*
** The file-system server "ose_fss" and the storage platform of a node.
**
** Block-device drivers register with the server under a name
** (FSS_REGISTER_DRIVER_REQ, device_driver.h); the run-time call fss_lookup
** finds a registered driver by name. A registration ends when its driver
** dies. The server also stands for the file-system side of the platform:
** the file-system process "ose_afm_/c" runs beside it, and volume.h sends
** the file-system requests (DDB_) to a registered driver.
**
** start_storage_services starts the server, "ose_afm_/c" and one image-file
** disk for each node setting "disk.<device>=<image file>" (a relative image
** path is taken from the node's root folder).
*/
#pragma once

#include <string>
#include <vector>

#include "kernel.h"

namespace host {

class Node;

void start_storage_services(Node &node);
void start_file_system_server(Node &node);

/* Test hook: registrations of this driver name are answered with the status
** (non-zero) instead of being accepted; status 0 accepts them again. */
void fss_refuse_driver(Node &node, const std::string &name, uint32_t status);

/* The process registered under the name (0 when none), and all names. */
PROCESS fss_driver(Node &node, const std::string &name);
std::vector<std::string> fss_drivers(Node &node);

}  // namespace host
