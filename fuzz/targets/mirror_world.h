/*
** The node the mirror-driver targets share: the redundancy module on an
** image-file disk "hd0" with the mirrored volume in its parameter file, as
** the driver tests set it up.
*/
#pragma once

#include <fstream>
#include <string>

#include "device_driver.h"
#include "harness.h"
#include "image_disk.h"
#include "mirrordd.h"

namespace fuzz_mirror {

constexpr char kDriver[] = "Vls_mirrordd_proc";
constexpr uint32_t kImageSectors = 2000;

inline fuzz::World &world() {
  static fuzz::World *w = [] {
    auto *made = new fuzz::World();
    const std::string root = made->node().config().root;
    std::ofstream(root + "/sysparams")
        << "disk/volumes/global device=hd0\ndisk/volumes/global unit=0\ndisk/volumes/global index=0\n";
    const std::string image = made->dir().file("hd0.img");
    std::ofstream(image, std::ios::binary) << std::string(size_t{kImageSectors} * DDB_SECTOR_SIZE, '\0');
    host::start_image_disk(made->node(), {"hd0", image});
    made->settle(10);
    made->node().load("redundancy");
    made->settle(100);
    made->expect_alive(kDriver);
    return made;
  }();
  return *w;
}

/* A text request (mount layout): number, status, word 2, NUL-ended text. */
inline fuzz::Bytes text_request(SIGSELECT number, uint32_t word2, const std::string &text) {
  fuzz::Bytes b = fuzz::signal_bytes(number, {0, word2}, text);
  b.resize(b.size() + 4, 0);
  return b;
}

}  // namespace fuzz_mirror
