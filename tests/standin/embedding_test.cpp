// tarn.exe carries the control module as resource BIN/135.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "base/win32/handles.h"

namespace {

// Loads tarn.exe as a data file so its resources can be read without running it, then requires
// resource BIN 135 to match the file at TARN_EMBEDDED_MODULE byte for byte; sizes are compared
// first so a length difference reports both sizes.
TEST(ControlEmbedding, Bin135HoldsTheModuleFileByteForByte)
{
    tarn::win::ModuleHandle exe(LoadLibraryExW(TARN_EXE, nullptr, LOAD_LIBRARY_AS_DATAFILE));
    ASSERT_TRUE(exe.valid()) << "cannot open tarn.exe as data (error " << GetLastError() << ")";
    HRSRC info = FindResourceW(exe.get(), MAKEINTRESOURCEW(135), L"BIN");
    ASSERT_NE(info, nullptr);
    HGLOBAL data = LoadResource(exe.get(), info);
    ASSERT_NE(data, nullptr);
    const auto* bytes = static_cast<const std::uint8_t*>(LockResource(data));
    // The resource bytes are copied while exe still holds the module loaded.
    std::vector<std::uint8_t> embedded(bytes, bytes + SizeofResource(exe.get(), info));

    std::ifstream in(TARN_EMBEDDED_MODULE, std::ios::binary);
    std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(embedded.size(), file.size());
    EXPECT_TRUE(embedded == file);
}

} // namespace
