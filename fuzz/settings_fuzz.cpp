// Fuzzes the settings block reader with whole files: the marker scan, the
// parse, every accessor that decodes a payload, and writing a block that
// loaded and reading it back.
//
// While a load runs, the sanitizer's allocation hook refuses any single
// allocation larger than a small multiple of the input (the parsed record
// holds UTF-16 texts and per-entry bookkeeping, so it may outgrow the bytes
// that encode it, but never follows a count or length the input cannot hold).
#include "settings/project_settings.h"

#include <sanitizer/allocator_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

std::size_t allocationLimit = 0; // 0: no limit

void checkAllocation(const volatile void*, std::size_t size)
{
    if (allocationLimit != 0 && size > allocationLimit)
        __builtin_trap();
}

void ignoreFree(const volatile void*) { }

const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks(checkAllocation, ignoreFree);

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    (void)hooksInstalled;
    tarn::ProjectSettings settings;
    tarn::LoadError error;
    allocationLimit = 8 * size + 64 * 1024;
    const bool loaded = settings.loadFromMemory({data, size}, &error);
    allocationLimit = 0;
    if (!loaded)
        return 0;

    tarn::Bytes out;
    settings.splashImage(out);
    settings.trayIconImage(out);
    for (const auto& form : settings.forms) {
        form.movieVersion();
        form.movieBytes(out);
        form.previewMovie(out);
        form.shapeImageBytes(out);
    }
    for (const auto& module : settings.modules)
        module.unscrambledCopy(out);
    for (const auto& [name, file] : settings.files)
        file.unscrambledCopy(out);
    for (const auto& [name, value] : settings.variables)
        settings.variable(name);
    for (const auto& [name, value] : settings.secureVariables)
        settings.secureVariable(name);

    // What loaded and can be written must read back and write the same bytes.
    tarn::Bytes block;
    if (settings.serialize(block)) {
        tarn::ProjectSettings again;
        tarn::Bytes second;
        if (!again.loadFromMemory(block) || !again.serialize(second) || second != block)
            std::abort();
    }
    return 0;
}
