/*
** The run-time option reader (see options.h).
*/
#include "options.h"

#include <cstring>
#include <string_view>

namespace {

/* The item of that key: found, and its value when it has one. */
struct Item {
  bool found = false;
  bool has_value = false;
  std::string_view value;
};

// Walks the comma-separated entries and compares the text before '=' with the key; the first entry
// that matches wins. In "a,b=5", key "a" is found without a value and key "b" gives "5".
Item find_item(const char *options, const char *key) {
  Item item;
  if (options == nullptr || key == nullptr) return item;
  std::string_view rest(options), wanted(key);
  for (;;) {
    size_t comma = rest.find(',');
    std::string_view entry = rest.substr(0, comma);
    size_t eq = entry.find('=');
    if (entry.substr(0, eq) == wanted) {
      item.found = true;
      item.has_value = eq != std::string_view::npos;
      if (item.has_value) item.value = entry.substr(eq + 1);
      return item;
    }
    if (comma == std::string_view::npos) return item;
    rest.remove_prefix(comma + 1);
  }
}

// Reads decimal, or hex after 0x and binary after 0b when at least one digit follows the prefix; a
// bare "0x" stays base 10 and fails on the x. For example "0x1F" gives 1*16+15 = 31.
bool parse_number(std::string_view text, uint32_t *value) {
  unsigned base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'b' || text[1] == 'B')) {
    base = 2;
    text.remove_prefix(2);
  }
  if (text.empty()) return false;
  uint64_t number = 0;
  for (char c : text) {
    unsigned digit;
    if (c >= '0' && c <= '9')
      digit = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
      digit = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      digit = static_cast<unsigned>(c - 'A' + 10);
    else
      return false;
    // Rejects a digit that the base does not allow, such as '2' in a binary number or 'a' in a
    // decimal one.
    if (digit >= base) return false;
    number = number * base + digit;
    // The check runs after each digit. The value was at most UINT32_MAX before being multiplied by
    // at most 16, so the 64-bit sum cannot wrap before the check.
    if (number > UINT32_MAX) return false;
  }
  *value = static_cast<uint32_t>(number);
  return true;
}

}  // namespace

int option_find(const char *options, const char *key) {
  return find_item(options, key).found ? OPTION_OK : OPTION_NOT_FOUND;
}

int option_get_value(const char *options, const char *key, uint32_t *value) {
  Item item = find_item(options, key);
  // A key that is given without '=' counts as not found here, although option_find reports it.
  if (!item.found || !item.has_value) return OPTION_NOT_FOUND;
  uint32_t number;
  if (value == nullptr || !parse_number(item.value, &number)) return OPTION_BAD_VALUE;
  *value = number;
  return OPTION_OK;
}

int option_get_string(const char *options, const char *key, char *buffer, size_t size) {
  Item item = find_item(options, key);
  if (!item.found || !item.has_value) return OPTION_NOT_FOUND;
  if (buffer == nullptr || size == 0) return OPTION_BAD_VALUE;
  // Copies at most size-1 bytes and always terminates the string. For example, size 4 and value
  // "hello" give "hel".
  size_t n = item.value.size() < size - 1 ? item.value.size() : size - 1;
  memcpy(buffer, item.value.data(), n);
  buffer[n] = '\0';
  return OPTION_OK;
}
