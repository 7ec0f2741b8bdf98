/*
** Mirror driver benchmark: two processors, each with the redundancy module
** and an image-file disk, joined in memory (one process, one domain) and
** over a loopback socket (one domain each). For each link it measures in one
** run:
**   - mirrored write throughput: writes through the master's driver until a
**     drain has brought them all to the slave, against the same writes
**     straight to the master's disk driver (unmirrored), with the CPU-token
**     hand-overs per write of each (one thread woken each), a figure the
**     machine's load does not change;
**   - total-sync time of the partition, from the master's mount to "Disks
**     are synchronised", against a plain copy of the partition from one
**     image file to the other in the same 100-sector pieces, the best of
**     two so the copy finds the image's pages in place as the sync does
**     (and, for comparison, the same copy through the two disk drivers).
** and prints the times and their ratios. Real time throughout.
**
** Beside each ratio, the floor the protocol itself sets, measured in the
** same run over the same kind of link (one_cpu_floor.h): one remote write
** of at most two sectors is outstanding at a time, so a mirrored write of
** N sectors costs at least the unmirrored write plus N/2 round trips of a
** frame of two sectors and a short reply, the slave writing each frame to
** its image; a total sync at least the plain copy plus one round trip of a
** 100-sector frame per chunk. The floor runs two plain threads on one CPU,
** with no driver, and the ratio to it is of processor time (the program's,
** every thread), which the machine's load does not stretch.
**
**   bench_mirror [--sectors N] [--writes N] [--write-sectors N] [--link memory|socket|both]
*/
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "caller_process.h"
#include "file_system_server.h"
#include "image_disk.h"
#include "link.h"
#include "node.h"
#include "shell.h"
#include "system_manager.h"
#include "volume.h"
#include "one_cpu_floor.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kLo = 100;
constexpr uint32_t kRecords = 4;
/* The remote write window and the sync chunk of the driver, in sectors,
** and the sizes a frame adds to its sectors and a reply has, in bytes. */
constexpr uint32_t kWindowSectors = 2;
constexpr uint32_t kSyncChunkSectors = 100;
constexpr size_t kFrameHeader = 32;
constexpr size_t kReplyBytes = 32;

struct Options {
  uint32_t sectors = 20000;     /* partition size */
  uint32_t writes = 2000;       /* writes of the throughput run */
  uint32_t write_sectors = 8;   /* sectors per write */
  std::string link = "both";    /* memory, socket or both */
};

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

Bytes master_record(uint32_t sequence) { return host::file_system_master_record(sequence, kRecords); }

/* A folder, an image with a partition from kLo and master records at the
** given commit, and the node's parameter file. */
struct Side {
  std::string root, image;
  std::unique_ptr<host::Node> node;
  host::ImageDisk *disk = nullptr;
  std::shared_ptr<std::mutex> console_mutex = std::make_shared<std::mutex>();
  std::shared_ptr<std::condition_variable> console_cv = std::make_shared<std::condition_variable>();
  std::shared_ptr<int> synchronised = std::make_shared<int>(0);

  Side(const std::string &dir, const std::string &name, uint32_t sectors, uint32_t commit,
       std::shared_ptr<host::Domain> domain) {
    root = dir + "/" + name;
    image = dir + "/" + name + ".img";
    std::filesystem::create_directories(root);
    { std::ofstream create(image); }
    std::filesystem::resize_file(image, uint64_t{kLo + sectors + 100} * 512);
    std::fstream f(image, std::ios::binary | std::ios::in | std::ios::out);
    for (uint32_t k = commit - kRecords + 1; k <= commit; k++) {
      Bytes r = master_record(k);
      f.seekp(std::streamoff{kLo + 2 + k % kRecords} * 512);
      f.write(reinterpret_cast<const char *>(r.data()), 512);
    }
    std::ofstream(root + "/sysparams") << "disk/volumes/global device=hd0\ndisk/volumes/global unit=0\n"
                                          "disk/volumes/global index=0\n";
    host::NodeConfig config;
    config.name = name;
    config.root = root;
    config.virtual_time = false;
    node = std::make_unique<host::Node>(config, domain);
    disk = &host::start_image_disk(*node, {"hd0", image});
    watch_console();
    node->load_module(std::string(BENCH_MODULE_DIR) + "/redundancy.so");
  }

  /* A print process that counts "Disks are synchronised" lines. */
  void watch_console() {
    host::Kernel &k = node->kernel();
    k.end_process(k.find_process("Vs_printf_proc"));
    auto m = console_mutex;
    auto cv = console_cv;
    auto count = synchronised;
    node->start_platform_process("Vs_printf_proc", [m, cv, count] {
      static const SIGSELECT sel[] = {1, 0x10040};
      for (;;) {
        SIGNAL *sig = receive(sel);
        if (strstr(reinterpret_cast<const char *>(sig) + 4, "Disks are synchronised") != nullptr) {
          std::lock_guard<std::mutex> lock(*m);
          ++*count;
          cv->notify_all();
        }
        send(&sig, sender(&sig));
      }
    });
  }

  /* The driver has registered with the file-system server and answers it. */
  bool serving() {
    return host::fss_driver(*node, "mirrordd") != 0 &&
           host::Volume(*node, "mirrordd", 0, 100).interface().status == 0;
  }

  bool wait_synchronised(int count, double limit_s = 600) {
    std::unique_lock<std::mutex> lock(*console_mutex);
    return console_cv->wait_for(lock, std::chrono::duration<double>(limit_s), [&] { return *synchronised >= count; });
  }
};

/* Two sides, a link and their System Managers. */
struct Pair {
  std::string dir;
  std::unique_ptr<Side> a, b;
  std::unique_ptr<host::SystemManager> sm_a, sm_b;
  std::unique_ptr<host::MemoryLink> memory;
  std::unique_ptr<host::SocketLinkEnd> listening, connecting;

  Pair(bool socket, uint32_t sectors, uint32_t commit_b) {
    char name[] = "/tmp/mirrorbenchXXXXXX";
    dir = mkdtemp(name);
    std::shared_ptr<host::Domain> shared = socket ? nullptr : std::make_shared<host::Domain>(false);
    a = std::make_unique<Side>(dir, "cpuA", sectors, 5, socket ? std::make_shared<host::Domain>(false) : shared);
    b = std::make_unique<Side>(dir, "cpuB", sectors, commit_b, socket ? std::make_shared<host::Domain>(false) : shared);
    sm_a = std::make_unique<host::SystemManager>(*a->node, "cpuB");
    sm_b = std::make_unique<host::SystemManager>(*b->node, "cpuA");
    sm_b->ok_mount();
    sm_a->ok_start_sync();
    if (socket) {
      listening = host::SocketLinkEnd::listen(*b->node, "cpuA", 0);
      connecting = host::SocketLinkEnd::connect(*a->node, "cpuB", "127.0.0.1", listening->port());
      sm_a->follow(*connecting);
      sm_b->follow(*listening);
    } else {
      memory = std::make_unique<host::MemoryLink>(*a->node, "cpuB", *b->node, "cpuA", false);
      sm_a->follow(memory->end_a());
      sm_b->follow(memory->end_b());
      memory->restore();
    }
    for (int i = 0; i < 200 && !((socket ? connecting->up() : memory->end_a().up())); i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (int i = 0; i < 500 && !(a->serving() && b->serving()); i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  ~Pair() {
    memory.reset();
    connecting.reset();
    listening.reset();
    sm_a.reset();
    sm_b.reset();
    b.reset();
    a.reset();
    std::filesystem::remove_all(dir);
  }

  std::string options(uint32_t sectors) const {
    return "unit=0,lo=" + std::to_string(kLo) + ",hi=" + std::to_string(kLo + sectors - 1) + ",global";
  }
};

/* Token hand-overs of both sides' domains (one when they share it). */
uint64_t handoffs(Pair &p) {
  host::Domain &a = p.a->node->kernel().domain(), &b = p.b->node->kernel().domain();
  return a.token_handoffs() + (&a == &b ? 0 : b.token_handoffs());
}

struct Timed {
  double seconds;
  double handoffs_per_write; /* what the machine's load does not change */
  double cpu_seconds;        /* processor time of the program meanwhile */
};

/* From one process of the node, so each request costs only itself. */
Timed timed_writes(Pair &p, host::Volume &volume, const Options &o, bool drain) {
  host::CallerProcess caller(*p.a->node, "bench_writer");
  Bytes data(size_t{o.write_sectors} * 512, 0xA5);
  std::mt19937 random(7);
  uint32_t span = o.sectors - kRecords - 2 - o.write_sectors;
  uint64_t handoffs_before = handoffs(p);
  double cpu_start = bench_floor::cpu_seconds();
  auto start = Clock::now();
  for (uint32_t i = 0; i < o.writes; i++) {
    uint32_t first = kLo + kRecords + 2 + random() % span;
    if (volume.write_sectors(first, o.write_sectors, data.data()) != 0) fprintf(stderr, "write failed\n");
  }
  if (drain && volume.drain("unit=0") != 0) fprintf(stderr, "drain failed\n");
  double seconds = seconds_since(start);
  return {seconds, double(handoffs(p) - handoffs_before) / o.writes, bench_floor::cpu_seconds() - cpu_start};
}

/* The partition read from one disk driver and written to the other in
** 100-sector pieces, each side from one process of its node. */
double driver_copy(Pair &p, const Options &o) {
  std::vector<Bytes> pieces;
  auto start = Clock::now();
  {
    host::CallerProcess caller(*p.a->node, "bench_reader");
    host::Volume from(*p.a->node, "hd0", 0);
    for (uint32_t s = kLo; s < kLo + o.sectors; s += 100) {
      uint32_t n = std::min<uint32_t>(100, kLo + o.sectors - s);
      pieces.emplace_back(size_t{n} * 512);
      from.read_sectors(s, n, pieces.back().data());
    }
  }
  {
    host::CallerProcess caller(*p.b->node, "bench_copier");
    host::Volume to(*p.b->node, "hd0", 0);
    uint32_t s = kLo;
    for (Bytes &piece : pieces) {
      to.write_sectors(s, static_cast<uint32_t>(piece.size() / 512), piece.data());
      s += static_cast<uint32_t>(piece.size() / 512);
    }
  }
  return seconds_since(start);
}

/* The partition copied from one image file to the other in 100-sector
** pieces: its time, and its processor time in *cpu. */
double file_copy(Pair &p, const Options &o, double *cpu) {
  int in = open(p.a->image.c_str(), O_RDONLY), out = open(p.b->image.c_str(), O_WRONLY);
  Bytes piece(100 * 512);
  double cpu_start = bench_floor::cpu_seconds();
  auto start = Clock::now();
  for (uint32_t s = kLo; s < kLo + o.sectors; s += 100) {
    size_t n = size_t{std::min<uint32_t>(100, kLo + o.sectors - s)} * 512;
    if (pread(in, piece.data(), n, off_t{s} * 512) != static_cast<ssize_t>(n) ||
        pwrite(out, piece.data(), n, off_t{s} * 512) != static_cast<ssize_t>(n))
      fprintf(stderr, "copy failed\n");
  }
  double t = seconds_since(start);
  *cpu = bench_floor::cpu_seconds() - cpu_start;
  close(in);
  close(out);
  return t;
}

/* Processor time of the window's round trips of one run: 'frames' frames of
** 'sectors' sectors each, written by the slave thread to a file of its own
** in the folder; negative when the link cannot be made. */
double window_round_trips(bool socket, const std::string &dir, uint32_t frames, uint32_t sectors,
                          uint32_t partition) {
  return bench_floor::frame_round_trips_s(socket ? bench_floor::FrameLink::Socket : bench_floor::FrameLink::Memory,
                                          static_cast<int>(frames), size_t{sectors} * 512 + kFrameHeader,
                                          kReplyBytes, dir + "/floor.img", uint64_t{partition} * 512);
}

uint32_t frames_of(uint32_t sectors, uint32_t per_frame) { return (sectors + per_frame - 1) / per_frame; }

void run(bool socket, const Options &o) {
  const char *how = socket ? "loopback socket" : "in memory";
  Timed plain, mirrored;
  double copy, through_drivers, sync, copy_cpu, sync_cpu, write_floor, sync_floor;
  {
    /* Equal disks: the mount ends in a handshake, then the writes. */
    Pair p(socket, o.sectors, 5);
    host::Volume master(*p.a->node, "mirrordd", 0), disk(*p.a->node, "hd0", 0);
    if (master.mount(p.options(o.sectors)) != 0 || !p.a->wait_synchronised(1)) {
      fprintf(stderr, "%s: the disks did not synchronise\n", how);
      return;
    }
    plain = timed_writes(p, disk, o, true);
    mirrored = timed_writes(p, master, o, true);
    write_floor = window_round_trips(socket, p.dir, o.writes * frames_of(o.write_sectors, kWindowSectors),
                                     std::min(o.write_sectors, kWindowSectors), o.sectors);
  }
  {
    /* The slave a commit ahead: the mount starts a total sync. */
    Pair p(socket, o.sectors, 6);
    host::Volume a_disk(*p.a->node, "hd0", 0), b_disk(*p.b->node, "hd0", 0);
    a_disk.mount("unit=0");
    b_disk.mount("unit=0");
    /* The best of two: the first also pays for the pages of a fresh image,
    ** which the sync, coming later, finds in place. */
    double first_cpu = 0, second_cpu = 0;
    double first = file_copy(p, o, &first_cpu), second = file_copy(p, o, &second_cpu);
    copy = std::min(first, second);
    copy_cpu = std::min(first_cpu, second_cpu);
    through_drivers = driver_copy(p, o);
    Bytes ahead = master_record(6); /* the copy made the disks equal: the slave is ahead again */
    b_disk.write_sectors(kLo + 2 + 6 % kRecords, 1, ahead.data());
    a_disk.unmount("unit=0");
    b_disk.unmount("unit=0");
    host::Volume master(*p.a->node, "mirrordd", 0);
    double cpu_start = bench_floor::cpu_seconds();
    auto start = Clock::now();
    if (master.mount(p.options(o.sectors)) != 0 || !p.a->wait_synchronised(1)) {
      fprintf(stderr, "%s: the sync did not end\n", how);
      return;
    }
    sync = seconds_since(start);
    sync_cpu = bench_floor::cpu_seconds() - cpu_start;
    sync_floor = window_round_trips(socket, p.dir, frames_of(o.sectors, kSyncChunkSectors), kSyncChunkSectors,
                                    o.sectors);
  }
  if (write_floor < 0 || sync_floor < 0) fprintf(stderr, "%s: the floor's link could not be made\n", how);
  double mb = double(o.writes) * o.write_sectors * 512 / 1e6;
  printf("%-16s writes: unmirrored %.3f s (%.1f MB/s), mirrored %.3f s (%.1f MB/s), ratio %.2f"
         " (token hand-overs per write %.1f and %.1f)\n",
         how, plain.seconds, mb / plain.seconds, mirrored.seconds, mb / mirrored.seconds,
         mirrored.seconds / plain.seconds, plain.handoffs_per_write, mirrored.handoffs_per_write);
  double floor_per_write = (plain.cpu_seconds + write_floor) / o.writes;
  printf("%-16s   floor: unmirrored + window round trips %.1f us; mirrored / floor %.2f"
         " (processor time; mirrored %.1f us per write)\n",
         how, 1e6 * floor_per_write, mirrored.cpu_seconds / o.writes / floor_per_write,
         1e6 * mirrored.cpu_seconds / o.writes);
  printf("%-16s sync of %u sectors: total sync %.3f s, plain copy %.3f s, ratio %.2f"
         " (copy through the disk drivers %.3f s, ratio %.2f)\n",
         how, o.sectors, sync, copy, sync / copy, through_drivers, sync / through_drivers);
  printf("%-16s   floor: plain copy + window round trips %.1f ms; total sync / floor %.2f"
         " (processor time; total sync %.1f ms)\n",
         how, 1e3 * (copy_cpu + sync_floor), sync_cpu / (copy_cpu + sync_floor), 1e3 * sync_cpu);
}

}  // namespace

int main(int argc, char **argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string arg = argv[i];
    if (arg == "--link") {
      o.link = argv[i + 1];
      continue;
    }
    uint32_t value = static_cast<uint32_t>(std::stoul(argv[i + 1]));
    if (arg == "--sectors") o.sectors = value;
    else if (arg == "--writes") o.writes = value;
    else if (arg == "--write-sectors") o.write_sectors = value;
  }
  printf("%u writes of %u sectors; partition of %u sectors\n", o.writes, o.write_sectors, o.sectors);
  if (o.link != "socket") run(false, o);
  if (o.link != "memory") run(true, o);
  return 0;
}
