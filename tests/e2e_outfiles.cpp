// The command line's output files, --write and --diagram, over what may
// stand at OUT: a link, a file with its own mode and owner, one that may
// not be written, the standard streams and /proc's names for them, a FIFO,
// a name as long as the system takes, and no name at all.
#include "steps.h"
#include "util.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace e2e;
namespace fs = std::filesystem;

namespace {

// A way the program writes OUT: the arguments, and the end OUT needs.
struct writer {
    const char *name;
    const char *ext;
    std::vector<std::string> (*args)(const std::string &out, const std::string &file);
};

const writer writers[] = {
    {"--write", ".txt",
     [](const std::string &out, const std::string &file) {
         return std::vector<std::string>{bin, "--solve", "--write", out, file};
     }},
    {"--write json", ".json",
     [](const std::string &out, const std::string &file) {
         return std::vector<std::string>{bin, "--solve", "--write", out, file};
     }},
#ifdef DELVARON_CAIRO
    {"--diagram", ".svg",
     [](const std::string &out, const std::string &file) {
         return std::vector<std::string>{bin, "--diagram", out, file};
     }},
#endif
};

class OutFiles : public ::testing::Test {
  protected:
    OutFiles() {
        file = tmp.put("demo.txt", picture::capture(picture::demo));
        fs::create_directory(dir + "/ref");
    }
    // What w writes to a plain new file.
    std::string bytes_of(const writer &w) {
        const std::string out = dir + "/ref/out" + w.ext;
        run_result r = run(w.args(out, file));
        EXPECT_EQ(r.status, 0) << r.err;
        std::string b = slurp(out);
        fs::remove(out);
        EXPECT_FALSE(b.empty());
        return b;
    }
    static mode_t mode_of(const std::string &path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
    temp_dir tmp;
    const std::string dir = tmp.path();
    std::string file;
};

// OUT a link: the file it leads to is written, the link stays. A link to
// nothing yet makes that file.
TEST_F(OutFiles, ALinkIsWrittenThroughAndKept) {
    for (const writer &w : writers) {
        SCOPED_TRACE(w.name);
        const std::string want = bytes_of(w);
        const std::string target = dir + "/d/target" + w.ext;
        struct link_case {
            std::string out;                                        // under dir
            std::vector<std::pair<std::string, std::string>> links; // a link, what it names
            bool there;                                             // target there before
        } cases[] = {
            {"out" + std::string(w.ext),
             {{"out" + std::string(w.ext), "d/target" + std::string(w.ext)}},
             true},
            {"l2" + std::string(w.ext), {{"l2" + std::string(w.ext), "l1"}, {"l1", target}}, true},
            {"new" + std::string(w.ext),
             {{"new" + std::string(w.ext), "d/target" + std::string(w.ext)}},
             false},
        };
        for (const link_case &c : cases) {
            SCOPED_TRACE(c.out);
            fs::create_directory(dir + "/d");
            if (c.there) {
                tmp.put("d/target" + std::string(w.ext), "older");
                ::chmod(target.c_str(), 0640);
            }
            for (const auto &[link, to] : c.links)
                fs::create_symlink(to, dir + "/" + link);
            run_result r = run(w.args(dir + "/" + c.out, file));
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(slurp(target), want);
            if (c.there) {
                EXPECT_EQ(mode_of(target), 0640u);
            }
            for (const auto &[link, to] : c.links) {
                EXPECT_TRUE(fs::is_symlink(dir + "/" + link)) << link;
                EXPECT_EQ(fs::read_symlink(dir + "/" + link), to) << link;
                fs::remove(dir + "/" + link);
            }
            EXPECT_EQ(names_in(dir + "/d"),
                      std::vector<std::string>{"target" + std::string(w.ext)});
            fs::remove_all(dir + "/d");
            EXPECT_EQ(names_in(dir), (std::vector<std::string>{"demo.txt", "ref"}));
        }
    }
}

// An OUT that is there keeps its mode, and its owner and group where the
// writer may give them (root).
TEST_F(OutFiles, AnOutThatIsThereKeepsItsModeAndOwner) {
    const bool root = ::geteuid() == 0;
    for (const writer &w : writers) {
        SCOPED_TRACE(w.name);
        const std::string want = bytes_of(w);
        for (mode_t mode : {0600, 0640, 0604, 0664}) {
            SCOPED_TRACE(mode);
            const std::string out = tmp.put(std::string("out") + w.ext, "older");
            ASSERT_EQ(::chmod(out.c_str(), mode), 0);
            if (root) {
                ASSERT_EQ(::chown(out.c_str(), 1234, 5678), 0);
            }
            run_result r = run(w.args(out, file));
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(slurp(out), want);
            struct stat st {};
            ASSERT_EQ(::stat(out.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, mode);
            if (root) {
                EXPECT_EQ(st.st_uid, 1234u);
                EXPECT_EQ(st.st_gid, 5678u);
            }
            EXPECT_EQ(names_in(dir),
                      (std::vector<std::string>{"demo.txt", "out" + std::string(w.ext), "ref"}));
            fs::remove(out);
        }
    }
}

// An OUT that may not be written is refused, as S refuses it, though its
// directory takes new files: nothing changed, nothing left. As nobody when
// run by root, who writes anything.
TEST_F(OutFiles, AReadOnlyOutIsRefused) {
    for (const writer &w : writers) {
        SCOPED_TRACE(w.name);
        const std::string out = tmp.put(std::string("locked") + w.ext, "older");
        ASSERT_EQ(::chmod(out.c_str(), 0444), 0);
        ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
        run_result r;
        {
            unprivileged nobody;
            r = run(w.args(out, file));
        }
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "delvaron: " + out + ": " + std::strerror(EACCES) + "\n");
        EXPECT_EQ(slurp(out), "older");
        EXPECT_EQ(mode_of(out), 0444u);
        EXPECT_EQ(names_in(dir),
                  (std::vector<std::string>{"demo.txt", "locked" + std::string(w.ext), "ref"}));
        fs::remove(out);
    }
}

// The standard streams and /proc's names for open files stand for other
// files: written in place, through a link too, never replaced, whatever
// they lead to.
TEST_F(OutFiles, StandardStreamsAndProcFdsAreWrittenInPlace) {
    struct in_place_case {
        std::string out;      // OUT, or a link under dir to it
        std::string redirect; // the shell's, to out.bin
        bool link;
    };
    const bool std_links = fs::is_symlink("/dev/stdout") && fs::is_symlink("/dev/stderr");
    for (const writer &w : writers) {
        SCOPED_TRACE(w.name);
        const std::string want = bytes_of(w);
        const in_place_case cases[] = {
            {"/dev/stderr", "2>", false},    {"/proc/self/fd/3", "3>", false},
            {"/dev/fd/3", "3>", false},      {"/dev/stderr", "2>", true},
            {"/proc/self/fd/3", "3>", true},
        };
        for (const in_place_case &c : cases) {
            // JSON and a picture are known by the name's end: only
            // through a link that has it.
            if (w.ext != std::string(".txt") && !c.link) continue;
            SCOPED_TRACE(c.out + (c.link ? " by a link" : ""));
            std::string out = c.out;
            if (c.link) {
                out = dir + "/link" + w.ext;
                fs::create_symlink(c.out, out);
            }
            std::vector<std::string> args = w.args(out, file);
            std::string cmd = "exec";
            for (std::size_t i = 0; i < args.size(); ++i)
                cmd += " \"$" + std::to_string(i + 1) + "\"";
            args.insert(args.begin(), {"sh", "-c", cmd + " >/dev/null " + c.redirect + "\"$0\"",
                                       dir + "/out.bin"});
            run_result r = run(args);
            EXPECT_EQ(r.status, 0) << r.err << slurp(dir + "/out.bin");
            EXPECT_EQ(slurp(dir + "/out.bin"), want);
            if (c.link) {
                EXPECT_TRUE(fs::is_symlink(out));
            }
            if (std_links) {
                EXPECT_TRUE(fs::is_symlink("/dev/stdout"));
                EXPECT_TRUE(fs::is_symlink("/dev/stderr"));
            }
            fs::remove(dir + "/out.bin");
            if (c.link) fs::remove(out);
            EXPECT_EQ(names_in(dir), (std::vector<std::string>{"demo.txt", "ref"}));
        }
    }
    // Standard output a pipe: the proposal, then the report.
    run_result r = run({bin, "--solve", "--write", "/dev/stdout", file});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, capture_size), bytes_of(writers[0]));
    EXPECT_NE(r.out.find("Output dynamic range:", capture_size), std::string::npos) << r.out;
}

// A FIFO nobody reads is refused at once, as S refuses it; one with a
// reader gets the bytes and stays a FIFO.
TEST_F(OutFiles, AFifoGoesToItsReaderOrIsRefusedAtOnce) {
    for (const writer &w : writers) {
        SCOPED_TRACE(w.name);
        const std::string want = bytes_of(w);
        const std::string fifo = dir + "/pipe" + w.ext;
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        auto t0 = std::chrono::steady_clock::now();
        std::vector<std::string> args = w.args(fifo, file);
        args.insert(args.begin(), {"timeout", "5"});
        run_result r = run(args);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "delvaron: " + fifo + ": a FIFO with no reader\n");

        // The reader reads as the program writes: a picture is more than
        // the FIFO holds.
        int rd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(rd, 0);
        std::atomic<bool> ended{false};
        std::string got;
        std::thread reader([&] {
            char buf[4096];
            for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                 std::chrono::steady_clock::now() < until;) {
                ssize_t n = ::read(rd, buf, sizeof buf);
                if (n > 0) {
                    got.append(buf, static_cast<std::size_t>(n));
                } else if (n == 0 && ended) {
                    break; // the writer gone, and all it wrote read
                } else {
                    pollfd p{rd, POLLIN, 0};
                    ::poll(&p, 1, 10);
                }
            }
        });
        r = run(args);
        ended = true;
        reader.join();
        ::close(rd);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(got, want);
        EXPECT_TRUE(fs::is_fifo(fifo));
        fs::remove(fifo);
    }
}

// A name as long as the system takes is written: the temporary's name is
// cut to fit, in bytes, a character across the cut included.
TEST_F(OutFiles, ANameAsLongAsTheSystemTakesIsWritten) {
    for (const writer &w : writers) {
        SCOPED_TRACE(w.name);
        const std::string want = bytes_of(w);
        const std::size_t ext = std::strlen(w.ext);
        std::string utf8 = "a";
        while (utf8.size() + 2 + ext <= NAME_MAX)
            utf8 += "\xc3\xa9";
        for (std::string name : {std::string(NAME_MAX - ext, 'n') + w.ext, utf8 + w.ext}) {
            ASSERT_LE(name.size(), std::size_t{NAME_MAX});
            ASSERT_GE(name.size(), std::size_t{NAME_MAX - 1});
            run_result r = run(w.args(dir + "/" + name, file));
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(slurp(dir + "/" + name), want);
            fs::remove(dir + "/" + name);
            EXPECT_EQ(names_in(dir), (std::vector<std::string>{"demo.txt", "ref"}));
        }
    }
}

// An empty OUT names no file: the command line's fault, and nothing done.
TEST_F(OutFiles, AnEmptyOutIsTheCommandLinesFault) {
    const std::vector<std::string> bad[] = {
        {bin, "--solve", "--write", "", file},
        {bin, "--diagram", "", file},
    };
    for (const auto &args : bad) {
        const std::string opt = args[1] == "--diagram" ? "--diagram" : "--write";
        SCOPED_TRACE(args[1] + " " + args[2]);
        run_result r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.err.starts_with("delvaron: " + opt + " needs a file name\n")) << r.err;
        EXPECT_NE(r.err.find("\nusage: delvaron [OPTIONS] [FILE]\n"), std::string::npos) << r.err;
        EXPECT_EQ(names_in(dir), (std::vector<std::string>{"demo.txt", "ref"}));
    }
}

} // namespace
