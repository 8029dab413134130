// File access for tarnpack: UTF-8 paths, whole-file reads with the system's
// reason for a failure, and writes that replace their target only once the
// new content is complete.
#pragma once

#include "result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarnpack {

using Bytes = std::vector<std::uint8_t>;

std::filesystem::path pathFromUtf8(std::string_view text);
std::string pathToUtf8(const std::filesystem::path& path);

// The whole file; the failure names the file and the reason.
Result<Bytes> readFile(const std::filesystem::path& path);

// Writes the parts, in order, to a temporary file beside target, then
// renames it over target. On failure nothing is left behind and an existing
// target is untouched. check, when given, may look at the finished temporary
// file and refuse it.
using FileCheck = std::function<Status(const std::filesystem::path& written)>;
Status writeFileAtomically(const std::filesystem::path& target, std::span<const std::span<const std::uint8_t>> parts,
                           const FileCheck& check = {});

} // namespace tarnpack
