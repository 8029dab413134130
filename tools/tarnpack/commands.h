// tarnpack's commands and its command line. Each command either
// succeeds completely or fails with one message and leaves no output behind.
#pragma once

#include "settings/project_settings.h"
#include "files.h"
#include "result.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace tarnpack {

// Runs tarnpack with its arguments (without the program name). Output goes to
// out, the one message of a failure to err. Returns 0, or 2 for any failure.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The tarn.exe of the same build.
std::filesystem::path defaultRuntime();

// Writes runtime + marker + block to output.
Status buildProjector(const std::filesystem::path& project, const std::filesystem::path& output,
                      const std::filesystem::path& runtime);

// Reads the settings block of a projector; the failure names the file, the
// field and offset where reading stopped, and the problem.
Result<tarn::ProjectSettings> readProjector(const std::filesystem::path& exe);

// What the block holds, keyed by the block's field names. Secret values are
// left out unless showSecrets.
Result<nlohmann::ordered_json> describeProjector(const tarn::ProjectSettings& settings, const std::string& name,
                                                 bool showSecrets);

struct ExtractRequest {
    enum class What { Movie, File, Module, Splash, TrayIcon };
    What what = What::Movie;
    std::size_t index = 0; // Movie, Module
    std::string name; // File, UTF-8
};

// The decoded payload, exactly.
Result<Bytes> extractPayload(const tarn::ProjectSettings& settings, const std::string& name,
                             const ExtractRequest& request);

} // namespace tarnpack
