#pragma once

#include <cstdint>
#include <vector>

namespace tarn::as2c {

struct MovieOptions {
    int version = 8;
    int width = 550; // pixels
    int height = 400;
    uint32_t background = 0xFFFFFF; // RRGGBB
    double frameRate = 24;
};

// A DoAction tag (long form when the actions need it) holding the given
// action bytes, which end with the End action.
std::vector<uint8_t> doActionTag(const std::vector<uint8_t>& actions);

// An uncompressed (FWS) one-frame movie: FileAttributes from version 8 on,
// SetBackgroundColor, the DoAction, ShowFrame, End.
std::vector<uint8_t> writeMovie(const std::vector<uint8_t>& actions, const MovieOptions& options);

} // namespace tarn::as2c
