/*
 * Serves a Bridge over HTTP for tests. Its forms have no windows; QueueingForm instances queue
 * what the runtime raises into them and keep the window properties the movie sets. The constructor
 * builds every fake in State, registers the forms by index, registers the built-in classes and the
 * optional probe module, and only then marks the bridge ready. handle sends each request by path
 * to call, event-draining, raising, probe or state routes, or to /quit. It turns bad input into
 * 4xx responses and any exception into a 500, so it never throws.
 */
#include "bridge_server.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <map>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "bridge/bridge.h"
#include "bridge_fakes.h"
#include "bridge/formats.h"
#include "bridge/transport.h"
#include "classes/application_module.h"
#include "classes/class_registration.h"
#include "classes/forms_module.h"
#include "fake_system_information.h"
#include "bridge/form_base.h"

namespace tarn::bridgeserver {

namespace {

using json = nlohmann::json;

constexpr std::u16string_view kCallVariable = u"ovk.__callFunction";

std::string utf8(std::u16string_view text)
{
    return wideToUtf8(text);
}

std::string dump(const json& value)
{
    // Compact output. Invalid UTF-8 inside strings is replaced rather than raising an exception.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

HttpResponse jsonResponse(const json& value)
{
    return {200, "application/json; charset=utf-8", dump(value)};
}

HttpResponse failure(int status, std::string text)
{
    return {status, "text/plain; charset=utf-8", std::move(text) + "\n"};
}

// A form without a window: what the runtime raises into its movie is queued
// in order for the page to fetch. It keeps what the movie sets of its alpha,
// position, size and title, and the menus it builds, for the page to read.
class QueueingForm final : public FormBase {
public:
    QueueingForm(std::u16string name, bool transparent)
        : FormBase(std::move(name), transparent)
    {
    }

    int32_t getAlpha() const override { return alpha_; }
    // Values outside 0..255 are clamped, so "300" is stored as 255.
    void setAlpha(std::u16string_view text) override { alpha_ = std::clamp(readInteger(text), 0, 255); }
    int32_t x() const override { return x_; }
    void setX(std::u16string_view text) override { x_ = readInteger(text); }
    int32_t y() const override { return y_; }
    void setY(std::u16string_view text) override { y_ = readInteger(text); }
    int32_t width() const override { return width_; }
    void setWidth(std::u16string_view text) override { width_ = readInteger(text); }
    int32_t height() const override { return height_; }
    void setHeight(std::u16string_view text) override { height_ = readInteger(text); }
    std::u16string getTitle() const override { return title_; }
    void setTitle(std::u16string_view text) override { title_ = text; }
    // operator[] creates an empty item list for a new menu. Adding the same menu again keeps its
    // existing items.
    void addMenu(std::u16string_view menu) override { menus_[std::u16string(menu)]; }
    void addItem(std::u16string_view menu, std::u16string_view item) override
    {
        // Items for a menu that was never added are dropped.
        const auto found = menus_.find(std::u16string(menu));
        if (found != menus_.end())
            found->second.emplace_back(item);
    }

    // Menus come out in std::map key order, not in the order they were added.
    json state() const
    {
        json menus = json::object();
        for (const auto& [menu, items] : menus_) {
            json list = json::array();
            for (const auto& item : items)
                list.push_back(utf8(item));
            menus[utf8(menu)] = std::move(list);
        }
        return {{"alpha", alpha_},          {"x", x_},           {"y", y_},
                {"width", width_},          {"height", height_}, {"title", utf8(title_)},
                {"menus", std::move(menus)}};
    }

    // Drains the queue, so each event reaches exactly one /events response, in the order it was
    // raised.
    json takeEvents()
    {
        json out = json::array();
        for (auto& event : events_)
            out.push_back(std::move(event));
        events_.clear();
        return out;
    }

protected:
    bool invokeXml(const std::u16string& xml) override
    {
        events_.push_back({{"kind", "xml"}, {"xml", utf8(xml)}});
        return true;
    }
    // Every call is queued as an assignment to the single variable kCallVariable. The value is
    // built by callVariableValue from the function name and joined arguments.
    bool setCallVariable(std::u16string_view name, std::u16string_view joined) override
    {
        events_.push_back(
            {{"kind", "variable"}, {"name", utf8(kCallVariable)}, {"value", utf8(callVariableValue(name, joined))}});
        return true;
    }

private:
    std::deque<json> events_;
    int32_t alpha_ = 255, x_ = 0, y_ = 0, width_ = 550, height_ = 400;
    std::u16string title_;
    std::map<std::u16string, std::vector<std::u16string>> menus_;
};

// Records the exit code; the server has no windows, settings, environment or
// devices to offer, so everything else does nothing and reads as empty.
class RecordingApplication final : public ApplicationControl {
public:
    std::optional<int32_t> exitCode;
    int32_t formCount = 0;
    std::u16string currentTitle;

    void exit(int32_t code) override { exitCode = code; }
    FormBase* findMainForm() override { return nullptr; }
    int32_t formCounter() const override { return formCount; }
    // Returning false reports every request for a new form as not created.
    bool createForm(const NewFormRequest&) override { return false; }
    std::u16string title() const override { return currentTitle; }
    void setTitle(std::u16string_view title) override { currentTitle = title; }
    void setMinimizeToTray(bool) override { }
    void minimize(int32_t) override { }
    void restore() override { }
    void setMainFormTopMost(bool, bool) override { }
    void enterFullScreenStyle() override { }
    void leaveFullScreenStyle() override { }
    std::optional<std::u16string> globalVariable(std::u16string_view) const override { return std::nullopt; }
    std::optional<std::u16string> secureVariable(std::u16string_view) const override { return std::nullopt; }
    std::vector<std::u16string> commandLineArguments() const override { return {}; }
    std::optional<std::u16string> environmentVariable(std::u16string_view) const override { return std::nullopt; }
    void setEnvironmentVariable(std::u16string_view, std::u16string_view) override { }
    std::u16string executablePath() const override { return {}; }
    void say(std::u16string_view) override { }
    void printText(std::u16string_view, bool, FormBase&) override { }
    void sleep(int32_t) override { }
};

// ovk.Extensions.Probe: echo records its decoded arguments exactly and
// answers the configured text.
class ProbeModule final : public RuntimeModule {
public:
    struct Call {
        std::u16string form;
        Arguments arguments;
    };

    explicit ProbeModule(std::u16string answer)
        : RuntimeModule(u"Tarn tests", u"1.0.0", std::u16string(kProbeModuleName))
        , answer(std::move(answer))
    {
    }

    std::u16string answer;
    std::vector<Call> calls;

    bool registerMethods() override
    {
        // The handler reads answer at call time, so a later /probe-answer changes the reply to the
        // calls that follow.
        addMethod(u"echo", [this](FormBase& form, const Arguments& arguments) {
            calls.push_back({form.name(), arguments});
            return answer;
        });
        return true;
    }
};

} // namespace

struct BridgeServer::State {
    testing::RecordingMessageBoxes messageBoxes;
    testing::FakeSystemInformation system;
    RecordingApplication applicationControl;
    ApplicationModule application {applicationControl, messageBoxes, bridge};
    FormsModule forms_ {bridge};
    MenuModule mainMenu {MenuModule::Kind::Main};
    MenuModule trayMenu {MenuModule::Kind::Tray};
    MenuModule contextMenu {MenuModule::Kind::Context};
    std::optional<ProbeModule> probe;
    std::vector<std::unique_ptr<QueueingForm>> forms;
    // Last, so that it goes first: nothing it points at is gone before it.
    Bridge bridge;

    // Accepts only a whole decimal index within range. "", "1x", "-1" or an index equal to
    // forms.size() return null.
    QueueingForm* form(const std::string& indexText)
    {
        std::size_t index = 0;
        const char* end = indexText.data() + indexText.size();
        const auto [at, error] = std::from_chars(indexText.data(), end, index);
        if (indexText.empty() || error != std::errc() || at != end || index >= forms.size())
            return nullptr;
        return forms[index].get();
    }
};

BridgeServer::BridgeServer(const Options& options)
    : state_(std::make_unique<State>())
{
    State& s = *state_;
    s.bridge.setPlatform({&s.messageBoxes, options.trace, &s.system});
    // The form at position i is registered under index i, so State::form's index and the bridge's
    // form index name the same form.
    for (std::size_t i = 0; i < options.forms.size(); ++i) {
        s.forms.push_back(std::make_unique<QueueingForm>(options.forms[i].name, options.forms[i].transparent));
        s.bridge.registerForm(static_cast<int32_t>(i), s.forms.back().get());
    }
    s.applicationControl.formCount = static_cast<int32_t>(options.forms.size());
    BuiltInClasses classes;
    classes.application = &s.application;
    classes.forms = &s.forms_;
    classes.mainMenu = &s.mainMenu;
    classes.trayMenu = &s.trayMenu;
    classes.contextMenu = &s.contextMenu;
    registerBuiltInClasses(s.bridge, classes, {});
    if (options.probe) {
        s.probe.emplace(options.probeAnswer);
        // Methods are added before the module is handed to the bridge.
        s.probe->registerMethods();
        s.bridge.registerModule(s.probe->name(), &*s.probe);
    }
    // Set after all registration, so the bridge is ready only once every class and form exists.
    s.bridge.setReady(true);
}

BridgeServer::~BridgeServer() = default;

HttpResponse BridgeServer::handle(const HttpRequest& request) noexcept
{
    try {
        State& s = *state_;
        const bool get = request.method == "GET";
        const bool post = request.method == "POST";

        if (request.path == "/call" || request.path == "/events" || request.path == "/raise") {
            // /events accepts only GET; /call and /raise accept only POST.
            if (request.path == "/events" ? !get : !post)
                return failure(405, "method not allowed");
            QueueingForm* form = s.form(request.form);
            if (!form)
                return failure(400, "no form '" + request.form + "'");

            if (request.path == "/events")
                return jsonResponse(form->takeEvents());

            if (request.path == "/call") {
                std::u16string xml;
                if (!utf8ToWide(request.body, xml))
                    return failure(400, "the request is not UTF-8");
                // The body is the XML of the call. The bridge's answer is sent back as UTF-8 text.
                return {200, "text/plain; charset=utf-8", utf8(answerFlashCall(s.bridge, *form, xml))};
            }

            // /raise
            const json body = json::parse(request.body, nullptr, false);
            // parse runs without exceptions, so malformed JSON shows up as a discarded value here
            // instead of a 500.
            if (body.is_discarded() || !body.is_object())
                return failure(400, "the body is not a JSON object");
            std::u16string texts[3];
            const char* const keys[3] = {"function", "arguments", "separator"};
            // "function" is required. "arguments" and "separator" are optional and stay empty when
            // absent, so {"function":"onLoad"} raises ("onLoad", "", ""). Any key that is present
            // must be a string that is valid UTF-8.
            for (int i = 0; i < 3; ++i) {
                const auto found = body.find(keys[i]);
                if (found == body.end()) {
                    if (i == 0)
                        return failure(400, "no \"function\"");
                    continue;
                }
                if (!found->is_string() || !utf8ToWide(found->get_ref<const std::string&>(), texts[i]))
                    return failure(400, std::string("\"") + keys[i] + "\" is not a text");
            }
            // The reply reports whether the form accepted the raised event.
            return jsonResponse({{"accepted", form->raiseEvent(texts[0], texts[1], texts[2])}});
        }

        if (request.path == "/probe-answer") {
            if (!post)
                return failure(405, "method not allowed");
            if (!s.probe)
                return failure(404, "no probe module (start with --probe)");
            std::u16string answer;
            if (!utf8ToWide(request.body, answer))
                return failure(400, "the answer is not UTF-8");
            // Only later echo calls see the new answer; calls already recorded keep their
            // arguments.
            s.probe->answer = std::move(answer);
            return {200, "text/plain; charset=utf-8", ""};
        }

        if (request.path == "/state") {
            if (!get)
                return failure(405, "method not allowed");
            json forms = json::array();
            json windows = json::array();
            // Each entry in forms and windows is taken from the same form at index i, so the two
            // arrays line up.
            for (std::size_t i = 0; i < s.forms.size(); ++i) {
                const QueueingForm& f = *s.forms[i];
                forms.push_back({{"index", i},
                                 {"name", utf8(f.name())},
                                 {"transparent", f.transparent()},
                                 {"actionScript3", f.usesExternalInterface()}});
                windows.push_back(f.state());
            }
            json messages = json::array();
            for (const auto& shown : s.messageBoxes.shown)
                messages.push_back({{"text", utf8(shown.text)}, {"caption", utf8(shown.caption)}});
            json probeCalls = json::array();
            if (s.probe) {
                for (const auto& call : s.probe->calls) {
                    json arguments = json::array();
                    for (const auto& argument : call.arguments)
                        arguments.push_back(utf8(argument));
                    probeCalls.push_back({{"form", utf8(call.form)}, {"arguments", std::move(arguments)}});
                }
            }
            // Stays null until the runtime calls exit. After that it holds the most recent code.
            json exitCode = nullptr;
            if (s.applicationControl.exitCode)
                exitCode = *s.applicationControl.exitCode;
            return jsonResponse({{"forms", std::move(forms)},
                                 {"windows", std::move(windows)},
                                 {"exitCode", exitCode},
                                 {"messages", std::move(messages)},
                                 {"probeCalls", std::move(probeCalls)}});
        }

        if (request.path == "/quit") {
            if (!post)
                return failure(405, "method not allowed");
            // Only sets the flag; the response is still sent normally.
            quit_ = true;
            return {200, "text/plain; charset=utf-8", ""};
        }
        return failure(404, "no such route: " + request.path);
    } catch (const std::exception& e) {
        return failure(500, std::string("internal error: ") + e.what());
    } catch (...) {
        return failure(500, "internal error");
    }
}

// Parses "name" or "name:transparent". The suffix is stripped only when text is longer than it, so
// ":transparent" alone keeps its colon and is rejected. A name that is empty, contains ':' or is
// invalid UTF-8 returns false and leaves out unchanged. For example, "main:transparent" gives name
// main with transparent set, while "a:b" fails.
bool parseFormOption(std::string_view text, FormOption& out)
{
    constexpr std::string_view kTransparent = ":transparent";
    FormOption option;
    if (text.size() > kTransparent.size() && text.substr(text.size() - kTransparent.size()) == kTransparent) {
        option.transparent = true;
        text.remove_suffix(kTransparent.size());
    }
    if (text.empty() || text.find(':') != std::string_view::npos || !utf8ToWide(text, option.name))
        return false;
    out = std::move(option);
    return true;
}

} // namespace tarn::bridgeserver
