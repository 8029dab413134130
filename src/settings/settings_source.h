// Where a settings block is read from: a file or bytes in memory, each with
// the marker scan and a sequential reader that always knows how many bytes
// are left, so every length can be checked before anything is allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <vector>

namespace tarn {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Bytes from the current position to the end.
    virtual std::uint64_t remaining() const = 0;
    virtual std::uint64_t position() const = 0;
    // Reads exactly dst.size() bytes; false (position unspecified) when
    // fewer are there.
    virtual bool read(std::span<std::uint8_t> dst) = 0;
    // Finds the first occurrence of the settings marker at or after the
    // current position and moves to the byte after it; nullopt when there is
    // none, the position then being unspecified.
    virtual std::optional<std::uint64_t> seekPastMarker() = 0;
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes)
        : bytes_(bytes)
    {
    }
    std::uint64_t remaining() const override { return bytes_.size() - pos_; }
    std::uint64_t position() const override { return pos_; }
    bool read(std::span<std::uint8_t> dst) override;
    std::optional<std::uint64_t> seekPastMarker() override;

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

class FileSource final : public ByteSource {
public:
    // The scan reads blocks of this size.
    static constexpr std::size_t kScanBlock = 1 << 20;

    bool open(const std::filesystem::path& path);
    std::uint64_t remaining() const override { return size_ - pos_; }
    std::uint64_t position() const override { return pos_; }
    bool read(std::span<std::uint8_t> dst) override;
    std::optional<std::uint64_t> seekPastMarker() override;

private:
    bool seek(std::uint64_t pos);
    bool fill();

    std::ifstream file_;
    std::uint64_t size_ = 0;
    std::uint64_t pos_ = 0;
    // Read-ahead for the many small reads of the parser: buffer_[at_..]
    // holds the bytes at pos_.
    std::vector<std::uint8_t> buffer_;
    std::size_t at_ = 0;
};

// The offset of the first marker in bytes (of the marker's first byte), or
// nullopt.
std::optional<std::size_t> findMarker(std::span<const std::uint8_t> bytes);

} // namespace tarn
