// Files watched for their saves through inotify on their folders, and what
// the events read mean for them.
#include "files/watch.h"

#include "base/outside.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

bool place_of(const std::string &path, file_place &p) {
    const std::size_t slash = path.rfind('/');
    p.folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    p.name = slash == std::string::npos ? path : path.substr(slash + 1);
    return !p.name.empty() && p.name != "." && p.name != "..";
}

std::uint32_t watch_mask() {
    // Only what can end a save, and the folder's own end: a read of the
    // file, this program's own included, wakes nothing.
    return IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
}

watch_news event_news(std::span<const watched_name> set, int wd, std::uint32_t mask,
                      std::string_view name) {
    // Events were lost: any file may have been saved meanwhile.
    if (mask & IN_Q_OVERFLOW) return {watch_news::saved, {}};
    for (const watched_name &w : set) {
        if (w.wd != wd) continue;
        if (mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT))
            return {watch_news::gone, w.folder};
        if (name == w.name && (mask & (IN_CLOSE_WRITE | IN_MOVED_TO)))
            return {watch_news::saved, {}};
    }
    return {};
}

void fold_news(std::span<const watched_name> set, std::string_view bytes, watch_news &news) {
    // Each event is its head, then len bytes of its name padded with nuls.
    constexpr std::size_t head = sizeof(inotify_event);
    for (std::size_t at = 0; bytes.size() - at >= head;) {
        inotify_event e;
        std::memcpy(&e, bytes.data() + at, head);
        if (e.len > bytes.size() - at - head) break;
        std::string_view name = bytes.substr(at + head, e.len);
        name = name.substr(0, name.find('\0'));
        at += head + e.len;
        watch_news n = event_news(set, e.wd, e.mask, name);
        if (n.what > news.what) news = n;
    }
}

file_watch::~file_watch() {
    if (fd_ >= 0) close(fd_);
}

bool file_watch::add(const file_place &p, std::string &why) {
    const int wd = inotify_add_watch(fd_, p.folder.c_str(), watch_mask());
    if (wd < 0) {
        why = excerpt(p.folder, name_shown) + ": " + std::strerror(errno);
        return false;
    }
    const bool known = std::any_of(set_.begin(), set_.end(), [&](const watched_name &w) {
        return w.wd == wd && w.name == p.name;
    });
    if (!known) set_.push_back({wd, p.folder, p.name});
    return true;
}

bool file_watch::start(const std::vector<std::string> &paths, std::string &why) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) {
        why = std::string("inotify: ") + std::strerror(errno);
        return false;
    }
    for (const std::string &path : paths) {
        file_place p;
        if (!place_of(path, p)) {
            why = excerpt(path, name_shown) + ": names no file";
            return false;
        }
        if (!add(p, why)) return false;
        // A link's own folder sees it replaced; the file it leads to is
        // saved in the folder of that file.
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            char real[PATH_MAX];
            file_place q;
            if (realpath(path.c_str(), real) && place_of(real, q) && !add(q, why)) return false;
        }
    }
    return true;
}

watch_news file_watch::drain() {
    watch_news news;
    alignas(inotify_event) char buf[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
    for (;;) {
        const ssize_t n = read(fd_, buf, sizeof buf);
        if (n > 0) {
            fold_news(set_, std::string_view(buf, static_cast<std::size_t>(n)), news);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return news;
        // The descriptor itself failed: nothing more will come from it.
        return {watch_news::gone, set_.empty() ? std::string() : set_.front().folder};
    }
}
