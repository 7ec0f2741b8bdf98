/*
** System parameters from the node's parameter file (see sysparam.h).
*/
#include "sysparam.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "node.h"

namespace host {
namespace {

// Strips spaces, tabs and the CR of CRLF lines; a line of blanks only gives empty text.
std::string trim(const std::string &text) {
  const char *blanks = " \t\r";
  size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

// A key repeated under one path keeps its first place but takes the later value.
void add_key(std::vector<SysParamKey> &keys, std::string name, std::string value) {
  for (SysParamKey &k : keys) {
    if (k.name != name) continue;
    k.value = std::move(value);
    return;
  }
  keys.push_back(SysParamKey{std::move(name), std::move(value)});
}

}  // namespace

SysParamTable parse_sysparams(const std::string &text) {
  SysParamTable table;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    line = trim(line);
    if (line.empty() || line[0] == '#') continue;
    size_t blank = line.find_first_of(" \t");
    std::string path = line.substr(0, blank);
    // The path is entered before the key is looked for, so a line naming only a path creates it
    // with no keys: next_key lists it, first_key finds nothing.
    std::vector<SysParamKey> &keys = table[path];
    if (blank == std::string::npos) continue;
    // "/a/b  speed = 10 " gives path /a/b, key speed and value 10; a key without = gets empty
    // text.
    std::string rest = trim(line.substr(blank));
    size_t eq = rest.find('=');
    if (eq == std::string::npos)
      add_key(keys, rest, "");
    else
      add_key(keys, trim(rest.substr(0, eq)), trim(rest.substr(eq + 1)));
  }
  return table;
}

std::string sysparam_file(const Node &node) {
  std::string file = node.setting("sysparam.file");
  if (!file.empty()) return file;
  // Without the sysparam.file setting, the file sysparams in the node's root is used.
  return node.config().root + "/sysparams";
}

// Numbers are C style without a sign: 0x1F is 31, 017 is 15 and 0 alone is decimal. "0x" alone
// reads as octal and fails on x; empty text fails.
bool parse_sysparam_number(const std::string &text, uint32_t *value) {
  size_t at = 0;
  unsigned base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    at = 2;
  } else if (text.size() > 1 && text[0] == '0') {
    base = 8;
    at = 1;
  }
  if (at >= text.size()) return false;
  uint64_t number = 0;
  for (; at < text.size(); at++) {
    char c = text[at];
    // 99 is at least every base, so any character that is not a digit is refused.
    unsigned digit = 99;
    if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
    if (digit >= base) return false;
    number = number * base + digit;
    // Checked after each digit, so the value never outgrows 64 bits; 4294967296 is refused.
    if (number > UINT32_MAX) return false;
  }
  *value = static_cast<uint32_t>(number);
  return true;
}

}  // namespace host

namespace {

/* The parameters of the calling process's node; empty without a file. */
host::SysParamTable current_parameters() {
  // The file is read and parsed again on every call, so a value written by sysparam_set_string is
  // seen at once.
  host::Node *node = host::Node::current();
  if (node == nullptr) return {};
  std::ifstream in(host::sysparam_file(*node));
  if (!in) return {};
  std::stringstream text;
  text << in.rdbuf();
  return host::parse_sysparams(text.str());
}

const host::SysParamKey *find_key(const host::SysParamTable &table, const char *path, const char *key) {
  auto it = table.find(path);
  if (it == table.end()) return nullptr;
  for (const host::SysParamKey &k : it->second)
    if (k.name == key) return &k;
  return nullptr;
}

/* True when the parameter line sets that key of that path. */
bool line_sets(const std::string &line, const std::string &path, const std::string &key) {
  const char *blanks = " \t\r";
  size_t first = line.find_first_not_of(blanks);
  if (first == std::string::npos || line[first] == '#') return false;
  size_t blank = line.find_first_of(" \t", first);
  if (blank == std::string::npos || line.compare(first, blank - first, path) != 0 || blank - first != path.size())
    return false;
  size_t name = line.find_first_not_of(blanks, blank);
  if (name == std::string::npos) return false;
  size_t end = line.find('=', name);
  std::string found = line.substr(name, end == std::string::npos ? std::string::npos : end - name);
  found.erase(found.find_last_not_of(blanks) + 1);
  return found == key;
}

void copy_cut(const std::string &text, char *buffer, size_t size) {
  // Cuts to size - 1 bytes and always ends with a NUL; callers ensure size is at least 1.
  size_t n = text.size() < size - 1 ? text.size() : size - 1;
  memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

}  // namespace

int sysparam_get_string(const char *path, const char *key, char *buffer, size_t size) {
  if (path == nullptr || key == nullptr || buffer == nullptr || size == 0) return SYSPARAM_BAD_ARGUMENT;
  host::SysParamTable table = current_parameters();
  const host::SysParamKey *k = find_key(table, path, key);
  if (k == nullptr) return SYSPARAM_NOT_FOUND;
  copy_cut(k->value, buffer, size);
  return SYSPARAM_OK;
}

int sysparam_get_value(const char *path, const char *key, uint32_t *value) {
  if (path == nullptr || key == nullptr || value == nullptr) return SYSPARAM_BAD_ARGUMENT;
  host::SysParamTable table = current_parameters();
  const host::SysParamKey *k = find_key(table, path, key);
  if (k == nullptr) return SYSPARAM_NOT_FOUND;
  uint32_t number;
  if (!host::parse_sysparam_number(k->value, &number)) return SYSPARAM_BAD_VALUE;
  *value = number;
  return SYSPARAM_OK;
}

int sysparam_first_key(const char *path, char *buffer, size_t size) {
  if (path == nullptr || buffer == nullptr || size == 0) return SYSPARAM_BAD_ARGUMENT;
  host::SysParamTable table = current_parameters();
  auto it = table.find(path);
  if (it == table.end() || it->second.empty()) return SYSPARAM_NOT_FOUND;
  copy_cut(it->second.front().name, buffer, size);
  return SYSPARAM_OK;
}

int sysparam_next_key(const char *after, char *buffer, size_t size) {
  if (after == nullptr || buffer == nullptr || size == 0) return SYSPARAM_BAD_ARGUMENT;
  host::SysParamTable table = current_parameters();
  // Walks the table's paths in sorted order, each strictly after the given one.
  auto it = table.upper_bound(after);
  if (it == table.end()) return SYSPARAM_NOT_FOUND;
  // Unlike the other getters this one does not cut: a name of 5 bytes needs size 6, else NO_ROOM.
  if (it->first.size() >= size) return SYSPARAM_NO_ROOM;
  copy_cut(it->first, buffer, size);
  return SYSPARAM_OK;
}

int sysparam_set_string(const char *path, const char *key, const char *value) {
  if (path == nullptr || key == nullptr || value == nullptr || *path == '\0' || *key == '\0')
    return SYSPARAM_BAD_ARGUMENT;
  host::Node *node = host::Node::current();
  // Without a node the call fails with NOT_FOUND and the file is not touched.
  if (node == nullptr) return SYSPARAM_NOT_FOUND;
  // Serialises the writers of this program; readers take no lock and rely on the rename below.
  static std::mutex writers;
  std::lock_guard<std::mutex> lock(writers);
  std::string file = host::sysparam_file(*node);
  std::string setting = std::string(path) + " " + key + "=" + value;
  std::string text;
  bool replaced = false;
  {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
      // The first line that sets the key is replaced in place and later ones are dropped; when no
      // line does, the setting is appended.
      if (line_sets(line, path, key)) {
        if (replaced) continue; /* a later copy of the key would win over the new value */
        line = setting;
        replaced = true;
      }
      text += line + "\n";
    }
  }
  if (!replaced) text += setting + "\n";
  std::string temporary = file + ".new";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << text;
    // A failed write returns NO_ROOM and leaves the file itself unchanged.
    if (!out.flush()) return SYSPARAM_NO_ROOM;
  }
  // rename replaces the file in one step, so a reader sees either the old text or the new one.
  if (std::rename(temporary.c_str(), file.c_str()) != 0) return SYSPARAM_NO_ROOM;
  return SYSPARAM_OK;
}
