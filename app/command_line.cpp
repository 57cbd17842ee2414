/*
 * Turns argv into typed option values one option at a time, keeping what went wrong as a message
 * rather than printing or throwing on the spot. A caller loops on Next, compares the current
 * option with Is and calls a value reader, which consumes the following argument through
 * TakeValue. A recorded error ends the loop, because Next then returns false, and OptionsFit,
 * called after it, prints the message. Addresses from options and from the environment pass
 * through the same check, ConfigUrlProblem.
 */
#include "app/command_line.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/game_options.h"

namespace app {
namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// std::to_string gives six decimals, so 0.5 arrives as "0.500000" and 10 as "10.000000". Zeros are
// stripped only as far as the point, which keeps 10 from shrinking to 1; the point itself goes
// last.
std::string Shown(double v) {
    std::string s = std::to_string(v);
    while (s.size() > 1 && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

}  // namespace

std::optional<std::string> ConfigUrlProblem(std::string_view url) {
    const std::size_t colon = url.find(':');
    // Without a colon the scheme stays empty and fails the next test, so the code below it can
    // rely on a real colon position.
    const std::string scheme = colon == std::string_view::npos ? std::string() : Lower(url.substr(0, colon));
    if (scheme != "http" && scheme != "https") return std::string("not an http or https address");
    const std::string_view rest = url.substr(colon + 1);
    if (rest.substr(0, 2) != "//" || rest.size() == 2 || rest[2] == '/' || rest[2] == '?' || rest[2] == '#')
        return std::string("an http or https address needs a host");
    // The cast matters where char is signed: bytes of 0x80 and up would be negative and wrongly
    // count as control characters.
    for (const char c : url)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f)
            return std::string("spaces or control characters in the address");
    return std::nullopt;
}

std::optional<std::string> EnvironmentConfigUrlError(std::string_view program) {
    const char* env = std::getenv("HEPTAD_CONFIG_URL");
    if (!env || !*env) return std::nullopt;
    const std::optional<std::string> problem = ConfigUrlProblem(env);
    if (!problem) return std::nullopt;
    return std::string(program) + ": HEPTAD_CONFIG_URL " + env + ": " + *problem + "\n";
}

std::optional<std::string> EnvironmentVastTagError(std::string_view program) {
    const char* env = std::getenv("HEPTAD_VAST_TAG");
    if (!env || !*env) return std::nullopt;
    const std::optional<std::string> problem = ConfigUrlProblem(env);
    if (!problem) return std::nullopt;
    return std::string(program) + ": HEPTAD_VAST_TAG " + env + ": " + *problem + "\n";
}

// The option's tag needs no check here, since ReadGameOption stores it only after ConfigUrl
// accepted it. An environment value that does not fit counts as no tag.
std::string VastTagOf(const GameOptions& options) {
    if (!options.vastTag.empty()) return options.vastTag;
    const char* env = std::getenv("HEPTAD_VAST_TAG");
    if (!env || !*env || ConfigUrlProblem(env)) return {};
    return env;
}

CommandLine::CommandLine(std::string program, int argc, const char* const* argv)
    : program_(std::move(program)), argc_(argc), argv_(argv) {}

bool CommandLine::Next() {
    if (Failed() || next_ >= argc_) return false;
    option_ = argv_[next_++];
    return true;
}

// Takes the next argument whatever it looks like, so "--data-dir --log" makes "--log" the folder.
// The pointer refers into argv.
const char* CommandLine::TakeValue() {
    if (next_ >= argc_) {
        Fail(option_ + ": needs a value");
        return nullptr;
    }
    return argv_[next_++];
}

void CommandLine::Fail(std::string message) {
    // The first error wins; later ones are dropped.
    if (error_.empty()) error_ = std::move(message);
}

std::optional<std::string> CommandLine::Text() {
    const char* value = TakeValue();
    if (!value) return std::nullopt;
    if (!*value) {
        Fail(option_ + " '': empty");
        return std::nullopt;
    }
    return std::string(value);
}

std::optional<std::uint64_t> CommandLine::Whole(std::uint64_t least, std::uint64_t most) {
    const char* value = TakeValue();
    if (!value) return std::nullopt;
    const std::string shown = option_ + " " + (*value ? value : "''");
    const std::string range = "a whole number from " + std::to_string(least) + " to " + std::to_string(most);
    bool digits = *value != '\0';
    // strtoull would accept leading spaces and signs and wrap "-1" round to a huge value, so
    // anything but plain digits is refused first.
    for (const char* p = value; *p; ++p) digits = digits && *p >= '0' && *p <= '9';
    if (!digits) {
        const bool negative = value[0] == '-' && value[1] >= '0' && value[1] <= '9';
        Fail(shown + (negative ? ": must be " + range : ": not a number"));
        return std::nullopt;
    }
    // strtoull reports overflow only through errno and returns the largest value, which would pass
    // as a seed when `most` is UINT64_MAX.
    errno = 0;
    const unsigned long long n = std::strtoull(value, nullptr, 10);
    if (errno == ERANGE || n < least || n > most) {
        Fail(shown + ": must be " + range);
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(n);
}

std::optional<double> CommandLine::Number(double least, double most, bool leastIncluded) {
    const char* value = TakeValue();
    if (!value) return std::nullopt;
    const std::string shown = option_ + " " + (*value ? value : "''");
    char* end = nullptr;
    errno = 0;
    const double v = *value ? std::strtod(value, &end) : 0.0;
    // The empty value is tested first because `end` is still null then. isfinite turns away "inf",
    // "nan" and overflows such as 1e999.
    if (!*value || end == value || *end != '\0' || !std::isfinite(v)) {
        Fail(shown + ": not a number");
        return std::nullopt;
    }
    const bool above = leastIncluded ? v >= least : v > least;
    if (!above || v > most) {
        // An infinite `most` means no upper bound: for a least of 0, not included, the text reads
        // "must be more than 0".
        const std::string bound = std::isinf(most) ? (leastIncluded ? "at least " : "more than ") + Shown(least)
                                                   : "from " + Shown(least) + " to " + Shown(most);
        Fail(shown + ": must be " + bound);
        return std::nullopt;
    }
    return v;
}

std::optional<std::string> CommandLine::ConfigUrl() {
    const char* value = TakeValue();
    if (!value) return std::nullopt;
    if (const std::optional<std::string> problem = ConfigUrlProblem(value)) {
        Fail(option_ + " " + value + ": " + *problem);
        return std::nullopt;
    }
    return std::string(value);
}

void CommandLine::Unknown() { Fail("unknown option '" + option_ + "'"); }

std::string CommandLine::ErrorText() const {
    return program_ + ": " + error_ + "\nRun '" + program_ + " --help' for the options.\n";
}

// True means the option was recognised, even if its value was bad; the field then keeps its
// earlier value and args holds the error.
bool ReadGameOption(CommandLine& args, GameOptions& options) {
    if (args.Is("--data-dir") || args.Is("--data")) {
        if (auto v = args.Text()) options.dataFolder = *v;
    } else if (args.Is("--seed")) {
        if (auto v = args.Whole(0, UINT64_MAX)) options.seed = *v;
    } else if (args.Is("--config-url")) {
        if (auto v = args.ConfigUrl()) options.configUrl = *v;
    } else if (args.Is("--vast-tag")) {
        if (auto v = args.ConfigUrl()) options.vastTag = *v;
    } else if (args.Is("--log")) {
        options.echoLog = true;
    } else {
        return false;
    }
    return true;
}

bool OptionsFit(const CommandLine& args, const GameOptions& options, bool environmentUrl) {
    if (args.Failed()) {
        std::fputs(args.ErrorText().c_str(), stderr);
        return false;
    }
    // The address from the environment is held to the same rule as the option's.
    if (environmentUrl && !options.configUrl) {
        if (const auto error = EnvironmentConfigUrlError(args.Program())) {
            std::fputs(error->c_str(), stderr);
            return false;
        }
    }
    if (options.vastTag.empty()) {
        if (const auto error = EnvironmentVastTagError(args.Program())) {
            std::fputs(error->c_str(), stderr);
            return false;
        }
    }
    return true;
}

}  // namespace app
