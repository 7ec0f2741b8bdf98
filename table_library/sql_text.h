/*
** SQL statements built into a caller's fixed buffer.
**
** A statement is either complete or refused: every append checks the room
** left, and once a part does not fit the statement is marked overflowed and
** stays so, so a cut statement is never handed to the database. Text values
** go in as SQL string literals with every single quote doubled, and names
** (tables, columns) are accepted only when they are plain identifiers, so
** that nothing taken from data can change what a statement does.
**
** The plain appends (text, number, literal) do without printf: a table
** write builds one statement per row, and formatting was most of its cost.
*/
#pragma once

#include <cstddef>
#include <cstdint>

struct SqlText {
  char *buffer;
  size_t size;     /* bytes of the buffer, terminator included */
  size_t length;   /* characters written */
  bool overflow;   /* a part did not fit; the text must not be used */
};

/* Starts an empty statement in the buffer. */
void sqlTextInit(SqlText *text, char *buffer, size_t size);
/* printf-style append; false (and overflowed) when it does not fit. */
bool sqlAppend(SqlText *text, const char *format, ...) __attribute__((format(printf, 2, 3)));
/* Appends a text as it stands (a name, a keyword, punctuation). */
bool sqlAppendText(SqlText *text, const char *value);
/* Appends one character (a separator). */
bool sqlAppendChar(SqlText *text, char c);
/* Appends a number in signed decimal, as "%d" writes it. */
bool sqlAppendInt(SqlText *text, int32_t value);
/* Appends 'value' with every single quote doubled (a null value as ''),
** reading at most maxLength characters of it. */
bool sqlAppendLiteral(SqlText *text, const char *value, size_t maxLength = static_cast<size_t>(-1));
/* Goes back to the first 'length' characters written, all of which fitted:
** the part of a statement that the next one shares is kept. */
void sqlTruncate(SqlText *text, size_t length);
/* Overwrites the last character written (the trailing separator). */
void sqlReplaceLast(SqlText *text, char c);
/* A name that may stand in a statement as it is: a letter or '_', then
** letters, digits and '_'. */
bool sqlIsPlainName(const char *name);
