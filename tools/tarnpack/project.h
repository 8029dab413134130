// The JSON project that `tarnpack build` turns into a settings block (the
// format is described in docs/project-format.md). Loading checks the whole
// project: unknown or repeated keys, wrong types, values out of range, files
// that cannot be read, pictures that cannot be converted, movies that are not
// SWF and fields that the chosen versions cannot store.
#pragma once

#include "settings/project_settings.h"
#include "files.h"
#include "result.h"

#include <filesystem>
#include <functional>
#include <string_view>

namespace tarnpack {

// Paths in the project are relative to the project file's folder. The
// failure reads "PROJECT: JSON.PATH: problem".
Result<tarn::ProjectSettings> loadProject(const std::filesystem::path& projectFile);

// The same for project text held in memory; baseFolder resolves its paths
// and name is what messages call it.
Result<tarn::ProjectSettings> parseProject(std::string_view json, const std::filesystem::path& baseFolder,
                                           const std::string& name);

// The same, with the files the project names read through readFile (given
// the path resolved against baseFolder) instead of from the file system.
using FileReader = std::function<Result<Bytes>(const std::filesystem::path&)>;
Result<tarn::ProjectSettings> parseProject(std::string_view json, const std::filesystem::path& baseFolder,
                                           const std::string& name, const FileReader& readFile);

} // namespace tarnpack
