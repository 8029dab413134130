// The virtual names under which movies are handed to the player from memory.
//
// A movie served from memory is given to the control as a path that names
// no real file: a virtual folder holding a marker and the movie's number,
// then a fixed file name. Whatever the control later asks for under that
// folder (the movie itself, or a file beside it by a relative name) is
// recognised by the marker, in either slash direction and inside a URL.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarn::player {

// Set as the movie just before each memory path; it never loads.
inline constexpr std::u16string_view kDummyMovieUrl = u"file://AGKJGSAKLHASKLASKLSAKLKLSAKLAKLL.swf";
inline constexpr std::u16string_view kMemoryFolder = u"Z:\\FromMemory\\";
inline constexpr std::u16string_view kMemoryMarker = u"D7BAED74924D435D84DB8A1E89E7AE3A";
inline constexpr std::u16string_view kMemoryMovieName = u"4BC37A1F293B47169DBC8019C50075F5.swf";

struct MemoryPath {
    uint32_t number = 0;
    std::u16string relative; // with "/" separators
    bool operator==(const MemoryPath&) const = default;
};

// "Z:\FromMemory\<marker>\<number>\<movie name>".
std::u16string memoryMoviePath(uint32_t number);

// The movie number and the name relative to the movie's folder, or nothing
// for a text that is not a memory path (no marker, or no decimal number
// between the two slashes that follow it).
std::optional<MemoryPath> parseMemoryPath(std::u16string_view text);

// Two memory paths match when their numbers and relative names are equal;
// two other texts when they are equal. A memory path never matches another text.
bool memoryPathsMatch(std::u16string_view a, std::u16string_view b);

} // namespace tarn::player
