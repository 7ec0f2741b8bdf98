/*
** Sets of service names (client names of the upgrade control) and how a
** message lists them: what the upgrade control's server, the record of an
** upgrade and the node program's driver compare and tell.
*/
#pragma once

#include <algorithm>
#include <iterator>
#include <set>
#include <string>

namespace host {

/* The names of from that are not in taken. */
inline std::set<std::string> without(const std::set<std::string> &from, const std::set<std::string> &taken) {
  std::set<std::string> left;
  std::set_difference(from.begin(), from.end(), taken.begin(), taken.end(), std::inserter(left, left.end()));
  return left;
}

/* Names as a list for a message: "A, B", or "none". */
inline std::string listed(const std::set<std::string> &names) {
  std::string text;
  for (const std::string &name : names) text += (text.empty() ? "" : ", ") + name;
  return text.empty() ? "none" : text;
}

}  // namespace host
