/*
** The lists that live in code and that the README (or a document it links)
** shows a user are the code's own, row for row, so that they cannot drift
** apart: the node program's settings and exit statuses as `node --help`
** prints them, and the tables that FINISH drops by design, each with why,
** as Vesmar's FINISH check holds them. A list is a table under its own
** heading; a test that fails prints the rows to paste in its place.
*/
#include <gtest/gtest.h>

#include <sstream>

#include "finish_guard.h"
#include "node_program.h"

using namespace system_test;

namespace {

std::string source_file(const std::string &path) { return read_file(std::string(SOURCE_ROOT) + "/" + path); }

/* The rows of the first table after the heading line (its header row and
** separator left out); none when the heading is not there. */
std::vector<std::string> table_rows(const std::string &text, const std::string &heading) {
  std::vector<std::string> rows;
  size_t at = text.find("\n" + heading + "\n");
  if (at == std::string::npos) return rows;
  std::istringstream lines(text.substr(at + heading.size() + 2));
  bool in_table = false;
  for (std::string line; std::getline(lines, line);) {
    bool row = line.rfind("|", 0) == 0;
    if (in_table && !row) break;
    if (row) {
      in_table = true;
      rows.push_back(line);
    }
  }
  if (rows.size() >= 2) rows.erase(rows.begin(), rows.begin() + 2);
  return rows;
}

/* A Markdown cell holds '|' escaped. */
std::string cell(const std::string &text) {
  std::string escaped;
  for (char c : text) escaped += c == '|' ? std::string("\\|") : std::string(1, c);
  return escaped;
}

std::string row(const std::string &left, const std::string &right) { return "| " + cell(left) + " | " + cell(right) + " |"; }

std::string trimmed(const std::string &text) {
  size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

/* The two columns of a section of the help, from its title line to the
** first line without text: "  LEFT   RIGHT", RIGHT on the next line after a
** LEFT too wide for its column. LEFT holds no blank. */
std::vector<std::pair<std::string, std::string>> help_columns(const std::string &help, const std::string &title) {
  std::vector<std::pair<std::string, std::string>> columns;
  size_t at = help.find("\n" + title + "\n");
  if (at == std::string::npos) return columns;
  std::istringstream lines(help.substr(at + title.size() + 2));
  for (std::string line; std::getline(lines, line) && !line.empty();) {
    if (line.rfind("   ", 0) == 0 && !columns.empty()) {
      columns.back().second = trimmed(line);
      continue;
    }
    std::string entry = trimmed(line);
    size_t blank = entry.find(' ');
    columns.emplace_back(entry.substr(0, blank), blank == std::string::npos ? "" : trimmed(entry.substr(blank)));
  }
  return columns;
}

std::string pasted(const std::vector<std::string> &rows) {
  std::string text;
  for (const std::string &r : rows) text += r + "\n";
  return text;
}

std::string node_help() {
  Ran help = run({NODE_PROGRAM, "--help"});
  EXPECT_EQ(help.status, 0) << help.err;
  return help.out;
}

/* The section of the help as rows of a table whose first column is code
** (`KEY=VALUE`) or plain (a status). */
std::vector<std::string> help_rows(const std::string &title, bool code) {
  std::vector<std::string> rows;
  for (const auto &[left, right] : help_columns(node_help(), title))
    rows.push_back(row(code ? "`" + left + "`" : left, right));
  return rows;
}

TEST(ReadmeLists, TheSettingsAreThoseTheNodeProgramTakes) {
  std::vector<std::string> help = help_rows("settings of --set KEY=VALUE (any other key or value ends the run with "
                                            "status 2):",
                                            true);
  ASSERT_GE(help.size(), 10u) << "the help's settings were not found";
  EXPECT_EQ(table_rows(source_file("docs/node.md"), "## Settings"), help)
      << "the table under \"## Settings\" in docs/node.md is not what `node --help` prints; its rows are:\n"
      << pasted(help);
}

TEST(ReadmeLists, TheExitStatusesAreThoseOfTheNodeProgram) {
  std::vector<std::string> help = help_rows("exit statuses:", false);
  ASSERT_EQ(help.size(), 5u) << "the help's exit statuses were not found";
  EXPECT_EQ(help.front().rfind("| 0 | ", 0), 0u) << help.front();
  EXPECT_EQ(table_rows(source_file("docs/node.md"), "## Exit statuses"), help)
      << "the table under \"## Exit statuses\" in docs/node.md is not what `node --help` prints; its rows are:\n"
      << pasted(help);
}

/* "MPSW_TA_AUE_SET_QEB_REQ" -> "SET_QEB", as --request names it. */
std::string short_name(const std::string &name) {
  const std::string head = "MPSW_TA_AUE_", tail = "_REQ";
  return name.substr(head.size(), name.size() - head.size() - tail.size());
}

TEST(ReadmeLists, TheTablesFinishDropsByDesignAreThoseOfItsCheck) {
  std::vector<std::string> code;
  for (const MpSwAueDroppedByDesign &d : MPSWAUE_droppedByDesign) {
    std::string why = d.why;
    if (d.request != nullptr) why += " (" + short_name(d.request->name) + ")";
    code.push_back(row("`" + std::string(d.table) + "`", why));
  }
  ASSERT_GE(code.size(), 3u);
  EXPECT_EQ(table_rows(source_file("docs/upgrading.md"), "### What FINISH drops by design"), code)
      << "the table under \"### What FINISH drops by design\" in docs/upgrading.md is not "
         "MPSWAUE_droppedByDesign (traffic_conversion/finish_guard.cpp); its rows are:\n"
      << pasted(code);
}

}  // namespace
