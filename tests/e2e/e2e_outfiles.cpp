// The command line's output files, --write and --diagram, over what may
// stand at OUT: a link, a file with its own mode and owner, one that may
// not be written, the standard streams and /proc's names for them, a FIFO,
// a name as long as the system takes, and no name at all; another user's
// swaps in a shared directory, an access control list, and a signal while
// the temporary stands, S's too.
#include "needs.h"
#include "steps.h"
#include "util.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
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
    // The program and the plug-ins beside it copied where nobody may run
    // them, wherever the build tree is (a home directory others cannot
    // enter, say).
    // A directory of its own, so that the one the test opens to others
    // is not above the plug-ins, which are refused under such a one.
    std::string reachable_program() {
        const std::string to = progs.path();
        const fs::path from = fs::path(bin).parent_path();
        fs::copy_file(bin, to + "/delvaron");
        for (const auto &e : fs::directory_iterator(from))
            if (e.path().extension() == ".so") fs::copy_file(e.path(), to / e.path().filename());
        fs::permissions(to, fs::perms(0755));
        return to + "/delvaron";
    }
    static mode_t mode_of(const std::string &path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
    temp_dir tmp, progs;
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
    const std::string prog = ::geteuid() == 0 ? reachable_program() : bin;
    for (const writer &w : writers) {
        SCOPED_TRACE(w.name);
        const std::string out = tmp.put(std::string("locked") + w.ext, "older");
        ASSERT_EQ(::chmod(out.c_str(), 0444), 0);
        ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
        run_result r;
        {
            std::vector<std::string> args = w.args(out, file);
            args[0] = prog;
            unprivileged nobody;
            r = run(args);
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

std::vector<std::string> temporaries_in(const std::string &dir) {
    std::vector<std::string> v;
    for (const std::string &n : names_in(dir))
        if (n.find(".delvaron-") != std::string::npos) v.push_back(n);
    return v;
}

// Root writes OUT in a shared directory (sticky, open to all, as /tmp)
// while another user swaps the name, as fast as they can, between a link of
// theirs to a file of root's and a file of their own, put back before each
// round. Whatever the timing, root's file keeps its owner, mode and bytes,
// and no file of the other user's ever gets root's bytes.
TEST_F(OutFiles, ASwapInASharedDirectoryNeverHandsOverAFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, and nobody as the other user";
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    const std::string secret_bytes = "root's own\n";
    const std::string secret = tmp.put("secret.txt", secret_bytes);
    ASSERT_EQ(::chmod(secret.c_str(), 0644), 0);
    const std::string shared = dir + "/shared";
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string out = shared + "/out.json", mine = shared + "/mine";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(ready[0]);
        if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
            ::setresuid(65534, 65534, 65534) != 0 || ::access(shared.c_str(), W_OK | X_OK) != 0)
            ::_exit(2);
        if (::write(ready[1], "x", 1) != 1) ::_exit(3);
        for (;;)
            ::syscall(SYS_renameat2, AT_FDCWD, out.c_str(), AT_FDCWD, mine.c_str(),
                      RENAME_EXCHANGE);
    }
    ::close(ready[1]);
    char c = 0;
    const bool started = ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
    if (!started) {
        ::waitpid(pid, nullptr, 0);
        GTEST_SKIP() << "nobody cannot work in " << shared;
    }
    // The other user's link and file, made anew with the swapping held.
    auto set_up = [&] {
        ASSERT_EQ(::kill(pid, SIGSTOP), 0);
        int st = 0;
        ASSERT_EQ(::waitpid(pid, &st, WUNTRACED), pid);
        ASSERT_TRUE(WIFSTOPPED(st));
        for (const std::string &name : names_in(shared))
            fs::remove(shared + "/" + name);
        int fd = ::open(mine.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "nobody's\n", 9), 9);
        ::close(fd);
        ASSERT_EQ(::chown(mine.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chmod(mine.c_str(), 0666), 0);
        ASSERT_EQ(::symlink(secret.c_str(), out.c_str()), 0);
        ASSERT_EQ(::lchown(out.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::kill(pid, SIGCONT), 0);
    };
    int refused = 0;
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        set_up();
        if (HasFatalFailure()) break;
        run_result r = run({bin, "--set", "id=X", "--write", out, file});
        if (r.status != 0) {
            ++refused;
            EXPECT_EQ(r.status, 2);
            EXPECT_TRUE(
                r.err == "delvaron: " + out +
                             ": a link in a shared directory that another owns: not followed\n" ||
                r.err == "delvaron: " + out + ": changed while it was written; left as it is\n")
                << r.err;
        }
        struct stat st {};
        ASSERT_EQ(::lstat(secret.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_mode, S_IFREG | 0644);
        EXPECT_EQ(slurp(secret), secret_bytes);
        for (const std::string &name : names_in(shared)) {
            // The owner and the bytes of one file, whatever the name
            // comes to stand for meanwhile; a link not followed.
            int fd = ::open((shared + "/" + name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
            if (fd < 0) continue;
            char b[256];
            ssize_t n = ::fstat(fd, &st) == 0 && st.st_uid != 0 ? ::read(fd, b, sizeof b) : -1;
            ::close(fd);
            if (n >= 0) {
                EXPECT_NE(std::string(b, static_cast<std::size_t>(n)), secret_bytes) << name;
            }
        }
        EXPECT_TRUE(temporaries_in(shared).empty());
        EXPECT_TRUE(temporaries_in(dir).empty());
        if (HasFailure()) break;
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    RecordProperty("refused", refused);
}

// The shell's >> on the file that /dev/stdout, /dev/stderr, /dev/fd/N or
// /proc/self/fd/N stands for: what was there stays, the output after it.
TEST_F(OutFiles, AnAppendedStreamIsAppendedTo) {
    const std::string log = dir + "/log.txt";
    auto args_for = [&](const std::string &out) {
        return std::vector<std::string>{bin, "--set", "id=X", "--write", out, file};
    };
    const std::string ref = dir + "/ref/out.txt";
    ASSERT_EQ(run(args_for(ref)).status, 0);
    const std::string want = slurp(ref);
    fs::remove(ref);
    ASSERT_EQ(want.size(), capture_size);
    const struct {
        const char *out, *redirect;
    } cases[] = {
        {"/dev/stdout", ">>"},  {"/dev/fd/1", ">>"},  {"/proc/self/fd/1", ">>"},
        {"/dev/stderr", "2>>"}, {"/dev/fd/3", "3>>"}, {"/proc/self/fd/3", "3>>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.out) + " " + c.redirect);
        tmp.put("log.txt", "OLD\n");
        std::vector<std::string> args = args_for(c.out);
        std::string cmd = "exec";
        for (std::size_t i = 0; i < args.size(); ++i)
            cmd += " \"$" + std::to_string(i + 1) + "\"";
        args.insert(args.begin(), {"sh", "-c", cmd + " " + c.redirect + "\"$0\"", log});
        run_result r = run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        // After it, on standard output, nothing else of the program's.
        EXPECT_EQ(slurp(log), "OLD\n" + want);
        EXPECT_EQ(names_in(dir), (std::vector<std::string>{"demo.txt", "log.txt", "ref"}));
    }
    fs::remove(log);
}

// A file's access control list and extended attributes stay with it, and
// its group gains nothing: the mode's group bits stand for the list's mask.
TEST_F(OutFiles, AnAccessControlListAndExtendedAttributesAreKept) {
    for (const writer &w : writers) {
        SCOPED_TRACE(w.name);
        const std::string want = bytes_of(w);
        const std::string out = tmp.put(std::string("shared") + w.ext, "older");
        ASSERT_EQ(::chmod(out.c_str(), 0640), 0);
        run_result set = run({"setfacl", "-m", "u:nobody:rw", out});
        if (set.status != 0) GTEST_SKIP() << "no access control lists here: " << set.err;
        if (::setxattr(out.c_str(), "user.delvaron", "kept", 4, 0) != 0)
            GTEST_SKIP() << "no extended attributes here: " << std::strerror(errno);
        const std::string acl = run({"getfacl", "-n", "--absolute-names", out}).out;
        ASSERT_NE(acl.find("user:65534:rw-"), std::string::npos) << acl;
        const mode_t mode = mode_of(out);
        run_result r = run(w.args(out, file));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(slurp(out), want);
        EXPECT_EQ(run({"getfacl", "-n", "--absolute-names", out}).out, acl);
        EXPECT_EQ(mode_of(out), mode);
        char v[16] = {};
        EXPECT_EQ(::getxattr(out.c_str(), "user.delvaron", v, sizeof v), 4);
        EXPECT_STREQ(v, "kept");
        fs::remove(out);
        EXPECT_EQ(names_in(dir), (std::vector<std::string>{"demo.txt", "ref"}));
    }
}

// The signals that end the program, as a tracer sends them the moment the
// temporary is being put on the disk (its fsync), many times over: the
// program ends of the signal, leaves no temporary, and the old file, or
// none, is as it was. Through --write, and through S in the worksheet.
const int ending_signals[] = {SIGHUP, SIGTERM, SIGINT, SIGQUIT};
const char strace_bin[] = "/usr/bin/strace";

std::vector<std::string> traced(int sig) {
    return {"-f", "-qq",         "-o", "/dev/null",
            "-e", "trace=fsync", "-e", std::string("inject=fsync:signal=") + sigabbrev_np(sig)};
}

TEST_F(OutFiles, AnEndingSignalDuringAWriteLeavesNoTemporary) {
    SKIP_WITHOUT(fs::exists(strace_bin), "strace");
    const std::string out = dir + "/out.json";
    for (int sig : ending_signals) {
        for (int round = 0; round < 6; ++round) {
            SCOPED_TRACE(std::string(sigabbrev_np(sig)) + " " + std::to_string(round));
            const bool there = round % 2 == 0;
            if (there) tmp.put("out.json", "older");
            std::vector<std::string> args = traced(sig);
            args.insert(args.begin(), strace_bin);
            for (const std::string &a : {bin, std::string("--set"), std::string("id=X"),
                                         std::string("--write"), out, file})
                args.push_back(a);
            // The sanitizers' leak check cannot run under a tracer.
            std::vector<std::string> env;
            for (char **e = environ; *e; ++e)
                env.push_back(*e);
            env.push_back("ASAN_OPTIONS=detect_leaks=0");
            run_result r = run(args, "/dev/null", env);
            EXPECT_EQ(r.status, 128 + sig) << r.err;
            EXPECT_EQ(temporaries_in(dir), std::vector<std::string>{});
            EXPECT_EQ(fs::exists(out), there);
            if (there) {
                EXPECT_EQ(slurp(out), "older");
            }
            fs::remove(out);
        }
    }
}

TEST_F(OutFiles, AnEndingSignalDuringACaptureLeavesNoTemporary) {
    SKIP_WITHOUT(fs::exists(strace_bin), "strace");
    for (int sig : ending_signals) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(std::string(sigabbrev_np(sig)) + " " + std::to_string(round));
            pty_options o;
            o.program = strace_bin;
            o.args = traced(sig);
            o.args.push_back(bin);
            o.env = {"ASAN_OPTIONS=detect_leaks=0"};
            o.own_dir = true;
            pty_term t(o);
            ASSERT_TRUE(t.wait_row(25, picture::main_menu));
            const bool there = round != 1;
            const std::string out = t.dir() + "/out.cap";
            if (there) {
                std::ofstream(out) << "older";
            }
            ASSERT_TRUE(save_as(t, "out.cap"));
            ASSERT_TRUE(t.wait_exit());
            EXPECT_EQ(t.status(), 128 + sig);
            EXPECT_EQ(temporaries_in(t.dir()), std::vector<std::string>{});
            EXPECT_EQ(fs::exists(out), there);
            if (there) {
                EXPECT_EQ(slurp(out), "older");
            }
        }
    }
}

} // namespace
