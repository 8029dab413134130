// The SWF reader takes movies from the settings block and from wherever a
// movie loads them: any bytes must give a movie or an error, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "swf/swf_movie.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tarn::swf::Movie movie;
    tarn::swf::Header header;
    std::string error;
    if (tarn::swf::readMovie(data, size, movie, error)) {
        for (const tarn::swf::Frame& f : movie.frames)
            (void)f.scripts.size();
    }
    tarn::swf::readHeader(data, size, header, error);
    return 0;
}
