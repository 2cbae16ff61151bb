// Where the program takes its plug-ins from: beside itself, or in the
// library directory of the tree it is in, and only where no other user can
// have put them or swapped what leads to them; and a plug-in that the loader
// could not map whole, refused in words rather than by a signal.
#include "pty_term.h"
#include "sheets.h"
#include "steps.h"
#include "util.h"

#include <algorithm>
#include <elf.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

using namespace e2e;
namespace fs = std::filesystem;

namespace {

constexpr unsigned nobody_uid = 65534;

// The two plug-ins, and how a run reaches each: a picture, or the worksheet.
struct plugin_kind {
    const char *file;
    bool terminal;
};
const plugin_kind plugin_kinds[] = {{"delvaron-pictures.so", false},
                                    {"delvaron-terminal.so", true}};

std::string built_plugin(const plugin_kind &k) {
    return (fs::path(bin).parent_path() / k.file).string();
}

// What a run that needs the plug-in gave: its status, what it said, and
// whether the planted file's constructor ran.
struct plugin_run {
    int status = -1;
    std::string said;
    bool planted_ran = false;
    bool drew = false;
};

// The program at program reaching for k's plug-in, with the planted file's
// marker in dir. The worksheet's run has a terminal that the plug-in itself
// refuses (TERM=dumb), so that reaching it is seen in its own words.
plugin_run plugin_reach(const plugin_kind &k, const std::string &program, const std::string &dir) {
    const std::string marker = dir + "/planted-ran";
    plugin_run r;
    if (k.terminal) {
        pty_options o;
        o.program = program;
        o.env = {"DELVARON_PLANTED=" + marker, "TERM=dumb"};
        pty_term t(o);
        EXPECT_TRUE(t.wait_exit(30s));
        r.status = t.status();
        r.said = t.output();
    } else {
        std::vector<std::string> env;
        for (char **e = environ; *e; ++e)
            env.emplace_back(*e);
        env.push_back("DELVARON_PLANTED=" + marker);
        const std::string demo = dir + "/demo.txt", png = dir + "/x.png";
        std::ofstream(demo, std::ios::binary) << picture::capture(picture::demo);
        run_result run_ = run({program, "--diagram", png, demo}, "/dev/null", env);
        r.status = run_.status;
        r.said = run_.err;
        r.drew = slurp(png).starts_with("\x89PNG");
        fs::remove(png);
    }
    r.planted_ran = fs::exists(marker);
    fs::remove(marker);
    return r;
}

// s, matched as it is within a regex.
std::string regex_literal(const std::string &s) {
    return std::regex_replace(s, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

// The line a refusal of k's plug-in at path is, for a reason (a regex).
std::regex refusal(const plugin_kind &k, const std::string &path, const std::string &reason) {
    return std::regex(
        k.terminal ? "delvaron: the terminal's plug-in will not load: " + regex_literal(path) +
                         ": " + reason + "\r\n"
                   : "delvaron: [^\\n]*/x\\.png: the pictures' plug-in will not load: " +
                         regex_literal(path) + ": " + reason + "\n");
}

// The line the terminal's plug-in says, loaded, on a terminal it refuses.
const std::string dumb_refusal =
    "delvaron: TERM=dumb cannot place the cursor, which the worksheet needs\r\n";

void make_place_dir(const std::string &path, mode_t mode, bool by_nobody) {
    fs::create_directories(path);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
    if (by_nobody) {
        ASSERT_EQ(::chown(path.c_str(), nobody_uid, nobody_uid), 0) << path;
    }
}

// The program in dir, the same file as the one under test where it can be.
void place_program(const std::string &dir) {
    std::error_code ec;
    fs::create_hard_link(bin, dir + "/delvaron", ec);
    if (ec) fs::copy_file(bin, dir + "/delvaron");
}

struct place_dir {
    const char *path; // under the test's directory
    mode_t mode;
    bool by_nobody = false;
};

// A tree of directories, the program in one and a plug-in in another (or
// the same), and whether the plug-in is taken from there: reason is the
// refusal's (a regex, where {} stands for the test's directory), or null
// when the real plug-in loads.
struct place_case {
    const char *name;
    std::vector<place_dir> dirs;
    const char *program_dir;
    const char *plugin_dir;
    mode_t file_mode = 0644;
    bool file_by_nobody = false;
    const char *reason = nullptr;
};

const std::string unpacked_plugins = std::string("usr/bin/") + DELVARON_PLUGIN_RELDIR;

const place_case place_cases[] = {
    {"beside the program, as in the build tree", {{"d", 0755}}, "d", "d"},
    {"beside it in a directory writable by others",
     {{"d", 0777}},
     "d",
     "d",
     0644,
     false,
     "its directory is writable by others"},
    {"beside it in a sticky directory writable by others",
     {{"d", 01777}},
     "d",
     "d",
     0644,
     false,
     "its directory is writable by others"},
    {"beside it in a directory writable by its group",
     {{"d", 0775}},
     "d",
     "d",
     0644,
     false,
     "its directory is writable by its group"},
    {"beside it in another user's directory",
     {{"d", 0755, true}},
     "d",
     "d",
     0644,
     false,
     "its directory is owned by another user"},
    {"a plug-in of another user's",
     {{"d", 0755}},
     "d",
     "d",
     0644,
     true,
     "it is owned by another user"},
    {"a plug-in writable by others",
     {{"d", 0755}},
     "d",
     "d",
     0666,
     false,
     "it is writable by others"},
    {"under a directory writable by others",
     {{"w", 0777}, {"w/d", 0755}},
     "w/d",
     "w/d",
     0644,
     false,
     "{}/w, a directory above it, is writable by others"},
    // As a mktemp -d directory under /tmp.
    {"under a sticky directory writable by others", {{"s", 01777}, {"s/d", 0755}}, "s/d", "s/d"},
    {"under a sticky directory above another open to all",
     {{"s", 01777}, {"s/t", 01777}, {"s/t/d", 0755}},
     "s/t/d",
     "s/t/d",
     0644,
     false,
     "{}/s, a directory above it, is writable by others"},
    {"under another user's sticky directory",
     {{"s", 01777, true}, {"s/d", 0755}},
     "s/d",
     "s/d",
     0644,
     false,
     "{}/s, a directory above it, is owned by another user"},
    {"in an unpacked tree's library directory",
     {{"usr", 0755}, {"usr/bin", 0755}, {unpacked_plugins.c_str(), 0755}},
     "usr/bin",
     unpacked_plugins.c_str()},
    {"in an unpacked tree's library directory writable by others",
     {{"usr", 0755}, {"usr/bin", 0755}, {unpacked_plugins.c_str(), 0777}},
     "usr/bin",
     unpacked_plugins.c_str(),
     0644,
     false,
     "its directory is writable by others"},
    {"in an unpacked tree whose program's directory is writable by others",
     {{"usr", 0755}, {"usr/bin", 0777}, {unpacked_plugins.c_str(), 0755}},
     "usr/bin",
     unpacked_plugins.c_str(),
     0644,
     false,
     "the program's directory is writable by others"},
};

class PlugInPlaces : public ::testing::Test {
  protected:
    temp_dir tmp;
    const std::string dir = fs::canonical(tmp.path()).string();
};

// Where a refusal is due, the file there is a planted one: it must never
// be loaded, and the run says why in one line, status 2; the rest of the
// program still works. Where none is, the real plug-in loads.
TEST_F(PlugInPlaces, APlugInLoadsOnlyWhereNoOtherUserCouldHavePutIt) {
    const bool root = ::geteuid() == 0;
    const std::string demo = tmp.put("demo.txt", picture::capture(picture::demo));
    int n = 0;
    for (const place_case &c : place_cases) {
        bool by_nobody = c.file_by_nobody;
        for (const place_dir &d : c.dirs)
            by_nobody = by_nobody || d.by_nobody;
        if (by_nobody && !root) continue; // only root can give a file away
        for (const plugin_kind &k : plugin_kinds) {
            SCOPED_TRACE(std::string(c.name) + ", " + k.file);
            const std::string top = dir + "/" + std::to_string(n++);
            make_place_dir(top, 0755, false);
            for (const place_dir &d : c.dirs)
                make_place_dir(top + "/" + d.path, d.mode, d.by_nobody);
            const std::string program_dir = top + "/" + c.program_dir;
            place_program(program_dir);
            const std::string plugin =
                fs::weakly_canonical(top + "/" + c.plugin_dir + "/" + k.file).string();
            fs::copy_file(c.reason ? PLANTED_PLUGIN : built_plugin(k), plugin);
            ASSERT_EQ(::chmod(plugin.c_str(), c.file_mode), 0);
            if (c.file_by_nobody) {
                ASSERT_EQ(::chown(plugin.c_str(), nobody_uid, nobody_uid), 0);
            }
            plugin_run r = plugin_reach(k, program_dir + "/delvaron", top);
            EXPECT_FALSE(r.planted_ran);
            if (!c.reason) {
                if (k.terminal) {
                    EXPECT_EQ(r.said, dumb_refusal);
                } else {
                    EXPECT_EQ(r.status, 0) << r.said;
                    EXPECT_TRUE(r.drew);
                }
                continue;
            }
            EXPECT_EQ(r.status, 2);
            std::string reason = c.reason;
            if (std::size_t at = reason.find("{}"); at != std::string::npos)
                reason.replace(at, 2, regex_literal(top));
            EXPECT_TRUE(std::regex_match(r.said, refusal(k, plugin, reason))) << r.said;
            run_result print = run({program_dir + "/delvaron", "--print", demo});
            EXPECT_EQ(print.status, 0) << print.err;
            EXPECT_EQ(print.out, picture::capture(picture::demo));
        }
    }
}

// A plug-in that is not a regular file of its own is refused before the
// loader opens it: a symbolic link, wherever it leads (the link's directory
// is not the file's); a FIFO, which would hold the loader's open for ever;
// a directory.
TEST_F(PlugInPlaces, APlugInThatIsNotARegularFileIsRefused) {
    struct odd_file {
        const char *name;
        void (*make)(const std::string &path, const std::string &planted);
        const char *reason;
    };
    const odd_file odd_files[] = {
        {"a symbolic link",
         [](const std::string &path, const std::string &planted) {
             fs::create_symlink(planted, path);
         },
         "it is a symbolic link"},
        {"a FIFO",
         [](const std::string &path, const std::string &) {
             ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
         },
         "it is not a regular file"},
        {"a directory",
         [](const std::string &path, const std::string &) { fs::create_directory(path); },
         "it is not a regular file"},
    };
    int n = 0;
    for (const odd_file &o : odd_files) {
        for (const plugin_kind &k : plugin_kinds) {
            SCOPED_TRACE(std::string(o.name) + ", " + k.file);
            const std::string top = dir + "/" + std::to_string(n++);
            make_place_dir(top, 0755, false);
            place_program(top);
            const std::string planted = top + "/planted.so";
            fs::copy_file(PLANTED_PLUGIN, planted);
            o.make(top + "/" + k.file, planted);
            plugin_run r = plugin_reach(k, top + "/delvaron", top);
            EXPECT_FALSE(r.planted_ran);
            EXPECT_EQ(r.status, 2);
            EXPECT_TRUE(std::regex_match(r.said, refusal(k, top + "/" + k.file, o.reason)))
                << r.said;
        }
    }
}

// Where the file's part that the loader maps ends: past the last byte of
// every segment it loads.
std::uintmax_t loaded_end(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    Elf64_Ehdr h{};
    f.read(reinterpret_cast<char *>(&h), sizeof h);
    std::uintmax_t end = 0;
    for (unsigned i = 0; i < h.e_phnum; ++i) {
        Elf64_Phdr p{};
        f.seekg(static_cast<std::streamoff>(h.e_phoff + i * sizeof p));
        f.read(reinterpret_cast<char *>(&p), sizeof p);
        if (p.p_type == PT_LOAD) end = std::max<std::uintmax_t>(end, p.p_offset + p.p_filesz);
    }
    return end;
}

// The real plug-in cut short: inside its ELF header, after its headers, and
// a byte short of all it maps, each is one line and status 2, never the
// loader's signal on the pages that are not there; cut only of what is not
// mapped, it still loads.
TEST_F(PlugInPlaces, ATruncatedPlugInIsOneLineAndStatusTwoNotASignal) {
    for (const plugin_kind &k : plugin_kinds) {
        const std::uintmax_t end = loaded_end(built_plugin(k));
        ASSERT_GT(end, 8192u) << k.file;
        ASSERT_LE(end, fs::file_size(built_plugin(k))) << k.file;
        for (std::uintmax_t keep : {std::uintmax_t{40}, std::uintmax_t{4096}, end - 1, end}) {
            SCOPED_TRACE(std::string(k.file) + " cut to " + std::to_string(keep) + " bytes");
            const std::string top = dir + "/" + std::to_string(keep) + (k.terminal ? "t" : "p");
            make_place_dir(top, 0755, false);
            place_program(top);
            const std::string plugin = top + "/" + k.file;
            fs::copy_file(built_plugin(k), plugin);
            fs::resize_file(plugin, keep);
            plugin_run r = plugin_reach(k, top + "/delvaron", top);
            if (keep == end) {
                EXPECT_EQ(r.said, k.terminal ? dumb_refusal : "");
                if (!k.terminal) {
                    EXPECT_TRUE(r.drew);
                }
                continue;
            }
            EXPECT_EQ(r.status, 2) << r.said;
            EXPECT_TRUE(
                std::regex_match(r.said, refusal(k, plugin,
                                                 keep < 64 ? "it is too short to be a shared object"
                                                           : "it is truncated: [^\r\n]*")))
                << r.said;
        }
    }
}

} // namespace

namespace {

// Once loaded, the plug-in is the loader's alone: no descriptor of the
// program's still leads to it, so that no name such as /proc/self/fd/N,
// which a picture or a capture may be written to, can reach the file.
TEST_F(PlugInPlaces, NoDescriptorOfALoadedPlugInStaysOpen) {
    pty_term t;
    ASSERT_TRUE(t.wait_row(25, picture::main_menu, 30s));
    const std::string fds = "/proc/" + std::to_string(t.pid()) + "/fd";
    int seen = 0;
    for (const auto &e : fs::directory_iterator(fds)) {
        std::error_code ec;
        const fs::path to = fs::read_symlink(e.path(), ec);
        if (ec) continue;
        ++seen;
        EXPECT_NE(to.filename(), "delvaron-terminal.so") << e.path() << " -> " << to;
    }
    EXPECT_GE(seen, 3); // the terminal, at least
}

} // namespace
