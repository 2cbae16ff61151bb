// A file written anew so that a failure leaves the one it replaces as it was.
#pragma once

#include <string>
#include <sys/types.h>

struct file_out {
    int fd = -1;
    std::string tmp;  // what is written, renamed over path at the end; empty: in place
    std::string path; // the file itself, every link to it followed
    // What the program refused on its own, beyond errno's word ("changed
    // while it was written"); empty when errno says it all.
    std::string why;
    // The directory the file is in, held open so that the temporary, the
    // look before the rename and the rename itself are all in the same one
    // whatever its name comes to mean meanwhile.
    int dir = -1;
    // Written in place once whole: the file itself, and fd the memory the
    // bytes wait in meanwhile.
    int target = -1;
    // The file that was there when it was opened, to be replaced only if the
    // name still stands for it: there, its device and inode.
    // Held open until then, so that its inode cannot meanwhile become
    // another file's.
    bool there = false;
    int held = -1;
    dev_t dev = 0;
    ino_t ino = 0;
};

// How out_open opens. out_nonblock: the fd stays non-blocking, for a writer
// that waits for room itself. out_in_place: where no temporary can be made
// beside the file (a directory that takes no new file), the file is
// written itself rather than refused, but only at the commit, once the
// bytes are whole and the room for them is set aside.
enum { out_nonblock = 1, out_in_place = 2 };

// Opens name to be written whole. A regular file, there or not, is written
// to a temporary beside it (beside the file a link points to, the link
// kept), with the old file's mode, extended attributes and access control
// list and, where it may be, its owner. A link that another owns in a
// shared directory (sticky and open to all, as /tmp) is not followed. A
// device, a FIFO, and anything under /dev or /proc (/dev/stdout and the
// like) are written in place; a descriptor of the program's open for
// appending (the shell's >>) is appended to. Never waits to open: a FIFO
// nobody reads fails at once. A file that cannot be opened for writing is
// refused, as is a name that is no file. False with errno set, and why
// where the program refused on its own; nothing is then left. Until the
// commit or the abort, an ending signal removes the temporary before the
// program ends.
bool out_open(file_out &f, const char *name, int how = 0);
// Ends a write that went whole: on the disk, then in the file's place.
// Refused when the name no longer stands for the file that was opened.
// False with errno set (and why as out_open's); the temporary is then gone
// and the old file kept.
bool out_commit(file_out &f);
// Ends a write that failed: the temporary goes, the old file stays.
void out_abort(file_out &f);

// Writes bytes to path, as out_open opens it: a regular file
// (a link's target) through a new file beside it renamed over it, keeping
// its mode and owner; a device, a FIFO or a name under /dev or /proc
// straight. A file that may not be written, and a FIFO nobody reads, are
// refused. False with the reason in why when anything fails; nothing is
// then left behind.
bool write_whole_file(const char *path, const std::string &bytes, std::string &why);
