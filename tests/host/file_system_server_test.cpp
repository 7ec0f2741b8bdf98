/*
** The file-system server "ose_fss": driver registration as a driver sends
** it (bytes built by hand), refusal, names in use, drivers that die, and the
** bytes of the DDB_ requests the volume interface sends to a driver.
*/
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "device_driver.h"
#include "file_system_server.h"
#include "testkit.h"
#include "volume.h"

using namespace testkit;

namespace {

/* A registration request as raw bytes: words {30004, 0, version, kind}, then the name. */
std::vector<uint8_t> registration_bytes(const std::string &name, uint32_t version = 1, uint32_t kind = 4) {
  // Sixteen header bytes, then the name with its NUL, then three spare zero bytes. For "mirrordd"
  // that is 8 + 20 = 28 bytes, the answer size the first test expects back.
  std::vector<uint8_t> bytes(name.size() + 20, 0);
  // Word 0 lands where the signal number sits and so becomes the request number. Word 1 stays zero
  // and is where the answer later carries its status.
  const uint32_t words[4] = {30004, 0, version, kind};
  memcpy(bytes.data(), words, sizeof words);
  // The copy includes the terminating NUL. For an empty name only the NUL is written, at offset
  // 16.
  memcpy(bytes.data() + 16, name.c_str(), name.size() + 1);
  return bytes;
}

/* Sends the bytes to "ose_fss" from the calling process and returns the answer's status. */
uint32_t register_raw(Tester &t, const std::vector<uint8_t> &bytes, OSBUFSIZE *answer_size = nullptr) {
  PROCESS fss = t.hunt_for("ose_fss");
  // The signal number given to alloc does not matter, because the memcpy below overwrites the
  // whole buffer, the number word included.
  SIGNAL *sig = alloc(static_cast<OSBUFSIZE>(bytes.size()), 0);
  memcpy(sig, bytes.data(), bytes.size());
  send(&sig, fss);
  // Only the registration answer is taken; other signals stay queued for the tester. UINT32_MAX
  // marks "no answer within 1000 ticks", a value none of the tests expect as a status.
  SIGNAL *rsp = t.receive_w_tmo(1000, {FSS_REGISTER_DRIVER_RSP});
  if (rsp == nullptr) return UINT32_MAX;
  if (answer_size != nullptr) *answer_size = sigsize(&rsp);
  uint32_t status;
  // The status is the second word of the answer, read with memcpy so the buffer's alignment does
  // not matter.
  memcpy(&status, reinterpret_cast<char *>(rsp) + 4, 4);
  free_buf(&rsp);
  return status;
}

// Members are built in declaration order, because the node needs the directory and the tester
// needs the node. Each test gets a fresh node.
struct FssTest : ::testing::Test {
  TempDir dir;
  TestNode node{dir};
  Tester t{node};
};

TEST_F(FssTest, RegistrationFromHandBuiltBytesIsAnsweredAndFoundByLookup) {
  OSBUFSIZE size = 0;
  EXPECT_EQ(register_raw(t, registration_bytes("mirrordd"), &size), FSS_OK);
  EXPECT_EQ(size, 28u); /* the request comes back renumbered */
  // As these expectations show, lookups take name, kind and version, with kind 0 and version -1
  // matching any value.
  EXPECT_EQ(fss_lookup("mirrordd", 4, -1), t.pid());
  EXPECT_EQ(fss_lookup("mirrordd", 0, 1), t.pid());
  EXPECT_EQ(fss_lookup("mirrordd", 3, -1), 0u) << "another kind";
  EXPECT_EQ(fss_lookup("mirrordd", 4, 2), 0u) << "another version";
  EXPECT_EQ(fss_lookup("mirror", 4, -1), 0u);
  EXPECT_EQ(host::fss_drivers(node), std::vector<std::string>{"mirrordd"});
}

TEST_F(FssTest, RefusedRegistrationCarriesTheStatusAndRegistersNothing) {
  host::fss_refuse_driver(node, "mirrordd", 0x1234);
  EXPECT_EQ(register_raw(t, registration_bytes("mirrordd")), 0x1234u);
  EXPECT_EQ(fss_lookup("mirrordd", 4, -1), 0u);
  EXPECT_EQ(register_raw(t, registration_bytes("other")), FSS_OK) << "only that name is refused";
  host::fss_refuse_driver(node, "mirrordd", 0);
  EXPECT_EQ(register_raw(t, registration_bytes("mirrordd")), FSS_OK);
  EXPECT_EQ(fss_lookup("mirrordd", 4, -1), t.pid());
}

TEST_F(FssTest, MalformedRequestsAreRefusedWithoutHarm) {
  std::vector<uint8_t> unterminated = registration_bytes("abcd");
  // Cut to 16 header bytes plus "abcd", so the name has no NUL inside the buffer.
  unterminated.resize(20); /* "abcd" fills the buffer, no NUL */
  EXPECT_EQ(register_raw(t, unterminated), FSS_EBAD_REQUEST);
  EXPECT_EQ(register_raw(t, registration_bytes("")), FSS_EBAD_REQUEST);
  std::vector<uint8_t> header_only = registration_bytes("x");
  // Twelve bytes hold neither the kind word nor any name.
  header_only.resize(12);
  EXPECT_EQ(register_raw(t, header_only), FSS_EBAD_REQUEST);
  EXPECT_TRUE(host::fss_drivers(node).empty());
}

/* A process that registers a name and then idles. */
void register_and_idle(const char *name) {
  PROCESS fss = hunt_w_tmo("ose_fss", 1000);
  SIGNAL *sig = alloc(fss_register_size(name), FSS_REGISTER_DRIVER_REQ);
  auto *req = reinterpret_cast<FssRegisterDriver *>(sig);
  req->version = FSS_DRIVER_VERSION;
  req->kind = FSS_KIND_BLOCK_DEVICE;
  strcpy(req->name, name);
  send(&sig, fss);
  // A selector whose count is 0 accepts any signal. The endless loop keeps the process, and with
  // it the registered name, alive.
  static const SIGSELECT any[] = {0};
  for (;;) {
    SIGNAL *s = receive(any);
    free_buf(&s);
  }
}

TEST_F(FssTest, NameHeldByALiveDriverIsRefusedAndFreedWhenItDies) {
  PROCESS holder = node.start_platform_process("holder", [] { register_and_idle("hd0"); });
  // Lets the holder run far enough to send its registration and have it served.
  t.run_for(10);
  ASSERT_EQ(fss_lookup("hd0", 4, -1), holder);
  EXPECT_EQ(register_raw(t, registration_bytes("hd0")), FSS_ENAME_IN_USE);
  kill_proc(holder);
  // The server notices the death and drops the name before the lookup below.
  t.run_for(10);
  EXPECT_EQ(fss_lookup("hd0", 4, -1), 0u);
  EXPECT_TRUE(host::fss_drivers(node).empty());
  EXPECT_EQ(register_raw(t, registration_bytes("hd0")), FSS_OK);
  // A second registration of a name by the process that already holds it is accepted, unlike one
  // from another live process.
  EXPECT_EQ(register_raw(t, registration_bytes("hd0")), FSS_OK) << "the holder registers again";
}

TEST_F(FssTest, FileSystemProcessOfCExists) { EXPECT_NE(t.hunt_for("ose_afm_/c", 0), 0u); }

/* ---- what the volume interface puts on the wire ---- */

struct VolumeBytesTest : FssTest {
  // Three sectors' worth of memory whose host addresses the write test expects to see unchanged in
  // the request.
  std::vector<uint8_t> buffer = std::vector<uint8_t>(3 * 512);

  // The tester registers as driver "fake", so every request a Volume sends for "fake" arrives at
  // t.
  void SetUp() override { ASSERT_EQ(register_raw(t, registration_bytes("fake")), FSS_OK); }

  /* Runs the call in a client process and returns the request the tester, as
  ** the driver "fake", receives; the request goes back as its reply. */
  template <class Call>
  std::vector<uint8_t> capture(Call call, uint32_t *client_status = nullptr) {
    // Shared between this function and the client process, which outlives the lambda's call.
    // UINT32_MAX stays if the call never returns.
    auto status = std::make_shared<uint32_t>(UINT32_MAX);
    node.start_platform_process("client", [this, call, status] {
      // Unit 7 is what the tests look for at byte offset 8.
      host::Volume volume(node, "fake", 7);
      *status = call(volume);
    });
    SIGNAL *req = t.receive_w_tmo(1000);
    EXPECT_NE(req, nullptr);
    if (req == nullptr) return {};
    std::vector<uint8_t> bytes(sigsize(&req));
    memcpy(bytes.data(), req, bytes.size());
    // The request's own bytes serve as the reply under the next number. The client therefore sees
    // whatever sits in the request's status slot, which the tests expect to be 0.
    req->sig_no += 1;
    send(&req, sender(&req));
    // Gives the client time to take the reply and store its status before it is read.
    t.run_for(10);
    if (client_status != nullptr) *client_status = *status;
    return bytes;
  }

  // Reads a word at any offset without assuming alignment.
  static uint32_t word(const std::vector<uint8_t> &bytes, size_t offset) {
    uint32_t w;
    memcpy(&w, bytes.data() + offset, 4);
    return w;
  }
};

TEST_F(VolumeBytesTest, MountUnmountAndFormatCarryUnitAndTextFrom12) {
  struct Case {
    SIGSELECT number;
    uint32_t (*call)(host::Volume &);
  };
  const Case cases[] = {
      {DDB_MOUNT_REQUEST, [](host::Volume &v) { return v.mount("unit=0,lo=100,hi=999,global"); }},
      {DDB_UNMOUNT_REQUEST, [](host::Volume &v) { return v.unmount("unit=0,lo=100,hi=999,global"); }},
      {DDB_FORMAT_DISK_REQUEST, [](host::Volume &v) { return v.format("unit=0,lo=100,hi=999,global"); }},
  };
  const std::string text = "unit=0,lo=100,hi=999,global";
  for (const Case &c : cases) {
    uint32_t status = 1;
    std::vector<uint8_t> bytes = capture(c.call, &status);
    // Header, text and padding: for this 27-character text the request is 43 bytes.
    ASSERT_EQ(bytes.size(), text.size() + 16) << std::hex << c.number;
    EXPECT_EQ(word(bytes, 0), c.number);
    EXPECT_EQ(word(bytes, 8), 7u);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(bytes.data()) + 12), text);
    EXPECT_EQ(status, 0u) << "the renumbered request is a good reply";
  }
}

TEST_F(VolumeBytesTest, DrainCarriesAZeroWordAndTheTextFrom16) {
  std::vector<uint8_t> bytes = capture([](host::Volume &v) { return v.drain("unit=0"); });
  // "unit=0" is 6 characters; the request is 20 bytes longer, with the text starting at offset 16
  // after a zero word at offset 12.
  ASSERT_EQ(bytes.size(), 6u + 20);
  EXPECT_EQ(word(bytes, 0), DDB_DRAIN_REQUEST);
  EXPECT_EQ(word(bytes, 8), 7u);
  EXPECT_EQ(word(bytes, 12), 0u);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(bytes.data()) + 16), "unit=0");
}

TEST_F(VolumeBytesTest, WriteCarriesSegmentsWithHostAddresses) {
  uint8_t *data = buffer.data();
  std::vector<uint8_t> bytes = capture([data](host::Volume &v) {
    // Each segment is {first sector, count, buffer, sectors done}.
    std::vector<host::VolumeSegment> segments{{10, 2, data, 0}, {40, 1, data + 1024, 0}};
    return v.write(segments);
  });
  // The size comes only from the segment count; the sector data itself is not copied into the
  // request.
  ASSERT_EQ(bytes.size(), ddb_io_size(2));
  EXPECT_EQ(word(bytes, 0), DDB_WRITE_REQUEST);
  EXPECT_EQ(word(bytes, 8), 7u);
  EXPECT_EQ(word(bytes, 12), 2u);
  DdbSegment seg[2];
  memcpy(seg, bytes.data() + 16, sizeof seg);
  EXPECT_EQ(seg[0].first_sector, 10u);
  EXPECT_EQ(seg[0].sector_count, 2u);
  // The driver receives the caller's buffer address itself.
  EXPECT_EQ(seg[0].buffer, data);
  EXPECT_EQ(seg[1].first_sector, 40u);
  EXPECT_EQ(seg[1].sector_count, 1u);
  EXPECT_EQ(seg[1].buffer, data + 1024);
}

TEST_F(FssTest, VolumeOfAnUnknownDriverReportsNoDriver) {
  host::Volume v(node, "nobody");
  // No driver is registered under "nobody", so the call ends with this status instead of a reply.
  EXPECT_EQ(v.mount("x"), host::kVolumeNoDriver);
}

TEST_F(FssTest, VolumeWaitEndsWhenTheDriverDiesOrStaysSilent) {
  PROCESS silent = node.start_platform_process("silent", [] { register_and_idle("silent"); });
  t.run_for(10);
  // The fourth argument bounds the wait for a reply: 500 ticks against a driver that never
  // answers.
  host::Volume quick(node, "silent", 0, 500);
  EXPECT_EQ(quick.mount("x"), host::kVolumeNoReply);
  node.start_platform_process("killer", [silent] {
    // Kills the silent driver 100 ticks after the patient wait begins.
    delay(100);
    kill_proc(silent);
  });
  host::Volume patient(node, "silent", 0, 100000);
  EXPECT_EQ(patient.mount("x"), host::kVolumeDriverGone);
  // The wait ended on the driver's death, long before its 100000-tick limit ran out.
  EXPECT_LT(get_ticks(), 100000u);
}

}  // namespace
