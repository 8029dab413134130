// Feeds arbitrary project texts to tarnpack's project reader (JSON to
// settings): whatever the text, it must end in settings or a message, never
// a crash, a hang or a runaway allocation.
//
// The reader never reaches the file system: the files a project names come
// from a fake folder that serves names directly inside it and refuses any
// other path (absolute, "..", subfolders). Bytes after a zero byte in the
// input are the content of every file served; without them a movie gets a
// small sound SWF and any other file a short text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "project.h"

namespace {

const std::filesystem::path kRoot = "/nonexistent/tarn-project-fuzz";

// A one-frame movie (version 10, 550 x 400, a background colour).
const tarnpack::Bytes kMovie = {0x46, 0x57, 0x53, 0x0A, 0x1E, 0x00, 0x00, 0x00, 0x78, 0x00,
                                0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00, 0x00, 0x18, 0x01,
                                0x00, 0x43, 0x02, 0x33, 0x66, 0x99, 0x40, 0x00, 0x00, 0x00};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t zero = input.find('\0');
    const std::string_view json = input.substr(0, zero);
    const bool hasContent = zero != std::string_view::npos;
    const tarnpack::Bytes content = hasContent ? tarnpack::Bytes(data + zero + 1, data + size) : tarnpack::Bytes();

    const tarnpack::FileReader files = [&](const std::filesystem::path& path) -> tarnpack::Result<tarnpack::Bytes> {
        if (path.parent_path() != kRoot || !path.has_filename())
            return tarnpack::fail("refused: outside the project folder");
        if (hasContent)
            return content;
        if (path.extension() == ".swf")
            return kMovie;
        return tarnpack::Bytes {'t', 'e', 'x', 't'};
    };
    auto project = tarnpack::parseProject(json, kRoot, "fuzz.json", files);
    if (project) {
        // What the reader accepted, the settings writer takes.
        tarn::Bytes block;
        if (!project.value().serialize(block))
            std::abort();
    } else if (project.error().empty()) {
        std::abort();
    }
    return 0;
}
