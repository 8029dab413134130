// Protected movies made by an independent implementation of the procedure
// (tests/data/settings/protected_movie.js, Node.js, with a key from the
// openssl command line) decode byte-exactly. The other direction, a movie
// protected by tarnpack and decoded by that script, is in
// tests/tools/tarnpack_test.cpp.
#include "settings/project_settings.h"
#include "settings/protected_movie.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include "support/files.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using test::bytesOf;
using test::readFile;

fs::path fixture(const std::string& name)
{
    return fs::path(TARN_TEST_DATA) / "settings" / "protected" / name;
}

TEST(ProtectedMovie, DecodesTheIndependentEncoding)
{
    const Bytes key = readFile(fixture("key.pem"));
    const Bytes payload = readFile(fixture("payload.bin"));
    const Bytes movie = readFile(fixture("movie.swf"));
    ASSERT_GT(payload.size() / 128, 48u) << "the fixture should reach the second RSA block";
    Bytes decoded;
    std::string error;
    ASSERT_TRUE(decodeProtectedMovie(key, payload, decoded, &error)) << error;
    EXPECT_EQ(decoded, movie);

    // A trailing part shorter than a block is ignored.
    Bytes longer = payload;
    longer.insert(longer.end(), {1, 2, 3, 4, 5});
    ASSERT_TRUE(decodeProtectedMovie(key, longer, decoded));
    EXPECT_EQ(decoded, movie);

    // movieBytes pads the movie with zeros to the payload's length.
    FormDefinition form;
    form.movie = payload;
    form.movieKey = scrambledCopy(key, PayloadKind::MovieKeyText);
    ASSERT_TRUE(form.movieBytes(decoded));
    ASSERT_EQ(decoded.size(), payload.size());
    EXPECT_TRUE(std::equal(movie.begin(), movie.end(), decoded.begin()));
    EXPECT_TRUE(std::all_of(decoded.begin() + static_cast<std::ptrdiff_t>(movie.size()), decoded.end(),
                            [](std::uint8_t b) { return b == 0; }));
}

TEST(ProtectedMovie, RefusesKeysAndBlocksThatDoNotDecode)
{
    const Bytes key = readFile(fixture("key.pem"));
    const Bytes payload = readFile(fixture("payload.bin"));
    Bytes rsaBroken = payload;
    rsaBroken[48 * 128 + 5] ^= 0x01; // inside the second RSA block
    const struct {
        const char* what;
        Bytes key;
        Bytes payload;
        const char* message;
    } cases[] = {
        {"key under a pass phrase", readFile(fixture("encrypted-key.pem")), payload, "not a readable PEM private key"},
        {"key that is not RSA", readFile(fixture("ec-key.pem")), payload, "not an RSA key"},
        {"text that is no key", bytesOf("-----BEGIN RSA PRIVATE KEY-----\nnonsense\n"), payload,
         "not a readable PEM private key"},
        {"damaged RSA block", key, rsaBroken, "an RSA block does not decrypt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes movie {7};
        std::string error;
        EXPECT_FALSE(decodeProtectedMovie(c.key, c.payload, movie, &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(movie, Bytes {7});
    }
}

TEST(ProtectedMovie, Base64)
{
    using namespace std::string_view_literals;
    const struct {
        std::string_view text;
        bool ok;
        std::string_view bytes;
    } cases[] = {
        {"", true, ""},
        {"Zg==", true, "f"},
        {"Zm8=", true, "fo"},
        {"Zm9v", true, "foo"},
        {"Zm9vYg==\0garbage after the zero"sv, true, "foob"},
        {"Zm9v\r\nYmFy", true, "foobar"},
        {"Zm9v!", false, ""},
        {"Zg=a", false, ""},
        {"Zg===", false, ""},
        {"Z", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Bytes out;
        EXPECT_EQ(base64Decode(Bytes(c.text.begin(), c.text.end()), out), c.ok);
        if (c.ok) {
            EXPECT_EQ(out, bytesOf(c.bytes));
        }
    }
    EXPECT_EQ(base64Encode(bytesOf("foob")), "Zm9vYg==");
    EXPECT_EQ(base64Encode(bytesOf("fooba")), "Zm9vYmE=");
}

} // namespace
} // namespace tarn
