/*
 * Tests ApplicationModule, the built-in ovk.Application class, against fakes that turn every
 * request into a text entry in a shared Effects log. Each test checks the string a method answers
 * and the exact log it leaves. The fixture registers a main form at index 0 and a calling form
 * "popup" at index 3, then registers the class through registerBuiltInClasses. call clears the
 * log, finds the method by name and invokes it for the calling form. The tests cover argument
 * counts, the modal result, a missing main form, the minimised state, the exit question,
 * full-screen switching, listing form names, and exitWithCode sent as an XML invoke through the
 * bridge.
 */
#include "classes/application_module.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "bridge_fakes.h"
#include "classes/class_registration.h"

namespace tarn {
namespace {

using Effects = std::vector<std::string>;

// Narrows text to UTF-8 so it can be joined into std::string log entries and trace labels.
std::string utf8(std::u16string_view text)
{
    return wideToUtf8(text);
}

// A form that writes what is done to it into a shared log, as
// "tag.operation".
class RecordingForm final : public FormBase {
public:
    RecordingForm(std::string tag, std::u16string name, int32_t index, Effects& log)
        : FormBase(std::move(name))
        , tag_(std::move(tag))
        , index_(index)
        , log_(log)
    {
    }

    // Answered by windowState; only "min" makes getisMinimized answer true.
    std::u16string state = u"nor";

    int32_t formIndex() const override { return index_; }
    void hideWindows() override { note("hideWindows"); }
    void maximize() override { note("maximize"); }
    void restore() override { note("restore"); }
    void shake(std::u16string_view count) override { note("shake " + utf8(count)); }
    void enableCloseEvents() override { note("enableCloseEvents"); }
    void hideOrClose() override { note("hideOrClose"); }
    std::u16string windowState() const override { return state; }

protected:
    // Both succeed and do nothing; these tests look only at the log.
    bool invokeXml(const std::u16string&) override { return true; }
    bool setCallVariable(std::u16string_view, std::u16string_view) override { return true; }

private:
    // The tag prefix shows which form acted, for example "popup.maximize" or "main.hideOrClose".
    void note(const std::string& what) { log_.push_back(tag_ + "." + what); }

    std::string tag_;
    int32_t index_;
    // Held by reference, so the log must outlive the form; in the fixture it is declared first and
    // is therefore destroyed last.
    Effects& log_;
};

// The application as the class sees it; every request lands in the log.
class FakeApplication final : public ApplicationControl {
public:
    explicit FakeApplication(Effects& log)
        : log_(log)
    {
    }

    FormBase* main = nullptr;
    int32_t counter = 0;
    std::u16string currentTitle = u"App";
    // Returned by createForm; the tests leave it true, so a "false" result comes from the module
    // itself, as with too few arguments.
    bool createAnswer = true;
    // std::less<> lets lookUp find a u16string_view key without building a std::u16string.
    std::map<std::u16string, std::u16string, std::less<>> globals, secure, environment;
    std::vector<std::u16string> commandLine;
    std::u16string program;

    void exit(int32_t code) override { log_.push_back("exit " + std::to_string(code)); }
    FormBase* findMainForm() override { return main; }
    int32_t formCounter() const override { return counter; }
    bool createForm(const NewFormRequest& r) override
    {
        // The numbers are logged as the module parsed them: " 7" gives 7, "-2" gives -2, "300x"
        // gives 300 and "none" gives 0.
        log_.push_back("create " + utf8(r.name) + "|" + utf8(r.styleWord) + "|" + utf8(r.moviePath) + "|" +
                       std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
                       std::to_string(r.height));
        return createAnswer;
    }
    std::u16string title() const override { return currentTitle; }
    void setTitle(std::u16string_view title) override { log_.push_back("title " + utf8(title)); }
    void setMinimizeToTray(bool on) override { log_.push_back(on ? "tray on" : "tray off"); }
    void minimize(int32_t formIndex) override { log_.push_back("minimize " + std::to_string(formIndex)); }
    void restore() override { log_.push_back("restore"); }
    void setMainFormTopMost(bool topMost, bool frameChanged) override
    {
        // Leaving full screen passes frameChanged, so its entry reads "topmost off frame", while
        // bringToFront logs only "topmost on".
        log_.push_back(std::string(topMost ? "topmost on" : "topmost off") + (frameChanged ? " frame" : ""));
    }
    void enterFullScreenStyle() override { log_.push_back("style fullscreen"); }
    void leaveFullScreenStyle() override { log_.push_back("style saved"); }
    std::optional<std::u16string> globalVariable(std::u16string_view name) const override
    {
        return lookUp(globals, name);
    }
    std::optional<std::u16string> secureVariable(std::u16string_view name) const override
    {
        return lookUp(secure, name);
    }
    std::vector<std::u16string> commandLineArguments() const override { return commandLine; }
    std::optional<std::u16string> environmentVariable(std::u16string_view name) const override
    {
        return lookUp(environment, name);
    }
    void setEnvironmentVariable(std::u16string_view name, std::u16string_view value) override
    {
        log_.push_back("setenv " + utf8(name) + "=" + utf8(value));
    }
    std::u16string executablePath() const override { return program; }
    void say(std::u16string_view text) override { log_.push_back("say " + utf8(text)); }
    void printText(std::u16string_view text, bool showDialog, FormBase& callingForm) override
    {
        // Only the exact word "true" shows the dialog; "yes" logs "default".
        log_.push_back("print " + utf8(text) + (showDialog ? " dialog " : " default ") + utf8(callingForm.name()));
    }
    void sleep(int32_t ms) override { log_.push_back("sleep " + std::to_string(ms)); }

private:
    // Gives nullopt for an absent name so the module can tell missing from empty. getSecureVar
    // answers "\"\"" for an empty value but "ovk_notfound" for a missing one, while getEnvVar
    // answers empty for both.
    static std::optional<std::u16string> lookUp(const std::map<std::u16string, std::u16string, std::less<>>& map,
                                                std::u16string_view name)
    {
        const auto it = map.find(name);
        return it == map.end() ? std::nullopt : std::optional<std::u16string>(it->second);
    }

    Effects& log_;
};

// A main form (index 0) and a calling form "popup" (index 3) registered with
// the bridge, an application that records, and the class registered.
class ApplicationClass : public ::testing::Test {
protected:
    void SetUp() override
    {
        application.main = &main;
        application.counter = 4;
        // Element 0 is the executable itself, and getCMDParams with 0 answers an empty string, so
        // user arguments count from 1.
        application.commandLine = {u"C:\\apps\\tarn.exe", u"-a", u"b c"};
        // Contains a space; getfilename answers only the last part, "my app.exe", without quotes.
        application.program = u"C:\\apps\\my app.exe";
        application.environment = {{u"HOME", u"C:\\home"}, {u"EMPTY", u""}};
        // Quoting cases: "quoted" comes back with its inner quotes as @q@ inside added quotes,
        // while "half" and the lone quote pass through unchanged inside the added quotes.
        application.secure = {{u"key", u"v"},
                              {u"quoted", u"\"a\"b\""},
                              {u"half", u"\"a"},
                              {u"empty", u""},
                              {u"quote", u"\""}};
        application.globals = {{u"g", u"1"}, {u"spaced", u" x "}};
        bridge.registerForm(0, &main);
        bridge.registerForm(3, &popup);
        // Only the application slot is filled; registration puts the module on the bridge under
        // "ovk.Application", which the XML test relies on.
        ASSERT_TRUE(registerBuiltInClasses(bridge, {.application = &module}, {}));
    }

    // Runs the method for the calling form; the log starts empty.
    std::u16string call(std::u16string_view method, const Arguments& arguments, FormBase* calling = nullptr)
    {
        // Clearing first means each comparison sees only the effects of this one call.
        log.clear();
        ModuleMethod* found = module.findMethod(method);
        if (!found) {
            ADD_FAILURE() << "no method " << utf8(method);
            return u"<missing>";
        }
        // Defaults to popup, so form effects read "popup." and minimize logs its index 3.
        return found->invoke(calling ? *calling : popup, arguments);
    }

    Effects log;
    FakeApplication application {log};
    testing::RecordingMessageBoxes boxes;
    Bridge bridge;
    RecordingForm main {"main", u"main", 0, log};
    RecordingForm popup {"popup", u"popup", 3, log};
    // Declared after application, boxes and bridge, which it holds, so it is built after them and
    // destroyed before them.
    ApplicationModule module {application, boxes, bridge};
};

// Every method once with enough arguments and once with too few: its result
// and what it asked of the application and the forms.
TEST_F(ApplicationClass, MethodsAnswerAndAct)
{
    // Answer of getSecureVar and getGlobalVar for an unknown name or a missing argument.
    const std::u16string notFound = u"\"ovk_notfound\"";
    const struct {
        std::u16string_view method;
        Arguments arguments;
        // Text results come back quoted, as with gettitle; getfilename and getpath come back bare,
        // and "true"/"false" are not quoted.
        std::u16string result;
        // The log entries in order; an empty list for a short argument list means the method did
        // nothing at all.
        Effects effects;
    } cases[] = {
        {u"bArray", {}, u"", {}},
        {u"createForm",
         {u"w", u"standard", u"m.swf", u" 7", u"-2", u"300x", u"none"},
         u"true",
         {"create w|standard|m.swf|7,-2,300,0"}},
        {u"createForm", {u"w", u"standard", u"m.swf", u"1", u"2", u"3"}, u"false", {}},
        {u"deleteForm", {u"x"}, u"", {}},
        {u"bringToFront", {}, u"", {"topmost on"}},
        {u"delay", {u"5"}, u"", {"sleep 5"}},
        {u"delay", {}, u"", {}},
        {u"doEvents", {}, u"", {}},
        {u"enableExitHandler", {}, u"", {"popup.enableCloseEvents"}},
        {u"exit", {}, u"", {"main.hideOrClose"}},
        {u"exit", {u"ask"}, u"", {"main.hideOrClose"}}, // no message: no question
        {u"exit", {u"quit", u"Sure?"}, u"", {"main.hideOrClose"}},
        {u"exitWithCode", {u"5"}, u"", {"exit 5"}},
        {u"exitWithCode", {u"99999999999"}, u"", {"exit " + std::to_string(INT32_MAX)}},
        {u"exitWithCode", {}, u"", {}},
        {u"exitWithModalResult", {u"done"}, u"", {"popup.hideWindows"}},
        {u"exitWithModalResult", {}, u"", {}},
        {u"getCMDParams", {u"1"}, u"\"-a\"", {}},
        {u"getCMDParams", {u"2"}, u"\"b c\"", {}},
        {u"getCMDParams", {u"0"}, u"\"\"", {}},
        {u"getCMDParams", {u"-1"}, u"\"\"", {}},
        {u"getCMDParams", {u"3"}, u"\"\"", {}},
        {u"getCMDParams", {u"x"}, u"\"\"", {}},
        {u"getCMDParams", {}, u"\"\"", {}},
        {u"getEnvVar", {u"HOME"}, u"\"C:\\home\"", {}},
        {u"getEnvVar", {u"EMPTY"}, u"", {}},
        {u"getEnvVar", {u"NOPE"}, u"", {}},
        {u"getEnvVar", {}, u"", {}},
        {u"getSecureVar", {u"key"}, u"\"v\"", {}},
        {u"getSecureVar", {u"quoted"}, u"\"@q@a@q@b@q@\"", {}},
        {u"getSecureVar", {u"half"}, u"\"\"a\"", {}},
        {u"getSecureVar", {u"quote"}, u"\"\"\"", {}},
        {u"getSecureVar", {u"empty"}, u"\"\"", {}},
        {u"getSecureVar", {u"g"}, notFound, {}}, // a global is not a secure variable
        {u"getSecureVar", {}, notFound, {}},
        {u"maximize", {}, u"", {"popup.maximize"}},
        {u"minimize", {}, u"", {"minimize 3"}},
        {u"minimizeToTray", {u"true"}, u"", {"tray on"}},
        {u"minimizeToTray", {u"TRUE"}, u"", {"tray off"}},
        {u"minimizeToTray", {}, u"", {}},
        {u"printVar", {u"a\rb", u"true"}, u"", {"print a\rb dialog popup"}},
        {u"printVar", {u"t", u"yes"}, u"", {"print t default popup"}},
        {u"printVar", {u"t"}, u"", {}},
        {u"restore", {}, u"", {"restore"}},
        {u"say", {u"hello"}, u"", {"say hello"}},
        {u"say", {}, u"", {}},
        {u"sendToBack", {}, u"", {"topmost off"}},
        {u"setEnvVar", {u"A", u"1"}, u"", {"setenv A=1"}},
        {u"setEnvVar", {u"A"}, u"", {}},
        {u"shake", {u"3"}, u"", {"main.shake 3"}},
        {u"shake", {}, u"", {}},
        {u"showTips", {}, u"", {}},
        {u"textAreaEnhance", {}, u"", {}},
        {u"getGlobalVar", {u"g"}, u"\"1\"", {}},
        {u"getGlobalVar", {u"spaced"}, u"\" x \"", {}},
        {u"getGlobalVar", {u"key"}, notFound, {}},
        {u"getGlobalVar", {}, notFound, {}},
        {u"getfilename", {}, u"my app.exe", {}},
        {u"getfilenameUnicode", {}, u"my app.exe", {}},
        {u"getfilenameUnix", {}, u"", {}},
        {u"getisMinimized", {}, u"false", {}},
        {u"getpath", {}, u"C:\\apps\\my app.exe", {}},
        {u"getpathUnicode", {}, u"C:\\apps\\my app.exe", {}},
        {u"getpathUnix", {}, u"", {}},
        {u"settitle", {u"New"}, u"", {"title New"}},
        {u"settitle", {}, u"", {}},
        {u"gettitle", {}, u"\"App\"", {}},
        {u"getFormNames", {}, u"[\"main\",\"popup\"]", {}},
        {u"switchFullScreen", {}, u"", {}},
    };
    for (const auto& c : cases) {
        // Names the method and argument count, because several cases share a method name.
        SCOPED_TRACE(utf8(c.method) + " with " + std::to_string(c.arguments.size()) + " argument(s)");
        EXPECT_EQ(call(c.method, c.arguments), c.result);
        EXPECT_EQ(log, c.effects);
    }
}

TEST_F(ApplicationClass, ModalResultIsWhatTheMovieLeftUntilTheNextModalForm)
{
    call(u"exitWithModalResult", {u"chosen"});
    // exitWithModalResult records the text and hides the calling form's windows.
    EXPECT_EQ(module.modalResult(), u"chosen");
    call(u"exitWithModalResult", {});
    // Called without an argument it leaves the earlier result in place.
    EXPECT_EQ(module.modalResult(), u"chosen");
    // Empties the result for the next modal form.
    module.clearModalResult();
    EXPECT_EQ(module.modalResult(), u"");
}

// Without a main form the methods that act on it do nothing, and the
// minimised state cannot be told.
TEST_F(ApplicationClass, WithoutAMainFormItsOperationsDoNothing)
{
    // findMainForm now answers null, so every main-form operation below must return before
    // touching a form.
    application.main = nullptr;
    for (const auto& [method, arguments] :
         std::vector<std::pair<std::u16string_view, Arguments>> {{u"bringToFront", {}},
                                                                 {u"sendToBack", {}},
                                                                 {u"shake", {u"2"}},
                                                                 {u"exit", {}},
                                                                 {u"switchFullScreen", {u"true"}},
                                                                 {u"getisMinimized", {}}}) {
        SCOPED_TRACE(utf8(method));
        EXPECT_EQ(call(method, arguments), u"");
        EXPECT_TRUE(log.empty());
    }
    // switchFullScreen with "true" did not enter full screen with no main form.
    EXPECT_FALSE(module.fullScreen());
}

TEST_F(ApplicationClass, IsMinimizedFollowsTheMainFormsState)
{
    for (const auto& [state, result] : std::vector<std::pair<std::u16string, std::u16string>> {{u"min", u"true"},
                                                                                               {u"max", u"false"},
                                                                                               {u"nor", u"false"}}) {
        main.state = state;
        // The calling form is popup, but the state read is the main form's.
        EXPECT_EQ(call(u"getisMinimized", {}, &popup), result) << utf8(state);
    }
}

// "ask" with a message asks first: Cancel keeps the program, OK closes it.
TEST_F(ApplicationClass, ExitAsksWhenToldAndCancelKeepsTheProgram)
{
    // Both answers are tried; the box is recorded and its answer comes from boxes.answer.
    for (const uint32_t answer : {MessageBoxes::kResultCancel, MessageBoxes::kResultOk}) {
        SCOPED_TRACE(answer);
        boxes.shown.clear();
        boxes.answer = answer;
        call(u"exit", {u"ask", u"Really quit?"});
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, u"Really quit?");
        EXPECT_EQ(boxes.shown[0].caption, u"Information");
        EXPECT_EQ(boxes.shown[0].type, 0x204u);
        // Cancel leaves the log empty, so the main form is neither hidden nor closed.
        EXPECT_EQ(log, answer == MessageBoxes::kResultCancel ? Effects {} : Effects {"main.hideOrClose"});
    }
}

// Full screen is entered and left only on the exact words, each once: a
// second "true" keeps the style saved by the first.
TEST_F(ApplicationClass, FullScreenSwitchesOnlyOnTheExactWordsAndOnlyOnce)
{
    const struct {
        std::u16string_view word;
        Effects effects;
        bool fullScreen;
    } steps[] = {
        {u"false", {}, false},
        {u"True", {}, false},
        {u"yes", {}, false},
        {u"true", {"style fullscreen", "main.maximize", "topmost on"}, true},
        {u"true", {}, true},
        {u"TRUE", {}, true},
        {u"false", {"main.restore", "style saved", "topmost off frame"}, false},
        {u"false", {}, false},
    };
    // The module keeps its full-screen state between steps, so each step's effects depend on the
    // steps before it. Entering logs style, maximize and topmost; leaving undoes them in reverse
    // order.
    for (const auto& step : steps) {
        SCOPED_TRACE(utf8(step.word));
        call(u"switchFullScreen", {std::u16string(step.word)});
        EXPECT_EQ(log, step.effects);
        EXPECT_EQ(module.fullScreen(), step.fullScreen);
    }
}

// The names of the forms registered under 0 … the form counter, in index
// order, as an array of strings.
TEST(ApplicationClassFormNames, ListTheRegisteredFormsAsAnArray)
{
    Effects log;
    FakeApplication application(log);
    testing::RecordingMessageBoxes boxes;
    const struct {
        std::vector<std::pair<int32_t, std::u16string>> forms;
        int32_t counter;
        std::u16string result;
    } cases[] = {
        {{}, 0, u"[]"},
        {{{0, u"main"}}, 1, u"[\"main\"]"},
        {{{5, u"e"}, {0, u"a\"b"}, {2, u"c"}}, 6, u"[\"a@q@b\",\"c\",\"e\"]"},
        {{{0, u"a|b"}}, 1, u"[\"a|b\"]"},
        {{{0, u""}}, 1, u"[\"\"]"},
        {{{0, u"main"}, {3, u"late"}}, 2, u"[\"main\"]"}, // beyond the counter
        {{{0, u"main"}, {2, u"last"}}, 2, u"[\"main\",\"last\"]"}, // the counter itself is asked for
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(utf8(c.result));
        // A fresh bridge for each case, so forms registered by an earlier case are not listed.
        Bridge bridge;
        // Owns the forms, keeping them alive for as long as the bridge points at them.
        std::vector<std::unique_ptr<RecordingForm>> forms;
        for (const auto& [index, name] : c.forms) {
            forms.push_back(std::make_unique<RecordingForm>("f", name, index, log));
            bridge.registerForm(index, forms.back().get());
        }
        // Indices 0 to the counter inclusive are asked for. With counter 2, the form at 3 is left
        // out and the form at 2 is listed; gaps such as index 1 are skipped.
        application.counter = c.counter;
        // Built directly and registered with registerMethods, so findMethod works without
        // registerBuiltInClasses.
        ApplicationModule module(application, boxes, bridge);
        ASSERT_TRUE(module.registerMethods());
        // Index 9 is not registered, and the answer does not depend on the calling form.
        RecordingForm calling("calling", u"calling", 9, log);
        EXPECT_EQ(module.findMethod(u"getFormNames")->invoke(calling, {}), c.result);
    }
}

// The movie's exitWithCode, through the bridge as the movie sends it.
TEST_F(ApplicationClass, ExitWithCodeThroughTheBridge)
{
    EXPECT_EQ(bridge.findModule(u"ovk.Application"), &module);
    const struct {
        std::u16string_view arguments;
        Effects effects;
    } cases[] = {
        {u"&lt;{tarn}&gt;&quot;5&quot;", {"exit 5"}},
        {u"&lt;{tarn}&gt;&quot; -3x&quot;", {"exit -3"}},
        {u"&lt;{tarn}&gt;&quot;none&quot;", {"exit 0"}},
        {u"&lt;{tarn}&gt;&quot;7&quot;,&quot;surplus&quot;", {"exit 7"}},
        {u"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(utf8(c.arguments));
        // Cleared here because this test goes through handleRequest and not through call.
        log.clear();
        // The arguments string holds an escaped "<{tarn}>" marker followed by escaped, quoted,
        // comma-separated values. " -3x" gives -3, "none" gives 0, a surplus value is ignored, and
        // an empty string exits nothing.
        const std::u16string request = u"<invoke name=\"ovk.Application.exitWithCode\" returntype=\"xml\"><arguments>"
                                       u"<string>000000</string><string>" +
                                       std::u16string(c.arguments) + u"</string></arguments></invoke>";
        // exitWithCode answers empty even when it has acted.
        EXPECT_EQ(bridge.handleRequest(request), u"");
        EXPECT_EQ(log, c.effects);
    }
}

} // namespace
} // namespace tarn
