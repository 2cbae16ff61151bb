// The real binary run to its end by the benches, standard output to
// /dev/null, with its peak memory.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

struct quiet_run {
    bool ok;        // it ran and exited 0
    double peak_mb; // its peak resident memory
};

inline quiet_run run_quiet(const std::vector<std::string> &argv) {
    std::vector<char *> a;
    for (const std::string &s : argv)
        a.push_back(const_cast<char *>(s.c_str()));
    a.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int rc = posix_spawn(&pid, a[0], &fa, nullptr, a.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    int st = 0;
    rusage ru{};
    bool ok = rc == 0 && wait4(pid, &st, 0, &ru) == pid && WIFEXITED(st) && WEXITSTATUS(st) == 0;
    return {ok, static_cast<double>(ru.ru_maxrss) / 1024.0};
}
