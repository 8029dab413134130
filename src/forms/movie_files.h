// The files through which a form's movie reaches its player: the copies of
// the bootstrap movie and of the form's own movie that older movies are
// started from, and the paths that the player's resource requests resolve
// to.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarn {

// The six bytes of the bootstrap movie that each form's copy replaces with
// its index in six decimal digits.
inline constexpr std::string_view kFormIndexPlaceholder = "!}id}!";

// The virtual host of the program's own files: a request for
// "http://app/NAME" is answered with the file NAME in the working directory.
inline constexpr std::u16string_view kReservedUrlPrefix = u"http://app/";

// Writes index as six zero-padded digits over the first placeholder in
// movie. False, leaving movie unchanged, when there is no placeholder or the
// index does not fit six digits (the copy must keep its length).
bool stampFormIndex(std::span<std::uint8_t> movie, std::int32_t index);

// The stage a movie plays on: its frame size in twips, its frame rate (8.8
// fixed point) and its background colour (0xRRGGBB; white, the players'
// own, when the movie sets none).
struct MovieStage {
    std::int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    std::uint16_t frameRate = 0;
    std::uint32_t background = 0xFFFFFF;
    bool operator==(const MovieStage&) const = default;
};

// The stage of a movie file; nullopt when its header cannot be read. A
// movie whose tags are damaged past the header still has its frame size and
// rate, with a white background.
std::optional<MovieStage> movieStage(std::span<const std::uint8_t> movie);

// Older movies play in level 1 of the bootstrap copy, and the player takes
// the stage from level 0: the copy is given the form's movie's stage by
// writing it over its frame size, frame rate and SetBackgroundColor record,
// keeping its length. False, leaving copy unchanged, when the copy is not an
// uncompressed movie whose frame size has 31-bit fields and which sets its
// background before its first frame.
bool stampStage(std::span<std::uint8_t> copy, const MovieStage& stage);

// "~swdN.swf" and "~swdN.dat" for a form, N being its index plus one.
std::u16string bootstrapCopyName(std::int32_t formIndex);
std::u16string formMovieName(std::int32_t formIndex);

// The file a resource request of the movie names. After the reserved prefix
// the rest is a path below the working directory; a "file://" URL is a path
// below the working directory with "/" written as "\" (one slash after the
// scheme or three name the same file), except that one naming a drive
// ("file:///C:/x") is taken as it stands. Anything else is
// returned unchanged.
std::u16string resolveResourcePath(std::u16string_view url, std::u16string_view workingDirectory);

} // namespace tarn
