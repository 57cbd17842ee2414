#include "shell/extension.h"

#include <cstdint>

std::string Extension::ConvertToStt(int number, int stringlength) {
    // Widen first: the magnitude of the most negative int does not fit in an int.
    const std::int64_t value = number;
    const std::string digits = std::to_string(value < 0 ? -value : value);
    std::string text = value < 0 ? "-" : "";
    if (static_cast<int>(digits.size()) < stringlength) text.append(static_cast<std::size_t>(stringlength) - digits.size(), '0');
    text += digits;
    return text;
}
