// The stand-in's transcript: one line per thing the control sends or
// receives, appended to the file named by TARN_STANDIN_TRANSCRIPT (nothing
// is written when it is unset). Lines are UTF-8:
//
//   INSTANCE <TAB> KIND [<TAB> KEY=VALUE]...
//
// INSTANCE numbers the controls made in the process from 1. Backslash, tab,
// carriage return and line feed inside values are written as \\ \t \r \n.
// The file is opened, appended to and closed for every line, so that several
// controls and processes can share it and a killed process loses nothing.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace tarn::standin {

using Field = std::pair<std::string_view, std::string_view>;

// The escaped form of a value, as it appears after "KEY=".
std::string transcriptEscape(std::string_view value);

class Transcript {
public:
    explicit Transcript(int instance) : instance_(instance) {}
    void write(std::string_view kind, std::initializer_list<Field> fields = {}) const;
    int instance() const { return instance_; }

private:
    int instance_;
};

}  // namespace tarn::standin
