#include "classes/library_module.h"

#include "base/text.h"
#include "bridge/handler_contract.h"

namespace tarn {

namespace {

bool isSeparator(char16_t c)
{
    return c == u'\\' || c == u'/';
}

// The folder with a separator at its end, ready for a file name.
std::u16string folderPrefix(std::u16string_view folder)
{
    std::u16string out(folder);
    if (!out.empty() && !isSeparator(out.back()))
        out += u'\\';
    return out;
}

// A part of a path that Windows reads as a step up or as no step at all:
// empty, or nothing but dots and blanks (trailing dots and blanks are cut
// from every part, so "..." and ".. " are "..").
bool isDotsOnly(std::u16string_view part)
{
    for (char16_t c : part) {
        if (c != u'.' && c != u' ')
            return false;
    }
    return true;
}

// A part that names a device rather than a file: CON, PRN, AUX, NUL, COM0 to
// COM9, LPT0 to LPT9, CONIN$ and CONOUT$, whatever follows the first dot and
// in any letter case.
bool isDeviceName(std::u16string_view part)
{
    const std::size_t dot = part.find(u'.');
    std::u16string stem(part.substr(0, dot));
    while (!stem.empty() && stem.back() == u' ')
        stem.pop_back();
    for (char16_t& c : stem) {
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
    }
    if (stem == u"CON" || stem == u"PRN" || stem == u"AUX" || stem == u"NUL" || stem == u"CONIN$" || stem == u"CONOUT$")
        return true;
    return stem.size() == 4 && (stem.starts_with(u"COM") || stem.starts_with(u"LPT")) && stem[3] >= u'0' &&
           stem[3] <= u'9';
}

} // namespace

bool isContainedFileName(std::u16string_view name)
{
    if (name.empty() || isSeparator(name.front()))
        return false;
    if (name.find(u'\0') != std::u16string_view::npos || name.find(u':') != std::u16string_view::npos)
        return false;
    std::size_t begin = 0;
    while (begin <= name.size()) {
        std::size_t end = begin;
        while (end < name.size() && !isSeparator(name[end]))
            ++end;
        const std::u16string_view part = name.substr(begin, end - begin);
        if (isDotsOnly(part) || isDeviceName(part))
            return false;
        begin = end + 1;
    }
    return true;
}

LibraryModule::LibraryModule(LibraryFiles& files)
    : RuntimeModule(std::u16string(kBuiltInAuthor), std::u16string(kBuiltInVersion), std::u16string(kLibraryClassName))
    , files_(files)
{
}

bool LibraryModule::registerMethods()
{
    addMethod(u"extractAllToDir", [this](FormBase&, const Arguments& arguments) {
        if (hasArguments(arguments, 1))
            extractAllTo(arguments[0]);
        return std::u16string();
    });
    addMethod(u"extractAllToExecPath", [this](FormBase&, const Arguments&) {
        extractAllTo(files_.workingDirectory());
        return std::u16string();
    });
    addMethod(u"extractToExecPath", [this](FormBase&, const Arguments& arguments) {
        if (!hasArguments(arguments, 2) || arguments[0].empty() || arguments[1].empty())
            return std::u16string();
        // Without a working directory the target would be a path from the
        // root of the drive, which nobody asked for.
        const std::u16string directory = files_.workingDirectory();
        if (!directory.empty())
            extractToFile(arguments[0], folderPrefix(directory) + arguments[1]);
        return std::u16string();
    });
    addMethod(u"extractToFile", [this](FormBase&, const Arguments& arguments) {
        if (hasArguments(arguments, 2))
            extractToFile(arguments[0], arguments[1]);
        return std::u16string();
    });
    addMethod(u"extractToVar", [this](FormBase&, const Arguments& arguments) {
        if (!hasArguments(arguments, 1))
            return std::u16string();
        return stringResult(contentAsText(arguments[0]));
    });
    return true;
}

bool LibraryModule::extractToFile(std::u16string_view name, std::u16string_view path)
{
    if (name.empty() || path.empty())
        return false;
    const std::optional<std::vector<uint8_t>> content = files_.fileContent(name);
    return content && files_.writeFile(path, *content);
}

void LibraryModule::extractAllTo(std::u16string_view folder)
{
    if (folder.empty())
        return;
    const std::u16string prefix = folderPrefix(folder);
    for (const std::u16string& name : files_.fileNames()) {
        if (isContainedFileName(name))
            extractToFile(name, prefix + name);
    }
}

std::u16string LibraryModule::contentAsText(std::u16string_view name) const
{
    if (name.empty())
        return {};
    std::optional<std::vector<uint8_t>> content = files_.fileContent(name);
    if (!content)
        return {};
    // The text ends at the first zero byte; two of them end it whatever the
    // locale's widest character is.
    content->push_back(0);
    content->push_back(0);
    const std::optional<std::u16string> text = multibyteToWide(reinterpret_cast<const char*>(content->data()));
    return text.value_or(std::u16string());
}

} // namespace tarn
