/*
** The system-constants conversion step and its text routines: which
** constants are kept and how the kept text is written back, on a real
** database file, and every failure with its trace.
*/
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "table_fixture.h"
#include "update_sysconst_handler.h"

using namespace table_test;

namespace {

const char kFormat[] = "The system constants string has not correct format";
const char kNoSpace[] = "Not enough memory space allocated to build system constants string";

struct SystemConstantsTest : TableLibraryTest {
  void SetUp() override {
    TableLibraryTest::SetUp();
    node.traces().set_mask("tester", TE_DEFAULT_MASK | (1u << TE_ENTRY) | (1u << TE_DETAIL5));
  }
  void createTable() {
    exec("create table BcNmSysConstHandlerC_1 (theclientsuniqueid integer primary key, systemConstants varchar(90))");
  }
  void createTableWith(const std::string &constants) {
    createTable();
    addRow(1, constants);
  }
  void addRow(int id, const std::string &constants) {
    std::string quoted;
    for (char c : constants) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    exec("insert into BcNmSysConstHandlerC_1 values (" + std::to_string(id) + ", '" + quoted + "')");
  }
  std::vector<Row> stored() { return rows("select theclientsuniqueid, systemConstants from BcNmSysConstHandlerC_1"); }
  std::vector<std::string> updates() {
    std::vector<std::string> found;
    for (auto &s : statements())
      if (s.rfind("update ", 0) == 0) found.push_back(s);
    return found;
  }
  /* The kept text, or "FAILED" when the routine refused the text. */
  std::string kept(const std::string &constants) {
    char out[SYSCONST_KEPT_SIZE + 1] = {};
    return GetSystemConstantsToKeep(constants.c_str(), out, SYSCONST_KEPT_SIZE) == 1 ? std::string(out) : "FAILED";
  }
};

/* ---- which constants are kept ---- */

struct KeptCase {
  const char *constants;
  const char *kept; /* "FAILED": refused with the format trace */
};

TEST_F(SystemConstantsTest, KeepsTheTenConstantsInTheirOrderAndRefusesMalformedTexts) {
  const KeptCase cases[] = {
      {"1000:5,17:3,1009:abc", "1000:5,1009:abc"},
      {"17:3,42:x", ""},
      {"", ""},
      {"1009:z,1000:a,1005:m", "1000:a,1005:m,1009:z"},
      {",,1000:5,,,1001:6,", "1000:5,1001:6"},      /* empty pieces are skipped */
      {"1000:a,1000:b", "1000:a"},                   /* the first piece with the key counts */
      {"1000:5:extra", "1000:5"},                    /* parts after the value are not kept */
      {"1000::5", "1000:5"},                         /* the tokeniser passes over empty parts */
      {"1000: 5, 1001:6", "1000: 5"},                /* nothing is trimmed: " 1001" is another key */
      {"17,1000:5", "1000:5"},                       /* a lone key that is not kept is passed over */
      {"10000:1,100:2,1000x:3", ""},                 /* keys are compared whole */
      {"1003:abcdefghijklmnop", "1003:abcdefghijklmnop"}, /* a long value is kept whole */
      {"1000:it's", "1000:it's"},
      {"1001", "FAILED"},                            /* the key is found without a value */
      {"1000:5,1001", "FAILED"},
      {"17:3,:::", "FAILED"},                        /* colons only: no key at all */
      {"1000:5,::,1001:6", "FAILED"},
  };
  for (const auto &c : cases) {
    node.traces().clear();
    EXPECT_EQ(kept(c.constants), c.kept) << c.constants;
    bool failed = std::string(c.kept) == "FAILED";
    EXPECT_EQ(traced(TE_ERROR, kFormat).size(), failed ? 1u : 0u) << c.constants;
  }
}

TEST_F(SystemConstantsTest, FindsOneConstantAndTracesTheSearch) {
  char value[16] = "stale";
  ASSERT_EQ(FindSystemConstant("1009", "1000:5,17:3,1009:abc", value, sizeof value), 1);
  EXPECT_STREQ(value, "abc");
  EXPECT_EQ(traced(TE_DETAIL5, "Found the system constant 1009 among all system constants").size(), 1u);
  EXPECT_EQ(traced(TE_DETAIL5, "The value: abc").size(), 1u);

  ASSERT_EQ(FindSystemConstant("1004", "1000:5,17:3", value, sizeof value), 1);
  EXPECT_STREQ(value, "");
  EXPECT_EQ(traced(TE_DETAIL5, "Did not find the system constant in the db ('1004')").size(), 1u);

  /* A search that finds its key before a malformed piece never reaches it. */
  EXPECT_EQ(FindSystemConstant("1000", "1000:5,:::", value, sizeof value), 1);
  EXPECT_STREQ(value, "5");
  EXPECT_EQ(FindSystemConstant("1001", "1000:5,:::", value, sizeof value), 0);
  EXPECT_EQ(FindSystemConstant("1001", "1000:5,1001", value, sizeof value), 0);
  EXPECT_EQ(traced(TE_ERROR, kFormat).size(), 2u);
  EXPECT_EQ(traced(TE_ENTRY, "FindSystemConstant()").size(), 5u);
}

TEST_F(SystemConstantsTest, AValueNeverOverrunsTheFieldItIsCopiedInto) {
  auto value = std::make_unique<char[]>(8); /* on the heap, so an overrun is caught */
  EXPECT_EQ(FindSystemConstant("1002", "1002:1234567", value.get(), 8), 1);
  EXPECT_STREQ(value.get(), "1234567");
  EXPECT_EQ(FindSystemConstant("1002", "1002:12345678", value.get(), 8), 0);
  EXPECT_EQ(traced(TE_ERROR, "The value of the system constant 1002 is longer than 7 characters").size(), 1u);
}

/* Ten constants whose kept text is 'length' characters long. */
std::string constantsKeeping(size_t length) {
  const size_t fixed = 10 * 5 + 9; /* "100k:" ten times and nine "," */
  size_t values = length - fixed;
  std::string text = "17:3";
  for (int k = 0; k < 10; k++) {
    size_t share = values / 10 + (static_cast<size_t>(k) < values % 10 ? 1 : 0);
    text += ",100" + std::to_string(k) + ":" + std::string(share, static_cast<char>('a' + k));
  }
  return text;
}

TEST_F(SystemConstantsTest, TheKeptTextMayBeExactly400Characters) {
  for (size_t length : {399u, 400u}) {
    std::string constants = constantsKeeping(length);
    auto out = std::make_unique<char[]>(SYSCONST_KEPT_SIZE + 1); /* exactly the buffer the step uses */
    memset(out.get(), 0, SYSCONST_KEPT_SIZE + 1);
    ASSERT_EQ(GetSystemConstantsToKeep(constants.c_str(), out.get(), SYSCONST_KEPT_SIZE), 1) << length;
    EXPECT_EQ(strlen(out.get()), length);
    EXPECT_EQ(std::string(out.get()), constants.substr(5));
  }
  for (size_t length : {401u, 460u}) {
    node.traces().clear();
    std::string constants = constantsKeeping(length);
    auto out = std::make_unique<char[]>(SYSCONST_KEPT_SIZE + 1);
    memset(out.get(), 0, SYSCONST_KEPT_SIZE + 1);
    EXPECT_EQ(GetSystemConstantsToKeep(constants.c_str(), out.get(), SYSCONST_KEPT_SIZE), 0) << length;
    EXPECT_EQ(traced(TE_ERROR, kNoSpace).size(), 1u);
  }
  /* The length so far has already reached the size when a constant follows. */
  char out[11] = {};
  EXPECT_EQ(GetSystemConstantsToKeep("1000:12345,17:1", out, 10), 1);
  EXPECT_STREQ(out, "1000:12345");
  memset(out, 0, sizeof out);
  EXPECT_EQ(GetSystemConstantsToKeep("1000:12345,1001:1", out, 10), 0);
}

/* ---- the step on the database ---- */

TEST_F(SystemConstantsTest, TheStepWritesTheKeptConstantsBackIntoTheRow) {
  createTableWith("1000:5,17:3,1009:abc");
  connect();
  ASSERT_TRUE(Update_BcNmSysConstHandlerC_1(&env, reason));
  EXPECT_EQ(stored(), (std::vector<Row>{{"1", "1000:5,1009:abc"}}));
  EXPECT_EQ(updates(),
            (std::vector<std::string>{"update BcNmSysConstHandlerC_1 set systemconstants='1000:5,1009:abc'"}));
  EXPECT_EQ(traced(TE_DETAIL5,
                   "Sql command to execute: update BcNmSysConstHandlerC_1 set systemconstants='1000:5,1009:abc'")
                .size(),
            1u);
  EXPECT_EQ(traced(TE_ENTRY, "Update_BcNmSysConstHandlerC_1").size(), 1u);
  EXPECT_EQ(traced(TE_ENTRY, "BcNmSueOpFinished").size(), 1u);
  EXPECT_STREQ(reason, "");
}

TEST_F(SystemConstantsTest, NoKeptConstantLeavesAnEmptyText) {
  createTableWith("17:3,42:x");
  connect();
  ASSERT_TRUE(Update_BcNmSysConstHandlerC_1(&env, reason));
  EXPECT_EQ(stored(), (std::vector<Row>{{"1", ""}}));
  EXPECT_EQ(updates(), (std::vector<std::string>{"update BcNmSysConstHandlerC_1 set systemconstants=''"}));
}

TEST_F(SystemConstantsTest, QuotesInTheKeptTextAreDoubledInTheUpdate) {
  createTableWith("1000:a'b,17:x,1001:'';drop table BcNmSysConstHandlerC_1;--");
  connect();
  ASSERT_TRUE(Update_BcNmSysConstHandlerC_1(&env, reason));
  EXPECT_EQ(updates(), (std::vector<std::string>{
                           "update BcNmSysConstHandlerC_1 set systemconstants="
                           "'1000:a''b,1001:'''';drop table BcNmSysConstHandlerC_1;--'"}));
  EXPECT_EQ(stored(), (std::vector<Row>{{"1", "1000:a'b,1001:'';drop table BcNmSysConstHandlerC_1;--"}}));
}

TEST_F(SystemConstantsTest, AnAbsentTableIsNothingToConvert) {
  connect();
  ASSERT_TRUE(Update_BcNmSysConstHandlerC_1(&env, reason));
  EXPECT_TRUE(updates().empty());
  EXPECT_EQ(traced(TE_INFO, "Source table 'BcNmSysConstHandlerC_1' not present in DB, conversion not needed").size(),
            1u);
  EXPECT_FALSE(has_table("BcNmSysConstHandlerC_1"));
}

/* Each failure: the step returns FALSE with its trace and the row stays. */
struct FailureCase {
  const char *name;
  std::vector<std::pair<int, std::string>> rows;
  const char *failStatements; /* pattern the database fails, or "" */
  const char *trace;
};

TEST_F(SystemConstantsTest, EveryFailureIsTracedAndChangesNothing) {
  const std::string tooLong = "1000:5," + std::string(254 - 7, 'x');
  const FailureCase cases[] = {
      {"two rows", {{1, "1000:5"}, {2, "1001:6"}}, "",
       "Expected one row in table 'BcNmSysConstHandlerC_1', but found '2'"},
      {"no row", {}, "", "Expected one row in table 'BcNmSysConstHandlerC_1', but found '0'"},
      {"malformed", {{1, "1000:5,1001"}}, "", kFormat},
      {"read fails", {{1, "1000:5"}}, "select * from BcNmSysConstHandlerC_1",
       "Failed to read/check presence of table, BcNmSysConstHandlerC_1"},
      {"update fails", {{1, "1000:5,17:3"}}, "update BcNmSysConstHandlerC_1",
       "Failed to complete a query on the old table, error = 1, native error 1, "},
      {"text may have been cut by the read", {{1, tooLong}}, "",
       "The system constants string of table 'BcNmSysConstHandlerC_1' is too long to be converted"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    exec("drop table if exists BcNmSysConstHandlerC_1");
    createTable();
    for (auto &[id, text] : c.rows) addRow(id, text);
    auto before = stored();
    node.traces().clear();
    connect();
    library().fail_statements(c.failStatements);
    env.error = 0;
    EXPECT_FALSE(Update_BcNmSysConstHandlerC_1(&env, reason));
    library().fail_statements("");
    EXPECT_EQ(traced(TE_ERROR, c.trace).size(), 1u);
    EXPECT_EQ(stored(), before);
  }
}

TEST_F(SystemConstantsTest, TheLongestTextTheReadGivesWholeIsConverted) {
  const std::string longest = "1000:5," + std::string(253 - 7, 'x');
  ASSERT_EQ(longest.size(), 253u);
  createTableWith(longest);
  connect();
  ASSERT_TRUE(Update_BcNmSysConstHandlerC_1(&env, reason));
  EXPECT_EQ(stored(), (std::vector<Row>{{"1", "1000:5"}}));
}

}  // namespace
