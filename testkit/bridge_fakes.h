// Stand-ins for what surrounds the bridge: forms that record the calls made
// into their movie, message boxes and a trace that record what they were
// given, and modules made of plain handler functions.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "bridge/bridge.h"
#include "bridge/runtime_module.h"
#include "bridge/form_base.h"

namespace tarn::testing {

class FakeForm final : public FormBase {
public:
    explicit FakeForm(std::u16string name, bool transparent = false)
        : FormBase(std::move(name), transparent)
    {
    }

    std::vector<std::u16string> xmlRequests;
    std::vector<std::pair<std::u16string, std::u16string>> callVariables; // (name, joined arguments)
    std::vector<std::pair<std::u16string, std::u16string>> variablesSet; // through setVariable
    std::vector<std::u16string> labels; // through gotoLabel
    bool playerAccepts = true;

    void setVariable(std::u16string_view name, std::u16string_view value) override
    {
        variablesSet.emplace_back(name, value);
    }
    void gotoLabel(std::u16string_view label) override { labels.emplace_back(label); }

protected:
    bool invokeXml(const std::u16string& xml) override
    {
        xmlRequests.push_back(xml);
        return playerAccepts;
    }
    bool setCallVariable(std::u16string_view name, std::u16string_view joined) override
    {
        callVariables.emplace_back(name, joined);
        return playerAccepts;
    }
};

class RecordingMessageBoxes final : public MessageBoxes {
public:
    struct Shown {
        std::u16string text;
        std::u16string caption;
        uint32_t type;
    };
    std::vector<Shown> shown;
    uint32_t answer = MessageBoxes::kResultOk; // the button every box is answered with

    uint32_t showMessage(std::u16string_view text, std::u16string_view caption, uint32_t type) override
    {
        shown.push_back({std::u16string(text), std::u16string(caption), type});
        return answer;
    }
};

class RecordingTrace final : public DebugTrace {
public:
    std::u16string written;
    void write(std::u16string_view text) override { written += text; }
};

// A module whose methods are given as (name, handler) pairs, entered in that
// order by registerMethods.
class TestModule final : public RuntimeModule {
public:
    using Entry = std::pair<std::u16string, HandlerMethod::Handler>;

    TestModule(std::u16string name, std::vector<Entry> methods, bool accepts = true)
        : RuntimeModule(std::u16string(kBuiltInAuthor), std::u16string(kBuiltInVersion), std::move(name))
        , entries_(std::move(methods))
        , accepts_(accepts)
    {
    }

    int registerCalls = 0;
    int ticks = 0;
    std::vector<std::u16string>* tickLog = nullptr; // receives the name on each tick

    bool registerMethods() override
    {
        ++registerCalls;
        if (!accepts_)
            return false;
        for (const auto& [name, handler] : entries_)
            addMethod(name, handler);
        return true;
    }
    void onTick() override
    {
        ++ticks;
        if (tickLog)
            tickLog->push_back(name());
    }

private:
    std::vector<Entry> entries_;
    bool accepts_;
};

} // namespace tarn::testing
