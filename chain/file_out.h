// A file written anew so that a failure leaves the one it replaces as it was.
#pragma once

#include <string>

struct file_out {
    int fd = -1;
    std::string tmp;  // what is written, renamed over path at the end; empty: in place
    std::string path; // the file itself, every link to it followed
};

// How out_open opens. out_nonblock: the fd stays non-blocking, for a writer
// that waits for room itself. out_in_place: where no temporary can be made
// beside the file (a directory that takes no new file), the file is
// emptied and written itself rather than refused.
enum { out_nonblock = 1, out_in_place = 2 };

// Opens name to be written whole. A regular file, there or not, is written
// to a temporary beside it (beside the file a link points to, the link
// kept), with the old file's mode and, where it may be, its owner. A
// device, a FIFO, and anything under /dev or /proc (/dev/stdout and the
// like) are written in place. Never waits to open: a FIFO nobody reads
// fails at once. A file that cannot be opened for writing is refused, as
// is a name that is no file. False with errno set; nothing is then left.
bool out_open(file_out &f, const char *name, int how = 0);
// Ends a write that went whole: on the disk, then in the file's place.
// False with errno set; the temporary is then gone and the old file kept.
bool out_commit(file_out &f);
// Ends a write that failed: the temporary goes, the old file stays.
void out_abort(file_out &f);
