/*
** What a node keeps of its trace records: a node as the node program makes
** it keeps the newest in memory while its trace file gets every record,
** a reader of the records since a number learns how many are gone, and a
** test node keeps them all.
*/
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "testkit.h"

using namespace testkit;
using host::TraceRecord;

namespace {

constexpr int kAdded = 2500;

void add_records(Node &node, int count) {
  for (int i = 0; i < count; i++)
    node.traces().add(TraceRecord{0, 1, 0, "host", "obj", "obj", "unit", 1, "record " + std::to_string(i)});
}

std::vector<std::string> lines_of(const std::string &file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

/* As the node program makes it: a plain node with a trace file. */
NodeConfig program_config(const TempDir &dir) {
  NodeConfig config;
  config.root = dir.path();
  config.trace_file = dir.file("node.trace");
  return config;
}

TEST(TraceStore, TheNodeProgramsNodeKeepsTheNewestThousandWhileItsTraceFileGetsEveryRecord) {
  TempDir dir;
  {
    Node node(program_config(dir));
    add_records(node, kAdded);
    std::vector<TraceRecord> kept = node.traces().records();
    ASSERT_EQ(kept.size(), 1000u);
    EXPECT_EQ(kept.front().text, "record 1500");
    EXPECT_EQ(kept.back().text, "record 2499");
  }
  std::vector<std::string> lines = lines_of(dir.file("node.trace"));
  ASSERT_EQ(lines.size(), 1u + kAdded); /* the run's line, then every record */
  EXPECT_EQ(lines[0].rfind("---- run of process ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], "       0  1 host obj unit:1 record 0");
  EXPECT_EQ(lines[2500], "       0  1 host obj unit:1 record 2499");
}

TEST(TraceStore, TheRecordsSinceANumberTellHowManyOfThemAreNoLongerKept) {
  TempDir dir;
  Node node(program_config(dir));
  add_records(node, kAdded);
  EXPECT_EQ(node.traces().next_number(), 2500u);
  struct Case {
    uint64_t from;
    uint64_t first;       /* above `from`: records no longer kept */
    size_t count;
    std::string oldest;   /* text of the first record returned */
  } cases[] = {
      {0, 1500, 1000, "record 1500"},
      {1499, 1500, 1000, "record 1500"},
      {1500, 1500, 1000, "record 1500"},
      {2400, 2400, 100, "record 2400"},
      {2499, 2499, 1, "record 2499"},
      {2500, 2500, 0, ""},
  };
  for (const Case &c : cases) {
    host::TraceStore::Since since = node.traces().records_since(c.from);
    EXPECT_EQ(since.first, c.first) << "from " << c.from;
    ASSERT_EQ(since.records.size(), c.count) << "from " << c.from;
    if (c.count > 0) {
      EXPECT_EQ(since.records.front().text, c.oldest) << "from " << c.from;
    }
  }

  node.traces().clear(); /* forgets the records, numbering goes on */
  EXPECT_EQ(node.traces().records_since(2400).first, 2500u);
  add_records(node, 1);
  host::TraceStore::Since since = node.traces().records_since(2500);
  EXPECT_EQ(since.first, 2500u);
  ASSERT_EQ(since.records.size(), 1u);
  EXPECT_EQ(since.records[0].text, "record 0");
}

TEST(TraceStore, ATestNodeKeepsEveryRecord) {
  TempDir dir;
  TestNode node(dir);
  uint64_t before = node.traces().next_number(); /* what starting the node traced */
  add_records(node, kAdded);
  EXPECT_EQ(node.traces().records_since(0).first, 0u);
  std::vector<TraceRecord> kept = node.traces().records();
  ASSERT_EQ(kept.size(), before + kAdded);
  EXPECT_EQ(kept[before].text, "record 0");
}

}  // namespace
