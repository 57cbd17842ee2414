#pragma once
// Which addresses the browser's link opener hands to window.open: http and https with a host,
// nothing with control characters (the same rule the desktop's opener applies), so a bad
// remote configuration cannot open "javascript:" or "data:" pages.
#include <string_view>

namespace platform::web {

bool OpenableAddress(std::string_view address);

}  // namespace platform::web
