// The stand-in's test script: one command per line, carried in the movie's
// script tags and run frame by frame. Words are separated by blanks; a
// double-quoted word may hold blanks and the escapes \" \\ \n \r \t \xHH.
// Inside quoted words ${NAME} is replaced, when the command runs, by the
// movie variable NAME (empty when unset) and $$ by "$". The answer to the
// last call is in the variable __answer.
//
//   trace TEXT...              write TEXT to the transcript
//   show TEXT...               the same, and write TEXT on the picture too
//                              (the last few lines shown stay there)
//   call NAME ARG...           ExternalInterface call; bare true, false,
//                              null, undefined and numbers are typed, the
//                              rest are strings
//   ovk NAME FORM ARG...       the call the movie-side runtime makes for
//                              NAME from form FORM (a number, or a quoted
//                              text such as "${form}" read when it runs)
//   fscommand COMMAND [ARGS]   raise FSCommand
//   callback NAME ANSWER       answer CallFunction requests for NAME with the
//                              value XML ANSWER ($1 to $9: the arguments,
//                              XML-escaped)
//   watch VAR [COMMAND...]     on SetVariable of VAR, run COMMAND
//   repeat N COMMAND...        run COMMAND N times in a row without
//                              transcript lines of its own (script errors
//                              aside), then write one "repeat" line with
//                              wall-clock and processor time it took
//   set VAR VALUE              set a movie variable
//   add VAR N                  set VAR to its decimal value (0 without
//                              digits) plus N, e.g. a form index plus one
//   find VAR TEXT N            set VAR to the N bytes that follow the first
//                              TEXT in this movie's own file (empty when
//                              TEXT is not there): how a movie whose
//                              ActionScript holds a value that the program
//                              writes into its bytes lets the script see it
//   loadmovie LAYER URL        load a movie into a layer
//   wait frames N | wait ms N | wait variable VAR
//   stop | play | goto FRAME-OR-LABEL | redraw
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "external_call.h"

namespace tarn::standin {

struct Word {
    std::string text;
    bool quoted = false;
};

struct Command {
    enum class Op {
        Trace,
        Show,
        Call,
        Ovk,
        FsCommand,
        Callback,
        Watch,
        Set,
        Add,
        Find,
        LoadMovie,
        WaitFrames,
        WaitMs,
        WaitVariable,
        Stop,
        Play,
        Goto,
        Redraw,
        Repeat,
    };
    Op op = Op::Trace;
    std::vector<Word> words; // the arguments after the command word(s)
    int number = 0; // form (-1: read when run), layer, frames, milliseconds, amount or count
    std::shared_ptr<Command> handler; // watch (may be null) and repeat
    int line = 0;
};

struct ScriptError {
    int line = 0;
    std::string message;
};

// Parses a script body. Lines that do not parse are left out and reported.
std::vector<Command> parseScript(std::string_view text, std::vector<ScriptError>& errors);

// Splits one line into words; false with a message for an open quote or a
// bad escape.
bool splitWords(std::string_view line, std::vector<Word>& out, std::string& error);

// A word as a call argument (see call above).
Value wordValue(const Word& word);

// ${NAME} and $$ in text.
std::string expandVariables(std::string_view text, const std::function<std::string(const std::string&)>& lookup);

} // namespace tarn::standin
