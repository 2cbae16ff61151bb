// Whether a file, and the directories it is reached through, are out of
// every other user's reach: owned by root or by the user the program acts
// as, and writable by no one else.
#pragma once

#include <string>
#include <sys/stat.h>
#include <sys/types.h>

// Why the file that st describes is not safe to run code from as uid, in
// words that follow its path ("it is writable by others"); empty if it is.
std::string unsafe_file(const struct stat &st, uid_t uid);

// Why the directory open as dir (path, which self names in the answer:
// "its directory"), or one above it up to /, lets another user change what
// it holds; empty if none does. The directory itself must be writable by
// none but its owner, sticky or not; one above it may be a sticky directory
// open to all (/tmp) when the one below is safe, since then only that one's
// owner can move it.
std::string unsafe_directory(int dir, const std::string &path, const char *self, uid_t uid);
