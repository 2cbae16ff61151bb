// FILE read whole, from a file, a FIFO or standard input, and told apart by content.
#include "files/source.h"

#include "base/outside.h"
#include "formats/capture.h"
#include "formats/json.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Far more than any chain; a larger file is no chain and is not read on.
constexpr std::size_t max_bytes = 1 << 20;

// Reads fd to its end, waiting on a slow writer however long it takes.
bool read_all(int fd, std::string &out, std::string &why, const char *what) {
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            out.append(buf, static_cast<std::size_t>(n));
            if (out.size() > max_bytes) {
                why = std::string("larger than 1 MiB, not ") + what;
                return false;
            }
            continue;
        }
        if (n == 0) return true;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // A descriptor handed over non-blocking: wait for it instead.
            pollfd p{fd, POLLIN, 0};
            poll(&p, 1, -1);
            continue;
        }
        why = std::strerror(errno);
        return false;
    }
}

} // namespace

std::string source_name(const std::string &path) {
    return path == "-" ? "standard input" : excerpt(path, name_shown);
}

bool chain_from_text(const std::string &text, chain &c, std::string &why) {
    std::size_t i = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (i < text.size() &&
           (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
        ++i;
    if (i < text.size() && text[i] == '{') return json_to_chain(text, c, why);
    return capture_read(text, c, why);
}

bool read_text(const std::string &path, std::string &text, std::string &why, const char *what) {
    text.clear();
    if (path == "-") return read_all(0, text, why, what);
    // Opened without waiting: a FIFO with no writer would otherwise hold the
    // open for ever.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    struct stat st;
    bool fifo = fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
    if (fifo) {
        // Read without waiting, a FIFO tells whether it has a writer: none
        // gives the end at once, one that has not written yet EAGAIN. Only
        // then is it waited on, however slow the writer.
        char b[4096];
        ssize_t n;
        do
            n = read(fd, b, sizeof b);
        while (n < 0 && errno == EINTR);
        if (n == 0) {
            close(fd);
            why = "a FIFO with no writer";
            return false;
        }
        if (n > 0) text.assign(b, static_cast<std::size_t>(n));
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    bool ok = read_all(fd, text, why, what);
    close(fd);
    return ok;
}

bool read_chain(const std::string &path, chain &c, std::string &why) {
    std::string text;
    return read_text(path, text, why) && chain_from_text(text, c, why);
}
