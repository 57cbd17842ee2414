/*
 * Builds the child's argument and environment arrays, spawns it with its standard streams
 * redirected, waits for it to end and then reads the two output files into the result. The call
 * blocks until the program exits, and no time limit is applied. The string vectors own the text
 * that the pointer arrays refer to, so they must outlive the spawn.
 */
#pragma once
// Runs one of the real programs with arguments and extra environment, and hands back its exit
// code and what it wrote on stdout and stderr (through files, so a chatty program never blocks
// on a full pipe).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_folder.h"

extern char** environ;

namespace apptest {

using heptad::testing::ReadWhole;
using heptad::testing::TempFolder;

struct ProgramResult {
    // Stays -1 when the spawn itself fails.
    int exitCode = -1;
    std::string out;
    std::string err;
};

// `env`: NAME=value entries put before the inherited ones; "NAME=" with nothing after it
// removes NAME from the inherited environment.
inline ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                                const std::vector<std::string>& env = {}) {
    // Gives each call in this process its own folder name, even from several threads.
    static std::atomic<int> runs{0};
    const TempFolder io("heptad-run-" + std::to_string(++runs));
    const std::string outPath = (io.path() / "out").string();
    const std::string errPath = (io.path() / "err").string();

    std::vector<std::string> argStore{program};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> envStore;
    std::vector<std::string> removed;
    for (const std::string& e : env) {
        if (!e.empty() && e.back() == '=')
            removed.push_back(e);
        else
            envStore.push_back(e);
    }
    // The name keeps its '=', so "HOME=/root" is compared as "HOME=" and cannot match
    // "HOMEPAGE=x". Entries kept here join envStore too, so the first of two inherited duplicates
    // wins.
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool drop = false;
        for (const std::string& r : removed) drop = drop || name == r;
        for (const std::string& mine : envStore) drop = drop || mine.compare(0, name.size(), name) == 0;
        if (!drop) envStore.push_back(entry);
    }
    // Pointers are taken only now that envStore has stopped growing; a later push_back could move
    // the strings and leave them dangling.
    std::vector<char*> envp;
    for (std::string& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    ProgramResult r;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        // A signal can interrupt the wait, which is then simply repeated.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        // Death by signal follows the shell's convention: signal 9 gives 137.
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    r.out = ReadWhole(outPath);
    r.err = ReadWhole(errPath);
    return r;
}

// A final newline adds no empty line: "a\nb\n" gives two lines, and empty text gives none.
inline std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace apptest
