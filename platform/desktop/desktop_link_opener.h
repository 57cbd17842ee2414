#pragma once
// The desktop's link opener: hands an http or https address to the desktop's opener program
// (xdg-open) as one argument of an argument vector, started with posix_spawnp; no shell ever
// sees the address, so characters a shell would act on stay part of it.
//
// Store pages are opened as the store's https pages (https://play.google.com/...), which a
// desktop browser can show. Store-app schemes such as market:// have no handler on a desktop
// and are refused like every other scheme (file:, javascript:, ...), with a log line. So are
// an empty address, one without a host, and one holding control characters.
#include <sys/types.h>
#include <functional>
#include <string>
#include <vector>

#include "ports/link_opener.h"

namespace platform::desktop {

class DesktopLinkOpener final : public KorvanMobileAds::LinkOpener {
public:
    // Starts a program with this argument vector (argv[0] is the program, looked up on PATH);
    // false when it could not be started. Tests record instead of opening a browser.
    using Spawner = std::function<bool(const std::vector<std::string>& argv)>;

    // The opener program and how it is started; by default xdg-open through SpawnDetached.
    explicit DesktopLinkOpener(Spawner spawn = {}, std::string program = "xdg-open");
    ~DesktopLinkOpener() override;

    bool Open(const std::string& address) override;

    // Whether the address is one the opener hands over (see above).
    static bool Allowed(const std::string& address);

private:
    bool Spawn(const std::vector<std::string>& argv);
    void ReapFinished();

    Spawner spawn_;
    std::string program_;
    std::vector<pid_t> children_;  // opener processes not yet reaped
};

}  // namespace platform::desktop
