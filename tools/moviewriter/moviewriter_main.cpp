// tarn-moviewriter DESCRIPTION OUTPUT.swf
// Writes a test movie from a description (see movie_writer.h for the syntax).
#include "movie_writer.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv)
{
    // A wrong argument count exits with 2; read, parse and write failures exit with 1.
    if (argc != 3) {
        std::fprintf(stderr, "usage: tarn-moviewriter DESCRIPTION OUTPUT.swf\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "tarn-moviewriter: cannot read %s\n", argv[1]);
        return 1;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    tarn::moviewriter::MovieDescription described;
    std::string error;
    // "actions" files are read from the description's folder.
    std::string folder(argv[1]);
    // Both separators are looked for. A bare file name gives an empty folder, which
    // parseDescription reads as the working directory.
    std::size_t slash = folder.find_last_of("/\\");
    folder = slash == std::string::npos ? std::string() : folder.substr(0, slash);
    if (!tarn::moviewriter::parseDescription(text, described, error, folder)) {
        std::fprintf(stderr, "tarn-moviewriter: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::vector<std::uint8_t> bytes = tarn::moviewriter::writeMovie(described);
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // A failed open or write leaves the stream failed, so this one test covers all of them.
    if (!out.flush()) {
        std::fprintf(stderr, "tarn-moviewriter: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
