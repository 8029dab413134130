// tarnpack's project reader on texts held in memory, with the files a project
// names served by a reader of the test's own.
#include "project.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnpack {
namespace {

const std::filesystem::path kRoot = "/nonexistent/project";

// A one-frame movie (version 10, 550 x 400).
const Bytes kMovie = {0x46, 0x57, 0x53, 0x0A, 0x1E, 0x00, 0x00, 0x00, 0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F,
                      0xA0, 0x00, 0x00, 0x18, 0x01, 0x00, 0x43, 0x02, 0x33, 0x66, 0x99, 0x40, 0x00, 0x00, 0x00};

TEST(ProjectReader, ReadsTheFilesItNamesThroughTheGivenReader)
{
    std::vector<std::filesystem::path> asked;
    const FileReader files = [&](const std::filesystem::path& path) -> Result<Bytes> {
        asked.push_back(path);
        if (path.filename() == "movie.swf")
            return kMovie;
        return fail("'" + path.generic_string() + "' is refused");
    };
    auto project = parseProject(R"({"forms": [{"movie": "movie.swf"}]})", kRoot, "p.json", files);
    ASSERT_TRUE(project) << project.error();
    EXPECT_EQ(asked, std::vector<std::filesystem::path> {kRoot / "movie.swf"});

    project = parseProject(R"({"forms": [{"movie": "../elsewhere.swf"}]})", kRoot, "p.json", files);
    ASSERT_FALSE(project);
    EXPECT_EQ(project.error(), "p.json: forms[0].movie: '/nonexistent/project/../elsewhere.swf' is refused");
}

TEST(ProjectReader, ANumberTooLargeForADoubleIsAnError)
{
    // Found by project_fuzz: the JSON library reports it as out of range
    // rather than as a parse error, which ended tarnpack.
    const FileReader none = [](const std::filesystem::path&) -> Result<Bytes> { return fail("no files"); };
    for (const char* text : {R"({"forms": [{"width": 1E400}]})", " 1E3333{"}) {
        const auto project = parseProject(text, kRoot, "p.json", none);
        ASSERT_FALSE(project) << text;
        EXPECT_NE(project.error().find("number overflow"), std::string::npos) << project.error();
    }
}

} // namespace
} // namespace tarnpack
