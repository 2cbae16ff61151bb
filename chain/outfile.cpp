// A whole output file written, or nothing of it.
#include "chain/outfile.h"

#include "chain/compute.h"
#include "chain/file_out.h"
#include "chain/json.h"
#include "chain/sheet.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool put_all(int fd, const std::string &bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = EIO;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool fail(std::string &why, int err) {
    why = std::strerror(err);
    return false;
}

} // namespace

bool write_whole_file(const char *path, const std::string &bytes, std::string &why) {
    // Past the file size limit a write fails, and says so, instead of the
    // process being killed half way.
    std::signal(SIGXFSZ, SIG_IGN);
    file_out f;
    if (!out_open(f, path)) {
        int err = errno;
        struct stat st;
        // Said as standard input's FIFO with no writer is said.
        if (err == ENXIO && stat(path, &st) == 0 && S_ISFIFO(st.st_mode)) {
            why = "a FIFO with no reader";
            return false;
        }
        if (!f.why.empty()) {
            why = f.why;
            return false;
        }
        return fail(why, err);
    }
    if (!put_all(f.fd, bytes)) {
        int err = errno;
        out_abort(f);
        return fail(why, err);
    }
    if (out_commit(f)) return true;
    if (!f.why.empty()) {
        why = f.why;
        return false;
    }
    return fail(why, errno);
}

bool write_chain(const std::string &path, const chain &c, std::string &why) {
    bool json = path.ends_with(".json");
    std::string text;
    if (json) {
        text = chain_to_json(c).dump() + "\n";
    } else {
        results r = compute(c);
        text = capture_of(c, &r);
    }
    return write_whole_file(path.c_str(), text, why);
}
