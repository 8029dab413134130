#include "settings/setting_value.h"

// The low-level Blowfish calls are deprecated in OpenSSL 3, but the EVP
// bf-cbc cipher needs the legacy provider, which a static build may lack.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <array>
#include <cstdlib>
#include <utility>

namespace tarn {

namespace {

// The key is the SHA-384 of this text written as 96 lowercase hex digits,
// plus one zero byte: 97 bytes handed to the Blowfish key schedule as they
// are (the schedule itself uses at most 72 of them).
constexpr char kKeyText[] = "Quiet hour ahead.";

BF_KEY makeKeySchedule()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestSize = 0;
    if (EVP_Digest(kKeyText, sizeof kKeyText - 1, digest, &digestSize, EVP_sha384(), nullptr) != 1 ||
        digestSize != 48) {
        // Carrying on with any other key would corrupt every value written.
        std::abort();
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::array<unsigned char, 97> keyBytes {};
    for (unsigned int i = 0; i < digestSize; ++i) {
        keyBytes[2 * i] = static_cast<unsigned char>(kHex[digest[i] >> 4]);
        keyBytes[2 * i + 1] = static_cast<unsigned char>(kHex[digest[i] & 0x0F]);
    }
    BF_KEY schedule;
    BF_set_key(&schedule, static_cast<int>(keyBytes.size()), keyBytes.data());
    return schedule;
}

const BF_KEY& keySchedule()
{
    static const BF_KEY schedule = makeKeySchedule();
    return schedule;
}

// Runs the cipher over the whole block in place; the size is a non-zero
// multiple of 8.
void runCipher(std::vector<std::uint8_t>& block, int direction)
{
    unsigned char iv[8] = {};
    BF_cbc_encrypt(block.data(), block.data(), static_cast<long>(block.size()), &keySchedule(), iv, direction);
}

} // namespace

void SettingValue::setText(std::u16string_view text)
{
    if (text.empty())
        return;
    const std::size_t textBytes = 2 * (text.size() + 1);
    std::vector<std::uint8_t> block((textBytes + 7) / 8 * 8, 0);
    for (std::size_t i = 0; i < text.size(); ++i) {
        block[2 * i] = static_cast<std::uint8_t>(text[i] & 0xFF);
        block[2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
    }
    runCipher(block, BF_ENCRYPT);
    data_ = std::move(block);
}

std::u16string SettingValue::getText() const
{
    if (data_.empty())
        return {};
    std::vector<std::uint8_t> plain = data_;
    runCipher(plain, BF_DECRYPT);
    std::u16string text;
    for (std::size_t i = 0; i + 1 < plain.size(); i += 2) {
        const auto c = static_cast<char16_t>(plain[i] | (plain[i + 1] << 8));
        if (c == 0)
            break;
        text.push_back(c);
    }
    OPENSSL_cleanse(plain.data(), plain.size());
    return text;
}

bool SettingValue::setEnciphered(std::vector<std::uint8_t> bytes)
{
    if (bytes.size() % 8 != 0)
        return false;
    data_ = std::move(bytes);
    return true;
}

} // namespace tarn
