/*
** The publisher of "Vs_database" as the database-name tracker of a module
** sees it through the name server: who publishes, withdrawal and a new
** publication, further publishers under other process names.
*/
#include <gtest/gtest.h>

#include <cstring>

#include "database_agent.h"
#include "database_client.h"
#include "platform_services.h"
#include "testkit.h"

using namespace testkit;

namespace {

// Checks how the node's database publisher appears through the name server. The tester subscribes
// to host::kDatabaseService, and each next_publication call waits up to 1000 ms for one published
// or unpublished indication. It returns that indication's kind and publisher name; kind stays 0
// when nothing arrives in time or the name does not fit the buffer. The tests turn publication off
// and on, start further publishers, kill one, and send unknown signals. Subscription must come
// first so that later indications reach the tester.
struct Publication {
  SIGSELECT kind = 0;
  std::string publisher;
};

void subscribe_to_database(Tester &t) {
  const char *service = host::kDatabaseService;
  // The name is copied from byte 8, so strlen plus 12 leaves room for its terminator; a
  // 10-character name gives a 22-byte buffer.
  SIGNAL *req = alloc(static_cast<OSBUFSIZE>(strlen(service) + 12), host::NS_SUBSCRIBE_REQ);
  strcpy(reinterpret_cast<char *>(req) + 8, service);
  send(&req, t.hunt_for("ose_ns"));
  SIGNAL *cfm = t.receive_w_tmo(1000, {host::NS_SUBSCRIBE_CFM});
  ASSERT_NE(cfm, nullptr);
  free_buf(&cfm);
}

/* The next publication or withdrawal, with the publisher's process name. */
Publication next_publication(Tester &t) {
  Publication p;
  SIGNAL *ind = t.receive_w_tmo(1000, {host::NS_PUBLISHED_IND, host::NS_UNPUBLISHED_IND});
  if (ind == nullptr) return p;
  auto *view = sig_view<host::NsPublicationInd>(ind);
  OSBUFSIZE size = sigsize(&ind);
  // The name starts 16 + offset bytes in, and this check keeps that start inside the buffer.
  // strnlen then stops at the buffer end even without a terminator: with size 40 and offset 4, the
  // name starts at byte 20 and is at most 20 characters.
  if (view != nullptr && 16 + view->offset < size) {
    const char *name = reinterpret_cast<const char *>(ind) + 16 + view->offset;
    p.publisher.assign(name, strnlen(name, size - 16 - view->offset));
    p.kind = ind->sig_no;
  }
  free_buf(&ind);
  return p;
}

NodeConfig unpublished() {
  NodeConfig config;
  config.settings["db.publish"] = "0";
  return config;
}

TEST(DatabasePublisher, TheNodePublishesAsVsRtrdbSupervisorAndCanWithdrawAndPublishAgain) {
  TempDir dir;
  TestNode node(dir);
  Tester t(node);
  subscribe_to_database(t);
  Publication p = next_publication(t);
  EXPECT_EQ(p.kind, host::NS_PUBLISHED_IND);
  EXPECT_EQ(p.publisher, "Vs_rtrdb_supervisor");

  PROCESS publisher = t.hunt_for("Vs_rtrdb_supervisor");
  host::set_publication(node, publisher, false);
  p = next_publication(t);
  EXPECT_EQ(p.kind, host::NS_UNPUBLISHED_IND);
  EXPECT_EQ(p.publisher, "Vs_rtrdb_supervisor");
  host::set_publication(node, publisher, true);
  p = next_publication(t);
  EXPECT_EQ(p.kind, host::NS_PUBLISHED_IND);
  // Kind 0 here means no second indication came within 1000 ms.
  EXPECT_EQ(next_publication(t).kind, 0u);
}

TEST(DatabasePublisher, FurtherPublishersGoUnderTheirOwnProcessNames) {
  TempDir dir;
  TestNode node(dir, unpublished());
  Tester t(node);
  subscribe_to_database(t);
  EXPECT_EQ(next_publication(t).kind, 0u);

  host::start_database_publisher(node, "abc/Vs_rtrdb_supervisor");
  Publication p = next_publication(t);
  EXPECT_EQ(p.kind, host::NS_PUBLISHED_IND);
  EXPECT_EQ(p.publisher, "abc/Vs_rtrdb_supervisor");
  PROCESS db1 = host::start_database_publisher(node, "db1", false);
  // db1 is started with false, so it stays silent until set_publication turns it on.
  EXPECT_EQ(next_publication(t).kind, 0u);
  host::set_publication(node, db1, true);
  EXPECT_EQ(next_publication(t).publisher, "db1");
  kill_proc(db1);
  // Killing a publishing process yields an unpublished indication.
  p = next_publication(t);
  EXPECT_EQ(p.kind, host::NS_UNPUBLISHED_IND);
}

TEST(DatabasePublisher, StrangeSignalsAreTracedAndFreed) {
  TempDir dir;
  TestNode node(dir);
  Tester t(node);
  SIGNAL *odd = alloc(8, 4711);
  send(&odd, t.hunt_for("Vs_rtrdb_supervisor"));
  // This short request is still answered. The reply arrives after the odd signal has been handled,
  // so the trace check below can rely on it.
  SIGNAL *short_control = alloc(4, host::HOST_PUBLICATION_REQ);
  send(&short_control, t.hunt_for("Vs_rtrdb_supervisor"));
  SIGNAL *answer = t.receive_w_tmo(1000, {host::HOST_PUBLICATION_RSP});
  ASSERT_NE(answer, nullptr);
  free_buf(&answer);
  EXPECT_EQ(node.traces_with("Unexpected signal 4711 received from tester").size(), 1u);
}

}  // namespace
