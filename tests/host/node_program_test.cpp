/*
** The node program run as a user runs it, as a process of its own with a
** small probe module (node_probe_module.cpp): a link port in use, link
** arguments it cannot use (a host that does not resolve, no name, a name
** given twice) and the addresses of hosts that do resolve, control socket
** clients that hold their line back or leave before their answer,
** volume commands with counts that leave nothing to divide, --shell lines
** that name a command registered late, `node --send` and what it says,
** and the private copies of the modules on each way out (a module
** missing, a shared object that is no load module, ...).
*/
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "testkit.h"

extern char **environ;

using namespace testkit;

namespace {

/* Polls a condition every few milliseconds until it holds or a generous
** deadline passes; for what the test cannot be told of directly. */
bool eventually(const std::function<bool()> &condition) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> files_in(const std::string &folder) {
  std::vector<std::string> names;
  if (DIR *d = opendir(folder.c_str())) {
    while (dirent *e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

/* How a run of the program ended and what it wrote. */
struct Ended {
  int status = -1; /* exit status, or -1 when a signal ended it */
  int signal = 0;
  std::string out, err;
};

/* Starts a program with its stdout and stderr in files; 0 when it cannot start. */
pid_t start_program(std::vector<std::string> argv, std::vector<std::string> env, const std::string &out,
                    const std::string &err) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char *> raw_argv, raw_env;
  for (auto &a : argv) raw_argv.push_back(a.data());
  raw_argv.push_back(nullptr);
  for (auto &e : env) raw_env.push_back(e.data());
  raw_env.push_back(nullptr);
  pid_t pid = 0;
  int failed = posix_spawn(&pid, raw_argv[0], &actions, nullptr, raw_argv.data(), raw_env.data());
  posix_spawn_file_actions_destroy(&actions);
  return failed != 0 ? 0 : pid;
}

/* The node program with the probe module, started in a folder of its own:
** its root, its temporary folder ($TMPDIR, where the module copies go), its
** output files and its control socket. */
class NodeProgram {
 public:
  NodeProgram(const TempDir &dir, std::vector<std::string> args) : dir_(dir) {
    mkdir(tmp().c_str(), 0777);
    mkdir(dir.file("root").c_str(), 0777);
    std::vector<std::string> argv = {NODE_PROGRAM, "--root", dir.file("root"), "--module", module_path("node_probe")};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = {"TMPDIR=" + tmp()};
    for (char **e = environ; *e != nullptr; e++)
      if (strncmp(*e, "TMPDIR=", 7) != 0) env.push_back(*e);
    pid_ = start_program(argv, env, out_path(), err_path());
    EXPECT_NE(pid_, 0) << "cannot start " << NODE_PROGRAM;
  }

  ~NodeProgram() {
    if (pid_ <= 0 || reaped_) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }

  std::string tmp() const { return dir_.file("tmp"); }
  std::string socket_path() const { return dir_.file("control.sock"); }

  /* Only ever to the program: a pid of 0 or -1 would reach the test's own
  ** process group, or every process. */
  void signal(int sig) {
    if (pid_ > 0) kill(pid_, sig);
  }

  /* Whether the program ends within the time (then wait() tells how); for
  ** a run that must not wait out a long default. */
  bool ends_within(std::chrono::milliseconds time) {
    auto until = std::chrono::steady_clock::now() + time;
    while (pid_ > 0 && std::chrono::steady_clock::now() < until) {
      if (waitpid(pid_, &raw_, WNOHANG) == pid_) {
        reaped_ = true;
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  Ended wait() {
    Ended ended;
    int raw = raw_;
    if (pid_ > 0 && (reaped_ || waitpid(pid_, &raw, 0) == pid_)) {
      if (WIFEXITED(raw)) ended.status = WEXITSTATUS(raw);
      if (WIFSIGNALED(raw)) ended.signal = WTERMSIG(raw);
    }
    pid_ = 0;
    ended.out = read_file(out_path());
    ended.err = read_file(err_path());
    return ended;
  }

 private:
  const TempDir &dir_;
  pid_t pid_ = 0;
  int raw_ = 0;         /* the wait status, once reaped */
  bool reaped_ = false; /* by ends_within */
  std::string out_path() const { return dir_.file("node.out"); }
  std::string err_path() const { return dir_.file("node.err"); }
};

/* A connection to a control socket. */
class ControlClient {
 public:
  explicit ControlClient(const std::string &path) {
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    connected_ = connect(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
  }
  ~ControlClient() { close_now(); }

  bool connected() const { return connected_; }
  void write(const std::string &text) {
    ASSERT_EQ(send(fd_, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
  }
  /* Everything up to the end of the connection. */
  std::string answer() {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd_, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    return text;
  }
  void close_now() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

std::string ask(const std::string &path, const std::string &line) {
  ControlClient client(path);
  if (!client.connected()) return "<not connected>";
  client.write(line + "\n");
  return client.answer();
}

/* A node run until SIGTERM with a control socket, up and answering: the
** socket opens after the --shell line, which runs once "probe" (and with
** it every command of the module) is registered. */
struct ControlledNode : ::testing::Test {
  TempDir dir;
  NodeProgram node{dir, {"--run-ms", "0", "--shell", "probe ready", "--control", dir.file("control.sock")}};

  void SetUp() override {
    ASSERT_TRUE(eventually([&] { return ControlClient(node.socket_path()).connected(); }));
  }

  /* Ends the run as an operator does; the node must end by itself. */
  Ended stop() {
    node.signal(SIGTERM);
    return node.wait();
  }
};

TEST_F(ControlledNode, AClientThatHoldsItsLineBackHoldsUpNobodyElse) {
  ControlClient slow(node.socket_path());
  ASSERT_TRUE(slow.connected());
  slow.write("probe hel");
  ControlClient silent(node.socket_path()); /* connects and never writes */
  ASSERT_TRUE(silent.connected());

  EXPECT_EQ(ask(node.socket_path(), "probe other"), "probe: other\nstatus=0\n");
  ControlClient(node.socket_path()).close_now(); /* connects and leaves at once */
  EXPECT_EQ(ask(node.socket_path(), "probe again"), "probe: again\nstatus=0\n");

  slow.write("lo\n");
  EXPECT_EQ(slow.answer(), "probe: hello\nstatus=0\n");
  Ended ended = stop();
  EXPECT_EQ(ended.status, 0) << ended.err;
  EXPECT_EQ(silent.answer(), "") << "a client without a line gets the end of its connection";
}

TEST_F(ControlledNode, AClientThatLeavesBeforeItsAnswerCostsTheNodeNothing) {
  const std::string gate = dir.file("gate");
  {
    ControlClient leaving(node.socket_path());
    ASSERT_TRUE(leaving.connected());
    leaving.write("await " + gate + "\n");
  } /* gone before the command can answer */
  std::ofstream(gate) << "open";
  EXPECT_EQ(ask(node.socket_path(), "await " + gate), "awaited\nstatus=0\n");
  const std::string refused = ask(node.socket_path(), "nosuch x"); /* "late" comes in a while */
  EXPECT_EQ(refused.rfind("error=no such command: \"nosuch x\"; the commands registered: help await disk halt ", 0), 0u)
      << refused;
  EXPECT_EQ(refused.substr(refused.find('\n')), "\nstatus=1\n") << refused;

  /* The answer to the client that left is written at the latest while the
  ** node ends; a SIGPIPE would end it by the signal. */
  Ended ended = stop();
  EXPECT_EQ(ended.signal, 0);
  EXPECT_EQ(ended.status, 0) << ended.err;
}

/* `node --send SOCKET LINE` as a user runs it: how it ended and what it wrote. */
Ended send_line(const TempDir &dir, const std::string &socket, const std::string &line) {
  std::vector<std::string> env;
  for (char **e = environ; *e != nullptr; e++) env.push_back(*e);
  Ended ended;
  int raw = 0;
  pid_t pid = start_program({NODE_PROGRAM, "--send", socket, line}, env, dir.file("send.out"), dir.file("send.err"));
  if (pid > 0 && waitpid(pid, &raw, 0) == pid && WIFEXITED(raw)) ended.status = WEXITSTATUS(raw);
  ended.out = read_file(dir.file("send.out"));
  ended.err = read_file(dir.file("send.err"));
  return ended;
}

/* The path of a local socket holds at most 107 characters. This one has
** more, and its first 107 name the node's socket (slashes doubled up to
** there): cut to fit, it would reach that node. */
std::string longer_path_to(const TempDir &dir, const std::string &name) {
  std::string path = dir.path() + "/";
  path += std::string(107 - path.size() - name.size(), '/') + name;
  return path + "-and-more";
}

/* `node --send` prints the command's output on stdout and what went wrong
** on stderr, and ends with a status of the node program's table: a command
** that failed or is not registered is 1 (the command's own result is
** named), a socket path too long for a local socket is refused as the
** node refuses it for --control (never cut to reach another socket), and
** so is a line too long. */
TEST_F(ControlledNode, SendSaysWhatWentWrongOnStderrWithAStatusOfTheNodeProgram) {
  const std::string too_long = longer_path_to(dir, "control.sock");
  const std::string long_line(65537, 'x');
  struct Case {
    std::string socket, line;
    int status;
    std::string out, err; /* err: how its one line starts */
  };
  const Case cases[] = {
      {node.socket_path(), "probe hello", 0, "probe: hello\n", ""},
      {node.socket_path(), "volume commit hd0 0 x 4 1", 1, "volume: not a number: x\n",
       "node: \"volume commit hd0 0 x 4 1\" failed: its command ended with result 20\n"},
      {node.socket_path(), "nosuch x", 1, "",
       "node: no such command: \"nosuch x\"; the commands registered: help await disk halt "}, /* "late" in a while */
      {node.socket_path(), long_line, 2, "", "node: a line of more than 65536 characters\n"},
      {too_long, "probe hello", 2, "",
       "node: cannot reach " + too_long + ": the path is too long: a local socket's path holds at most 107 "
       "characters, not " + std::to_string(too_long.size()) + "\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line.substr(0, 40) + " to " + c.socket);
    Ended sent = send_line(dir, c.socket, c.line);
    EXPECT_EQ(sent.status, c.status);
    EXPECT_EQ(sent.out, c.out);
    EXPECT_EQ(sent.err.rfind(c.err, 0), 0u) << sent.err;
    EXPECT_EQ(std::count(sent.err.begin(), sent.err.end(), '\n'), c.err.empty() ? 0 : 1) << sent.err;
  }
  TempDir other;
  const std::string refused = longer_path_to(other, "control.sock");
  Ended listening = NodeProgram(other, {"--run-ms", "0", "--control", refused}).wait();
  EXPECT_EQ(listening.status, 2);
  EXPECT_EQ(listening.err, "node: cannot open the control socket " + refused + ": the path is too long: a local "
                           "socket's path holds at most 107 characters, not " + std::to_string(refused.size()) + "\n");
  Ended ended = stop();
  EXPECT_EQ(ended.status, 0) << ended.err;
}

TEST_F(ControlledNode, VolumeCommandsRefuseCountsThatLeaveNothingToDivide) {
  const char *kNoDriver = "volume: no driver is registered under that name\nstatus 4294967041\nstatus=1\n";
  struct Case {
    const char *line;
    const char *answer;
  };
  const Case cases[] = {
      {"volume commit hd0 0 100 0 7", "volume: RECORDS must be at least 1\nstatus=20\n"},
      {"volume random hd0 0 100 99 5 1", "volume: HI is below LO\nstatus=20\n"},
      {"volume random hd0 0 0 4294967295 1 1", kNoDriver}, /* all 2^32 sectors */
      {"volume random hd0 0 5 5 3 1", kNoDriver},          /* one sector each */
      {"volume write hd0 0 500 1 1", kNoDriver},
      {"volume write hd0 0 500 0 1", "volume: COUNT must be at least 1\nstatus=20\n"},
      {"volume mount hd0 0 unit=0,lo=abc", "volume: lo in \"unit=0,lo=abc\" is not a whole number of 32 bits\nstatus=20\n"},
      {"volume mount hd0 0 lo=-5", "volume: lo in \"lo=-5\" is not a whole number of 32 bits\nstatus=20\n"},
      {"volume mount hd0 0 lo=1,hi=4294967296",
       "volume: hi in \"lo=1,hi=4294967296\" is not a whole number of 32 bits\nstatus=20\n"},
      {"volume commit hd0 0 4294967295 1000 599",
       "volume: the record's sector LO + 2 + SEQUENCE % RECORDS = 4294967896 is past sector 4294967295\nstatus=20\n"},
      {"volume write hd0 0 0 65537 1", "volume: at most 65536 sectors in one write\nstatus=20\n"},
      {"volume read hd0 0 0 65537", "volume: at most 65536 sectors in one read\nstatus=20\n"},
      {"volume commit hd0 0 x 4 1", "volume: not a number: x\nstatus=20\n"},
      {"volume commit hd0 0 100 4 4294967296", "volume: not a number: 4294967296\nstatus=20\n"},
  };
  for (const Case &c : cases) EXPECT_EQ(ask(node.socket_path(), c.line), c.answer) << c.line;
  Ended ended = stop();
  EXPECT_EQ(ended.signal, 0);
  EXPECT_EQ(ended.status, 0) << ended.err;
}

/* The faults of an image disk are set by its device name; a name no disk
** has, words that are no sector, or status 0 (success, which would lose a
** write unseen) change nothing and say so. */
TEST_F(ControlledNode, DiskCommandsNameAnImageDiskAndASector) {
  const std::string usage =
      "usage: disk fail-reads DEVICE SECTOR [STATUS] | disk fail-writes DEVICE SECTOR [STATUS] | disk clear DEVICE\n"
      "status=20\n";
  struct Case {
    const char *line;
    std::string answer;
  };
  const Case cases[] = {
      {"disk clear hd0", "disk: no image disk hd0\nstatus=20\n"},
      {"disk fail-reads hd0 5 308", "disk: no image disk hd0\nstatus=20\n"},
      {"disk", usage},
      {"disk clear", usage},
      {"disk fail-reads hd0", usage},
      {"disk fail-writes hd0 5 311", "disk: no image disk hd0\nstatus=20\n"},
      {"disk fail-writes hd0", usage},
      {"disk mend hd0", usage},
      {"disk fail-writes hd0 5 0", "disk: status 0 is success, not a fault: give a failure status\nstatus=20\n"},
      {"disk fail-reads hd0 5 0", "disk: status 0 is success, not a fault: give a failure status\nstatus=20\n"},
  };
  for (const Case &c : cases) EXPECT_EQ(ask(node.socket_path(), c.line), c.answer) << c.line;
  Ended ended = stop();
  EXPECT_EQ(ended.status, 0) << ended.err;
}

TEST(NodeProgram, ALinkPortInUseEndsTheRunWithStatus2AndTheCause) {
  int taken = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
  ASSERT_EQ(listen(taken, 1), 0);
  socklen_t size = sizeof address;
  getsockname(taken, reinterpret_cast<sockaddr *>(&address), &size);
  std::string port = std::to_string(ntohs(address.sin_port));

  TempDir dir;
  NodeProgram node(dir, {"--link", "cpuB=listen:" + port});
  Ended ended = node.wait();
  close(taken);
  EXPECT_EQ(ended.status, 2);
  EXPECT_EQ(ended.err, "node: link cpuB: cannot listen on port " + port + ": Address already in use\n");
  EXPECT_TRUE(files_in(node.tmp()).empty());
}

/* A listening socket of the test on the loopback address of a family; -1
** when the machine has no such address or the port is taken. */
int loopback_listener(int family, uint16_t port) {
  int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_storage address{};
  socklen_t size = 0;
  if (family == AF_INET) {
    auto *in = reinterpret_cast<sockaddr_in *>(&address);
    in->sin_family = AF_INET;
    in->sin_port = htons(port);
    in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    size = sizeof *in;
  } else {
    auto *in6 = reinterpret_cast<sockaddr_in6 *>(&address);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(port);
    in6->sin6_addr = in6addr_loopback;
    size = sizeof *in6;
  }
  if (bind(fd, reinterpret_cast<sockaddr *>(&address), size) != 0 || listen(fd, 4) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool has_ipv6_loopback() {
  int fd = loopback_listener(AF_INET6, 0);
  if (fd >= 0) close(fd);
  return fd >= 0;
}

/* The test's listening sockets on one free port, on 127.0.0.1 and, where
** the machine has it, on ::1. */
class LoopbackListeners {
 public:
  LoopbackListeners() {
    bool ipv6 = has_ipv6_loopback();
    for (int attempt = 0; attempt < 20 && (v4_ < 0 || (ipv6 && v6_ < 0)); attempt++) {
      close_all();
      v4_ = loopback_listener(AF_INET, 0);
      sockaddr_in address{};
      socklen_t size = sizeof address;
      if (v4_ >= 0 && getsockname(v4_, reinterpret_cast<sockaddr *>(&address), &size) == 0) port_ = ntohs(address.sin_port);
      if (ipv6 && port_ != 0) v6_ = loopback_listener(AF_INET6, port_);
    }
  }
  ~LoopbackListeners() { close_all(); }

  std::string port() const { return std::to_string(port_); }
  bool ipv6() const { return v6_ >= 0; }

  /* The family of the address the first connection came to; AF_UNSPEC when
  ** none came within a generous time. */
  int accepted_family() {
    pollfd polls[2] = {{v4_, POLLIN, 0}, {v6_, POLLIN, 0}};
    if (poll(polls, ipv6() ? 2 : 1, 60000) <= 0) return AF_UNSPEC;
    int from = (polls[0].revents & POLLIN) != 0 ? v4_ : v6_;
    int connection = accept4(from, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) return AF_UNSPEC;
    close(connection);
    return from == v4_ ? AF_INET : AF_INET6;
  }

 private:
  int v4_ = -1, v6_ = -1;
  uint16_t port_ = 0;

  void close_all() {
    for (int *fd : {&v4_, &v6_}) {
      if (*fd >= 0) close(*fd);
      *fd = -1;
    }
    port_ = 0;
  }
};

/* A --link that cannot be used ends the run before anything starts: a host
** that does not resolve (the resolver's reason follows the name), no host,
** no name, a name with "/" or a name that another link has already (hunts
** of "NAME/process" would reach only one of the two processors). */
TEST(NodeProgram, ABadLinkArgumentEndsTheRunWithStatus2AndSaysWhy) {
  struct Case {
    std::vector<std::string> links;
    const char *error_start;
    bool reason_follows; /* false: the first line is the whole error */
  };
  const char kSlashInName[] =
      "node: --link cpu/B: a link name cannot hold \"/\" (processes are hunted as NAME/process)";
  const Case cases[] = {
      {{"cpuB=connect:no-such-host.invalid:5000"}, "node: cannot resolve link host no-such-host.invalid: ", true},
      {{"cpuB=connect:[no-such-host.invalid]:5000"}, "node: cannot resolve link host no-such-host.invalid: ", true},
      /* no host at all: what --link takes, then the text given */
      {{"cpuB=connect::5000"}, "node: --link takes NAME=listen:PORT|NAME=connect:HOST:PORT, not ", true},
      {{"=connect:127.0.0.1:4000"}, "node: --link \"=connect:127.0.0.1:4000\" has no name before \"=\"", false},
      {{"=listen:4000"}, "node: --link \"=listen:4000\" has no name before \"=\"", false},
      {{"cpu/B=listen:4000"}, kSlashInName, false},
      /* hunts of "cpu/B/process" would all go to the link "cpu" */
      {{"cpu=connect:127.0.0.1:4001", "cpu/B=listen:4002"}, kSlashInName, false},
      {{"cpuB=listen:4000", "cpuB=connect:127.0.0.1:4001"},
       "node: --link cpuB is given twice: each link needs a name of its own", false},
      {{"cpuB=connect:127.0.0.1:4001", "cpuC=listen:4002", "cpuB=connect:no-such-host.invalid:4003"},
       "node: --link cpuB is given twice: each link needs a name of its own", false},
  };
  for (const Case &c : cases) {
    std::vector<std::string> args;
    for (const std::string &link : c.links) args.insert(args.end(), {"--link", link});
    TempDir dir;
    NodeProgram node(dir, args);
    Ended ended = node.wait();
    const std::string &last = c.links.back();
    EXPECT_EQ(ended.status, 2) << last;
    EXPECT_EQ(ended.err.rfind(c.error_start, 0), 0u) << last << ": " << ended.err;
    if (c.reason_follows)
      EXPECT_GT(ended.err.find('\n'), strlen(c.error_start)) << "the reason follows: " << ended.err;
    else
      EXPECT_EQ(ended.err, std::string(c.error_start) + "\n");
    EXPECT_EQ(ended.out, "") << last << ": nothing ran";
    EXPECT_TRUE(files_in(node.tmp()).empty()) << last;
  }
}

/* The connection goes to the address the host names, never to another
** loopback address in its place. */
TEST(NodeProgram, AConnectingLinkGoesToTheAddressItsHostNames) {
  struct Case {
    const char *host;
    int family; /* AF_UNSPEC: the first the name resolves to, whichever it is */
  };
  const Case cases[] = {{"127.0.0.1", AF_INET}, {"::1", AF_INET6}, {"[::1]", AF_INET6}, {"localhost", AF_UNSPEC}};
  for (const Case &c : cases) {
    LoopbackListeners listeners;
    if (c.family == AF_INET6 && !listeners.ipv6()) {
      printf("no IPv6 loopback on this machine: %s not tried\n", c.host);
      continue;
    }
    TempDir dir;
    NodeProgram node(dir, {"--run-ms", "0", "--link", std::string("cpuB=connect:") + c.host + ":" + listeners.port()});
    int family = listeners.accepted_family();
    if (c.family == AF_UNSPEC)
      EXPECT_NE(family, AF_UNSPEC) << c.host;
    else
      EXPECT_EQ(family, c.family) << c.host;
  }
}

/* The listening end takes the connection whichever loopback address the
** connecting end's host names. */
TEST(NodeProgram, LinkedNodesJoinWhicheverLoopbackNameTheConnectingOneUses) {
  std::string port;
  bool ipv6;
  {
    LoopbackListeners free_port; /* closed again for the listening node */
    port = free_port.port();
    ipv6 = free_port.ipv6();
  }
  auto link_is = [](const TempDir &dir, const std::string &name, const std::string &state) {
    return ask(dir.file("control.sock"), "link status " + name) == "link " + name + " " + state + "\nstatus=0\n";
  };
  TempDir listening_dir;
  NodeProgram listening(listening_dir,
                        {"--run-ms", "0", "--link", "cpuA=listen:" + port, "--control", listening_dir.file("control.sock")});
  ASSERT_TRUE(eventually([&] { return link_is(listening_dir, "cpuA", "down"); }));
  for (const char *host : {"localhost", "127.0.0.1", "::1", "[::1]"}) {
    if (!ipv6 && std::string(host).find("::1") != std::string::npos) {
      printf("no IPv6 loopback on this machine: %s not tried\n", host);
      continue;
    }
    TempDir dir;
    NodeProgram connecting(
        dir, {"--run-ms", "0", "--link", "cpuB=connect:" + std::string(host) + ":" + port, "--control", dir.file("control.sock")});
    EXPECT_TRUE(eventually([&] { return link_is(dir, "cpuB", "up"); })) << host;
    EXPECT_TRUE(eventually([&] { return link_is(listening_dir, "cpuA", "up"); })) << host;
    connecting.signal(SIGTERM);
    EXPECT_EQ(connecting.wait().status, 0) << host;
    ASSERT_TRUE(eventually([&] { return link_is(listening_dir, "cpuA", "down"); })) << host;
  }
  listening.signal(SIGTERM);
  EXPECT_EQ(listening.wait().status, 0);
}

TEST(NodeProgram, ShellLinesRunOnceTheirCommandsAreRegistered) {
  TempDir dir;
  /* "late" comes 300 ms after the others: a minute of waiting after the last command leaves no doubt */
  NodeProgram node(dir, {"--run-ms", "1", "--shell-wait-ms", "60000", "--shell", "late", "--shell", "probe after"});
  Ended ended = node.wait();
  EXPECT_EQ(ended.status, 0) << ended.err;
  EXPECT_NE(ended.out.find("> late\nlate\n> probe after\nprobe: after\n"), std::string::npos) << ended.out;
}

TEST(NodeProgram, AShellLineWhoseCommandNeverComesFailsWithTheReason) {
  TempDir dir;
  NodeProgram node(dir, {"--run-ms", "1", "--shell-wait-ms", "200", "--shell", "never mind", "--shell", "probe x"});
  Ended ended = node.wait();
  EXPECT_EQ(ended.status, 1);
  /* the probe module's "late" may have come by then, or not */
  std::string said = ended.err;
  if (size_t late = said.find(" late "); late != std::string::npos) said.erase(late, 5);
  EXPECT_EQ(said, "node: the command of \"never mind\" was not registered within 200 ms of the last command registered "
                  "(--shell-wait-ms); the "
                  "commands registered: help await disk halt link probe sysmgr volume (--shell help says what each does)\n");
  EXPECT_NE(ended.out.find("> never mind\n> probe x\nprobe: x\n"), std::string::npos) << ended.out;
}

/* --timeout-ms bounds every wait for subscribers: a module that never
** subscribes ends the run with status 4 once it has passed, long before
** the default of half an hour, even where --settle-ms is longer. */
TEST(NodeProgram, TheTimeoutGivenEndsAWaitForSubscribersThatNeverCome) {
  TempDir dir;
  NodeProgram node(dir, {"--trigger", "CONVERT", "--settle-ms", "600000", "--timeout-ms", "500"});
  ASSERT_TRUE(node.ends_within(std::chrono::seconds(60)));
  Ended ended = node.wait();
  EXPECT_EQ(ended.status, 4) << ended.out << ended.err;
  EXPECT_NE((ended.out + ended.err).find("no client subscribed for upgrade triggers within 500 ms (--timeout-ms)"),
            std::string::npos)
      << ended.out << ended.err;
}

/* Each way out of a run leaves the temporary folder as it found it. */
TEST(NodeProgram, PrivateCopiesOfTheModulesGoOnEveryWayOut) {
  {
    TempDir dir;
    NodeProgram node(dir, {"--run-ms", "1", "--shell", "halt"});
    Ended ended = node.wait();
    EXPECT_EQ(ended.status, 3);
    EXPECT_NE(ended.out.find("processor halted: 0xf0f0f0f2\n"), std::string::npos) << ended.out;
    EXPECT_TRUE(files_in(node.tmp()).empty()) << "halted";
  }
  {
    TempDir dir;
    NodeProgram node(dir, {"--module", "/no/such/module.so"});
    Ended ended = node.wait();
    EXPECT_EQ(ended.status, 2);
    EXPECT_EQ(ended.err, "node: no load module at /no/such/module.so\n");
    EXPECT_TRUE(files_in(node.tmp()).empty()) << "a module missing";
  }
  {
    TempDir dir;
    NodeProgram node(dir, {"--module", NO_LOAD_MODULE});
    Ended ended = node.wait();
    EXPECT_EQ(ended.status, 2);
    EXPECT_EQ(ended.err, std::string("node: cannot load ") + NO_LOAD_MODULE + ": it is a shared object with no "
                         "LMCONF section and no lmEntry, not a load module (the load modules are the shared objects "
                         "in build/modules/)\n");
    EXPECT_TRUE(files_in(node.tmp()).empty()) << "a shared object that is no load module";
  }
  {
    TempDir dir;
    NodeProgram node(dir, {"--run-ms", "600000"});
    ASSERT_TRUE(eventually([&] { return !files_in(node.tmp()).empty(); }));
    node.signal(SIGTERM);
    Ended ended = node.wait();
    EXPECT_EQ(ended.signal, SIGTERM) << "a timed run ends by the signal";
    EXPECT_TRUE(files_in(node.tmp()).empty()) << "terminated";
  }
  {
    TempDir dir;
    NodeProgram node(dir, {"--run-ms", "1"});
    Ended ended = node.wait();
    EXPECT_EQ(ended.status, 0) << ended.err;
    EXPECT_NE(ended.out.find("module Probe_lm started"), std::string::npos) << ended.out;
    EXPECT_TRUE(files_in(node.tmp()).empty()) << "a run to its end";
  }
}

}  // namespace
