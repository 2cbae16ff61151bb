// The screen capture, into a temporary directory.
#include "scenario.h"
#include "util.h"

#include "platform/pc.h"
#include "script.h"

#include <climits>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class Capture : public ::testing::Test {
  protected:
    // What the file must hold: rows 1 to 24 of the screen as it stands.
    static std::string expected() {
        std::string s;
        for (int y = 1; y <= 24; ++y)
            s += row(y) + "\r\n";
        return s;
    }
    std::vector<std::string> save_as(const std::string &name) { return typed("S" + name + "\r"); }
    temp_dir tmp{true};
    const fs::path dir = tmp.path();
};

TEST_F(Capture, WritesTheStartupWorksheet) {
    EXPECT_FALSE(run_program(save_as("sheet.txt")));
    std::string file = slurp("sheet.txt");
    EXPECT_EQ(file.size(), 1968u);
    EXPECT_EQ(file, expected());
    EXPECT_EQ(
        capture_row(file, 12),
        "|DEVICE   | | |--wire-|   |--wire-|   |--wire-|   |--wire-|   |--wire-|         \r\n");
    EXPECT_EQ(capture_row(file, 24), std::string(80, ' ') + "\r\n");
    EXPECT_EQ(bells, 1); // success is silent
    EXPECT_EQ(row(25).substr(0, 8), "SELECT: ");
}

TEST_F(Capture, WritesTheDemonstrationAndOverwritesWithoutAsking) {
    EXPECT_FALSE(run_program(save_as("demo") + demo_keys() + save_as("demo")));
    std::string file = slurp("demo");
    EXPECT_EQ(file.size(), 1968u);
    EXPECT_EQ(file, expected());
    EXPECT_NE(file.find("pre amp"), std::string::npos);
}

TEST_F(Capture, PromptAndEntryOnTheCommandLine) {
    EXPECT_FALSE(run_program(typed("Sab")));
    EXPECT_EQ(row(25), "SAVE TO <DR:FILENAME.EXT>: ab" + std::string(51, ' '));
    EXPECT_TRUE(attrs_are(1, 25, 80, 7));
    EXPECT_EQ(cur_x, 30);
}

// The name prompt does not discard keys typed ahead of it.
TEST_F(Capture, ANameTypedAheadOfThePromptIsTaken) {
    EXPECT_FALSE(run_program({"Sahead.txt\r"}));
    EXPECT_EQ(slurp("ahead.txt").size(), 1968u);
}

TEST_F(Capture, NothingNamedCreatesNothing) {
    for (auto keys : {typed("S\r"), typed("Sname\x1b"), typed("S name\r")}) {
        EXPECT_FALSE(run_program(keys));
        EXPECT_TRUE(fs::is_empty(dir));
        EXPECT_EQ(bells, 1);
    }
}

TEST_F(Capture, TrailingBlanksAreNotPartOfTheName) {
    EXPECT_FALSE(run_program(save_as("a b  ")));
    EXPECT_TRUE(fs::exists("a b"));
    EXPECT_EQ(slurp("a b").size(), 1968u);
}

TEST_F(Capture, TwentyFifthCharacterRings) {
    std::string name(25, 'n');
    EXPECT_FALSE(run_program(save_as(name)));
    EXPECT_EQ(bells, 2);
    EXPECT_TRUE(fs::exists(name.substr(0, 24)));
}

// The command line as it stood during the pause that holds a message.
std::string message_line() {
    if (script_paused_ms() != 1500) return "no pause";
    return row_of(script_screens().at(script_screens().size() - 2), 25);
}

TEST_F(Capture, UnopenableNamesGiveTheCannotSaveMessage) {
    fs::create_directory("ro");
    { std::ofstream("ro/locked") << "x"; }
    fs::permissions("ro/locked", fs::perms::owner_read);
    for (std::string name : {"nodir/x", "ro/locked", "ro"}) {
        if (name == "ro/locked" && geteuid() == 0) continue; // root writes anyway
        EXPECT_FALSE(run_program(save_as(name)));
        EXPECT_EQ(message_line(),
                  "!! CANNOT SAVE TO: " + pad(name, 24) + " !!" + std::string(34, ' '))
            << name;
        EXPECT_EQ(bells, 2) << name;
    }
    EXPECT_EQ(slurp("ro/locked"), "x");
}

TEST_F(Capture, FullDeviceGivesTheFileDeviceError) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    EXPECT_FALSE(run_program(save_as("/dev/full")));
    EXPECT_EQ(message_line(), "!! FILE/DEVICE ERROR !! " + std::string(56, ' '));
    EXPECT_EQ(bells, 2);
}

// The file size limit, while it lives: a write past it fails with EFBIG,
// as on a full disk, instead of SIGXFSZ ending the tests.
class file_size_limit {
  public:
    explicit file_size_limit(rlim_t bytes) {
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit lim = old_;
        lim.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~file_size_limit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }
    file_size_limit(const file_size_limit &) = delete;
    file_size_limit &operator=(const file_size_limit &) = delete;

  private:
    rlimit old_{};
    void (*old_handler_)(int) = SIG_DFL;
};

// A save that fails half way (the disk full), as JSON or as a capture,
// leaves a file that was there as it was, through a link too, and no other
// file behind: a new name is not left half written.
TEST_F(Capture, AFailedSaveLeavesTheFileAsItWas) {
    const std::string chain =
        R"({"id": "A chain kept whole", "input": {"signal": 4, "noise": -120},)"
        R"( "devices": []})"
        "\n";
    // A .json name saves the worksheet as JSON, any other its capture.
    for (std::string name : {"chain.json", "link.json", "new.json", "new.txt"}) {
        SCOPED_TRACE(name);
        tmp.put("chain.json", chain);
        fs::remove("link.json");
        fs::create_symlink("chain.json", "link.json");
        {
            file_size_limit full(256); // the capture is 1968 bytes, the JSON 575
            EXPECT_FALSE(run_program(save_as(name)));
        }
        EXPECT_EQ(message_line(), "!! FILE/DEVICE ERROR !! " + std::string(56, ' '));
        EXPECT_EQ(bells, 2);
        EXPECT_EQ(slurp("chain.json"), chain);
        EXPECT_TRUE(fs::is_symlink("link.json"));
        EXPECT_EQ(names_in("."), (std::vector<std::string>{"chain.json", "link.json"}));
    }
}

// A save over a file replaces what it holds and nothing else: its mode
// stays, a link stays a link to it, and a link to nothing yet makes the
// file it names.
TEST_F(Capture, ASaveOverAFileKeepsItsModeAndItsLinks) {
    struct kept_case {
        std::string name;   // what is typed
        std::string file;   // the file that gets the capture
        fs::perms mode;     // the file's before, none: not there
        fs::perms mode_now; // and after
        std::vector<std::pair<std::string, std::string>> links; // a link, what it names
    };
    const fs::perms rw = fs::perms::owner_read | fs::perms::owner_write;
    const fs::perms g_r = fs::perms::group_read, o_r = fs::perms::others_read;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const fs::perms made = fs::perms(0666 & ~mask);
    const kept_case cases[] = {
        {"private.txt", "private.txt", rw, rw, {}},
        {"shared.txt", "shared.txt", rw | g_r | o_r, rw | g_r | o_r, {}},
        {"link.txt", "d/target.txt", rw | g_r, rw | g_r, {{"link.txt", "d/target.txt"}}},
        {"l2", "d/target.txt", rw, rw, {{"l2", "l1"}, {"l1", dir.string() + "/d/target.txt"}}},
        {"dangling", "d/new.txt", fs::perms::none, made, {{"dangling", "d/new.txt"}}},
    };
    for (const kept_case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all("d");
        fs::create_directory("d");
        if (c.mode != fs::perms::none) {
            tmp.put(c.file, "older");
            fs::permissions(c.file, c.mode);
        }
        for (const auto &[link, to] : c.links)
            fs::create_symlink(to, link);
        EXPECT_FALSE(run_program(save_as(c.name)));
        EXPECT_EQ(bells, 1);
        EXPECT_EQ(slurp(c.file), expected());
        EXPECT_EQ(fs::symlink_status(c.file).permissions(), c.mode_now);
        for (const auto &[link, to] : c.links) {
            EXPECT_TRUE(fs::is_symlink(link)) << link;
            EXPECT_EQ(fs::read_symlink(link), to) << link;
            fs::remove(link);
        }
        fs::remove(c.file);
        EXPECT_EQ(names_in("."), std::vector<std::string>{"d"});
        EXPECT_TRUE(fs::is_empty("d"));
    }
}

// Where no file can be made beside it (its directory takes none) a file
// that may be written is written in place; one that may not, or a
// directory that is not there, cannot be saved to. As nobody when run by
// root, who writes anywhere.
TEST_F(Capture, WithoutATemporaryTheFileIsWrittenInPlaceOrRefused) {
    fs::create_directory("ro");
    tmp.put("ro/open.txt", "older");
    tmp.put("ro/locked.txt", "older");
    fs::permissions("ro/locked.txt", fs::perms::owner_read | fs::perms::others_read);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown("ro/open.txt", 65534, 65534), 0);
        ASSERT_EQ(::chown("ro/locked.txt", 65534, 65534), 0);
    }
    fs::permissions(dir, fs::perms(0755));
    fs::permissions("ro", fs::perms(0555));
    unprivileged nobody;
    if (::faccessat(AT_FDCWD, "ro", W_OK, AT_EACCESS) == 0)
        GTEST_SKIP() << "a directory that takes files anyway";
    EXPECT_FALSE(run_program(save_as("ro/open.txt")));
    EXPECT_EQ(bells, 1);
    EXPECT_EQ(slurp("ro/open.txt"), expected());
    for (std::string name : {"ro/locked.txt", "ro/new.txt"}) {
        EXPECT_FALSE(run_program(save_as(name)));
        EXPECT_EQ(message_line(),
                  "!! CANNOT SAVE TO: " + pad(name, 24) + " !!" + std::string(34, ' '))
            << name;
        EXPECT_EQ(bells, 2) << name;
    }
    EXPECT_EQ(slurp("ro/locked.txt"), "older");
    EXPECT_EQ(names_in("ro"), (std::vector<std::string>{"locked.txt", "open.txt"}));
}

// Run by root, a file replaced keeps its owner and group.
TEST_F(Capture, ASaveOverAnothersFileKeepsItsOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root gives a file to another";
    tmp.put("theirs.txt", "older");
    ASSERT_EQ(::chown("theirs.txt", 1234, 5678), 0);
    ASSERT_EQ(::chmod("theirs.txt", 04640), 0);
    EXPECT_FALSE(run_program(save_as("theirs.txt")));
    EXPECT_EQ(slurp("theirs.txt"), expected());
    struct stat st {};
    ASSERT_EQ(::stat("theirs.txt", &st), 0);
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 5678u);
    EXPECT_EQ(st.st_mode & 07777, 04640u);
}

// A device is written in place, and stays the device it was.
TEST_F(Capture, ADeviceIsWrittenInPlace) {
    if (!fs::is_character_file("/dev/null")) GTEST_SKIP() << "no /dev/null";
    EXPECT_FALSE(run_program(save_as("/dev/null")));
    EXPECT_EQ(bells, 1);
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_TRUE(fs::is_empty(dir));
}

} // namespace
