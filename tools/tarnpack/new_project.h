// `tarnpack new`: a project folder written around one movie, ready for
// `tarnpack build`: project.json with one form of the movie's stage size and
// background colour, a copy of the movie, and a README saying how to build
// and run it. The folder appears complete or not at all.
#pragma once

#include "result.h"

#include <filesystem>

namespace tarnpack {

// The folder used when none is given: one named after the movie, beside it.
std::filesystem::path defaultProjectFolder(const std::filesystem::path& movie);

// Writes the project into folder, which must not exist or be empty. Returns
// the folder written.
Result<std::filesystem::path> newProject(const std::filesystem::path& movie, const std::filesystem::path& folder);

} // namespace tarnpack
