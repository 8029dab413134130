// as2c command line: compiles one ActionScript 2 file to a one-frame SWF, or
// to a DoAction tag alone.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "compiler.h"

namespace {

// Accepts an optional '#' followed by exactly six hex digits in either case, and packs them as
// 0xRRGGBB, so '#ff8000' gives 0xFF8000. Any other input returns false and leaves out unchanged.
bool parseColour(const std::string& text, uint32_t& out)
{
    std::string t = text;
    if (!t.empty() && t[0] == '#')
        t.erase(0, 1);
    if (t.size() != 6)
        return false;
    uint32_t v = 0;
    for (char c : t) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        v = v * 16 + static_cast<uint32_t>(d);
    }
    out = v;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace tarn::as2c;
    CLI::App app {"as2c: compiles ActionScript 2 to an AVM1 movie"};
    // The background is taken as text and only converted by parseColour after option parsing, so a
    // bad value gets the message below.
    std::string input, output, background = "FFFFFF";
    MovieOptions movie;
    bool tagOnly = false;
    bool noPool = false;
    app.add_option("input", input, "ActionScript 2 source file (UTF-8)")->required();
    app.add_option("-o,--output", output, "the SWF to write")->required();
    // The lower bound is kMinSwfVersion, so the movie's version always has every action the
    // compiler emits.
    app.add_option("--swf-version", movie.version, "SWF version of the movie")
        ->check(CLI::Range(kMinSwfVersion, 255))
        ->capture_default_str();
    app.add_option("--width", movie.width, "stage width in pixels")->check(CLI::Range(1, 8191))->capture_default_str();
    app.add_option("--height", movie.height, "stage height in pixels")
        ->check(CLI::Range(1, 8191))
        ->capture_default_str();
    app.add_option("--background", background, "background colour, RRGGBB")->capture_default_str();
    app.add_flag("--doaction", tagOnly, "write only the DoAction tag, for embedding in another movie");
    app.add_flag("--no-constant-pool", noPool, "push every string inline");
    // CLI11_PARSE returns from main by itself on --help or on a bad option.
    CLI11_PARSE(app, argc, argv);

    // Exit code 2 marks a bad option value. Code 1 marks a failure to read, compile or write.
    if (!parseColour(background, movie.background)) {
        std::cerr << "as2c: --background: expected six hexadecimal digits (RRGGBB), got '" << background << "'\n";
        return 2;
    }
    // Binary mode passes the bytes to the lexer unaltered, line endings included.
    std::ifstream in(input, std::ios::binary);
    if (!in) {
        std::cerr << "as2c: cannot read " << input << "\n";
        return 1;
    }
    std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    CompileOptions options;
    options.constantPool = !noPool;
    CompileResult r = compile(source, input, options);
    if (!r.ok()) {
        std::cerr << r.error->toString() << "\n";
        return 1;
    }
    // With --doaction, the version, size and background options have no effect.
    std::vector<uint8_t> bytes = tagOnly ? doActionTag(r.actions) : writeMovie(r.actions, movie);
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing before the check makes a failed flush count as a write failure, as does a file that
    // never opened.
    out.close();
    if (!out) {
        std::cerr << "as2c: cannot write " << output << "\n";
        return 1;
    }
    return 0;
}
