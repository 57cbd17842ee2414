// Prints what the VAST reader makes of an ad server's answer, as JSON (vast/vast_report.h), so
// other clients' readings can be compared with it (tests/vast-peer).
//
//   vast_dump [--banner] [--box W H] [--map URL FILE]... (FILE | --tag URL)
//
// FILE is the top answer; --tag starts from an address instead. Every address the chain asks
// for is answered from the --map pairs; any other address fails as an unreachable server would.
// The clock is a fake one that never moves, so the time budget never runs out.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "vast/vast_report.h"
#include "vast/vast_resolver.h"

namespace {

bool ReadFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    out = text.str();
    return true;
}

int Usage() {
    std::fprintf(stderr, "usage: vast_dump [--banner] [--box W H] [--map URL FILE]... (FILE | --tag URL)\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> files;
    std::string top;
    std::string tag;
    vast::ResolveOptions options;
    options.media.width = 1080;
    options.media.height = 1920;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--banner") {
            options.kind = vast::AdKind::kNonLinear;
        } else if (arg == "--box" && i + 2 < argc) {
            options.media.width = std::atoi(argv[i + 1]);
            options.media.height = std::atoi(argv[i + 2]);
            i += 2;
        } else if (arg == "--map" && i + 2 < argc) {
            files[argv[i + 1]] = argv[i + 2];
            i += 2;
        } else if (arg == "--tag" && i + 1 < argc) {
            tag = argv[++i];
        } else if (!arg.empty() && arg[0] != '-' && top.empty()) {
            top = arg;
        } else {
            return Usage();
        }
    }
    if (top.empty() == tag.empty()) return Usage();

    const vast::FetchFunction fetch = [&files](const std::string& url, std::chrono::milliseconds) {
        vast::FetchResult result;
        const auto found = files.find(url);
        if (found == files.end()) {
            result.error = "no answer for " + url;
        } else if (!ReadFile(found->second, result.body)) {
            result.error = "cannot read " + found->second;
        } else {
            result.ok = true;
        }
        return result;
    };
    const auto start = std::chrono::steady_clock::now();
    const vast::SteadyClock clock = [start] { return start; };

    vast::ResolveResult result;
    if (!tag.empty()) {
        result = vast::ResolveTag(tag, fetch, clock, options);
    } else {
        std::string body;
        if (!ReadFile(top, body)) {
            std::fprintf(stderr, "vast_dump: cannot read %s\n", top.c_str());
            return 1;
        }
        result = vast::ResolveDocument(body, fetch, clock, options);
    }
    std::cout << vast::ReportJson(result) << "\n";
    return 0;
}
