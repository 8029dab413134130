// Feeds arbitrary source text to as2c. Whatever the input, the compiler must
// end with either actions or a diagnostic that points into the source (line
// and column from 1, the line not past the last one): never a crash, a hang
// or runaway recursion. Compiled actions must end with the End action.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "as2c/compiler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view source(reinterpret_cast<const char*>(data), size);
    auto r = tarn::as2c::compile(source, "fuzz.as");
    if (r.ok()) {
        if (r.actions.empty() || r.actions.back() != 0x00)
            std::abort();
        auto movie = tarn::as2c::writeMovie(r.actions, {});
        if (movie.size() < r.actions.size())
            std::abort();
    } else {
        long lines = 1;
        for (char c : source)
            if (c == '\n')
                ++lines;
        if (r.error->line < 1 || r.error->line > lines || r.error->column < 1)
            std::abort();
        if (r.error->message.empty())
            std::abort();
    }
    return 0;
}
