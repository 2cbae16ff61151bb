// Files watched for their saves, through inotify on their folders so that
// a save by rename is caught as well as one in place; what an event means
// for the files watched is worked out apart from the descriptor, pure.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A file's folder and its name there: "a/b.json" is "a" and "b.json",
// "b.json" is "." and "b.json", "/b.json" is "/" and "b.json". False for
// a path that names no file in a folder (empty, or ending in a slash, ".",
// or "..").
struct file_place {
    std::string folder, name;
};
bool place_of(const std::string &path, file_place &p);

// A name watched: the watch on its folder (inotify's descriptor for it),
// the folder as given and the name in it.
struct watched_name {
    int wd = -1;
    std::string folder, name;
};

// What the events read at one time say: nothing to redraw, a file saved,
// or a folder watched gone (removed, moved or unmounted), after which
// nothing more can come from it. A later kind outranks an earlier one.
struct watch_news {
    enum kind { nothing, saved, gone } what = nothing;
    std::string folder; // the folder gone
};

// What one event, as inotify gives it (its watch, mask and name), means
// for the names watched: a name closed after writing or moved into place
// is saved; a name opened, removed or moved away is not yet (an editor
// that saves by rename moves the old file away first), and another name
// in the same folder is nothing.
watch_news event_news(std::span<const watched_name> set, int wd, std::uint32_t mask,
                      std::string_view name);
// Every whole event in bytes as read from an inotify descriptor folded
// into what they say together, into news: the burst of events of one
// save, read at once, gives one redraw.
void fold_news(std::span<const watched_name> set, std::string_view bytes, watch_news &news);

// The events inotify is asked for on each folder.
std::uint32_t watch_mask();

// The files of paths watched for as long as it lives.
class file_watch {
  public:
    file_watch() = default;
    ~file_watch();
    file_watch(const file_watch &) = delete;
    file_watch &operator=(const file_watch &) = delete;

    // Watches the folder of each path, and of the file a symbolic link
    // leads to; false, with one line in why naming the folder, when one
    // cannot be watched. A file need not be there yet.
    bool start(const std::vector<std::string> &paths, std::string &why);
    // Readable when events wait; never blocks a read.
    int fd() const { return fd_; }
    // Every event waiting, read without blocking, folded into one.
    watch_news drain();
    const std::vector<watched_name> &names() const { return set_; }

  private:
    bool add(const file_place &p, std::string &why);
    int fd_ = -1;
    std::vector<watched_name> set_;
};
