/*
** File calls of the run-time library for module code. Paths are paths of
** the node's file system ("/c/logfiles"); they resolve below the node's
** root folder on the host, so a module never touches the host's own tree.
** A directory is created with exactly the mode asked for, as on the target,
** where no file-creation mask applies.
*/
#pragma once

#include <dirent.h>
#include <sys/types.h>

int fs_mkdir(const char *path, mode_t mode);
DIR *fs_opendir(const char *path);
int fs_closedir(DIR *dir);
