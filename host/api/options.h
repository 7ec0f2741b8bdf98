/*
** The run-time option reader: option strings are comma-separated items,
** each a key alone or a key, "=" and a value ("unit=0,lo=100,hi=999,global").
** Mount, unmount and format requests carry such strings.
**
** Numbers are decimal, hexadecimal after "0x" and binary after "0b"; the
** whole value must be a number that fits 32 bits. Keys are compared whole
** and with regard to case. Every call returns 0 on success.
*/
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int OPTION_OK = 0;
constexpr int OPTION_NOT_FOUND = 1;
constexpr int OPTION_BAD_VALUE = 2;

/* 0 when the key is one of the items (alone or with a value). */
int option_find(const char *options, const char *key);
/* The number after "key="; *value is untouched on failure. */
int option_get_value(const char *options, const char *key, uint32_t *value);
/* The text after "key=", cut to size - 1 characters and terminated. */
int option_get_string(const char *options, const char *key, char *buffer, size_t size);
