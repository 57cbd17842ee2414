// The app killed (SIGKILL) at random moments and opened again, over and over on one data
// folder: whatever moment the kill lands on, the run that comes back is one the game had
// shown settled, never a board in the middle of a merge, and the stored file always reads.
//
// Each start of the simulator plays on from where the last one was killed. It logs every run
// it keeps before writing it (HEPTAD_TRACE_RUN_SAVES), so the test knows what the file can
// hold: the last kept state, or the one before it when the kill came between the line and the
// end of that frame's write.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSaving = "RunKeeper: saving the run: ";
constexpr std::string_view kRestored = "RunKeeper: restored the run: ";
constexpr std::string_view kNothingKept = "nothing is kept";
constexpr std::string_view kUnreadable = "RunKeeper: the saved run ";

// What the store holds after an event: a run (its description) or none.
using Kept = std::optional<std::string>;

struct Start {
    Kept restored;
    std::vector<Kept> events;  // in order: each run kept, or none for a run that ended or began
    int unreadable = 0;
    std::string log;
};

Start ReadLog(const fs::path& file) {
    Start s;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        s.log += line + "\n";
        if (line.rfind(kRestored, 0) == 0)
            s.restored = line.substr(kRestored.size());
        else if (line.rfind(kSaving, 0) == 0)
            s.events.emplace_back(line.substr(kSaving.size()));
        else if (line.rfind("RunKeeper: ", 0) == 0 && line.find(kNothingKept) != std::string::npos)
            s.events.emplace_back();
        else if (line.rfind(kUnreadable, 0) == 0)
            ++s.unreadable;
    }
    return s;
}

int CountSaves(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) n += line.rfind(kSaving, 0) == 0;
    return n;
}

// Starts the simulator on `data` with its log in `logFile`; returns its pid.
pid_t StartSim(const fs::path& data, const fs::path& logFile, unsigned seed) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    std::FILE* log = std::freopen(logFile.c_str(), "w", stderr);
    if (!log) _exit(126);
    std::freopen("/dev/null", "w", stdout);
    ::setenv("HEPTAD_TRACE_RUN_SAVES", "1", 1);
    const std::string seedText = std::to_string(seed);
    const std::string dataText = data.string();
    ::execl(HEPTAD_SIM_PATH, HEPTAD_SIM_PATH, "--data", dataText.c_str(), "--lesson-played", "--runs", "1000000",
            "--seed", seedText.c_str(), "--log", static_cast<char*>(nullptr));
    _exit(127);
}

std::string Show(const Kept& k) { return k ? *k : std::string("(nothing)"); }

// A settled board holds no three orthogonally touching dice of one value: the resolver merges
// any group it makes before the board comes to rest. `kept` begins "cells <25 digits>".
bool HasGroupOfThree(const std::string& kept) {
    constexpr int kSide = 5;
    const std::string cells = kept.substr(6, kSide * kSide);
    std::vector<int> group(cells.size(), -1);
    for (int start = 0; start < kSide * kSide; ++start) {
        if (cells[start] == '0' || group[start] >= 0) continue;
        std::vector<int> todo{start};
        group[start] = start;
        int size = 0;
        while (!todo.empty()) {
            const int c = todo.back();
            todo.pop_back();
            ++size;
            const int x = c % kSide, y = c / kSide;
            for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                const int nx = x + dx, ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= kSide || ny >= kSide) continue;
                const int n = nx + ny * kSide;
                if (group[n] < 0 && cells[n] == cells[start]) {
                    group[n] = start;
                    todo.push_back(n);
                }
            }
        }
        if (size >= 3) return true;
    }
    return false;
}

}  // namespace

TEST(KillAndReopen, TheRestoredRunIsAlwaysOneShownSettled) {
    const fs::path root = fs::temp_directory_path() / ("heptad-kill-" + std::to_string(::getpid()));
    fs::remove_all(root);
    const fs::path data = root / "data";
    fs::create_directories(data);

    // HEPTAD_KILL_STARTS=N runs a longer search (1500 starts take under two minutes).
    const int kStarts = std::getenv("HEPTAD_KILL_STARTS") ? std::atoi(std::getenv("HEPTAD_KILL_STARTS")) : 30;
    std::mt19937 random(20261224);
    Kept lastKept;        // what the previous start left in the store, if its last write landed
    Kept beforeLastKept;  // what it held before that write
    int restores = 0;
    for (int start = 0; start < kStarts; ++start) {
        const fs::path logFile = root / ("start-" + std::to_string(start) + ".log");
        const pid_t pid = StartSim(data, logFile, static_cast<unsigned>(start + 1));
        ASSERT_GT(pid, 0);
        // The kill lands after a random number of kept runs and a random few more moments:
        // between two saves, in the middle of a merge, or during a write.
        const int saves = std::uniform_int_distribution<int>(1, 40)(random);
        const auto pause = std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(random));
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int status = 0;
        bool exited = false;
        while (CountSaves(logFile) < saves && std::chrono::steady_clock::now() < giveUp) {
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                exited = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_FALSE(exited) << "start " << start << " ended by itself:\n" << ReadLog(logFile).log;
        std::this_thread::sleep_for(pause);
        ::kill(pid, SIGKILL);
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "start " << start << " ended before the kill (status " << status << "):\n"
            << ReadLog(logFile).log;

        const Start s = ReadLog(logFile);
        EXPECT_EQ(s.unreadable, 0) << "start " << start << " found a saved run it could not read:\n" << s.log;
        if (start > 0) {
            EXPECT_TRUE(s.restored == lastKept || s.restored == beforeLastKept)
                << "start " << start << " restored " << Show(s.restored) << "; the store could hold only "
                << Show(lastKept) << " or " << Show(beforeLastKept);
        }
        if (s.restored) {
            EXPECT_FALSE(HasGroupOfThree(*s.restored))
                << "start " << start << " restored a board mid-merge: " << *s.restored;
        }
        restores += s.restored.has_value();
        // What this start leaves behind for the next one.
        std::vector<Kept> states{s.restored};
        states.insert(states.end(), s.events.begin(), s.events.end());
        lastKept = states.back();
        beforeLastKept = states.size() >= 2 ? states[states.size() - 2] : states.back();
    }
    EXPECT_GT(restores, kStarts / 2) << "most starts should find a run to play on";
    fs::remove_all(root);
}
