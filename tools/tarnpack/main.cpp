// tarnpack's entry point. On Windows the arguments arrive as UTF-16 and are
// handed on as UTF-8, the tool's own form.
#include "base/text.h"
#include "commands.h"

#include <iostream>
#include <string>
#include <vector>

#ifdef _WIN32
int wmain(int argc, wchar_t** argv)
{
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.push_back(tarn::wideToUtf8(std::u16string(reinterpret_cast<const char16_t*>(argv[i]))));
    return tarnpack::run(args, std::cout, std::cerr);
}
#else
int main(int argc, char** argv)
{
    return tarnpack::run(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
#endif
