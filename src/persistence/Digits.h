#pragma once
// Decimal digits for the date-time and time-span texts.
#include <cstdint>
#include <string>

namespace chimney::digits {

// Appends `value` in decimal, padded with leading zeros to at least `width` digits.
inline void Append(std::string& out, std::uint64_t value, int width) {
    char buffer[24];
    int length = 0;
    do {
        buffer[length++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int i = length; i < width; ++i) out.push_back('0');
    while (length > 0) out.push_back(buffer[--length]);
}

}  // namespace chimney::digits
