// Helpers shared by the player tests: the test DLLs built beside the test
// program, read as bytes, and small edits of PE images.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/win32/handles.h"

// Calls fn(args[0], ..., args[count-1]) as __stdcall, stores its result and
// returns how far the stack pointer moved across the call: 0 when the callee
// removed exactly the arguments it was given.
extern "C" int tarnCallStdcall(const void* fn, int count, const int* args, int* result);

namespace tarn::test {

inline std::wstring programFolder()
{
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, n);
    return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

inline std::vector<uint8_t> readFile(const std::wstring& path)
{
    std::vector<uint8_t> bytes;
    win::FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file)
        return bytes;
    bytes.resize(GetFileSize(file.get(), nullptr));
    DWORD read = 0;
    if (!bytes.empty())
        ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    bytes.resize(read);
    return bytes;
}

inline std::vector<uint8_t> testDll(const wchar_t* name)
{
    return readFile(programFolder() + name);
}

inline std::string environment(const char* name)
{
    char text[1024];
    DWORD n = GetEnvironmentVariableA(name, text, sizeof text);
    return n < sizeof text ? std::string(text, n) : std::string();
}

// Field access in a PE file image by file offset.
struct PeFile {
    std::vector<uint8_t>& bytes;

    template <typename T> T& at(size_t offset) { return *reinterpret_cast<T*>(bytes.data() + offset); }
    size_t nt() { return at<IMAGE_DOS_HEADER>(0).e_lfanew; }
    IMAGE_NT_HEADERS32& headers() { return at<IMAGE_NT_HEADERS32>(nt()); }
    size_t sectionTable() { return nt() + 4 + sizeof(IMAGE_FILE_HEADER) + headers().FileHeader.SizeOfOptionalHeader; }
    IMAGE_SECTION_HEADER& section(size_t i)
    {
        return at<IMAGE_SECTION_HEADER>(sectionTable() + i * sizeof(IMAGE_SECTION_HEADER));
    }
    IMAGE_DATA_DIRECTORY& directory(size_t i) { return headers().OptionalHeader.DataDirectory[i]; }
    size_t offsetOf(DWORD rva)
    {
        for (size_t i = 0; i < headers().FileHeader.NumberOfSections; ++i) {
            IMAGE_SECTION_HEADER& s = section(i);
            if (rva >= s.VirtualAddress && rva < s.VirtualAddress + s.SizeOfRawData)
                return rva - s.VirtualAddress + s.PointerToRawData;
        }
        return 0;
    }
};

} // namespace tarn::test
