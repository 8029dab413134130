/*
 * Reads and writes whole files for tarnpack, with paths carried as UTF-8 by reinterpreting bytes
 * as char8_t. readFile reads in 64 KiB chunks. writeFileAtomically writes its parts to a randomly
 * named temporary file beside the target, lets an optional check inspect it, then renames it over
 * the target. Each failure message quotes the path and adds the reason from errno or the
 * filesystem error. Any failure after the temporary file may exist removes it first.
 */
#include "files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <system_error>

namespace tarnpack {

namespace fs = std::filesystem;

namespace {

// Lets File close its stream when it goes out of scope, so the early returns below never leave a
// handle open.
struct FileClose {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileClose>;

// On Windows the wide-character open takes the path's native UTF-16 form, so non-ASCII names open.
// Binary modes keep the bytes unchanged.
std::FILE* openFile(const fs::path& path, bool write)
{
#ifdef _WIN32
    return _wfopen(path.c_str(), write ? L"wb" : L"rb");
#else
    return std::fopen(path.c_str(), write ? "wb" : "rb");
#endif
}

std::string quoted(const fs::path& path)
{
    return "'" + pathToUtf8(path) + "'";
}

std::string reason(int error)
{
    // An errno of 0 means the failing call gave no reason, so "unknown error" is used instead of
    // strerror(0)'s text.
    return error ? std::strerror(error) : "unknown error";
}

} // namespace

fs::path pathFromUtf8(std::string_view text)
{
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

std::string pathToUtf8(const fs::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

Result<Bytes> readFile(const fs::path& path)
{
    std::error_code ec;
    if (fs::is_directory(path, ec))
        return fail("cannot read " + quoted(path) + ": it is a folder");
    // Cleared so that a stale errno from an earlier call is not reported if the open fails without
    // setting one.
    errno = 0;
    File file(openFile(path, false));
    if (!file)
        return fail("cannot read " + quoted(path) + ": " + reason(errno));
    Bytes bytes;
    unsigned char chunk[64 * 1024];
    for (;;) {
        // A short read means end of file or an error, and ferror below tells them apart. Example:
        // a 100 KiB file reads 65536 bytes, then 36864 and stops.
        const std::size_t n = std::fread(chunk, 1, sizeof chunk, file.get());
        bytes.insert(bytes.end(), chunk, chunk + n);
        if (n < sizeof chunk)
            break;
    }
    if (std::ferror(file.get()))
        return fail("cannot read " + quoted(path) + ": " + reason(errno));
    return bytes;
}

Status writeFileAtomically(const fs::path& target, std::span<const std::span<const std::uint8_t>> parts,
                           const FileCheck& check)
{
    std::error_code ec;
    if (fs::is_directory(target, ec))
        return fail("cannot write " + quoted(target) + ": it is a folder");
    // The temporary file sits in the target's folder so the final rename stays within one folder.
    // A bare file name uses the current folder.
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::random_device random;
    fs::path temporary;
    // Each attempt appends ".tarnpack-<random>.tmp" to the target's file name. It gives up after
    // 101 names that all exist.
    for (int attempt = 0;; ++attempt) {
        temporary =
            folder / (target.filename().native() + fs::path(".tarnpack-" + std::to_string(random()) + ".tmp").native());
        if (!fs::exists(temporary, ec))
            break;
        if (attempt == 100)
            return fail("cannot write " + quoted(target) + ": no free name for a temporary file");
    }

    // Removes the temporary file, ignoring any error, and returns the failure. Every failure from
    // here on goes through it.
    auto discard = [&](std::string message) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return fail(std::move(message));
    };
    {
        errno = 0;
        File file(openFile(temporary, true));
        if (!file)
            return fail("cannot write " + quoted(target) + ": " + reason(errno));
        for (const auto& part : parts) {
            if (!part.empty() && std::fwrite(part.data(), 1, part.size(), file.get()) != part.size()) {
                const int error = errno;
                // Closes the stream before removing the file it writes.
                file.reset();
                return discard("cannot write " + quoted(target) + ": " + reason(error));
            }
        }
        // The stream is closed through release so that the result can be checked. Buffered data
        // may only reach the disk here, so a failed close counts as a failed write.
        const int closed = std::fclose(file.release());
        if (closed != 0)
            return discard("cannot write " + quoted(target) + ": " + reason(errno));
    }
    // The check sees only the closed, complete file. Its message is passed on unchanged.
    if (check) {
        Status checked = check(temporary);
        if (!checked)
            return discard(checked.error());
    }
    // std::filesystem::rename replaces an existing file at target.
    fs::rename(temporary, target, ec);
    if (ec)
        return discard("cannot write " + quoted(target) + ": " + ec.message());
    return ok();
}

} // namespace tarnpack
