// FlashControl's script: the commands a movie's frames carry (script.h),
// executed against the control, and the ExternalInterface calls both ways.
//
// A movie's call goes to the host as a FlashCall event and waits for the
// host's SetReturnValue inside it; the answer lands in the variable
// "__answer". A host's CallFunction is answered from the callbacks the script
// registered, with $1..$9 standing for the arguments.
#include "flash_control.h"

#include <algorithm>
#include <cstdlib>

#include "control_internal.h"
#include "external_call.h"

namespace tarn::standin {

// An unknown name reads as the empty string, so unset variables expand to nothing and count as 0
// in Add.
std::string FlashControl::variable(const std::string& name) const
{
    auto it = variables_.find(name);
    return it == variables_.end() ? std::string() : it->second;
}

// Unquoted words are taken literally; only quoted words have their variable references expanded,
// each looked up through variable.
std::string FlashControl::word(const Word& w) const
{
    if (!w.quoted)
        return w.text;
    return expandVariables(w.text, [this](const std::string& n) { return variable(n); });
}

// Runs one script command for the layer at index. The layer may be null, and each case decides
// whether that makes it a no-op. Cases index c.words directly, so each op relies on the parser to
// supply the words it reads.
void FlashControl::execute(int index, const Command& c)
{
    using Op = Command::Op;
    Layer* layer = findLayer(index);
    // Turns the words from position `from` onward into typed values, expanding quoted words first;
    // used for the arguments of Call and Ovk.
    auto values = [&](std::size_t from) {
        std::vector<Value> out;
        for (std::size_t i = from; i < c.words.size(); ++i) {
            Word w = c.words[i];
            w.text = word(w);
            out.push_back(wordValue(w));
        }
        return out;
    };
    switch (c.op) {
    case Op::Trace:
    // Words are joined with single spaces. Show also keeps the line on screen: only the last
    // kShownLines lines are kept, the oldest dropped first, and a repaint is requested.
    case Op::Show: {
        std::string text;
        for (const Word& w : c.words)
            text += (text.empty() ? "" : " ") + word(w);
        log(c.op == Op::Show ? "show" : "trace", {{"text", text}});
        if (c.op == Op::Show) {
            shownLines_.push_back(text);
            if (shownLines_.size() > kShownLines)
                shownLines_.erase(shownLines_.begin());
            invalidate();
        }
        break;
    }
    case Op::Call:
    case Op::Ovk: {
        std::string name = word(c.words[0]);
        // Calls are refused below major version 8: they are only logged, and nothing is sent to
        // the host.
        if (major_ < 8) {
            log("call-unsupported", {{"name", name}, {"major", std::to_string(major_)}});
            break;
        }
        int form = c.number;
        // A negative number means the form index comes from the second word. It must be a plain
        // decimal in 0..999999 so that it fits the six digits ovkFormIndex pads to; "42" becomes
        // "000042".
        if (c.op == Op::Ovk && form < 0) {
            std::string text = word(c.words[1]);
            char* end = nullptr;
            long parsed = std::strtol(text.c_str(), &end, 10);
            if (text.empty() || *end || parsed < 0 || parsed > 999999) {
                log("script-error", {{"layer", std::to_string(index)},
                                     {"frame", std::to_string(layer ? layer->frame + 1 : 0)},
                                     {"line", std::to_string(c.line)},
                                     {"message", "ovk: the form index '" + text + "' is not a number"}});
                break;
            }
            form = int(parsed);
        }
        // Call passes its arguments straight through. Ovk always sends two strings: the padded
        // form index and the words from the third on, packed by ovkArguments.
        std::string request =
            c.op == Op::Call
                ? invokeRequest(name, values(1))
                : invokeRequest(name, {Value::string(ovkFormIndex(form)), Value::string(ovkArguments(values(2)))});
        flashCall(name, request, c.op == Op::Ovk);
        break;
    }
    case Op::FsCommand:
        fireFsCommand(word(c.words[0]), c.words.size() > 1 ? word(c.words[1]) : std::string());
        break;
    case Op::Callback:
        // The stored pattern is what CallFunction later answers with for this name; registering
        // the same name again replaces it.
        callbacks_[word(c.words[0])] = word(c.words[1]);
        log("callback-registered", {{"name", word(c.words[0])}});
        break;
    case Op::Watch:
        // Only the handler is stored here; nothing in this method runs it.
        watches_[word(c.words[0])] = c.handler;
        log("watch", {{"name", word(c.words[0])}});
        break;
    case Op::Set:
        variables_[word(c.words[0])] = word(c.words[1]);
        log("set", {{"name", word(c.words[0])}, {"value", word(c.words[1])}});
        break;
    case Op::Add: {
        const std::string name = word(c.words[0]);
        // The current value is read as a decimal, with unset or non-numeric text giving 0, and
        // c.number is added: "5" with 3 gives "8".
        const long long sum = std::strtoll(variable(name).c_str(), nullptr, 10) + c.number;
        variables_[name] = std::to_string(sum);
        log("set", {{"name", name}, {"value", variables_[name]}});
        break;
    }
    // Searches the layer's file bytes for the first occurrence of text and takes up to c.number
    // bytes right after it, fewer near the end. With no layer, empty text or no match, the
    // variable is set to empty.
    case Op::Find: {
        const std::string name = word(c.words[0]);
        const std::string text = word(c.words[1]);
        std::string found;
        if (layer && !text.empty()) {
            auto at = std::search(layer->file.begin(), layer->file.end(), text.begin(), text.end());
            if (at != layer->file.end()) {
                at += std::ptrdiff_t(text.size());
                found.assign(at, at + std::min<std::ptrdiff_t>(c.number, layer->file.end() - at));
            }
        }
        variables_[name] = found;
        log("set", {{"name", name}, {"value", found}});
        break;
    }
    case Op::LoadMovie: {
        std::wstring url = wide(word(c.words[1]));
        // Only a load into layer 0 updates the Movie property, so get_Movie follows script loads
        // of the main movie.
        if (c.number == 0)
            movie_ = url;
        requestLoad(c.number, url);
        break;
    }
    case Op::WaitFrames:
    case Op::WaitMs:
    case Op::WaitVariable:
        if (!layer)
            break;
        // A zero or negative count or duration sets no wait at all. A frame wait also schedules
        // the next frame one frame interval from now.
        if (c.op == Op::WaitFrames && c.number > 0) {
            layer->wait = Layer::Wait::Frames;
            layer->waitFrames = c.number;
            layer->nextFrameAt = GetTickCount() + frameInterval(*layer);
        } else if (c.op == Op::WaitMs && c.number > 0) {
            layer->wait = Layer::Wait::Ms;
            layer->waitUntil = GetTickCount() + DWORD(c.number);
        } else if (c.op == Op::WaitVariable) {
            layer->wait = Layer::Wait::Variable;
            layer->waitVariable = word(c.words[0]);
        }
        break;
    case Op::Stop:
        if (layer)
            layer->playing = false;
        log("stop", {{"layer", std::to_string(index)}, {"frame", std::to_string(layer ? layer->frame + 1 : 0)}});
        break;
    case Op::Play:
        if (layer)
            layer->playing = true;
        break;
    case Op::Goto: {
        // A label match wins, and the last frame is taken if several share a label. A target made
        // only of digits is a 1-based frame number, so "3" means index 2. Unknown or out-of-range
        // targets are logged and ignored.
        if (!layer)
            break;
        std::string target = word(c.words[0]);
        int frame = -1;
        for (std::size_t i = 0; i < layer->movie.frames.size(); ++i)
            if (layer->movie.frames[i].label == target)
                frame = int(i);
        if (frame < 0 && !target.empty() && target.find_first_not_of("0123456789") == std::string::npos)
            frame = std::atoi(target.c_str()) - 1;
        if (frame < 0 || frame >= int(layer->frameScripts.size())) {
            log("script-error", {{"layer", std::to_string(index)},
                                 {"frame", std::to_string(layer->frame + 1)},
                                 {"line", std::to_string(c.line)},
                                 {"message", "goto: no frame " + target}});
            break;
        }
        // The jump is only recorded in gotoFrame, not performed here, and the layer resumes
        // playing.
        layer->gotoFrame = frame;
        layer->playing = true;
        break;
    }
    case Op::Redraw:
        redrawThroughSite();
        break;
    case Op::Repeat:
        repeat(index, c);
        break;
    }
}

// The loop ends early when a round closes the control or replaces the layer.
void FlashControl::repeat(int index, const Command& c)
{
    // The ticket taken now tells whether a round replaced the layer. answeredCalls_ is sampled so
    // the log can report how many calls were answered during the loop.
    const Layer* layer = findLayer(index);
    const unsigned ticket = layer ? layer->ticket : 0;
    const unsigned long long answeredBefore = answeredCalls_;
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    FILETIME created, exited, kernelBefore, userBefore, kernelAfter, userAfter;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernelBefore, &userBefore);
    int done = 0;
    // quiet_ is raised for the whole loop and lowered after it, so it brackets every round.
    ++quiet_;
    QueryPerformanceCounter(&start);
    while (c.handler && done < c.number && !closed_) {
        execute(index, *c.handler);
        ++done;
        layer = findLayer(index);
        if (!layer || layer->ticket != ticket)
            break;
    }
    QueryPerformanceCounter(&end);
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernelAfter, &userAfter);
    --quiet_;
    // Wall time is converted from performance-counter ticks to microseconds. CPU time is kernel
    // plus user thread time in 100-ns units, hence the division by 10.
    const long long us = (end.QuadPart - start.QuadPart) * 1000000 / frequency.QuadPart;
    auto ticks = [](const FILETIME& t) { return (ULONGLONG(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    const ULONGLONG cpu = ticks(kernelAfter) - ticks(kernelBefore) + ticks(userAfter) - ticks(userBefore);
    log("repeat", {{"count", std::to_string(c.number)},
                   {"done", std::to_string(done)},
                   {"answered", std::to_string(answeredCalls_ - answeredBefore)},
                   {"elapsed-us", std::to_string(us)},
                   {"cpu-us", std::to_string(cpu / 10)}});
}

// ---------------------------------------------------------------------------
// ExternalInterface

HRESULT FlashControl::CallFunction(BSTR request, BSTR* response)
{
    // The response is cleared first, so every failure path leaves it null.
    if (!response)
        return E_POINTER;
    *response = nullptr;
    std::string xml = utf8(request);
    std::string name;
    std::vector<Value> args;
    if (!parseInvoke(xml, name, args)) {
        log("callback-failed", {{"request", xml}, {"reason", "not an invoke request"}});
        return E_FAIL;
    }
    auto it = callbacks_.find(name);
    if (it == callbacks_.end()) {
        log("callback-failed", {{"request", xml}, {"reason", "no callback named " + name}});
        return E_FAIL;
    }
    // $1..$9 stand for the arguments, XML-escaped.
    std::string answer;
    const std::string& pattern = it->second;
    // Each $ followed by a digit 1..9 takes that argument's display text, XML-escaped, and a
    // missing argument yields nothing. Any other character, including a lone $ or $0, is copied.
    // With pattern "<string>$1</string>" and argument "a<b", the answer is
    // "<string>a&lt;b</string>".
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '$' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
            std::size_t index = std::size_t(pattern[i + 1] - '1');
            if (index < args.size())
                answer += xmlEscape(args[index].display());
            ++i;
        } else {
            answer += pattern[i];
        }
    }
    log("callback", {{"name", name}, {"request", xml}, {"answer", answer}});
    return putBstr(response, wide(answer));
}

// Accepted only while a FlashCall event is being fired; outside one it is logged and refused. A
// second call during the same event overwrites the first.
HRESULT FlashControl::SetReturnValue(BSTR value)
{
    std::wstring v = wide(value);
    log("return-value", {{"value", utf8(v)}});
    if (flashCallDepth_ == 0)
        return E_FAIL;
    returnValue_ = v;
    return S_OK;
}

void FlashControl::flashCall(const std::string& name, const std::string& request, bool ovk)
{
    log("call", {{"request", request}});
    // Cleared before firing, so a value left from earlier cannot pass for this call's answer.
    returnValue_.reset();
    std::vector<win::Variant> args;
    args.push_back(win::Variant::text(wide(request)));
    // The counter lets SetReturnValue accept answers only while the event is out; nested calls
    // keep it nonzero.
    ++flashCallDepth_;
    fire(kDispidFlashCall, args);
    --flashCallDepth_;
    // With no answer, "__answer" keeps its previous value.
    if (!returnValue_) {
        log("answer", {{"xml", ""}, {"value", "undefined"}});
        return;
    }
    ++answeredCalls_;
    std::string xml = utf8(*returnValue_);
    returnValue_.reset();
    Value v = parseValueXml(xml);
    std::string text = v.display();
    // The movie-side runtime decodes answers to module calls, not to the
    // handshake names that have a single dot.
    if (ovk && std::count(name.begin(), name.end(), '.') > 1)
        text = decodeOvkAnswer(text);
    variables_["__answer"] = text;
    log("answer", {{"xml", xml}, {"value", text}});
}

} // namespace tarn::standin
