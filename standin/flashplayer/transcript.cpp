/*
 * Formats transcript records as single tab-separated lines and appends them to the file named by
 * the TARN_STANDIN_TRANSCRIPT environment variable.
 */
#include "transcript.h"

#include <windows.h>

#include "base/win32/handles.h"

namespace tarn::standin {

// Escapes backslash, tab, CR and LF so that a value cannot break a record into extra fields or
// lines.
std::string transcriptEscape(std::string_view value)
{
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            out += c;
        }
    }
    return out;
}

void Transcript::write(std::string_view kind, std::initializer_list<Field> fields) const
{
    wchar_t path[MAX_PATH * 2];
    // The variable is read on every write; when it is unset or its value does not fit the buffer,
    // nothing is written.
    DWORD n = GetEnvironmentVariableW(L"TARN_STANDIN_TRANSCRIPT", path, MAX_PATH * 2);
    if (n == 0 || n >= MAX_PATH * 2)
        return;
    std::string line = std::to_string(instance_) + "\t" + std::string(kind);
    for (const Field& f : fields) {
        line += '\t';
        line += f.first;
        line += '=';
        line += transcriptEscape(f.second);
    }
    line += '\n';
    // The file is opened for each record with append access and shared read and write, so each
    // line lands at the end even while others hold the file open.
    win::FileHandle file(CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return;
    DWORD written = 0;
    WriteFile(file.get(), line.data(), DWORD(line.size()), &written, nullptr);
}

} // namespace tarn::standin
