#pragma once

#include <string_view>

namespace tavrimex {

// The banner's own texts. Their lengths keep every row of the box 45
// characters wide, so the right border stands under the right corner.
inline constexpr std::string_view kBannerName = "Tavrimex";
inline constexpr std::string_view kBannerCredit = "Caller log care!";
inline constexpr std::string_view kBannerVersion = "Version 3.2";
inline constexpr std::string_view kBannerDate = "March 1, 1995";
inline constexpr std::string_view kBannerNotice = "Never loses a line.";
static_assert(kBannerCredit.size() == 16);
static_assert(kBannerNotice.size() == 19);

}  // namespace tavrimex
