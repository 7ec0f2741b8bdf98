/*
** System parameters read from the node's parameter file, the RAM log and
** the option reader of mount strings.
*/
#include <gtest/gtest.h>

#include <fstream>

#include "options.h"
#include "ramlog.h"
#include "sysparam.h"
#include "testkit.h"

using namespace testkit;

namespace {

// Each line gives a path, whitespace and then a key, bare or with '='. The lines cover spaces
// round '=', hex and leading-zero numbers, trailing junk, a value past 32 bits, a negative, a CR
// LF end, a blank line, a repeated key, a path with no key and a value holding '=' and a space.
const char *kParameters =
    "# disks of this node\n"
    "disk/volumes/global device=hd0\n"
    "disk/volumes/global   unit = 0x10 \n"
    "disk/volumes/global index=017\n"
    "disk/volumes/global bad=12abc\n"
    "disk/volumes/global huge=4294967296\n"
    "disk/volumes/global negative=-1\n"
    "disk/layouts/hd/0/std boot:0 root:2 data:0x40\n"
    "disk/layouts/hd/0/std size=250\r\n"
    "disk/layouts/hd/0/big size=300\n"
    "\n"
    "disk/hderror_stopsync stopsync=yes\n"
    "disk/hderror_stopsync stopsync=no\n"
    "disk/empty\n"
    "qvb/sw/write_log text=a=b c\n";

struct SysparamTest : ::testing::Test {
  TempDir dir;
  TestNode node{dir};
  Tester t{node};

  // Each test starts with kParameters in the node's "sysparams" file, which the sysparam_ calls
  // below read.
  void SetUp() override { std::ofstream(dir.file("sysparams")) << kParameters; }
};

TEST(SysparamParse, PathsKeysAndValues) {
  host::SysParamTable table = host::parse_sysparams(kParameters);
  ASSERT_EQ(table.count("disk/volumes/global"), 1u);
  const auto &keys = table["disk/volumes/global"];
  // The six keys are device, unit, index, bad, huge and negative, kept in file order.
  ASSERT_EQ(keys.size(), 6u);
  EXPECT_EQ(keys[1].name, "unit");
  EXPECT_EQ(keys[1].value, "0x10");
  const auto &layout = table["disk/layouts/hd/0/std"];
  ASSERT_EQ(layout.size(), 2u);
  EXPECT_EQ(layout[0].name, "boot:0 root:2 data:0x40") << "a key without '=' is bare";
  EXPECT_EQ(layout[1].value, "250") << "CR LF line ends";
  ASSERT_EQ(table["disk/hderror_stopsync"].size(), 1u) << "a repeated key keeps one place";
  EXPECT_EQ(table["disk/hderror_stopsync"][0].value, "no") << "and its last value";
  EXPECT_TRUE(table["disk/empty"].empty());
  EXPECT_EQ(table["qvb/sw/write_log"][0].value, "a=b c") << "the value runs to the line's end";
}

TEST_F(SysparamTest, GetStringCutsToTheBuffer) {
  char buf[45];
  ASSERT_EQ(sysparam_get_string("disk/hderror_stopsync", "stopsync", buf, sizeof buf), SYSPARAM_OK);
  EXPECT_STREQ(buf, "no");
  char small[3];
  ASSERT_EQ(sysparam_get_string("disk/volumes/global", "device", small, sizeof small), SYSPARAM_OK);
  // A buffer of 3 holds two characters and the terminator, so "hd0" is cut to "hd" and still
  // reports OK.
  EXPECT_STREQ(small, "hd");
  // A missing key, a path that is only a prefix of a real one, and a zero-sized buffer each fail.
  EXPECT_EQ(sysparam_get_string("disk/volumes/global", "nothing", buf, sizeof buf), SYSPARAM_NOT_FOUND);
  EXPECT_EQ(sysparam_get_string("disk/volumes", "device", buf, sizeof buf), SYSPARAM_NOT_FOUND);
  EXPECT_EQ(sysparam_get_string("disk/volumes/global", "device", buf, 0), SYSPARAM_BAD_ARGUMENT);
}

TEST_F(SysparamTest, GetValueReadsWholeNumbersOnly) {
  struct Case {
    const char *key;
    int rc;
    uint32_t value;
  };
  // 0x10 reads as 16 and 017 as octal 15. Trailing letters, 4294967296 (one past the 32-bit
  // range), a sign and a word are all bad values, and value stays 0 whenever reading fails.
  const Case cases[] = {
      {"unit", SYSPARAM_OK, 16},         {"index", SYSPARAM_OK, 15},
      {"bad", SYSPARAM_BAD_VALUE, 0},    {"huge", SYSPARAM_BAD_VALUE, 0},
      {"negative", SYSPARAM_BAD_VALUE, 0}, {"device", SYSPARAM_BAD_VALUE, 0},
      {"missing", SYSPARAM_NOT_FOUND, 0},
  };
  for (const Case &c : cases) {
    uint32_t value = 0;
    EXPECT_EQ(sysparam_get_value("disk/volumes/global", c.key, &value), c.rc) << c.key;
    EXPECT_EQ(value, c.value) << c.key;
  }
}

TEST_F(SysparamTest, NextKeyWalksPathsInOrderAndFirstKeyGivesThePathsFirstKey) {
  std::vector<std::string> walked;
  // The buffer starts as a prefix and each call writes the next path after it into the same
  // buffer, so the walk goes in sorted order, "big" before "std". strstr ends the loop once the
  // walk leaves the prefix.
  char key[128] = "disk/layouts/hd/0/";
  while (sysparam_next_key(key, key, sizeof key) == SYSPARAM_OK && strstr(key, "disk/layouts/hd/0/") != nullptr)
    walked.push_back(key);
  EXPECT_EQ(walked, (std::vector<std::string>{"disk/layouts/hd/0/big", "disk/layouts/hd/0/std"}));
  // qvb/sw/write_log sorts after every other path, so it has no next one.
  EXPECT_EQ(sysparam_next_key("qvb/sw/write_log", key, sizeof key), SYSPARAM_NOT_FOUND);
  char tiny[8];
  // "disk/layouts/hd/0/big" needs 22 bytes with its terminator, far more than 8, so the call
  // refuses rather than cut it.
  EXPECT_EQ(sysparam_next_key("disk/layouts/hd/0/", tiny, sizeof tiny), SYSPARAM_NO_ROOM)
      << "a cut path would restart the walk";

  char text[513];
  // For a bare key the first key's name is the whole text after the path.
  ASSERT_EQ(sysparam_first_key("disk/layouts/hd/0/std", text, sizeof text), SYSPARAM_OK);
  EXPECT_STREQ(text, "boot:0 root:2 data:0x40");
  EXPECT_EQ(sysparam_first_key("disk/empty", text, sizeof text), SYSPARAM_NOT_FOUND);
  EXPECT_EQ(sysparam_first_key("disk/none", text, sizeof text), SYSPARAM_NOT_FOUND);
}

TEST_F(SysparamTest, TheFileIsReadAtEveryCall) {
  char buf[32];
  // Rewriting the file changes the very next answer, and removing it makes the key unknown.
  std::ofstream(dir.file("sysparams")) << "disk/volumes/global device=hd7\n";
  ASSERT_EQ(sysparam_get_string("disk/volumes/global", "device", buf, sizeof buf), SYSPARAM_OK);
  EXPECT_STREQ(buf, "hd7");
  std::remove(dir.file("sysparams").c_str());
  EXPECT_EQ(sysparam_get_string("disk/volumes/global", "device", buf, sizeof buf), SYSPARAM_NOT_FOUND);
}

TEST_F(SysparamTest, SetStringReplacesTheKeyInPlaceOrAddsItAndKeepsEveryOtherLine) {
  char value[32];
  // The two stopsync lines become one at the first one's place; a new key is appended as "path
  // key=value". The comment, the blank line and the CR LF end stay byte for byte.
  ASSERT_EQ(sysparam_set_string("disk/hderror_stopsync", "stopsync", "maybe"), SYSPARAM_OK);
  ASSERT_EQ(sysparam_get_string("disk/hderror_stopsync", "stopsync", value, sizeof value), SYSPARAM_OK);
  EXPECT_STREQ(value, "maybe") << "both copies of the key gave way to one";
  ASSERT_EQ(sysparam_set_string("disk/mirror", "slave_has_all_writes", "no"), SYSPARAM_OK);
  ASSERT_EQ(sysparam_get_string("disk/mirror", "slave_has_all_writes", value, sizeof value), SYSPARAM_OK);
  EXPECT_STREQ(value, "no");
  std::ifstream in(dir.file("sysparams"));
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string expected = kParameters;
  expected.replace(expected.find("disk/hderror_stopsync stopsync=yes\n"),
                   std::string("disk/hderror_stopsync stopsync=yes\ndisk/hderror_stopsync stopsync=no\n").size(),
                   "disk/hderror_stopsync stopsync=maybe\n");
  expected += "disk/mirror slave_has_all_writes=no\n";
  EXPECT_EQ(text, expected);
  // An empty key name is refused.
  EXPECT_EQ(sysparam_set_string("disk/mirror", "", "x"), SYSPARAM_BAD_ARGUMENT);
}

TEST(SysparamFile, NodeSettingNamesTheFile) {
  TempDir dir;
  std::ofstream(dir.file("other.conf")) << "qvb/sw/write_log size=12\n";
  NodeConfig config;
  // The "sysparam.file" setting makes the node read other.conf in place of the default file.
  config.settings["sysparam.file"] = dir.file("other.conf");
  TestNode node(dir, config);
  Tester t(node);
  uint32_t size = 0;
  EXPECT_EQ(sysparam_get_value("qvb/sw/write_log", "size", &size), SYSPARAM_OK);
  EXPECT_EQ(size, 12u);
}

TEST_F(SysparamTest, RamLogCollectsFormattedTextPerNode) {
  // The return is the length of the formatted text: 61 characters and the newline make 62.
  EXPECT_EQ(ramlog_printf("INFO: No restart, sync is ongoing, error 0x%x Handled..\n", 0x80900000u), 62);
  ramlog_printf("second %d\n", 2);
  EXPECT_EQ(host::ramlog_text(node), "INFO: No restart, sync is ongoing, error 0x80900000 Handled..\nsecond 2\n");
  TempDir other_dir;
  TestNode other(other_dir);
  // Each node has its own log, so a fresh node's is empty.
  EXPECT_EQ(host::ramlog_text(other), "");
  host::ramlog_clear(node);
  EXPECT_EQ(host::ramlog_text(node), "");
  // Filling the log to capacity and then adding four characters drops the oldest four, keeping the
  // size at capacity.
  std::string big(host::kRamLogCapacity, 'a');
  ramlog_printf("%s", big.c_str());
  ramlog_printf("tail");
  std::string text = host::ramlog_text(node);
  EXPECT_EQ(text.size(), host::kRamLogCapacity) << "the oldest text goes";
  EXPECT_EQ(text.substr(text.size() - 4), "tail");
}

TEST(Options, MountStringItems) {
  // Items are separated by commas: 0x marks hex (0x3E7 is 999) and 0b binary (0b101 is 5). On
  // every failure v keeps its 7. A bare item is found by option_find but has no value, and "hi" is
  // cut to "0x" in three bytes.
  const char *opts = "unit=0,lo=100,hi=0x3E7,global,mask=0b101,bad=12z,empty=";
  uint32_t v = 7;
  EXPECT_EQ(option_get_value(opts, "lo", &v), OPTION_OK);
  EXPECT_EQ(v, 100u);
  EXPECT_EQ(option_get_value(opts, "hi", &v), OPTION_OK);
  EXPECT_EQ(v, 999u);
  EXPECT_EQ(option_get_value(opts, "mask", &v), OPTION_OK);
  EXPECT_EQ(v, 5u);
  v = 7;
  EXPECT_EQ(option_get_value(opts, "bad", &v), OPTION_BAD_VALUE);
  EXPECT_EQ(option_get_value(opts, "empty", &v), OPTION_BAD_VALUE);
  EXPECT_EQ(option_get_value(opts, "global", &v), OPTION_NOT_FOUND) << "a key without value";
  EXPECT_EQ(option_get_value(opts, "h", &v), OPTION_NOT_FOUND) << "keys match whole";
  EXPECT_EQ(v, 7u);
  EXPECT_EQ(option_find(opts, "global"), OPTION_OK);
  EXPECT_EQ(option_find(opts, "glob"), OPTION_NOT_FOUND);
  EXPECT_EQ(option_find("", "x"), OPTION_NOT_FOUND);
  char buf[3];
  EXPECT_EQ(option_get_string(opts, "hi", buf, sizeof buf), OPTION_OK);
  EXPECT_STREQ(buf, "0x");
}

}  // namespace
