// The test-movie writer: turns a readable description into a SWF file that
// the stand-in control plays (and real players accept, skipping the script).
//
// Description syntax, one directive per line; "#" starts a comment line:
//
//   version 10             SWF version byte (default 10)
//   size 400 300           stage size in pixels (default 550 400)
//   sizebits 31            bits per field of the frame-size record, 1 to
//                          31 (default: the fewest that hold the size); 31
//                          leaves room to write any other size over it
//   rate 24                frames per second, fractions allowed (default 24)
//   background #336699     SetBackgroundColor (none by default)
//   attributes as3 network FileAttributes flags by name, or a number
//   compress zlib          CWS instead of FWS ("compress none" is the default)
//   frame [LABEL]          starts a frame, with an optional FrameLabel
//   script TEXT            one line of the stand-in's script for the current
//                          frame, taken verbatim (a first frame is opened
//                          when none was)
//   actions FILE.as        ActionScript 2 for the current frame, compiled by
//                          as2c (docs/as2-subset.md) into a DoAction tag;
//                          FILE is relative to the description's folder.
//                          Needs version 7 or later
//
// A description without frames gives one empty frame.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarn::moviewriter {

struct FrameDescription {
    std::string label;
    std::vector<std::string> scriptLines;
    std::vector<std::vector<std::uint8_t>> actions; // compiled DoAction bodies, in order
};

struct MovieDescription {
    bool compress = false;
    std::uint8_t version = 10;
    int width = 550;
    int height = 400;
    int sizeBits = 0; // 0: the fewest that hold the size
    double rate = 24;
    std::optional<std::uint32_t> background; // 0xRRGGBB
    std::optional<std::uint32_t> attributes;
    std::vector<FrameDescription> frames;
};

// Parses a description. On failure error names the line and the problem.
// baseDir is the folder that "actions" files are read from (the working
// directory when empty).
bool parseDescription(std::string_view text, MovieDescription& out, std::string& error,
                      const std::string& baseDir = {});

// The SWF bytes: FileAttributes first when given, then SetBackgroundColor,
// then per frame FrameLabel, the DoAction tags, the script tag and
// ShowFrame, then End.
std::vector<std::uint8_t> writeMovie(const MovieDescription& described);

} // namespace tarn::moviewriter
