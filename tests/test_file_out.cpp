// The file written whole: where its temporary goes, what it is named, and
// that nothing is changed before the end.
#include "util.h"

#include "chain/file_out.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class FileOut : public ::testing::Test {
  protected:
    temp_dir tmp;
    const std::string dir = tmp.path();
};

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

} // namespace
