// What the link openers (window.open in the browser, xdg-open on the desktop) agree to open:
// a bad remote configuration must not be able to open script or local pages.
#include <gtest/gtest.h>

#include "ports/link_opener.h"

namespace {

TEST(IsOpenableAddress, OnlyWebAddressesWithAHost) {
    const struct {
        const char* address;
        bool openable;
    } cases[] = {
        {"https://play.google.com/store/apps/details?id=com.example", true},
        {"HTTP://Example.com", true},
        {"http://localhost:8080/x#y", true},
        {"javascript:alert(1)", false},
        {"data:text/html,<script>alert(1)</script>", false},
        {"file:///etc/passwd", false},
        {"market://details?id=x", false},
        {"https://", false},
        {"https:///etc/passwd", false},
        {"https://?q", false},
        {"https:\\\\evil.example", false},
        {"//example.com", false},
        {" https://example.com", false},
        {"https://example.com/\nSet-Cookie: x", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(KorvanMobileAds::IsOpenableAddress(c.address), c.openable) << c.address;
}

}  // namespace
