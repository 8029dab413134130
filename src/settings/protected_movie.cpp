/*
 * Protects a movie by turning it into Base64 text and cutting that text into pieces of k - 42
 * bytes, k being the RSA modulus in bytes; each piece becomes one k-byte block of the payload.
 * Pieces 0, 48, 96 and so on are RSA-encrypted with OAEP; the others are zero-padded to k and
 * Blowfish-encrypted in ECB mode under a key taken from characters 48 to 79 of the PEM key text.
 * readKey derives both keys from that text, so encoding and decoding need the same text. Decoding
 * walks the blocks in the same order and joins the recovered text, whose trailing zeros end the
 * Base64 decoding.
 */
#include "settings/protected_movie.h"

// The Blowfish block calls are deprecated in OpenSSL 3 but need no provider,
// which the static Windows build may lack for bf.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace tarn {

namespace {

constexpr std::size_t kRsaEvery = 48; // pieces 0, 48, 96, ... use RSA
// SHA-1's 20-byte hash makes OAEP need 2 × 20 + 2 bytes, so a 1024-bit key (k = 128) takes at most
// 86 bytes per RSA block; Blowfish pieces use the same size so every block carries the same amount
// of text.
constexpr std::size_t kOaepOverhead = 42; // OAEP with SHA-1
constexpr std::size_t kBlowfishKeyStart = 48;
constexpr std::size_t kBlowfishKeyLength = 32;
// kNewKeyBits sizes keys made by encodeProtectedMovie; kMaxKeyBits bounds keys read from a stored
// key text.
constexpr int kNewKeyBits = 1024;
constexpr int kMaxKeyBits = 4096;

struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct CtxFree {
    void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
};
struct BioFree {
    void operator()(BIO* p) const { BIO_free(p); }
};
struct BnFree {
    void operator()(BIGNUM* p) const { BN_free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, CtxFree>;
using Bio = std::unique_ptr<BIO, BioFree>;
using BigNum = std::unique_ptr<BIGNUM, BnFree>;

// Clears OpenSSL's error queue so a failure leaves no stale entries for later OpenSSL calls, then
// returns false for the caller to pass on.
bool fail(std::string* error, const char* message)
{
    ERR_clear_error();
    if (error)
        *error = message;
    return false;
}

// As the PEM password callback it returns -1, so an encrypted private key fails to read instead of
// asking for a passphrase.
int refusePassphrase(char*, int, int, void*)
{
    return -1;
}

// Holds both keys readKey derives from one key text; pkey is released through PkeyFree when the
// Key is destroyed.
struct Key {
    Pkey pkey;
    std::size_t blockSize = 0; // k, the modulus in bytes
    BF_KEY blowfish {};
};

bool readKey(std::span<const std::uint8_t> keyText, Key& key, std::string* error)
{
    // BIO_new_mem_buf takes an int length, hence the bound before the cast.
    if (keyText.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return fail(error, "the key text is too large");
    Bio bio(BIO_new_mem_buf(keyText.data(), static_cast<int>(keyText.size())));
    if (!bio)
        return fail(error, "out of memory");
    key.pkey.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, refusePassphrase, nullptr));
    if (!key.pkey)
        return fail(error, "the key text is not a readable PEM private key");
    if (EVP_PKEY_get_base_id(key.pkey.get()) != EVP_PKEY_RSA)
        return fail(error, "the key is not an RSA key");
    const int bits = EVP_PKEY_get_bits(key.pkey.get());
    if (bits > kMaxKeyBits)
        return fail(error, "the RSA key is larger than 4096 bits");
    const int size = EVP_PKEY_get_size(key.pkey.get());
    // A modulus of 42 bytes or fewer would leave OAEP no room for any text.
    if (size <= static_cast<int>(kOaepOverhead))
        return fail(error, "the RSA key is too small for OAEP");
    key.blockSize = static_cast<std::size_t>(size);

    // The Blowfish key is the text's characters 48..79, up to a zero byte.
    std::size_t length = 0;
    while (length < kBlowfishKeyLength && kBlowfishKeyStart + length < keyText.size() &&
           keyText[kBlowfishKeyStart + length] != 0)
        ++length;
    // A key text of 48 bytes or fewer, or one with a zero byte at position 48, gives length 0 and
    // fails; a run of 1 to 31 bytes is used as it stands.
    if (length == 0)
        return fail(error, "the key text is too short for the Blowfish key");
    BF_set_key(&key.blowfish, static_cast<int>(length), keyText.data() + kBlowfishKeyStart);
    return true;
}

// The two 32-bit halves are read little-endian with explicit shifts, and storeLe writes them back
// the same way, so the payload's byte order does not depend on the host.
std::uint32_t loadLe(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

void storeLe(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

// ECB over the block's whole 8-byte units; a partial unit at the end (keys
// whose size is not a multiple of 8) stays as it is.
void blowfish(std::uint8_t* block, std::size_t size, const BF_KEY& key, bool encrypt)
{
    // E.g. k = 128 gives 16 units and nothing left over; only a k that is not a multiple of 8
    // leaves trailing bytes.
    for (std::size_t at = 0; at + 8 <= size; at += 8) {
        BF_LONG halves[2] = {loadLe(block + at), loadLe(block + at + 4)};
        if (encrypt)
            BF_encrypt(halves, &key);
        else
            BF_decrypt(halves, &key);
        storeLe(block + at, halves[0]);
        storeLe(block + at + 4, halves[1]);
    }
}

bool rsa(const Key& key, bool encrypt, const std::uint8_t* in, std::size_t inSize, Bytes& out)
{
    PkeyCtx ctx(EVP_PKEY_CTX_new(key.pkey.get(), nullptr));
    if (!ctx)
        return false;
    if ((encrypt ? EVP_PKEY_encrypt_init(ctx.get()) : EVP_PKEY_decrypt_init(ctx.get())) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) != 1)
        return false;
    // size goes in as the room in out, k bytes, and comes back as the length written; decryption
    // yields at most k - 42 bytes, so out is cut to that.
    std::size_t size = key.blockSize;
    out.assign(size, 0);
    const int rc = encrypt ? EVP_PKEY_encrypt(ctx.get(), out.data(), &size, in, inSize)
                           : EVP_PKEY_decrypt(ctx.get(), out.data(), &size, in, inSize);
    if (rc != 1 || size > key.blockSize)
        return false;
    out.resize(size);
    return true;
}

bool encodeWithKey(std::span<const std::uint8_t> movie, const Key& key, Bytes& payload, std::string* error)
{
    const std::string text = base64Encode(movie);
    const std::size_t k = key.blockSize;
    const std::size_t piece = k - kOaepOverhead;
    // E.g. a 300-byte movie gives 400 Base64 characters; with k = 128 that is ceil(400 / 86) = 5
    // pieces and a 640-byte payload, the last piece holding 400 - 4 × 86 = 56 characters. An empty
    // movie gives no pieces and an empty payload.
    const std::size_t pieces = (text.size() + piece - 1) / piece;
    Bytes result;
    result.reserve(pieces * k);
    Bytes block;
    for (std::size_t i = 0; i < pieces; ++i) {
        const auto* start = reinterpret_cast<const std::uint8_t*>(text.data()) + i * piece;
        const std::size_t size = std::min(piece, text.size() - i * piece);
        if (i % kRsaEvery == 0) {
            // The block must be exactly k bytes to keep the payload's layout, so any other output
            // size fails as well.
            if (!rsa(key, true, start, size, block) || block.size() != k)
                return fail(error, "RSA encryption failed");
        } else {
            // Zeroing the block first pads a short last piece with zeros, which end base64Decode
            // when the movie is decoded.
            block.assign(k, 0);
            std::copy(start, start + size, block.begin());
            blowfish(block.data(), k, key.blowfish, true);
        }
        result.insert(result.end(), block.begin(), block.end());
    }
    payload = std::move(result);
    // Drops anything OpenSSL queued along a successful run.
    ERR_clear_error();
    return true;
}

} // namespace

bool decodeProtectedMovie(std::span<const std::uint8_t> keyText, std::span<const std::uint8_t> payload, Bytes& movie,
                          std::string* error)
{
    Key key;
    if (!readKey(keyText, key, error))
        return false;
    const std::size_t k = key.blockSize;
    Bytes text;
    text.reserve(payload.size());
    Bytes block;
    // Only whole k-byte blocks are read; trailing bytes of a payload whose length is not a
    // multiple of k are ignored. i counts blocks exactly as encoding counted pieces, so the same
    // ones go through RSA.
    for (std::size_t i = 0; i < payload.size() / k; ++i) {
        const std::uint8_t* in = payload.data() + i * k;
        if (i % kRsaEvery == 0) {
            if (!rsa(key, false, in, k, block))
                return fail(error, "an RSA block does not decrypt with the movie's key");
            text.insert(text.end(), block.begin(), block.end());
        } else {
            block.assign(in, in + k);
            blowfish(block.data(), k, key.blowfish, false);
            // A Blowfish block gives back its first k - 42 bytes, the size of a piece, zero
            // padding included.
            text.insert(text.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(k - kOaepOverhead));
        }
    }
    Bytes decoded;
    if (!base64Decode(text, decoded))
        return fail(error, "the decrypted movie is not Base64 text");
    // Wipes the decrypted Base64 text once the movie bytes have been recovered from it.
    OPENSSL_cleanse(text.data(), text.size());
    movie = std::move(decoded);
    ERR_clear_error();
    return true;
}

bool encodeProtectedMovieWithKey(std::span<const std::uint8_t> movie, std::span<const std::uint8_t> keyText,
                                 Bytes& payload, std::string* error)
{
    Key key;
    // encodeWithKey runs only once readKey has derived both keys from the text.
    return readKey(keyText, key, error) && encodeWithKey(movie, key, payload, error);
}

bool encodeProtectedMovie(std::span<const std::uint8_t> movie, Bytes& keyText, Bytes& payload, std::string* error)
{
    // A new RSA key of kNewKeyBits with the public exponent RSA_F4, 65537.
    PkeyCtx ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr));
    BigNum exponent(BN_new());
    if (!ctx || !exponent || BN_set_word(exponent.get(), RSA_F4) != 1 || EVP_PKEY_keygen_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), kNewKeyBits) != 1 ||
        EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx.get(), exponent.get()) != 1)
        return fail(error, "cannot set up RSA key generation");
    EVP_PKEY* raw = nullptr;
    if (EVP_PKEY_keygen(ctx.get(), &raw) != 1)
        return fail(error, "RSA key generation failed");
    Pkey generated(raw);

    Bio bio(BIO_new(BIO_s_mem()));
    if (!bio ||
        PEM_write_bio_PrivateKey_traditional(bio.get(), generated.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return fail(error, "cannot write the RSA key as PEM text");
    char* pem = nullptr;
    const long pemSize = BIO_get_mem_data(bio.get(), &pem);
    if (pemSize <= 0 || pem == nullptr)
        return fail(error, "cannot write the RSA key as PEM text");
    // pem points into the BIO's memory, so the text is copied out before bio is freed.
    Bytes text(reinterpret_cast<const std::uint8_t*>(pem), reinterpret_cast<const std::uint8_t*>(pem) + pemSize);

    Bytes encrypted;
    // The new text goes through readKey like a stored one, so the Blowfish key is derived the way
    // decoding will derive it; keyText and payload are assigned only on success.
    if (!encodeProtectedMovieWithKey(movie, text, encrypted, error))
        return false;
    keyText = std::move(text);
    payload = std::move(encrypted);
    return true;
}

std::string base64Encode(std::span<const std::uint8_t> bytes)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    // Four characters for each three bytes rounded up, e.g. 5 bytes reserve 8.
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = std::uint32_t(bytes[i]) << 16 | std::uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
        text += kAlphabet[v >> 18];
        text += kAlphabet[(v >> 12) & 63];
        text += kAlphabet[(v >> 6) & 63];
        text += kAlphabet[v & 63];
    }
    // One byte left gives two characters and "=="; two bytes left give three characters and "=".
    if (bytes.size() - i == 1) {
        const std::uint32_t v = std::uint32_t(bytes[i]) << 16;
        text += kAlphabet[v >> 18];
        text += kAlphabet[(v >> 12) & 63];
        text += "==";
    } else if (bytes.size() - i == 2) {
        const std::uint32_t v = std::uint32_t(bytes[i]) << 16 | std::uint32_t(bytes[i + 1]) << 8;
        text += kAlphabet[v >> 18];
        text += kAlphabet[(v >> 12) & 63];
        text += kAlphabet[(v >> 6) & 63];
        text += '=';
    }
    return text;
}

bool base64Decode(std::span<const std::uint8_t> text, Bytes& out)
{
    auto value = [](std::uint8_t c) -> int {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        if (c == '+')
            return 62;
        if (c == '/')
            return 63;
        return -1;
    };
    Bytes result;
    result.reserve(text.size() / 4 * 3 + 3);
    std::uint32_t bits = 0;
    int count = 0; // sextets in bits
    int padding = 0; // '=' seen
    for (std::uint8_t c : text) {
        // A zero byte ends the text, which is how the zero padding after the last Blowfish piece
        // is dropped.
        if (c == 0)
            break;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        const int v = value(c);
        // A byte outside the alphabet, or any letter after an '=', fails.
        if (v < 0 || padding > 0)
            return false;
        bits = bits << 6 | static_cast<std::uint32_t>(v);
        if (++count == 4) {
            result.push_back(static_cast<std::uint8_t>(bits >> 16));
            result.push_back(static_cast<std::uint8_t>(bits >> 8));
            result.push_back(static_cast<std::uint8_t>(bits));
            bits = 0;
            count = 0;
        }
    }
    // A final group of two or three sextets carries one or two bytes.
    if (count == 1 || padding > 2 || (padding > 0 && count + padding != 4))
        return false;
    // E.g. "TQ==" leaves 12 bits, whose byte is bits >> 4; "TWE=" leaves 18 bits, giving bits >>
    // 10 and bits >> 2 cut to 8 bits each.
    if (count == 2) {
        result.push_back(static_cast<std::uint8_t>(bits >> 4));
    } else if (count == 3) {
        result.push_back(static_cast<std::uint8_t>(bits >> 10));
        result.push_back(static_cast<std::uint8_t>(bits >> 2));
    }
    // out is replaced only on success; a failure leaves it as the caller had it.
    out = std::move(result);
    return true;
}

} // namespace tarn
