#pragma once
// Small helpers shared by the game's components.
#include <string>

class Extension {
public:
    // Zero-padded decimal text: "-" for negatives, then zeros up to `stringlength` digits
    // (the sign does not count), then the digits. ConvertToStt(7, 3) is "007".
    static std::string ConvertToStt(int number, int stringlength);
};
