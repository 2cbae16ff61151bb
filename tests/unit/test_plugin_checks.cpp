// The checks made on a plug-in before it is loaded: who could have changed
// the directories it is reached through, as seen by one user or another;
// whether its ELF headers promise more of the file than there is; and the
// loading itself, one plug-in after another.
#include "base/elf_check.h"
#include "base/plugin.h"
#include "base/safe_place.h"
#include "util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

namespace {

// Most of these tests compare a sentence of refusal, empty when the thing is accepted, with the
// exact text expected. Directories are made for real under a temporary one, with the mode and
// owner each table row gives, and judged on behalf of a given uid. File ownership and type are
// judged from a stat structure filled in by hand. ELF images are built whole in memory, spoiled by
// one small change, written out and checked through a descriptor. The last test loads three copies
// of one plug-in in turn and tells them apart by their addresses.
constexpr uid_t nobody_uid = 65534, someone_uid = 4242;

// A parent must come before its child in a row, since each entry is made with a single mkdir. The
// owner's uid is used as the group too, and is root's unless given.
struct made_dir {
    const char *path;
    mode_t mode;
    uid_t owner = 0;
};

// Directories under the test's own, the last the one checked, as uid.
struct place_check {
    std::vector<made_dir> dirs;
    // The uid on whose behalf the directory is judged. It is only passed as an argument: the test
    // itself stays root.
    uid_t as;
    const char *expected; // with {} for the test's directory
};

// In a sticky directory only an entry's owner, the directory's owner or root may rename or remove
// the entry. So a sticky parent open to others is accepted above a directory that root or the user
// owns, but not when the parent belongs to a third user. Nor does the sticky bit excuse the
// directory checked, where others could still add files, or a parent whose child is itself
// writable by others: with s and s/t both 01777, s is the one named.
const place_check place_checks[] = {
    {{{"d", 0755}}, 0, ""},
    {{{"d", 0755}}, someone_uid, ""},            // root's
    {{{"d", 0755, nobody_uid}}, nobody_uid, ""}, // the user's own
    {{{"d", 0755, nobody_uid}}, someone_uid, "its directory is owned by another user"},
    {{{"d", 0757}}, 0, "its directory is writable by others"},
    {{{"d", 0775}}, 0, "its directory is writable by its group"},
    {{{"d", 01777}}, 0, "its directory is writable by others"},
    {{{"g", 0770}, {"g/d", 0755}}, 0, "{}/g, a directory above it, is writable by its group"},
    {{{"w", 0777}, {"w/d", 0755}}, 0, "{}/w, a directory above it, is writable by others"},
    {{{"s", 01777}, {"s/d", 0755}}, 0, ""},
    {{{"s", 01770}, {"s/d", 0755}}, 0, ""},
    {{{"s", 01777, nobody_uid}, {"s/d", 0755, nobody_uid}}, nobody_uid, ""},
    {{{"s", 01777, nobody_uid}, {"s/d", 0755}},
     0,
     "{}/s, a directory above it, is owned by another user"},
    {{{"s", 01777}, {"s/d", 0755, nobody_uid}},
     someone_uid,
     "its directory is owned by another user"},
    {{{"s", 01777}, {"s/t", 01777}, {"s/t/d", 0755}},
     0,
     "{}/s, a directory above it, is writable by others"},
    {{{"s", 01777}, {"s/t", 0755}, {"s/t/d", 0755}}, 0, ""},
};

TEST(PlugInChecks, ADirectoryIsSafeOnlyIfNoOtherUserCanChangeWhatItHolds) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a directory to another user";
    int n = 0;
    for (const place_check &c : place_checks) {
        temp_dir tmp;
        // Resolved first, so that the path put in place of {} has no symbolic link in it.
        const std::string top = std::filesystem::canonical(tmp.path()).string();
        std::string last;
        for (const made_dir &d : c.dirs) {
            last = top + "/" + d.path;
            ASSERT_EQ(::mkdir(last.c_str(), 0700), 0) << last;
            // The umask cuts down the mode given to mkdir but not the one given to chmod: under
            // 022, a 0777 would be made 0755 and the row would test nothing.
            ASSERT_EQ(::chmod(last.c_str(), d.mode), 0);
            ASSERT_EQ(::chown(last.c_str(), d.owner, d.owner), 0);
        }
        SCOPED_TRACE("case " + std::to_string(n++) + ": " + last + " as uid " +
                     std::to_string(c.as));
        std::string expected = c.expected;
        if (std::size_t at = expected.find("{}"); at != std::string::npos)
            expected.replace(at, 2, top);
        // O_PATH gives a descriptor that names the directory without opening it for reading.
        int fd = ::open(last.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(unsafe_directory(fd, last, "its directory", c.as), expected);
        ::close(fd);
    }
}

TEST(PlugInChecks, AFileIsSafeOnlyIfRegularAndOnlyItsOwnersToChange) {
    // Zeroed, so the file starts out as root's, which any user accepts.
    struct stat st {};
    st.st_mode = S_IFREG | 0644;
    EXPECT_EQ(unsafe_file(st, someone_uid), "");
    st.st_uid = someone_uid;
    EXPECT_EQ(unsafe_file(st, someone_uid), "");
    EXPECT_EQ(unsafe_file(st, nobody_uid), "it is owned by another user");
    st.st_uid = 0;
    st.st_mode = S_IFREG | 0646;
    EXPECT_EQ(unsafe_file(st, 0), "it is writable by others");
    st.st_mode = S_IFREG | 0664;
    EXPECT_EQ(unsafe_file(st, 0), "it is writable by its group");
    // Owner and permissions are ones accepted above, so only the type can be the reason for
    // refusal.
    for (mode_t type : {S_IFDIR, S_IFIFO, S_IFCHR, S_IFBLK, S_IFSOCK}) {
        st.st_mode = type | 0644;
        EXPECT_EQ(unsafe_file(st, 0), "it is not a regular file") << type;
    }
}

// A small shared object as the loader sees it: the ELF header, two loaded
// segments, and as many bytes as they take.
struct tiny_elf {
    ElfW(Ehdr) h{};
    ElfW(Phdr) ph[2]{};
    // Exactly where the second segment ends, 0x200 + 0x100, so that one byte less cuts it short.
    std::size_t size = 0x300;

    tiny_elf() {
        // This machine's, taken from the test program's own header.
        int fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
        // EXPECT and not ASSERT, which returns from the function and so cannot be used in a
        // constructor.
        EXPECT_EQ(::pread(fd, &h, sizeof h, 0), static_cast<ssize_t>(sizeof h));
        ::close(fd);
        // Only the fields set from here on describe this image; the others, the section header's
        // among them, stay the test program's.
        h.e_type = ET_DYN;
        h.e_phoff = sizeof h;
        h.e_phentsize = sizeof(ElfW(Phdr));
        h.e_phnum = 2;
        ph[0].p_type = PT_LOAD;
        ph[0].p_offset = 0;
        ph[0].p_filesz = ph[0].p_memsz = 0x200;
        ph[1].p_type = PT_LOAD;
        ph[1].p_offset = 0x200;
        ph[1].p_filesz = ph[1].p_memsz = 0x100;
    }

    std::string bytes() const {
        // Room for all the headers even when size is less, or the copies below would run past the
        // buffer; the resize then cuts the image to the size asked for, down to nothing.
        std::string b(std::max(size, sizeof h + sizeof ph), '\0');
        std::memcpy(b.data(), &h, sizeof h);
        // Placed right after the ELF header whatever e_phoff says, so a case that changes e_phoff
        // changes only what the header claims.
        std::memcpy(b.data() + sizeof h, ph, sizeof ph);
        b.resize(size);
        return b;
    }
};

struct elf_case {
    const char *name;
    // Applied to a fresh tiny_elf before its bytes are taken, so no case sees another's change.
    void (*change)(tiny_elf &);
    const char *expected;
};

const elf_case elf_cases[] = {
    {"whole", [](tiny_elf &) {}, ""},
    {"a byte past its segments", [](tiny_elf &e) { e.size = 0x301; }, ""},
    {"a segment a byte short", [](tiny_elf &e) { e.size = 0x2ff; },
     "it is truncated: a segment it loads ends past the end of the file"},
    {"cut after its headers", [](tiny_elf &e) { e.size = 0x100; },
     "it is truncated: a segment it loads ends past the end of the file"},
    {"a segment whose end wraps around",
     [](tiny_elf &e) {
         // The offset is 9 below the type's wrap-around, so adding 16 gives 7, well inside the
         // file: a check that merely compared the sum with the size would let it through.
         e.ph[1].p_offset = ~ElfW(Off){0} - 8;
         e.ph[1].p_filesz = 16;
     },
     "it is truncated: a segment it loads ends past the end of the file"},
    {"cut inside its program headers", [](tiny_elf &e) { e.size = sizeof e.h + 8; },
     "it is truncated: its program headers end past the end of the file"},
    {"program headers past its end", [](tiny_elf &e) { e.h.e_phoff = 0x2f0; },
     "it is truncated: its program headers end past the end of the file"},
    {"cut inside its ELF header", [](tiny_elf &e) { e.size = sizeof e.h - 1; },
     "it is too short to be a shared object"},
    {"empty", [](tiny_elf &e) { e.size = 0; }, "it is too short to be a shared object"},
    {"not ELF", [](tiny_elf &e) { e.h.e_ident[EI_MAG1] = 'F'; }, "it is not an ELF file"},
    {"of the other class",
     [](tiny_elf &e) {
         // Flipped from what this machine has, so the case holds on either class.
         e.h.e_ident[EI_CLASS] = e.h.e_ident[EI_CLASS] == ELFCLASS64 ? ELFCLASS32 : ELFCLASS64;
     },
     "it is built for another machine"},
    {"of the other byte order",
     [](tiny_elf &e) {
         e.h.e_ident[EI_DATA] = e.h.e_ident[EI_DATA] == ELFDATA2LSB ? ELFDATA2MSB : ELFDATA2LSB;
     },
     "it is built for another machine"},
    {"for another machine",
     [](tiny_elf &e) { e.h.e_machine = e.h.e_machine == EM_S390 ? EM_X86_64 : EM_S390; },
     "it is built for another machine"},
    {"a program", [](tiny_elf &e) { e.h.e_type = ET_EXEC; }, "it is not a shared object"},
    {"an object file", [](tiny_elf &e) { e.h.e_type = ET_REL; }, "it is not a shared object"},
    {"no program headers", [](tiny_elf &e) { e.h.e_phnum = 0; },
     "its program headers are not ones this machine loads"},
    {"program headers of another size", [](tiny_elf &e) { e.h.e_phentsize = 32; },
     "its program headers are not ones this machine loads"},
    {"nothing to load",
     [](tiny_elf &e) {
         e.ph[0].p_type = PT_NOTE;
         e.ph[1].p_type = PT_NOTE;
     },
     "it has no segment to load"},
    // Only what is loaded must be in the file.
    {"a note past its end",
     [](tiny_elf &e) {
         // The first segment is still loaded, so the file is not refused for having nothing to
         // load.
         e.ph[1].p_type = PT_NOTE;
         e.ph[1].p_offset = 0x1000;
     },
     ""},
};

TEST(PlugInChecks, ASharedObjectIsRefusedUnlessAllItLoadsIsInTheFile) {
    temp_dir tmp;
    for (const elf_case &c : elf_cases) {
        SCOPED_TRACE(c.name);
        tiny_elf e;
        c.change(e);
        const std::string bytes = e.bytes();
        const std::string path = tmp.put("x.so", bytes);
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // The size is that of the bytes just written, so it agrees with the file.
        EXPECT_EQ(unmappable(fd, static_cast<off_t>(bytes.size())), c.expected);
        ::close(fd);
    }
}

// Each plug-in is loaded as itself, though one loaded before it stays: the
// loader, which takes an object already loaded under the same name for the
// one asked for, never sees two of them under one name.
TEST(PlugInChecks, EachPlugInIsLoadedAsItselfWhileAnotherStaysLoaded) {
    temp_dir tmp;
    const std::string dir = std::filesystem::canonical(tmp.path()).string() + "/";
    const std::string ran = dir + "ran";
    // Set before the first load, because the plug-in's constructor runs during it.
    ASSERT_EQ(::setenv("DELVARON_PLANTED", ran.c_str(), 1), 0);
    std::vector<const void *> tables;
    for (const char *file : {"first.so", "second.so", "third.so"}) {
        SCOPED_TRACE(file);
        // The same library each time, so the copies differ in file name alone.
        std::filesystem::copy_file(PLANTED_PLUGIN, dir + file);
        std::string why;
        const void *t = plugin_open_in(dir, file, "planted_entry", 1, "planted plug-in", why);
        EXPECT_NE(t, nullptr) << why;
        // Removing the file both proves that this load made it and clears it for the next: left in
        // place, it would pass for the next constructor's.
        EXPECT_TRUE(std::filesystem::remove(ran)) << "its constructor did not run";
        for (const void *before : tables)
            EXPECT_NE(t, before);
        // Kept for the rounds after: had the loader handed back an earlier copy, its table would
        // have an address already in this list.
        tables.push_back(t);
    }
    ::unsetenv("DELVARON_PLANTED");
}

} // namespace
