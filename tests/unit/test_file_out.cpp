// The file written whole: where its temporary goes, what it is named, and
// that nothing is changed before the end.
#include "util.h"

#include "files/file_out.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <regex>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class FileOut : public ::testing::Test {
  protected:
    temp_dir tmp;
    const std::string dir = tmp.path();
};

std::vector<std::string> temporaries_in(const std::string &dir) {
    std::vector<std::string> v;
    for (const std::string &n : names_in(dir))
        if (n.find(".delvaron-") != std::string::npos) v.push_back(n);
    return v;
}

// Until the commit the file is as it was and the temporary stands beside
// the file a link leads to, named as plainly the program's; an abort
// leaves nothing. A name as long as the system takes is cut for the
// temporary, never inside a character.
TEST_F(FileOut, TheTemporaryBesideTheFileChangesNothingUntilTheEnd) {
    fs::create_directory(dir + "/d");
    // NAME_MAX bytes, a 2-byte é across the place where the cut would fall.
    const std::string utf8_long = [] {
        std::string s = "a";
        while (s.size() + 2 <= NAME_MAX - 4)
            s += "\xc3\xa9";
        return s + ".txt";
    }();
    ASSERT_EQ(utf8_long.size(), std::size_t{NAME_MAX});
    struct tmp_case {
        std::string name;   // what is opened
        std::string target; // the file that would be replaced, under dir
        std::string start;  // what the temporary's name starts with, after the dot
    } cases[] = {
        {"plain.txt", "plain.txt", "plain.txt"},
        {"link", "d/chain.json", "chain.json"},
        {std::string(NAME_MAX, 'n'), std::string(NAME_MAX, 'n'), std::string(238, 'n')},
        {utf8_long, utf8_long, utf8_long.substr(0, 237)},
    };
    ASSERT_EQ(::symlink("d/chain.json", (dir + "/link").c_str()), 0);
    for (const tmp_case &c : cases) {
        SCOPED_TRACE(c.name.substr(0, 20));
        const std::string target = dir + "/" + c.target;
        tmp.put(c.target, "older");
        auto before = names_in(dir);
        file_out f;
        ASSERT_TRUE(out_open(f, (dir + "/" + c.name).c_str())) << std::strerror(errno);
        EXPECT_EQ(f.path, fs::canonical(target).string());
        const fs::path t = f.tmp;
        EXPECT_EQ(t.parent_path(), fs::path(target).parent_path());
        const std::string base = t.filename().string();
        EXPECT_LE(base.size(), std::size_t{NAME_MAX});
        EXPECT_EQ(base.substr(0, 1 + c.start.size()), "." + c.start);
        EXPECT_TRUE(std::regex_match(base.substr(1 + c.start.size()),
                                     std::regex(R"(\.delvaron-[A-Za-z0-9]{6})")))
            << base;
        EXPECT_TRUE(fs::exists(t));
        EXPECT_EQ(slurp(target), "older"); // not emptied by the opening
        out_abort(f);
        EXPECT_FALSE(fs::exists(t));
        EXPECT_EQ(slurp(target), "older");
        EXPECT_EQ(names_in(dir), before);
        EXPECT_EQ(f.fd, -1);
    }
}

// The commit puts the new bytes in the file's place: the same name, a new
// file, no temporary left.
TEST_F(FileOut, TheCommitReplacesTheFile) {
    const std::string path = tmp.put("out.txt", "older");
    struct stat old_st {};
    ASSERT_EQ(::stat(path.c_str(), &old_st), 0);
    file_out f;
    ASSERT_TRUE(out_open(f, path.c_str()));
    ASSERT_EQ(::write(f.fd, "newer", 5), 5);
    EXPECT_TRUE(out_commit(f));
    EXPECT_EQ(slurp(path), "newer");
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"out.txt"});
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_NE(st.st_ino, old_st.st_ino);
    EXPECT_EQ(f.fd, -1);
    EXPECT_TRUE(f.tmp.empty());
}

// What is no regular file, or lies under /dev or /proc, is written in
// place: no temporary, never a rename there.
TEST_F(FileOut, DevicesAndProcNamesAreWrittenInPlace) {
    const std::string file = tmp.put("redirected.txt", "older");
    int fd = ::open(file.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const std::string by_fd = "/proc/self/fd/" + std::to_string(fd);
    for (std::string name :
         {std::string("/dev/null"), by_fd, std::string("/dev/fd/") + std::to_string(fd)}) {
        SCOPED_TRACE(name);
        tmp.put("redirected.txt", "older");
        file_out f;
        ASSERT_TRUE(out_open(f, name.c_str())) << std::strerror(errno);
        EXPECT_TRUE(f.tmp.empty());
        ASSERT_EQ(::write(f.fd, "newer", 5), 5);
        EXPECT_TRUE(out_commit(f));
    }
    ::close(fd);
    EXPECT_EQ(slurp(file), "newer");
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"redirected.txt"});
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// The commit replaces only the file that was opened: a name that has come
// to stand for another file, a link, or nothing at all, or a new file's
// name taken meanwhile, is left as it is, and so is what it stands for.
TEST_F(FileOut, ANameThatChangedBeforeTheCommitIsLeftAsItIs) {
    const std::string other = tmp.put("other.txt", "someone else's");
    struct change_case {
        const char *what;
        bool there; // out.txt there at the opening
        std::function<void(const std::string &out)> change;
        const char *now; // what out.txt reads after, "" for nothing there
    } cases[] = {
        {"another file", true,
         [&](const std::string &out) {
             fs::copy_file(other, out + ".x"), fs::rename(out + ".x", out);
         },
         "someone else's"},
        {"a link", true,
         [&](const std::string &out) {
             fs::remove(out);
             fs::create_symlink(other, out);
         },
         "someone else's"},
        {"nothing", true, [](const std::string &out) { fs::remove(out); }, ""},
        {"a file where none was", false, [&](const std::string &out) { fs::copy_file(other, out); },
         "someone else's"},
    };
    for (const change_case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = dir + "/out.txt";
        if (c.there) tmp.put("out.txt", "older");
        file_out f;
        ASSERT_TRUE(out_open(f, out.c_str())) << std::strerror(errno);
        ASSERT_EQ(::write(f.fd, "newer", 5), 5);
        c.change(out);
        EXPECT_FALSE(out_commit(f));
        EXPECT_EQ(f.why, "changed while it was written; left as it is");
        EXPECT_EQ(slurp(out), c.now);
        EXPECT_EQ(slurp(other), "someone else's");
        EXPECT_TRUE(temporaries_in(dir).empty());
        EXPECT_EQ(f.fd, -1);
        EXPECT_EQ(f.dir, -1);
        fs::remove(out);
    }
}

// In a directory that all may write and that keeps each one's files their
// own (sticky, as /tmp), a link is followed only if it is the writer's or
// the directory owner's, as the system's own protection has it: another's
// would point the write at any file of the writer's. Elsewhere anyone's
// link is followed. Run as root, who may give a link to another.
TEST_F(FileOut, ALinkAnotherOwnsInASharedDirectoryIsNotFollowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root gives a link to another";
    const std::string secret = tmp.put("secret.txt", "root's");
    struct link_case {
        mode_t dir_mode;
        uid_t dir_owner, link_owner;
        bool followed;
    } cases[] = {
        {01777, 0, 65534, false}, {01777, 0, 0, true},     {01777, 65534, 65534, true},
        {00777, 0, 65534, true},  {01755, 0, 65534, true},
    };
    for (const link_case &c : cases) {
        SCOPED_TRACE(std::to_string(c.dir_mode) + " " + std::to_string(c.dir_owner) + " " +
                     std::to_string(c.link_owner));
        const std::string shared = dir + "/shared";
        fs::create_directory(shared);
        ASSERT_EQ(::chmod(shared.c_str(), c.dir_mode), 0);
        ASSERT_EQ(::chown(shared.c_str(), c.dir_owner, c.dir_owner), 0);
        const std::string link = shared + "/out.txt";
        ASSERT_EQ(::symlink(secret.c_str(), link.c_str()), 0);
        ASSERT_EQ(::lchown(link.c_str(), c.link_owner, c.link_owner), 0);
        file_out f;
        bool opened = out_open(f, link.c_str());
        EXPECT_EQ(opened, c.followed) << std::strerror(errno);
        if (opened) {
            EXPECT_EQ(f.path, secret);
            ASSERT_EQ(::write(f.fd, "newer", 5), 5);
            EXPECT_TRUE(out_commit(f));
            EXPECT_EQ(slurp(secret), "newer");
        } else {
            EXPECT_EQ(errno, EACCES);
            EXPECT_EQ(f.why, "a link in a shared directory that another owns: not followed");
            EXPECT_EQ(slurp(secret), "root's");
        }
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_TRUE(temporaries_in(dir).empty());
        EXPECT_TRUE(temporaries_in(shared).empty());
        fs::remove_all(shared);
        tmp.put("secret.txt", "root's");
    }
}

// A descriptor of the program's own open for appending, as the shell's >>
// opens it, is appended to through /proc's names and /dev's for it; one
// opened to be written from the start (>) is written from the start.
TEST_F(FileOut, AnAppendedDescriptorIsAppendedTo) {
    const std::string file = dir + "/log.txt";
    struct append_case {
        int flags;
        const char *after;
    } cases[] = {
        {O_WRONLY | O_APPEND, "OLD\nnewer"},
        {O_RDWR | O_APPEND, "OLD\nnewer"},
        {O_WRONLY, "newer"},
    };
    for (const append_case &c : cases) {
        for (const std::string prefix : {"/proc/self/fd/", "/dev/fd/"}) {
            SCOPED_TRACE(prefix + std::to_string(c.flags));
            tmp.put("log.txt", "OLD\n");
            int fd = ::open(file.c_str(), c.flags);
            ASSERT_GE(fd, 0);
            file_out f;
            ASSERT_TRUE(out_open(f, (prefix + std::to_string(fd)).c_str())) << std::strerror(errno);
            EXPECT_TRUE(f.tmp.empty());
            ASSERT_EQ(::write(f.fd, "newer", 5), 5);
            EXPECT_TRUE(out_commit(f));
            ::close(fd);
            EXPECT_EQ(slurp(file), c.after);
        }
    }
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"log.txt"});
}

// Where no temporary can be made beside it, a file written in place is
// left as it was until the commit, and then too when the room for the
// bytes cannot be had: past the file size limit, or on a full disk (a
// small tmpfs, where root may mount one). As nobody, who may not make a
// file in the directory; the bytes are more than the pages the old file
// has.
TEST_F(FileOut, InPlaceTheFileIsLeftAsItWasUntilTheBytesHaveRoom) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to act as nobody in a directory of root's";
    const std::string bytes(3 * 4096 + 100, 'n');
    const std::string mnt = dir + "/m";
    fs::create_directory(mnt);
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    struct mount_guard {
        std::string at;
        bool on;
        ~mount_guard() {
            if (on) ::umount(at.c_str());
        }
    } guard{mnt, ::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k,mode=0755") == 0};
    const int mount_err = errno;
    struct in_place_case {
        const char *what;
        std::string at; // the directory
        bool full;      // fill the disk
        rlim_t limit;   // the file size limit
        int err;        // 0: written
    } cases[] = {
        {"room", dir + "/ro", false, RLIM_INFINITY, 0},
        {"the size limit", dir + "/ro", false, 4096, EFBIG},
        {"a full disk", mnt, true, RLIM_INFINITY, ENOSPC},
    };
    for (const in_place_case &c : cases) {
        SCOPED_TRACE(c.what);
        // The last case: the others are done by then.
        if (c.full && !guard.on) GTEST_SKIP() << "no tmpfs to fill: " << std::strerror(mount_err);
        if (c.at != mnt) fs::create_directory(c.at);
        const std::string out = c.at + "/open.txt";
        { std::ofstream(out) << "older"; }
        ASSERT_EQ(::chown(out.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chmod(c.at.c_str(), 0555), 0);
        if (c.full) {
            // Filled to the last page, by root, whose writes the size limit
            // does not stop here.
            int fill = ::open((c.at + "/fill").c_str(), O_WRONLY | O_CREAT, 0600);
            ASSERT_GE(fill, 0);
            const std::string page(4096, 'f');
            while (::write(fill, page.data(), page.size()) > 0) {
            }
            EXPECT_EQ(errno, ENOSPC);
            ::close(fill);
        }
        {
            unprivileged nobody;
            auto old_xfsz = std::signal(SIGXFSZ, SIG_IGN);
            rlimit old_lim{};
            ::getrlimit(RLIMIT_FSIZE, &old_lim);
            rlimit lim{c.limit, old_lim.rlim_max};
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lim), 0);
            file_out f;
            bool opened = out_open(f, out.c_str(), out_in_place);
            int open_err = errno;
            EXPECT_EQ(slurp(out), "older"); // not emptied by the opening
            // The size limit holds for the bytes in memory too: then the
            // write fails, and the caller ends with the abort.
            std::size_t put = 0;
            for (ssize_t n = 1; opened && put < bytes.size() && n > 0;
                 put += n > 0 ? std::size_t(n) : 0)
                n = ::write(f.fd, bytes.data() + put, bytes.size() - put);
            bool wrote = opened && put == bytes.size();
            int err = errno;
            EXPECT_EQ(slurp(out), "older"); // nor by the writing
            bool done = wrote && out_commit(f);
            if (wrote && !done) err = errno;
            if (opened && !wrote) out_abort(f);
            ::setrlimit(RLIMIT_FSIZE, &old_lim);
            std::signal(SIGXFSZ, old_xfsz);
            ASSERT_TRUE(opened) << std::strerror(open_err);
            EXPECT_TRUE(f.tmp.empty());
            EXPECT_EQ(done, c.err == 0);
            if (c.err) {
                EXPECT_EQ(err, c.err) << std::strerror(err);
            }
        }
        EXPECT_EQ(slurp(out), c.err ? "older" : bytes);
        EXPECT_EQ(names_in(c.at), c.full ? (std::vector<std::string>{"fill", "open.txt"})
                                         : std::vector<std::string>{"open.txt"});
        ASSERT_EQ(::chmod(c.at.c_str(), 0755), 0);
        if (c.at == mnt) {
            fs::remove(out);
            fs::remove(c.at + "/fill");
        } else {
            fs::remove_all(c.at);
        }
    }
}

} // namespace
