#pragma once
// Reads the options of heptad and heptad-sim. A value that does not fit says which value and
// why ("--seed abc: not a number"); the program prints that and a pointer to --help and stops.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace app {

struct GameOptions;

// Why `url` cannot be a configuration address (only http and https with a host are taken, as
// the web page takes them); nothing when it can.
std::optional<std::string> ConfigUrlProblem(std::string_view url);

// HEPTAD_CONFIG_URL held to the same rule: the line to print when it is set and does not fit.
std::optional<std::string> EnvironmentConfigUrlError(std::string_view program);

class CommandLine {
public:
    CommandLine(std::string program, int argc, const char* const* argv);

    // Moves to the next argument; false once they are all read or one was wrong.
    bool Next();
    const std::string& Option() const { return option_; }
    bool Is(std::string_view name) const { return option_ == name; }

    // The value after the current option. Each records an error and returns nothing when the
    // value is missing or does not fit.
    std::optional<std::string> Text();  // any text but an empty one
    std::optional<std::uint64_t> Whole(std::uint64_t least, std::uint64_t most);
    std::optional<double> Number(double least, double most, bool leastIncluded = true);
    std::optional<std::string> ConfigUrl();

    // The current option is not one of the program's.
    void Unknown();

    bool Failed() const { return !error_.empty(); }
    const std::string& Program() const { return program_; }
    // "heptad: --seed abc: not a number", ready to print.
    std::string ErrorText() const;

private:
    const char* TakeValue();
    void Fail(std::string message);

    std::string program_;
    int argc_;
    const char* const* argv_;
    int next_ = 1;
    std::string option_;
    std::string error_;
};

// HEPTAD_VAST_TAG held to the configuration address's rule: the line to print when it is set
// and does not fit.
std::optional<std::string> EnvironmentVastTagError(std::string_view program);
// The VAST tag of a run: --vast-tag, else a fitting HEPTAD_VAST_TAG, else empty.
std::string VastTagOf(const GameOptions& options);

// Reads the current option when it is one every program shares: --data-dir DIR (also --data),
// --seed N, --config-url URL, --vast-tag URL, --log. False when it is another one.
bool ReadGameOption(CommandLine& args, GameOptions& options);

// After the last option: false, with the line printed on stderr, when a value did not fit or
// HEPTAD_CONFIG_URL (read when no --config-url came and `environmentUrl` is set) is no
// configuration address.
bool OptionsFit(const CommandLine& args, const GameOptions& options, bool environmentUrl = true);

}  // namespace app
