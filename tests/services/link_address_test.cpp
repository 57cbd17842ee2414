// What the link openers (window.open in the browser, xdg-open on the desktop, the activity in
// the Android package) agree to open: a bad remote configuration must not be able to open
// script, local or other apps' pages; store links only where a store app answers them.
#include <gtest/gtest.h>

#include "ports/link_opener.h"

namespace {

TEST(IsOpenableAddress, OnlyWebAddressesWithAHostAndStoreLinksWhereAsked) {
    const struct {
        const char* address;
        bool openable;
        bool openableWithStore;
    } cases[] = {
        {"https://play.google.com/store/apps/details?id=com.example", true, true},
        {"HTTP://Example.com", true, true},
        {"http://localhost:8080/x#y", true, true},
        {"javascript:alert(1)", false, false},
        {"data:text/html,<script>alert(1)</script>", false, false},
        {"file:///etc/passwd", false, false},
        {"market://details?id=x", false, true},
        {"https://", false, false},
        {"https:///etc/passwd", false, false},
        {"https://?q", false, false},
        {"https:\\\\evil.example", false, false},
        {"//example.com", false, false},
        {" https://example.com", false, false},
        {"https://example.com/\nSet-Cookie: x", false, false},
        {"", false, false},
        {"MARKET://details?id=com.example", false, true},
        {"market://search?q=dice", false, true},
        {"market://", false, false},
        {"market:///details", false, false},
        {"market:details?id=x", false, false},
        {"market://details?id=x\r\nX", false, false},
        {"intent://details?id=x#Intent;scheme=market;end", false, false},
        {"content://downloads/1", false, false},
        {"amzn://apps/android?p=x", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KorvanMobileAds::IsOpenableAddress(c.address), c.openable) << c.address;
        EXPECT_EQ(KorvanMobileAds::IsOpenableAddress(c.address, true), c.openableWithStore)
            << c.address << " (store links)";
    }
}

}  // namespace
