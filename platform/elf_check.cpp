// Reading a shared object's ELF and program headers from its descriptor,
// to refuse one that the loader could not map whole.
#include "platform/elf_check.h"

#include <elf.h>
#include <link.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

// The program's own ELF header, which the linker places at the start of its
// image: what a plug-in must match to be of this machine.
extern const ElfW(Ehdr) __ehdr_start __attribute__((visibility("hidden")));

namespace {

bool read_at(int fd, void *to, std::size_t n, std::uint64_t at) {
    return pread(fd, to, n, static_cast<off_t>(at)) == static_cast<ssize_t>(n);
}

} // namespace

std::string unmappable(int fd, off_t size) {
    const ElfW(Ehdr) &own = __ehdr_start;
    const auto end = static_cast<std::uint64_t>(size < 0 ? 0 : size);
    ElfW(Ehdr) h{};
    if (end < sizeof h || !read_at(fd, &h, sizeof h, 0))
        return "it is too short to be a shared object";
    if (std::memcmp(h.e_ident, ELFMAG, SELFMAG) != 0) return "it is not an ELF file";
    if (h.e_ident[EI_CLASS] != own.e_ident[EI_CLASS] ||
        h.e_ident[EI_DATA] != own.e_ident[EI_DATA] || h.e_machine != own.e_machine)
        return "it is built for another machine";
    if (h.e_type != ET_DYN) return "it is not a shared object";
    if (h.e_phentsize != sizeof(ElfW(Phdr)) || h.e_phnum == 0 || h.e_phnum == PN_XNUM)
        return "its program headers are not ones this machine loads";
    const std::uint64_t table = std::uint64_t{h.e_phnum} * h.e_phentsize;
    if (h.e_phoff > end || table > end - h.e_phoff)
        return "it is truncated: its program headers end past the end of the file";
    std::vector<ElfW(Phdr)> ph(h.e_phnum);
    if (!read_at(fd, ph.data(), table, h.e_phoff)) return "its program headers cannot be read";
    bool loads = false;
    for (const ElfW(Phdr) & p : ph) {
        if (p.p_type != PT_LOAD) continue;
        loads = true;
        if (p.p_offset > end || p.p_filesz > end - p.p_offset)
            return "it is truncated: a segment it loads ends past the end of the file";
    }
    return loads ? "" : "it has no segment to load";
}
