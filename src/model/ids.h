#pragma once

#include <string>
#include <string_view>

namespace murafel {

inline constexpr std::string_view kIdAlphabet = "0123456789abcdefghijklmnopqrstuvwxyz";
inline constexpr std::size_t kIdLength = 16;

// A fresh identifier: 16 characters drawn uniformly from kIdAlphabet.
std::string newId();

}  // namespace murafel
