/*
** SQL statements built into a caller's fixed buffer (see sql_text.h).
*/
#include "sql_text.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

void sqlTextInit(SqlText *text, char *buffer, size_t size) {
  text->buffer = buffer;
  text->size = size;
  text->length = 0;
  text->overflow = size == 0;
  if (size > 0) buffer[0] = '\0';
}

namespace {

/* Marks the statement unusable; what was written stays terminated. */
bool refuse(SqlText *text) {
  text->overflow = true;
  text->buffer[text->length] = '\0';
  return false;
}

/* Makes room for n more characters and their terminator; null (and the
** statement refused) when they do not fit. */
char *reserve(SqlText *text, size_t n) {
  if (text->overflow || n >= text->size - text->length) {
    refuse(text);
    return nullptr;
  }
  char *at = text->buffer + text->length;
  text->length += n;
  text->buffer[text->length] = '\0';
  return at;
}

/* Appends n characters, kept terminated. */
bool appendSpan(SqlText *text, const char *span, size_t n) {
  char *at = reserve(text, n);
  if (at == nullptr) return false;
  memcpy(at, span, n);
  return true;
}

/* Decimal digits of n. */
size_t digitCount(uint32_t n) {
  size_t count = 1;
  for (; n >= 10; n /= 10) count++;
  return count;
}

}  // namespace

bool sqlAppendChar(SqlText *text, char c) {
  char *at = reserve(text, 1);
  if (at == nullptr) return false;
  *at = c;
  return true;
}

bool sqlAppend(SqlText *text, const char *format, ...) {
  if (text->overflow) return false;
  size_t room = text->size - text->length;
  va_list args;
  va_start(args, format);
  int written = vsnprintf(text->buffer + text->length, room, format, args);
  va_end(args);
  if (written < 0 || static_cast<size_t>(written) >= room) return refuse(text);
  text->length += static_cast<size_t>(written);
  return true;
}

bool sqlAppendText(SqlText *text, const char *value) { return appendSpan(text, value, strlen(value)); }

/* Written in place, from the last digit back: a table write appends a
** number for nearly every cell. */
bool sqlAppendInt(SqlText *text, int32_t value) {
  /* Counted as unsigned, so the most negative value needs no special case. */
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  size_t length = digitCount(magnitude) + (value < 0 ? 1 : 0);
  char *at = reserve(text, length);
  if (at == nullptr) return false;
  char *p = at + length;
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--p = '-';
  return true;
}

bool sqlAppendLiteral(SqlText *text, const char *value, size_t maxLength) {
  if (!sqlAppendChar(text, '\'')) return false;
  const char *p = value ? value : "";
  const char *end = p + strnlen(p, maxLength);
  while (p < end) {
    /* Up to and with the next quote, which then goes in once more. */
    auto *quote = static_cast<const char *>(memchr(p, '\'', static_cast<size_t>(end - p)));
    const char *next = quote != nullptr ? quote + 1 : end;
    if (!appendSpan(text, p, static_cast<size_t>(next - p))) return false;
    if (quote != nullptr && !sqlAppendChar(text, '\'')) return false;
    p = next;
  }
  return sqlAppendChar(text, '\'');
}

void sqlTruncate(SqlText *text, size_t length) {
  if (length >= text->size) return;
  text->length = length;
  text->buffer[length] = '\0';
  text->overflow = false;
}

void sqlReplaceLast(SqlText *text, char c) {
  if (text->length > 0) text->buffer[text->length - 1] = c;
}

bool sqlIsPlainName(const char *name) {
  if (name == nullptr || !(isalpha(static_cast<unsigned char>(*name)) || *name == '_')) return false;
  for (const char *p = name; *p != '\0'; p++)
    if (!(isalnum(static_cast<unsigned char>(*p)) || *p == '_')) return false;
  return true;
}
