/*
** System parameters: the run-time calls that read the node's parameters,
** and the host side that says where they come from.
**
** A node's parameters live in one text file (node setting "sysparam.file",
** by default "sysparams" in the node's root folder), one parameter a line:
**
**   <path> <key>=<value>        e.g.  disk/volumes/global device=hd0
**   <path> <bare key>           a key without "=" (a layout's entry list)
**   <path>                      a path without keys
**   # comment
**
** The path is the line's first word; key and value are trimmed of blanks.
** A key given twice keeps its first place and its last value. The file is
** read at every call, so a test may rewrite it at any time.
**
** sysparam_set_string writes a key back, keeping every other line as it is.
**
** Paths form one ordered name space (ascending byte order) that
** sysparam_next_key walks; the keys of a path keep the order of the file.
** Every call returns SYSPARAM_OK (0) on success.
*/
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

constexpr int SYSPARAM_OK = 0;
constexpr int SYSPARAM_NOT_FOUND = 1;    /* no such path, key or next path; no parameter file */
constexpr int SYSPARAM_BAD_VALUE = 2;    /* the value is not a number that fits 32 bits */
constexpr int SYSPARAM_NO_ROOM = 3;      /* the next path does not fit the buffer */
constexpr int SYSPARAM_BAD_ARGUMENT = 4; /* null pointer or empty buffer */

/* The key's value, cut to size - 1 characters and terminated. */
int sysparam_get_string(const char *path, const char *key, char *buffer, size_t size);
/* The key's value as a number: decimal, hexadecimal after "0x", octal after
** a leading 0; the whole value must be the number. */
int sysparam_get_value(const char *path, const char *key, uint32_t *value);
/* The name of the path's first key, cut to size - 1 characters. */
int sysparam_first_key(const char *path, char *buffer, size_t size);
/* The first path that sorts after `after` (which need not exist). A path
** longer than size - 1 is not cut (walking on from a cut name would never
** end): the call fails with SYSPARAM_NO_ROOM. */
int sysparam_next_key(const char *after, char *buffer, size_t size);
/* Sets the key of the path to the value, in place when the file has it,
** else on a new line at the end. The file is replaced whole (a new file
** renamed over it), so a reader or a crash never sees half of it.
** SYSPARAM_NOT_FOUND without a node; SYSPARAM_NO_ROOM when the file
** cannot be written. */
int sysparam_set_string(const char *path, const char *key, const char *value);

namespace host {

class Node;

struct SysParamKey {
  std::string name;
  std::string value;
};

/* Paths in ascending order, each with its keys in file order. */
using SysParamTable = std::map<std::string, std::vector<SysParamKey>>;

SysParamTable parse_sysparams(const std::string &text);

/* Host path of the node's parameter file. */
std::string sysparam_file(const Node &node);

/* A C-style unsigned number (decimal, 0x hexadecimal, leading-0 octal), whole text, 32 bits. */
bool parse_sysparam_number(const std::string &text, uint32_t *value);

}  // namespace host
