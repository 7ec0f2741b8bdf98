/*
** Database name tracking: publications of "Vs_database" in the name server
** and the names derived from the publisher.
*/
#include <gtest/gtest.h>

#include <cstring>

#include "platform_services.h"
#include "te_handlers.h"
#include "testkit.h"
#include "virta_database.h"

using namespace testkit;

namespace {

// Signal number that publisher_body takes as the order to unpublish "Vs_database". Any other
// signal it gets is only freed.
constexpr SIGSELECT WITHDRAW = 9001;

/* A process that publishes "Vs_database" and withdraws it when told. */
void publisher_body() {
  static const SIGSELECT any[] = {0};
  // The request is a SIGSELECT followed by the name. sizeof("Vs_database") includes the
  // terminator, and strcpy writes the name at byte 4, just after sig_no.
  SIGNAL *req = alloc(sizeof(SIGSELECT) + sizeof("Vs_database"), host::NS_PUBLISH_REQ);
  strcpy(reinterpret_cast<char *>(req) + 4, "Vs_database");
  // Waits up to 1000 ticks for the name server before sending the publication.
  send(&req, hunt_w_tmo("ose_ns", 1000));
  for (;;) {
    SIGNAL *s = receive(any);
    // Only WITHDRAW triggers an unpublish, so a publisher stays published until a test calls
    // withdraw() on it or the process is killed.
    if (s->sig_no == WITHDRAW) {
      SIGNAL *un = alloc(sizeof(SIGSELECT) + sizeof("Vs_database"), host::NS_UNPUBLISH_REQ);
      strcpy(reinterpret_cast<char *>(un) + 4, "Vs_database");
      send(&un, hunt_w_tmo("ose_ns", 1000));
    }
    free_buf(&s);
  }
}

struct DatabaseNameTest : SharedNodeTest {
  std::vector<PROCESS> started;

  void SetUp() override {
    /* These tests publish the database themselves: no node publisher. */
    if (PROCESS publisher = node.kernel().find_process("Vs_rtrdb_supervisor")) kill_proc(publisher);
    // Clears the shared name state so no earlier test's name or changed flag is seen by this one.
    virtaDbName = {};
    node.traces().clear();
    // Adds trace group 9 to the default mask of the name process. In the trace client, group 9 is
    // the bit that TE_DETAIL9 marks.
    node.traces().set_mask("VsDb_name_proc", TE_DEFAULT_MASK | (1u << 9));
    // The trace client is initialised inside the new process, before the name process body runs.
    started.push_back(node.start_platform_process("VsDb_name_proc", [] {
      teInit();
      VsDb_name_proc();
    }));
    // Gives the name process time to start and subscribe before any test publishes.
    t.run_for(10);
  }
  void TearDown() override {
    // Kills the name process and every publisher that publish() started.
    for (PROCESS pid : started) kill_proc(pid);
    t.run_for(10);
  }
  // Starts a publisher under the given process name. The database name is derived from this name,
  // e.g. "abc/Vs_rtrdb_supervisor" gives "ose/abc/rtrdb".
  PROCESS publish(const char *name) {
    PROCESS pid = node.start_platform_process(name, publisher_body);
    started.push_back(pid);
    t.run_for(10);
    return pid;
  }
  void withdraw(PROCESS publisher) {
    // A 4-byte signal holds only its sig_no.
    SIGNAL *s = alloc(4, WITHDRAW);
    send(&s, publisher);
    t.run_for(10);
  }
  std::string name_now() {
    const char *name = nullptr;
    return VirtaDb2_getName(&name, 0) ? name : "<none>";
  }
};

TEST_F(DatabaseNameTest, NameIsDerivedFromThePublisher) {
  publish("abc/Vs_rtrdb_supervisor");
  EXPECT_EQ(name_now(), "ose/abc/rtrdb");
  EXPECT_FALSE(node.traces_with("Now subscribing on Vs_database").empty());
  EXPECT_FALSE(node.traces_with("Database service added by abc/Vs_rtrdb_supervisor").empty());
  EXPECT_FALSE(node.traces_with("Database name set to ose/abc/rtrdb").empty());
}

// A publisher name without the supervisor part is used unchanged behind "ose/".
TEST_F(DatabaseNameTest, PublisherWithoutSupervisorPartIsUsedWhole) {
  publish("db1");
  EXPECT_EQ(name_now(), "ose/db1");
}

TEST_F(DatabaseNameTest, LongNamesAreHeldWhole) {
  publish("a_rather_long_database_publisher");
  EXPECT_EQ(name_now(), "ose/a_rather_long_database_publisher");
}

// A second publication sets virtaDbName.changed. VirtaDb_getName then waits 500 ticks, returns the
// newest name and clears the flag. A following VirtaDb2_getName therefore returns without waiting.
TEST_F(DatabaseNameTest, SecondPublicationMakesTheNextReaderWait500Ms) {
  publish("db1");
  publish("db2");
  EXPECT_EQ(virtaDbName.changed, 1);
  OSTICK before = get_ticks();
  const char *name = nullptr;
  ASSERT_EQ(VirtaDb_getName(&name), 1);
  EXPECT_STREQ(name, "ose/db2");
  EXPECT_EQ(get_ticks() - before, 500u);
  EXPECT_EQ(virtaDbName.changed, 0);
  before = get_ticks();
  ASSERT_EQ(VirtaDb2_getName(&name, 0), 1);
  EXPECT_EQ(get_ticks() - before, 0u);
}

// The withdrawal from db1 is ignored because db2 is the publisher the name came from. Only db2's
// withdrawal removes the name.
TEST_F(DatabaseNameTest, WithdrawalCountsOnlyFromTheKnownPublisher) {
  PROCESS first = publish("db1");
  PROCESS second = publish("db2");
  withdraw(first);
  EXPECT_EQ(name_now(), "ose/db2");
  withdraw(second);
  EXPECT_EQ(name_now(), "<none>");
  EXPECT_FALSE(node.traces_with("Database name removed: ose/db2").empty());
}

// With no publication, a wait argument of 3 makes the call take 3000 ticks. It then fails and sets
// the name pointer to nullptr.
TEST_F(DatabaseNameTest, NoPublicationFailsAfterTwoPollsPerSecond) {
  OSTICK before = get_ticks();
  const char *name = "x";
  EXPECT_EQ(VirtaDb2_getName(&name, 3), 0);
  EXPECT_EQ(name, nullptr);
  EXPECT_EQ(get_ticks() - before, 3000u);
}

// Sends two signals: one with an unknown number, and one publication indication too short to hold
// a name. Both must be traced as unexpected without setting a name, and a later publication must
// still work.
TEST_F(DatabaseNameTest, UnexpectedAndMalformedSignalsAreTracedAndFreed) {
  PROCESS proc = node.kernel().find_process("VsDb_name_proc");
  SIGNAL *s = alloc(4, 4242);
  send(&s, proc);
  s = alloc(12, NS_PUBLISHED_IND); /* offset 0, but no name inside the signal */
  send(&s, proc);
  t.run_for(10);
  EXPECT_EQ(node.traces_with("Unexpected signal").size(), 2u);
  EXPECT_EQ(name_now(), "<none>");
  publish("db1");
  EXPECT_EQ(name_now(), "ose/db1");
}

}  // namespace
