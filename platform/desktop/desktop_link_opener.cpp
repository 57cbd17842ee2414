#include "platform/desktop/desktop_link_opener.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <utility>

#include "engine/log.h"

extern char** environ;

namespace platform::desktop {

namespace {

// Whether `program` names something that can be run: a path, or a name found on PATH. Checked
// before the spawn because a spawn whose exec fails may still report success on some systems
// (the child then just exits with 127), which would hide a missing opener.
bool Runnable(const std::string& program) {
    if (program.empty()) return false;
    if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::string_view dirs = path ? path : "/usr/bin:/bin";
    while (true) {
        const std::size_t colon = dirs.find(':');
        const std::string_view dir = dirs.substr(0, colon);
        std::filesystem::path candidate = dir.empty() ? std::filesystem::path(".") : std::filesystem::path(dir);
        candidate /= program;
        if (::access(candidate.c_str(), X_OK) == 0) return true;
        if (colon == std::string_view::npos) return false;
        dirs.remove_prefix(colon + 1);
    }
}

}  // namespace

DesktopLinkOpener::DesktopLinkOpener(Spawner spawn, std::string program)
    : spawn_(std::move(spawn)), program_(std::move(program)) {}

DesktopLinkOpener::~DesktopLinkOpener() { ReapFinished(); }

bool DesktopLinkOpener::Allowed(const std::string& address) { return KorvanMobileAds::IsOpenableAddress(address); }

bool DesktopLinkOpener::Open(const std::string& address) {
    if (!Allowed(address)) {
        engine::LogLine(std::string("Link opener: refused \"") + address +
                        "\" (only http and https addresses are opened)");
        return false;
    }
    ReapFinished();
    // "--" is not passed: xdg-open takes exactly one argument, and an address that starts
    // with a scheme can never be read as an option.
    const std::vector<std::string> argv{program_, address};
    const bool started = spawn_ ? spawn_(argv) : Spawn(argv);
    if (!started) engine::LogLine(std::string("Link opener: could not start ") + program_ + " for \"" + address + "\"");
    return started;
}

bool DesktopLinkOpener::Spawn(const std::vector<std::string>& argv) {
    if (!Runnable(argv[0])) {
        engine::LogLine(std::string("Link opener: ") + argv[0] + " was not found");
        return false;
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
    if (rc != 0) {
        engine::LogLine(std::string("Link opener: posix_spawnp failed: ") + std::strerror(rc));
        return false;
    }
    children_.push_back(pid);
    return true;
}

void DesktopLinkOpener::ReapFinished() {
    // The opener hands the page to the browser and exits; collect it without waiting.
    std::erase_if(children_, [](pid_t pid) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        return r == pid || r < 0;
    });
}

}  // namespace platform::desktop
