// The files watched for their saves: a path's folder and name, what each
// inotify event means for the names watched, a save's burst of events
// folded into one redraw, and the watch on real folders.
#include "util.h"

#include "files/watch.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

TEST(Watch, APathIsItsFolderAndItsName) {
    const struct {
        const char *path;
        bool ok;
        const char *folder, *name;
    } cases[] = {
        {"chain.json", true, ".", "chain.json"},
        {"a/b/chain.json", true, "a/b", "chain.json"},
        {"/chain.json", true, "/", "chain.json"},
        {"../chain.json", true, "..", "chain.json"},
        {"a/", false, "a", ""},
        {"", false, ".", ""},
        {"a/.", false, "a", "."},
        {"..", false, ".", ".."},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.path);
        file_place p;
        EXPECT_EQ(place_of(k.path, p), k.ok);
        EXPECT_EQ(p.folder, k.folder);
        EXPECT_EQ(p.name, k.name);
    }
}

// Two folders watched: chain.json in the first, and in the second the file
// joined to it, whose name the first folder holds too.
const std::vector<watched_name> set = {{1, "here", "chain.json"}, {2, "there", "tail.cap"}};

TEST(Watch, EachEventMeansASaveOnlyWhenAWatchedNameIsWrittenOrMovedIn) {
    const struct {
        const char *what;
        int wd;
        std::uint32_t mask;
        const char *name;
        watch_news::kind news;
        const char *folder;
    } cases[] = {
        {"rewritten in place, closed", 1, IN_CLOSE_WRITE, "chain.json", watch_news::saved, ""},
        {"a temporary renamed over it", 1, IN_MOVED_TO, "chain.json", watch_news::saved, ""},
        {"the joined file saved", 2, IN_CLOSE_WRITE, "tail.cap", watch_news::saved, ""},
        // Mid-write, or the old file moved aside before the new one comes.
        {"written, still open", 1, IN_MODIFY, "chain.json", watch_news::nothing, ""},
        {"moved away", 1, IN_MOVED_FROM, "chain.json", watch_news::nothing, ""},
        {"removed", 1, IN_DELETE, "chain.json", watch_news::nothing, ""},
        {"created empty", 1, IN_CREATE, "chain.json", watch_news::nothing, ""},
        {"only read", 1, IN_CLOSE_NOWRITE, "chain.json", watch_news::nothing, ""},
        // Another file beside it, or its name in the other folder.
        {"the editor's temporary", 1, IN_CLOSE_WRITE, ".chain.json.swp", watch_news::nothing, ""},
        {"a name of the other folder", 1, IN_CLOSE_WRITE, "tail.cap", watch_news::nothing, ""},
        {"the name in a folder not watched", 3, IN_CLOSE_WRITE, "chain.json", watch_news::nothing,
         ""},
        {"events lost", -1, IN_Q_OVERFLOW, "", watch_news::saved, ""},
        // The folder's own end, whatever name it was found under.
        {"the folder removed", 2, IN_DELETE_SELF, "", watch_news::gone, "there"},
        {"the folder moved", 1, IN_MOVE_SELF, "", watch_news::gone, "here"},
        {"the watch dropped", 2, IN_IGNORED, "", watch_news::gone, "there"},
        {"unmounted", 1, IN_UNMOUNT, "", watch_news::gone, "here"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        const watch_news n = event_news(set, k.wd, k.mask, k.name);
        EXPECT_EQ(n.what, k.news);
        EXPECT_EQ(n.folder, k.folder);
    }
}

// Events as the kernel lays them out in a read: each head, then its name
// padded with nuls to len bytes.
struct events {
    std::string bytes;
    events &add(int wd, std::uint32_t mask, const std::string &name, std::uint32_t pad = 0) {
        inotify_event e{};
        e.wd = wd;
        e.mask = mask;
        e.len = name.empty() ? 0 : static_cast<std::uint32_t>(name.size() + 1 + pad);
        bytes.append(reinterpret_cast<const char *>(&e), sizeof e);
        std::string n = name;
        n.resize(e.len, '\0');
        bytes += n;
        return *this;
    }
};

watch_news folded(const std::string &bytes) {
    watch_news n;
    fold_news(set, bytes, n);
    return n;
}

TEST(Watch, TheEventsOfOneSaveFoldIntoOneRedraw) {
    // vi keeping a backup: the file moved aside, written anew, the backup
    // removed, beside its swap file.
    events vi;
    vi.add(1, IN_CLOSE_WRITE, "4913")
        .add(1, IN_MOVED_FROM, "chain.json")
        .add(1, IN_MOVED_TO, "chain.json~")
        .add(1, IN_CREATE, "chain.json")
        .add(1, IN_MODIFY, "chain.json", 7)
        .add(1, IN_CLOSE_WRITE, "chain.json", 15)
        .add(1, IN_DELETE, "chain.json~");
    EXPECT_EQ(folded(vi.bytes).what, watch_news::saved);
    // Everything but the close: not yet.
    events open;
    open.add(1, IN_MOVED_FROM, "chain.json").add(1, IN_CREATE, "chain.json");
    open.add(1, IN_MODIFY, "chain.json");
    EXPECT_EQ(folded(open.bytes).what, watch_news::nothing);
    // Saved, then the joined file's folder gone: gone outranks it,
    // wherever it falls in the burst.
    events both;
    both.add(2, IN_DELETE_SELF, "").add(1, IN_CLOSE_WRITE, "chain.json").add(2, IN_IGNORED, "");
    const watch_news n = folded(both.bytes);
    EXPECT_EQ(n.what, watch_news::gone);
    EXPECT_EQ(n.folder, "there");
    EXPECT_EQ(folded("").what, watch_news::nothing);
}

// A name padded past its nul is the name alone; an event cut short at
// the end of the bytes is not read at all.
TEST(Watch, OnlyWholeEventsAreRead) {
    events e;
    e.add(1, IN_CLOSE_WRITE, "chain.json", 21);
    EXPECT_EQ(folded(e.bytes).what, watch_news::saved);
    for (std::size_t cut : {std::size_t{1}, std::size_t{8}, sizeof(inotify_event) + 3}) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(folded(e.bytes.substr(0, e.bytes.size() - cut)).what, watch_news::nothing);
    }
    // A whole event before the cut one still counts.
    events two;
    two.add(2, IN_MOVED_TO, "tail.cap").add(1, IN_CLOSE_WRITE, "chain.json");
    EXPECT_EQ(folded(two.bytes.substr(0, two.bytes.size() - 5)).what, watch_news::saved);
}

// The watch on real folders: what wakes it, what it makes of that.
class WatchFolders : public ::testing::Test {
  protected:
    temp_dir tmp;
    const std::string dir = tmp.path();
    file_watch w;

    // Waits, as long as a loaded machine may need, for events.
    bool readable() {
        pollfd p{w.fd(), POLLIN, 0};
        return poll(&p, 1, 60000) == 1;
    }
    // Nothing has come: the kernel queues an event before the call that
    // makes it returns, so none is on its way.
    bool quiet() {
        pollfd p{w.fd(), POLLIN, 0};
        return poll(&p, 1, 0) == 0;
    }
};

TEST_F(WatchFolders, ASaveInPlaceOrByRenameIsSeenAndAReadIsNot) {
    const std::string file = tmp.put("chain.json", "{}");
    std::string why;
    ASSERT_TRUE(w.start({file}, why)) << why;
    EXPECT_TRUE(quiet());
    EXPECT_EQ(w.drain().what, watch_news::nothing);

    // Rewritten in place.
    std::ofstream(file) << "{\"id\": \"a\"}";
    ASSERT_TRUE(readable());
    EXPECT_EQ(w.drain().what, watch_news::saved);
    EXPECT_TRUE(quiet()); // drained whole

    // Written beside it and renamed over it, as editors save.
    tmp.put(".chain.json.tmp", "{\"id\": \"b\"}");
    ASSERT_TRUE(readable());
    EXPECT_EQ(w.drain().what, watch_news::nothing);
    fs::rename(dir + "/.chain.json.tmp", file);
    ASSERT_TRUE(readable());
    EXPECT_EQ(w.drain().what, watch_news::saved);

    // Read, as the program reads it at each save: nothing comes.
    std::string text;
    std::getline(std::ifstream(file), text);
    EXPECT_EQ(text, "{\"id\": \"b\"}");
    EXPECT_TRUE(quiet());

    // Three saves before a drain: one redraw.
    for (const char *id : {"c", "d", "e"})
        std::ofstream(file) << "{\"id\": \"" << id << "\"}";
    ASSERT_TRUE(readable());
    EXPECT_EQ(w.drain().what, watch_news::saved);
    EXPECT_TRUE(quiet());
}

TEST_F(WatchFolders, AFileNotThereYetIsSeenWhenItComes) {
    std::string why;
    ASSERT_TRUE(w.start({dir + "/later.cap"}, why)) << why;
    tmp.put("later.cap", "x");
    ASSERT_TRUE(readable());
    EXPECT_EQ(w.drain().what, watch_news::saved);
}

// A link's target saved in its own folder is the link's file saved.
TEST_F(WatchFolders, AFileALinkLeadsToIsWatchedInItsOwnFolder) {
    fs::create_directory(dir + "/real");
    const std::string target = tmp.put("real/chain.json", "{}");
    fs::create_directory(dir + "/links");
    fs::create_symlink(target, dir + "/links/chain.json");
    std::string why;
    ASSERT_TRUE(w.start({dir + "/links/chain.json"}, why)) << why;
    EXPECT_EQ(w.names().size(), 2u);
    std::ofstream(target) << "{\"id\": \"x\"}";
    ASSERT_TRUE(readable());
    EXPECT_EQ(w.drain().what, watch_news::saved);
}

TEST_F(WatchFolders, AFolderRemovedEndsTheWatch) {
    fs::create_directory(dir + "/sub");
    const std::string file = tmp.put("sub/chain.json", "{}");
    std::string why;
    ASSERT_TRUE(w.start({tmp.put("main.cap", "x"), file}, why)) << why;
    fs::remove_all(dir + "/sub");
    ASSERT_TRUE(readable());
    const watch_news n = w.drain();
    EXPECT_EQ(n.what, watch_news::gone);
    EXPECT_EQ(n.folder, dir + "/sub");
}

TEST_F(WatchFolders, AFolderThatCannotBeWatchedIsRefusedByName) {
    std::string why;
    EXPECT_FALSE(w.start({dir + "/none/chain.json"}, why));
    EXPECT_EQ(why, dir + "/none: " + std::strerror(ENOENT));
    file_watch v;
    EXPECT_FALSE(v.start({dir + "/"}, why));
    EXPECT_EQ(why, dir + "/: names no file");
}

} // namespace
