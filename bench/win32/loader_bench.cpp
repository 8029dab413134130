// Loading a DLL of more than 5 MiB from memory with the module loader against
// LoadLibrary of the same file, in the same run. Each round loads and unloads
// once (entry point included); rounds of the two alternate so that drift in
// the machine's load touches both alike. Prints the median of each and the ratio.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/win32/handles.h"
#include "player/win32/module_loader.h"
#include "timing.h"

using tarn::bench::median;
using tarn::bench::now;

int wmain(int argc, wchar_t** argv)
{
#ifdef TARN_BENCH_DLL
    std::wstring path = argc > 1 ? argv[1] : std::wstring(L"" TARN_BENCH_DLL);
#else
    if (argc < 2) {
        std::fprintf(stderr, "usage: tarn_loader_bench DLL\n");
        return 2;
    }
    std::wstring path = argv[1];
#endif
    const int rounds = argc > 2 ? _wtoi(argv[2]) : 30;

    std::vector<uint8_t> image;
    {
        tarn::win::FileHandle file(
            CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        if (!file) {
            std::fprintf(stderr, "cannot open %ls\n", path.c_str());
            return 1;
        }
        image.resize(GetFileSize(file.get(), nullptr));
        DWORD read = 0;
        ReadFile(file.get(), image.data(), static_cast<DWORD>(image.size()), &read, nullptr);
        image.resize(read);
    }

    std::vector<double> memory, system;
    tarn::player::ModuleLoader loader;
    for (int i = 0; i < rounds + 1; ++i) {
        double t0 = now();
        tarn::player::LoadError e = loader.load(image.data(), image.size());
        loader.unload();
        double t1 = now();
        tarn::win::ModuleHandle module(LoadLibraryW(path.c_str()));
        bool systemLoaded = module.valid();
        module.reset();
        double t2 = now();
        if (e != tarn::player::LoadError::None || !systemLoaded) {
            std::fprintf(stderr, "load failed: %s / %d\n", tarn::player::describe(e), systemLoaded);
            return 1;
        }
        if (i == 0)
            continue; // the first round warms the file cache for both
        memory.push_back(t1 - t0);
        system.push_back(t2 - t1);
    }
    const double m = median(memory) * 1000, s = median(system) * 1000;
    std::printf("image: %ls, %.2f MiB, %d rounds\n", path.c_str(), image.size() / 1048576.0, rounds);
    std::printf("ModuleLoader load+unload from memory: %.3f ms (median)\n", m);
    std::printf("LoadLibrary+FreeLibrary of the file:  %.3f ms (median)\n", s);
    std::printf("ratio memory/LoadLibrary: %.2f\n", m / s);
    return 0;
}
