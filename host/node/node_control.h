/*
** What the node program offers an operator beyond its modules' commands:
** host commands in the node's shell, and a local control socket.
**
** Host commands (run like any shell command, in the platform block):
**   volume mount|unmount DRIVER UNIT OPTIONS     mount requests through the file-system server
**   volume drain DRIVER UNIT
**   volume read DRIVER UNIT FIRST COUNT          COUNT sectors read (and dropped)
**   volume write DRIVER UNIT FIRST COUNT SEED    COUNT sectors of data made from SEED
**   volume random DRIVER UNIT LO HI WRITES SEED  WRITES writes of 1 to 8 sectors within LO..HI
**   volume commit DRIVER UNIT LO RECORDS SEQUENCE  a master record of the file system, as a commit
**   link cut|restore|status NAME                 the link to the processor NAME
**   sysmgr alive|dead|okmount|oksync             what the System Manager stand-in tells the driver
**   disk fail-reads DEVICE SECTOR [STATUS]       reads of the image disk touching SECTOR answer
**                                                STATUS (default 308: the sector cannot be read)
**   disk fail-writes DEVICE SECTOR [STATUS]      writes of the image disk touching SECTOR answer
**                                                STATUS (default 311: the disk cannot be written);
**                                                STATUS 0 (success) is refused
**   disk clear DEVICE                            the image disk serves every request again
**
** The control socket is a local (Unix) socket at a path of at most 107
** characters: each connection sends one command line and receives the
** command's output, then a last line "status=N" with the command's result;
** a line that did not run as a command (no such command, a line too long,
** the shell did not answer) receives instead one line "error=WHY" and
** "status=N" with the node program's exit status for it (exit_status.h).
** Each connection is served on a
** thread of its own, so a client that is slow to send its line, or never
** reads its answer, holds up nobody else; a line must come within
** kControlLineWaitMs and hold at most kControlMaxLine characters.
*/
#pragma once

#include <sys/types.h>

#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "node.h"

namespace host {

class SocketLinkEnd;
class SystemManager;

void register_node_commands(Node &node, std::map<std::string, SocketLinkEnd *> links, SystemManager *manager);

constexpr int kControlLineWaitMs = 60000;
constexpr size_t kControlMaxLine = 65536;

/* Why path cannot be a node's control socket ("" when it can): it takes
** nothing there, or a socket no node listens on (one a node left behind);
** anything else is named for what it is. */
std::string control_path_refusal(const std::string &path);

class ControlSocket {
 public:
  /* Throws std::runtime_error when the socket cannot be opened: a socket
  ** left behind at path is replaced, any other file is left as it is. */
  ControlSocket(Node &node, std::string path);
  ~ControlSocket();

 private:
  struct Client {
    int fd;
    std::thread thread;
    std::atomic<bool> done{false};
  };
  void accept_clients();
  void serve(Client &client);
  void join_clients(bool all);

  Node &node_;
  std::string path_;
  int fd_ = -1;
  dev_t device_ = 0; /* the socket file it made: the one it removes at its end */
  ino_t inode_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex clients_mutex_;
  std::list<std::unique_ptr<Client>> clients_;
  std::thread thread_;
};

/* The client side (node --send): sends the line and prints the command's
** output on stdout; says on stderr why the socket could not be reached,
** why the line did not run, or the result of a command that failed.
** Returns an exit status of the node program: 0 when the command
** succeeded, 1 when it failed or is not registered, 2 when the socket
** cannot be used, 4 when no answer came. */
int control_send(const std::string &path, const std::string &line);

}  // namespace host
