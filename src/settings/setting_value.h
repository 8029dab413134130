// SettingValue: a value of the settings block's variable lists as held in
// memory. The text stays enciphered (Blowfish, CBC, zero IV) for as long as
// the value lives and is deciphered only into the copy that getText returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

class SettingValue {
public:
    // Enciphers the text as UTF-16LE with a terminating zero, zero-padded to
    // a multiple of 8 bytes. An empty text leaves the value unchanged.
    void setText(std::u16string_view text);

    // The deciphered text up to its first zero character, or up to the end
    // of the data when it holds none; empty when there is no data.
    std::u16string getText() const;

    // Takes enciphered bytes as the settings block stores them. Returns false
    // and leaves the value unchanged when the size is not a multiple of 8.
    bool setEnciphered(std::vector<std::uint8_t> bytes);

    const std::vector<std::uint8_t>& enciphered() const { return data_; }
    std::size_t size() const { return data_.size(); }

private:
    std::vector<std::uint8_t> data_;
};

} // namespace tarn
