// ovk.Forms and the menu classes against a form that writes down every
// operation it is asked for: each method reaches its operation with its
// arguments, and answers in the movie's syntax.
#include "classes/forms_module.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/bridge.h"
#include "bridge/form_base.h"
#include "bridge_fakes.h"
#include "classes/class_registration.h"

namespace {

using namespace tarn;

// Renders a bool as the words the recorded operations use, so a boolean argument appears in the
// log as "true" or "false". The case tables compare against these words: setMaximizeBox(true) is
// recorded as "setMaximizeBox(true)" through flag(true).
std::u16string flag(bool on)
{
    return on ? u"true" : u"false";
}

// Turns an integer argument into UTF-16 text for the log. For example, setScaleMode(2) records
// "setScaleMode(2)", and loadMovie with layer 2 records "loadMovie(2|extra.swf)".
std::u16string number(int32_t value)
{
    // std::to_string yields only digits and a leading '-', so widening each char to char16_t one
    // by one keeps the text exact: -5 becomes u"-5".
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

// Writes each operation down as name(arguments joined by "|").
class RecordingForm final : public FormBase {
public:
    // The name is handed to FormBase unchanged. The getname case expects "\"tools\"" back with no
    // operation recorded, which matches the name given here for the tools form.
    explicit RecordingForm(std::u16string name)
        : FormBase(std::move(name))
    {
    }
    // Mutable because the const getters, such as width() and isVisible(), also write themselves
    // down. The tests read and clear this vector directly; it holds one entry per operation, in
    // call order.
    mutable std::vector<std::u16string> operations;

    // Each getter returns a fixed value that the case tables expect back in the movie's syntax.
    // Numbers come back bare, so formIndex gives "3". Strings come back quoted, so titleText gives
    // "\"Definition title\"". Booleans come back as true or false.
    int32_t formIndex() const override
    {
        log(u"formIndex", u"");
        return 3;
    }

    bool isAlwaysOnTop() const override
    {
        log(u"isAlwaysOnTop", u"");
        return true;
    }

    std::u16string titleText() const override
    {
        log(u"titleText", u"");
        return u"Definition title";
    }

    // Arguments are written down as received, joined by "|". So ("10", "20", "C:\\s.bmp") records
    // "setShapeAt(10|20|C:\\s.bmp)", showing the module passes the movie's text through unchanged.
    void setShapeAt(std::u16string_view x, std::u16string_view y, std::u16string_view path) override
    {
        log(u"setShapeAt", std::u16string(x) + u"|" + std::u16string(y) + u"|" + std::u16string(path));
    }

    // Takes four limits. A call with only three after the form's name must never reach here, which
    // UnknownFormsAndShortCallsDoNothing checks.
    void setSizeLimits(std::u16string_view maxWidth, std::u16string_view maxHeight, std::u16string_view minWidth,
                       std::u16string_view minHeight) override
    {
        log(u"setSizeLimits", std::u16string(maxWidth) + u"|" + std::u16string(maxHeight) + u"|" +
                                  std::u16string(minWidth) + u"|" + std::u16string(minHeight));
    }

    void disableDrop() override { log(u"disableDrop", u""); }

    void enableDrop() override { log(u"enableDrop", u""); }

    void gotoFrame(std::u16string_view frame) override { log(u"gotoFrame", std::u16string(frame)); }

    void gotoLabel(std::u16string_view label) override { log(u"gotoLabel", std::u16string(label)); }

    void hideWindows() override { log(u"hideWindows", u""); }

    void clearShape() override { log(u"clearShape", u""); }

    void setNoTitleBar(std::u16string_view text) override { log(u"setNoTitleBar", std::u16string(text)); }

    void maximize() override { log(u"maximize", u""); }

    void minimize() override { log(u"minimize", u""); }

    void restore() override { log(u"restore", u""); }

    void focus() override { log(u"focus", u""); }

    void setStatusText(std::u16string_view text) override { log(u"setStatusText", std::u16string(text)); }

    void shake(std::u16string_view count) override { log(u"shake", std::u16string(count)); }

    void show() override { log(u"show", u""); }

    void moveToMonitor(std::u16string_view index) override { log(u"moveToMonitor", std::u16string(index)); }

    void setShape(std::u16string_view path) override { log(u"setShape", std::u16string(path)); }

    // Returns "done", which the module must hand back quoted as "\"done\"" because it is a string
    // answer.
    std::u16string showModal() override
    {
        log(u"showModal", u"");
        return u"done";
    }

    void showStatusBar() override { log(u"showStatusBar", u""); }

    void startDrag() override { log(u"startDrag", u""); }

    void stopDrag() override { log(u"stopDrag", u""); }

    void hideStatusBar() override { log(u"hideStatusBar", u""); }

    // The value 128 must come back bare as "128". Both the getAlpha method and the getalpha
    // property land on this one operation.
    int32_t getAlpha() const override
    {
        log(u"getAlpha", u"");
        return 128;
    }

    void setAlpha(std::u16string_view alpha) override { log(u"setAlpha", std::u16string(alpha)); }

    void setBase(std::u16string_view base) override { log(u"setBase", std::u16string(base)); }

    void setBgColor(std::u16string_view colour) override { log(u"setBgColor", std::u16string(colour)); }

    int32_t height() const override
    {
        log(u"height", u"");
        return 200;
    }

    void setHeight(std::u16string_view value) override { log(u"setHeight", std::u16string(value)); }

    bool alwaysFalse() const override
    {
        log(u"alwaysFalse", u"");
        return false;
    }

    void setTitle(std::u16string_view title) override { log(u"setTitle", std::u16string(title)); }

    std::u16string getTitle() const override
    {
        log(u"getTitle", u"");
        return u"Title";
    }

    bool isVisible() const override
    {
        log(u"isVisible", u"");
        return true;
    }

    // Receives the movie's text as given. The setvisible property with "true" is expected to
    // record "setVisible(true)", so that path forwards the text rather than a converted bool.
    void setVisible(std::u16string_view text) override { log(u"setVisible", std::u16string(text)); }

    int32_t width() const override
    {
        log(u"width", u"");
        return 300;
    }

    void setWidth(std::u16string_view value) override { log(u"setWidth", std::u16string(value)); }

    // "max" is also one of the words setwindowState maps to maximize(). Here it comes back quoted,
    // as "\"max\"", because the answer is a string.
    std::u16string windowState() const override
    {
        log(u"windowState", u"");
        return u"max";
    }

    int32_t x() const override
    {
        log(u"x", u"");
        return 10;
    }

    void setX(std::u16string_view value) override { log(u"setX", std::u16string(value)); }

    int32_t y() const override
    {
        log(u"y", u"");
        return 20;
    }

    void setY(std::u16string_view value) override { log(u"setY", std::u16string(value)); }

    // These three take a bool, so the module reads the movie's text into a bool before calling.
    // The cases show "true" arriving as true, while "TRUE" is recorded as false.
    void setMaximizeBox(bool on) override { log(u"setMaximizeBox", flag(on)); }

    void setMinimizeBox(bool on) override { log(u"setMinimizeBox", flag(on)); }

    void setSystemMenu(bool on) override { log(u"setSystemMenu", flag(on)); }

    void close() override { log(u"close", u""); }

    void hideOrClose() override { log(u"hideOrClose", u""); }

    void setStyle(std::u16string_view name) override { log(u"setStyle", std::u16string(name)); }

    void setLeftButtonMode(std::u16string_view mode) override { log(u"setLeftButtonMode", std::u16string(mode)); }

    void setMiddleButtonMode(std::u16string_view mode) override { log(u"setMiddleButtonMode", std::u16string(mode)); }

    void setRightButtonMode(std::u16string_view mode) override { log(u"setRightButtonMode", std::u16string(mode)); }

    // Name and value are recorded in order as "name|value". For example, setVariable with "score"
    // and "10" records "setVariable(score|10)".
    void setVariable(std::u16string_view name, std::u16string_view value) override
    {
        log(u"setVariable", std::u16string(name) + u"|" + std::u16string(value));
    }

    // setScaleMode answers true and setAlignMode answers false. This lets the cases see that the
    // module passes the form's own answer back, as "true" and "false" respectively.
    bool setScaleMode(int32_t mode) override
    {
        log(u"setScaleMode", number(mode));
        return true;
    }

    bool setAlignMode(int32_t mode) override
    {
        log(u"setAlignMode", number(mode));
        return false;
    }

    // Answers "value" for any name, so getVariable with "score" must come back as "\"value\"".
    std::u16string getVariable(std::u16string_view name) override
    {
        log(u"getVariable", std::u16string(name));
        return u"value";
    }

    // The layer arrives as an int32_t, so the module parses the first argument after the form's
    // name. "2" with "extra.swf" records "loadMovie(2|extra.swf)", and the true answer comes back
    // as "true".
    bool loadMovie(int32_t layer, std::u16string_view url) override
    {
        log(u"loadMovie", number(layer) + u"|" + std::u16string(url));
        return true;
    }

    bool setBaseChecked(std::u16string_view base) override
    {
        log(u"setBaseChecked", std::u16string(base));
        return true;
    }

    bool setVariableChecked(std::u16string_view name, std::u16string_view value) override
    {
        log(u"setVariableChecked", std::u16string(name) + u"|" + std::u16string(value));
        return true;
    }

    void enableCloseEvents() override { log(u"enableCloseEvents", u""); }

    // The same bool reading as setMaximizeBox applies here: the case passing "no" to
    // setKeyEndsScreensaver expects "false" to be recorded.
    void setMouseEndsScreensaver(bool on) override { log(u"setMouseEndsScreensaver", flag(on)); }

    void setKeyEndsScreensaver(bool on) override { log(u"setKeyEndsScreensaver", flag(on)); }

    // The menu operations are reached two ways. Through ovk.Forms, the first argument names the
    // form. Through the menu classes, they act on the calling form.
    void addMenu(std::u16string_view menu) override { log(u"addMenu", std::u16string(menu)); }

    void removeMenu(std::u16string_view menu) override { log(u"removeMenu", std::u16string(menu)); }

    void addItem(std::u16string_view menu, std::u16string_view item) override
    {
        log(u"addItem", std::u16string(menu) + u"|" + std::u16string(item));
    }

    void addSeparator(std::u16string_view menu) override { log(u"addSeparator", std::u16string(menu)); }

    // Menu, item and flag are recorded in that order. For example, "File", "Open", true gives
    // "setItemChecked(File|Open|true)".
    void setItemChecked(std::u16string_view menu, std::u16string_view item, bool on) override
    {
        log(u"setItemChecked", std::u16string(menu) + u"|" + std::u16string(item) + u"|" + flag(on));
    }

    void setItemEnabled(std::u16string_view menu, std::u16string_view item, bool on) override
    {
        log(u"setItemEnabled", std::u16string(menu) + u"|" + std::u16string(item) + u"|" + flag(on));
    }

    void setItemVisible(std::u16string_view menu, std::u16string_view item, bool on) override
    {
        log(u"setItemVisible", std::u16string(menu) + u"|" + std::u16string(item) + u"|" + flag(on));
    }

    void removeItem(std::u16string_view menu, std::u16string_view item) override
    {
        log(u"removeItem", std::u16string(menu) + u"|" + std::u16string(item));
    }

    void setMainMenuHandler(std::u16string_view mode) override { log(u"setMainMenuHandler", std::u16string(mode)); }

    void setContextMenuHandler(std::u16string_view mode) override
    {
        log(u"setContextMenuHandler", std::u16string(mode));
    }

    void setTrayMenuHandler(std::u16string_view mode) override { log(u"setTrayMenuHandler", std::u16string(mode)); }

    void addTraySeparator() override { log(u"addTraySeparator", u""); }

    void addTrayItem(std::u16string_view item) override { log(u"addTrayItem", std::u16string(item)); }

    // Tray and context items carry no menu name, only the item and the flag. So "Show", true
    // records "setTrayItemChecked(Show|true)".
    void setTrayItemChecked(std::u16string_view item, bool on) override
    {
        log(u"setTrayItemChecked", std::u16string(item) + u"|" + flag(on));
    }

    void setTrayItemEnabled(std::u16string_view item, bool on) override
    {
        log(u"setTrayItemEnabled", std::u16string(item) + u"|" + flag(on));
    }

    void setTrayItemVisible(std::u16string_view item, bool on) override
    {
        log(u"setTrayItemVisible", std::u16string(item) + u"|" + flag(on));
    }

    void removeTrayItem(std::u16string_view item) override { log(u"removeTrayItem", std::u16string(item)); }

    void addContextSeparator() override { log(u"addContextSeparator", u""); }

    void addContextItem(std::u16string_view item) override { log(u"addContextItem", std::u16string(item)); }

    void setContextItemChecked(std::u16string_view item, bool on) override
    {
        log(u"setContextItemChecked", std::u16string(item) + u"|" + flag(on));
    }

    void setContextItemEnabled(std::u16string_view item, bool on) override
    {
        log(u"setContextItemEnabled", std::u16string(item) + u"|" + flag(on));
    }

    void setContextItemVisible(std::u16string_view item, bool on) override
    {
        log(u"setContextItemVisible", std::u16string(item) + u"|" + flag(on));
    }

    void removeContextItem(std::u16string_view item) override { log(u"removeContextItem", std::u16string(item)); }

    void disableContextMenu() override { log(u"disableContextMenu", u""); }

    void enableContextMenu() override { log(u"enableContextMenu", u""); }

    // Both handler texts are strings, so getHandlerText on either menu class must answer them
    // quoted.
    std::u16string trayHandlerText() const override
    {
        log(u"trayHandlerText", u"");
        return u"tray text";
    }

    void setTrayHandlerText(std::u16string_view text) override { log(u"setTrayHandlerText", std::u16string(text)); }

    std::u16string popupHandlerText() const override
    {
        log(u"popupHandlerText", u"");
        return u"popup text";
    }

    void setPopupHandlerText(std::u16string_view text) override { log(u"setPopupHandlerText", std::u16string(text)); }

    void removeTrayIcon() override { log(u"removeTrayIcon", u""); }

    void setTrayIcon(std::u16string_view iconPath) override { log(u"setTrayIcon", std::u16string(iconPath)); }

    void showTrayIcon() override { log(u"showTrayIcon", u""); }

    void setTrayTooltip(std::u16string_view text) override { log(u"setTrayTooltip", std::u16string(text)); }

    // Needs all five arguments, recorded in order. With only four after the form's name, nothing
    // is recorded and the answer is empty.
    void showTrayBalloon(std::u16string_view title, std::u16string_view text, std::u16string_view iconKind,
                         std::u16string_view timeout, std::u16string_view callback) override
    {
        log(u"showTrayBalloon", std::u16string(title) + u"|" + std::u16string(text) + u"|" + std::u16string(iconKind) +
                                    u"|" + std::u16string(timeout) + u"|" + std::u16string(callback));
    }

protected:
    // Answers true without writing anything down. Whatever the module sends through this path
    // therefore adds no entry, and the expected single-entry logs still hold.
    bool invokeXml(const std::u16string&) override { return true; }
    // Recorded under the name "call", as the function name plus the already-joined argument text.
    // The callFunction cases compare that joined text literally; with no further arguments the
    // joined part is empty, giving "call(onHello|)".
    bool setCallVariable(std::u16string_view name, std::u16string_view joined) override
    {
        log(u"call", std::u16string(name) + u"|" + std::u16string(joined));
        return true;
    }

private:
    // Formats each entry as name(arguments): log(u"setX", u"5") appends "setX(5)", and an empty
    // argument string gives "name()".
    void log(std::u16string_view name, const std::u16string& arguments) const
    {
        operations.push_back(std::u16string(name) + u"(" + arguments + u")");
    }
};

// One row of a table test. It holds the method called, the arguments that follow the form's name,
// the single operation expected (empty when nothing may be recorded) and the exact text the method
// must return.
struct Case {
    const char16_t* method;
    std::vector<std::u16string> arguments; // after the form's name
    std::u16string operation; // as the form wrote it down; empty: none
    std::u16string result;
};

// The fixture has two registered forms. main is the caller of every call; tools is the form
// addressed by name. Any operation logged on main therefore means the module acted on the caller
// instead of the named form.
class FormsClassTest : public ::testing::Test {
protected:
    // An ASSERT inside SetUp stops the test before its body runs if either form or the method
    // table cannot be registered.
    void SetUp() override
    {
        // main takes index 0 and tools index 1. The unknown-form test later unregisters index 1 to
        // take tools out of the table.
        ASSERT_TRUE(bridge.registerForm(0, &main));
        ASSERT_TRUE(bridge.registerForm(1, &tools));
        ASSERT_TRUE(forms.registerMethods());
    }
    // Calls method of ovk.Forms from the main form's movie.
    std::u16string call(std::u16string_view method, const Arguments& arguments)
    {
        // A missing method fails the expectation, naming the method, and answers an empty string.
        // This keeps the remaining checks of that row running so they report too.
        ModuleMethod* found = forms.findMethod(method);
        EXPECT_NE(found, nullptr) << std::string(method.begin(), method.end());
        return found ? found->invoke(main, arguments) : std::u16string();
    }

    // Members are built in declaration order. So bridge exists when forms is constructed with it,
    // and main and tools exist before SetUp registers their addresses.
    Bridge bridge;
    RecordingForm main {u"main"};
    RecordingForm tools {u"tools"};
    // FormsModule is given the bridge, where the forms registered in SetUp are held by index; the
    // calls then reach them by name.
    FormsModule forms {bridge};
};

// Every method reaches its operation on the form its first argument names
// (not on the calling form), and answers in the movie's syntax.
TEST_F(FormsClassTest, EachMethodReachesItsOperationOnTheNamedForm)
{
    // Lowercase property spellings (gettitle, setbaseURL, getwindowState and the rest) reach the
    // same operations as the methods. setwindowState maps "max", "min" and "nor" to maximize,
    // minimize and restore; "Max" records nothing. setleftMouseBtn turns true into "send" and
    // false into "ignore". getname answers without any operation. "TRUE" and "no" arrive as false.
    const Case cases[] = {
        {u"setShapeAt", {u"10", u"20", u"C:\\s.bmp"}, u"setShapeAt(10|20|C:\\s.bmp)", u""},
        {u"setSizeLimits", {u"800", u"600", u"100", u"80"}, u"setSizeLimits(800|600|100|80)", u""},
        {u"disableDrop", {}, u"disableDrop()", u""},
        {u"enableDrop", {}, u"enableDrop()", u""},
        {u"gotoFrame", {u"12"}, u"gotoFrame(12)", u""},
        {u"gotoLabel", {u"intro"}, u"gotoLabel(intro)", u""},
        {u"hideWindows", {}, u"hideWindows()", u""},
        {u"clearShape", {}, u"clearShape()", u""},
        {u"setNoTitleBar", {u"false"}, u"setNoTitleBar(false)", u""},
        {u"maximize", {}, u"maximize()", u""},
        {u"minimize", {}, u"minimize()", u""},
        {u"restore", {}, u"restore()", u""},
        {u"focus", {}, u"focus()", u""},
        {u"setStatusText", {u"Ready"}, u"setStatusText(Ready)", u""},
        {u"shake", {u"3"}, u"shake(3)", u""},
        {u"show", {}, u"show()", u""},
        {u"moveToMonitor", {u"1"}, u"moveToMonitor(1)", u""},
        {u"setShape", {u"C:\\s.bmp"}, u"setShape(C:\\s.bmp)", u""},
        {u"showModal", {}, u"showModal()", u"\"done\""},
        {u"showStatusBar", {}, u"showStatusBar()", u""},
        {u"startDrag", {}, u"startDrag()", u""},
        {u"stopDrag", {}, u"stopDrag()", u""},
        {u"hideStatusBar", {}, u"hideStatusBar()", u""},
        {u"getAlpha", {}, u"getAlpha()", u"128"},
        {u"setAlpha", {u"50"}, u"setAlpha(50)", u""},
        {u"setBase", {u"C:\\media\\"}, u"setBase(C:\\media\\)", u""},
        {u"setBgColor", {u"#FF0000"}, u"setBgColor(#FF0000)", u""},
        {u"height", {}, u"height()", u"200"},
        {u"setHeight", {u"240"}, u"setHeight(240)", u""},
        {u"width", {}, u"width()", u"300"},
        {u"setWidth", {u"320"}, u"setWidth(320)", u""},
        {u"x", {}, u"x()", u"10"},
        {u"setX", {u"5"}, u"setX(5)", u""},
        {u"y", {}, u"y()", u"20"},
        {u"setY", {u"6"}, u"setY(6)", u""},
        {u"setTitle", {u"New"}, u"setTitle(New)", u""},
        {u"getTitle", {}, u"getTitle()", u"\"Title\""},
        {u"titleText", {}, u"titleText()", u"\"Definition title\""},
        {u"isVisible", {}, u"isVisible()", u"true"},
        {u"setVisible", {u"false"}, u"setVisible(false)", u""},
        {u"windowState", {}, u"windowState()", u"\"max\""},
        {u"isAlwaysOnTop", {}, u"isAlwaysOnTop()", u"true"},
        {u"formIndex", {}, u"formIndex()", u"3"},
        {u"setMaximizeBox", {u"true"}, u"setMaximizeBox(true)", u""},
        {u"setMinimizeBox", {u"TRUE"}, u"setMinimizeBox(false)", u""},
        {u"setSystemMenu", {u"false"}, u"setSystemMenu(false)", u""},
        {u"close", {}, u"close()", u""},
        {u"setStyle", {u"tool"}, u"setStyle(tool)", u""},
        {u"setLeftButtonMode", {u"drag"}, u"setLeftButtonMode(drag)", u""},
        {u"setMiddleButtonMode", {u"ignore"}, u"setMiddleButtonMode(ignore)", u""},
        {u"setRightButtonMode", {u"send"}, u"setRightButtonMode(send)", u""},
        {u"setVariable", {u"score", u"10"}, u"setVariable(score|10)", u""},
        {u"getVariable", {u"score"}, u"getVariable(score)", u"\"value\""},
        {u"setScaleMode", {u"2"}, u"setScaleMode(2)", u"true"},
        {u"setAlignMode", {u"1"}, u"setAlignMode(1)", u"false"},
        {u"loadMovie", {u"2", u"extra.swf"}, u"loadMovie(2|extra.swf)", u"true"},
        {u"enableCloseEvents", {}, u"enableCloseEvents()", u""},
        {u"setMouseEndsScreensaver", {u"true"}, u"setMouseEndsScreensaver(true)", u""},
        {u"setKeyEndsScreensaver", {u"no"}, u"setKeyEndsScreensaver(false)", u""},
        {u"callFunction", {u"onHello", u"a,b", u","}, u"call(onHello|a!}}v{}!b)", u""},
        {u"callFunction", {u"onHello"}, u"call(onHello|)", u""},
        // The menu bar, the application's menus and the tray icon.
        {u"addMenu", {u"File"}, u"addMenu(File)", u""},
        {u"removeMenu", {u"File"}, u"removeMenu(File)", u""},
        {u"addItem", {u"File", u"Open"}, u"addItem(File|Open)", u""},
        {u"addSeparator", {u"File"}, u"addSeparator(File)", u""},
        {u"setItemChecked", {u"File", u"Open", u"true"}, u"setItemChecked(File|Open|true)", u""},
        {u"setItemEnabled", {u"File", u"Open", u"false"}, u"setItemEnabled(File|Open|false)", u""},
        {u"setItemVisible", {u"File", u"Open", u"true"}, u"setItemVisible(File|Open|true)", u""},
        {u"removeItem", {u"File", u"Open"}, u"removeItem(File|Open)", u""},
        {u"setMainMenuHandler", {u"frame"}, u"setMainMenuHandler(frame)", u""},
        {u"addTraySeparator", {}, u"addTraySeparator()", u""},
        {u"addTrayItem", {u"Show"}, u"addTrayItem(Show)", u""},
        {u"setTrayItemChecked", {u"Show", u"true"}, u"setTrayItemChecked(Show|true)", u""},
        {u"setTrayItemEnabled", {u"Show", u"false"}, u"setTrayItemEnabled(Show|false)", u""},
        {u"setTrayItemVisible", {u"Show", u"true"}, u"setTrayItemVisible(Show|true)", u""},
        {u"removeTrayItem", {u"Show"}, u"removeTrayItem(Show)", u""},
        {u"setTrayMenuHandler", {u"variable"}, u"setTrayMenuHandler(variable)", u""},
        {u"addContextSeparator", {}, u"addContextSeparator()", u""},
        {u"addContextItem", {u"Copy"}, u"addContextItem(Copy)", u""},
        {u"setContextItemChecked", {u"Copy", u"true"}, u"setContextItemChecked(Copy|true)", u""},
        {u"setContextItemEnabled", {u"Copy", u"true"}, u"setContextItemEnabled(Copy|true)", u""},
        {u"setContextItemVisible", {u"Copy", u"false"}, u"setContextItemVisible(Copy|false)", u""},
        {u"removeContextItem", {u"Copy"}, u"removeContextItem(Copy)", u""},
        {u"setContextMenuHandler", {u"function"}, u"setContextMenuHandler(function)", u""},
        {u"disableContextMenu", {}, u"disableContextMenu()", u""},
        {u"enableContextMenu", {}, u"enableContextMenu()", u""},
        {u"trayHandlerText", {}, u"trayHandlerText()", u"\"tray text\""},
        {u"setTrayHandlerText", {u"t"}, u"setTrayHandlerText(t)", u""},
        {u"popupHandlerText", {}, u"popupHandlerText()", u"\"popup text\""},
        {u"setPopupHandlerText", {u"p"}, u"setPopupHandlerText(p)", u""},
        {u"removeTrayIcon", {}, u"removeTrayIcon()", u""},
        {u"setTrayIcon", {u"C:\\t.ico"}, u"setTrayIcon(C:\\t.ico)", u""},
        {u"showTrayIcon", {}, u"showTrayIcon()", u""},
        {u"setTrayTooltip", {u"Tip"}, u"setTrayTooltip(Tip)", u""},
        {u"showTrayBalloon",
         {u"T", u"Text", u"info", u"3000", u"onBalloon"},
         u"showTrayBalloon(T|Text|info|3000|onBalloon)",
         u""},
        // The declared properties.
        {u"gettitle", {}, u"getTitle()", u"\"Title\""},
        {u"settitle", {u"New"}, u"setTitle(New)", u""},
        {u"getalpha", {}, u"getAlpha()", u"128"},
        {u"setalpha", {u"50"}, u"setAlpha(50)", u""},
        {u"setbaseURL", {u"http://app/"}, u"setBase(http://app/)", u""},
        {u"setbgColor", {u"#00FF00"}, u"setBgColor(#00FF00)", u""},
        {u"getwindowState", {}, u"windowState()", u"\"max\""},
        {u"setwindowState", {u"max"}, u"maximize()", u""},
        {u"setwindowState", {u"min"}, u"minimize()", u""},
        {u"setwindowState", {u"nor"}, u"restore()", u""},
        {u"setwindowState", {u"Max"}, u"", u""},
        {u"getx", {}, u"x()", u"10"},
        {u"setx", {u"1"}, u"setX(1)", u""},
        {u"gety", {}, u"y()", u"20"},
        {u"sety", {u"2"}, u"setY(2)", u""},
        {u"getwidth", {}, u"width()", u"300"},
        {u"setwidth", {u"3"}, u"setWidth(3)", u""},
        {u"getheight", {}, u"height()", u"200"},
        {u"setheight", {u"4"}, u"setHeight(4)", u""},
        {u"getvisible", {}, u"isVisible()", u"true"},
        {u"setvisible", {u"true"}, u"setVisible(true)", u""},
        {u"getname", {}, u"", u"\"tools\""},
        {u"setstyle", {u"noborder"}, u"setStyle(noborder)", u""},
        {u"setshowMaxBtn", {u"false"}, u"setMaximizeBox(false)", u""},
        {u"setshowMinBtn", {u"true"}, u"setMinimizeBox(true)", u""},
        {u"setshowSysBtn", {u"true"}, u"setSystemMenu(true)", u""},
        {u"setleftMouseBtn", {u"true"}, u"setLeftButtonMode(send)", u""},
        {u"setleftMouseBtn", {u"false"}, u"setLeftButtonMode(ignore)", u""},
    };
    // tools' log is cleared for each row, but main's log never is. So the check that main stays
    // empty covers the whole table, not just the current row.
    for (const Case& c : cases) {
        const std::u16string method = c.method;
        // SCOPED_TRACE names the method in any failure. Narrowing each char16_t to char is enough
        // for these ASCII method names.
        SCOPED_TRACE(std::string(method.begin(), method.end()));
        tools.operations.clear();
        // The form's name always goes first, followed by the row's own arguments.
        Arguments arguments {u"tools"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        EXPECT_EQ(call(method, arguments), c.result);
        // An empty operation means nothing at all may be recorded. Otherwise exactly one entry is
        // expected, so a method that reached two operations would also fail.
        const std::vector<std::u16string> expected =
            c.operation.empty() ? std::vector<std::u16string>() : std::vector<std::u16string> {c.operation};
        EXPECT_EQ(tools.operations, expected);
        EXPECT_TRUE(main.operations.empty());
    }
}

// What the player does not tell back is remembered per form.
TEST_F(FormsClassTest, BaseUrlAndBackgroundReadBackWhatWasSet)
{
    // Before anything is set, the remembered base reads back as an empty quoted string, not as an
    // empty answer.
    EXPECT_EQ(call(u"getbaseURL", {u"tools"}), u"\"\"");
    call(u"setbaseURL", {u"tools", u"http://app/media/"});
    // The colour is set through the setBgColor method, while it is read back through the
    // getbgColor property. The test therefore needs the method path to update the value the
    // property reads.
    call(u"setBgColor", {u"tools", u"#336699"});
    EXPECT_EQ(call(u"getbaseURL", {u"tools"}), u"\"http://app/media/\"");
    EXPECT_EQ(call(u"getbgColor", {u"tools"}), u"\"#336699\"");
    // main never had a colour set and reads back empty. This shows the values are kept per form
    // rather than once for the whole module.
    EXPECT_EQ(call(u"getbgColor", {u"main"}), u"\"\"");
}

// A name no form has (a closed form, an instance made before its form),
// or too few arguments: the method's empty or false answer, no operation.
TEST_F(FormsClassTest, UnknownFormsAndShortCallsDoNothing)
{
    // The rows cover a name no form has, calls short of their argument count, and calls with no
    // form name at all. Each answer is what the method gives when it cannot act: empty for setters
    // and getwidth, "false" for bool answers. getisCreated answers true for tools without any
    // operation on it.
    const Case cases[] = {
        {u"setAlpha", {u"nobody", u"50"}, u"", u""},
        {u"isVisible", {u"nobody"}, u"", u"false"},
        {u"loadMovie", {u"nobody", u"1", u"x.swf"}, u"", u"false"},
        {u"getwidth", {u"nobody"}, u"", u""},
        {u"setSizeLimits", {u"tools", u"1", u"2", u"3"}, u"", u""},
        {u"addItem", {u"tools", u"File"}, u"", u""},
        {u"showTrayBalloon", {u"tools", u"T", u"Text", u"info", u"3000"}, u"", u""},
        {u"minimize", {}, u"", u""},
        {u"getisCreated", {u"nobody"}, u"", u"false"},
        {u"getisCreated", {u"tools"}, u"", u"true"},
        {u"getisCreated", {}, u"", u"false"},
    };
    // Nothing is cleared between rows, so the empty-log checks after the loop cover every row at
    // once.
    for (const Case& c : cases) {
        const std::u16string method = c.method;
        SCOPED_TRACE(std::string(method.begin(), method.end()));
        EXPECT_EQ(call(method, c.arguments), c.result);
    }
    EXPECT_TRUE(tools.operations.empty());
    EXPECT_TRUE(main.operations.empty());
    // A form that leaves the table is no longer reached.
    ASSERT_TRUE(bridge.unregisterForm(1));
    EXPECT_EQ(call(u"isVisible", {u"tools"}), u"false");
    EXPECT_TRUE(tools.operations.empty());
}

// The menu classes act on the calling form (which passes the application's
// menus on), with the handler contract's argument counts.
TEST(MenuClasses, ActOnTheCallingForm)
{
    // Like Case, but the module kind is chosen per row, and the arguments have no form name in
    // front, since these classes act on the calling form.
    struct MenuCase {
        MenuModule::Kind kind;
        const char16_t* method;
        Arguments arguments;
        std::u16string operation;
        std::u16string result;
    };
    using K = MenuModule::Kind;
    // The same method name reaches a different operation per kind: addItem becomes addItem,
    // addTrayItem or addContextItem. addItem with one argument records nothing. setItemVisible
    // reads "x" as false. setmenuType records nothing and answers empty. setTooltip and
    // seticonHint both reach setTrayTooltip.
    const MenuCase cases[] = {
        {K::Main, u"addMenu", {u"File"}, u"addMenu(File)", u""},
        {K::Main, u"removeMenu", {u"File"}, u"removeMenu(File)", u""},
        {K::Main, u"addItem", {u"File", u"Open"}, u"addItem(File|Open)", u""},
        {K::Main, u"addItem", {u"File"}, u"", u""},
        {K::Main, u"addSeparator", {u"File"}, u"addSeparator(File)", u""},
        {K::Main, u"setItemChecked", {u"File", u"Open", u"true"}, u"setItemChecked(File|Open|true)", u""},
        {K::Main, u"setItemEnabled", {u"File", u"Open", u"true"}, u"setItemEnabled(File|Open|true)", u""},
        {K::Main, u"setItemVisible", {u"File", u"Open", u"x"}, u"setItemVisible(File|Open|false)", u""},
        {K::Main, u"removeItem", {u"File", u"Open"}, u"removeItem(File|Open)", u""},
        {K::Main, u"setHandler", {u"frame"}, u"setMainMenuHandler(frame)", u""},
        {K::Main, u"setmenuType", {u"bar"}, u"", u""},
        {K::Tray, u"addItem", {u"Show"}, u"addTrayItem(Show)", u""},
        {K::Tray, u"addSeparator", {}, u"addTraySeparator()", u""},
        {K::Tray, u"setItemChecked", {u"Show", u"true"}, u"setTrayItemChecked(Show|true)", u""},
        {K::Tray, u"setItemEnabled", {u"Show", u"true"}, u"setTrayItemEnabled(Show|true)", u""},
        {K::Tray, u"setItemVisible", {u"Show", u"true"}, u"setTrayItemVisible(Show|true)", u""},
        {K::Tray, u"removeItem", {u"Show"}, u"removeTrayItem(Show)", u""},
        {K::Tray, u"setHandler", {u"variable"}, u"setTrayMenuHandler(variable)", u""},
        {K::Tray, u"setHandlerText", {u"t"}, u"setTrayHandlerText(t)", u""},
        {K::Tray, u"getHandlerText", {}, u"trayHandlerText()", u"\"tray text\""},
        {K::Tray, u"setIcon", {u"C:\\t.ico"}, u"setTrayIcon(C:\\t.ico)", u""},
        {K::Tray, u"showIcon", {}, u"showTrayIcon()", u""},
        {K::Tray, u"removeIcon", {}, u"removeTrayIcon()", u""},
        {K::Tray, u"setTooltip", {u"Tip"}, u"setTrayTooltip(Tip)", u""},
        {K::Tray, u"seticonHint", {u"Hint"}, u"setTrayTooltip(Hint)", u""},
        {K::Tray,
         u"showBalloon",
         {u"T", u"Text", u"error", u"100", u"cb"},
         u"showTrayBalloon(T|Text|error|100|cb)",
         u""},
        {K::Context, u"addItem", {u"Copy"}, u"addContextItem(Copy)", u""},
        {K::Context, u"addSeparator", {}, u"addContextSeparator()", u""},
        {K::Context, u"setItemChecked", {u"Copy", u"true"}, u"setContextItemChecked(Copy|true)", u""},
        {K::Context, u"setItemEnabled", {u"Copy", u"false"}, u"setContextItemEnabled(Copy|false)", u""},
        {K::Context, u"setItemVisible", {u"Copy", u"true"}, u"setContextItemVisible(Copy|true)", u""},
        {K::Context, u"removeItem", {u"Copy"}, u"removeContextItem(Copy)", u""},
        {K::Context, u"setHandler", {u"frame"}, u"setContextMenuHandler(frame)", u""},
        {K::Context, u"setHandlerText", {u"p"}, u"setPopupHandlerText(p)", u""},
        {K::Context, u"getHandlerText", {}, u"popupHandlerText()", u"\"popup text\""},
        {K::Context, u"enable", {}, u"enableContextMenu()", u""},
        {K::Context, u"disable", {}, u"disableContextMenu()", u""},
    };
    // These modules are built from a kind alone, with no bridge, because they act on whichever
    // form invokes them.
    MenuModule main(K::Main), tray(K::Tray), context(K::Context);
    ASSERT_TRUE(main.registerMethods() && tray.registerMethods() && context.registerMethods());
    // These are the names the registration test below looks the three modules up by.
    EXPECT_EQ(main.name(), u"ovk.Menu.Main");
    EXPECT_EQ(tray.name(), u"ovk.Menu.Tray");
    EXPECT_EQ(context.name(), u"ovk.Menu.Context");
    for (const MenuCase& c : cases) {
        const std::u16string method = c.method;
        SCOPED_TRACE(std::string(method.begin(), method.end()));
        // Picks the module for the row's kind and refers to it through the RuntimeModule base,
        // where findMethod is called.
        RuntimeModule& module = c.kind == K::Main   ? static_cast<RuntimeModule&>(main)
                                : c.kind == K::Tray ? static_cast<RuntimeModule&>(tray)
                                                    : static_cast<RuntimeModule&>(context);
        ModuleMethod* found = module.findMethod(method);
        ASSERT_NE(found, nullptr);
        // A fresh caller per row keeps its log to what this one call did. The caller is named
        // "main" but is registered with no bridge, and the menu classes do not need it to be.
        RecordingForm caller(u"main");
        EXPECT_EQ(found->invoke(caller, c.arguments), c.result);
        const std::vector<std::u16string> expected =
            c.operation.empty() ? std::vector<std::u16string>() : std::vector<std::u16string> {c.operation};
        EXPECT_EQ(caller.operations, expected);
    }
}

// The form and menu classes come last, after the extension modules: a module
// that already serves one of their names keeps it.
TEST(MenuClasses, RegisterAfterTheOthersAndYieldToAModuleOfTheSameName)
{
    Bridge bridge;
    // An extension module claims "ovk.Forms" with no methods and is registered under that name
    // before the built-in classes.
    tarn::testing::TestModule extension(u"ovk.Forms", {});
    ASSERT_TRUE(extension.registerMethods());
    ASSERT_TRUE(bridge.registerModule(u"ovk.Forms", &extension));
    tarn::testing::TestModule application(u"ovk.Application", {});
    FormsModule forms(bridge);
    MenuModule main(MenuModule::Kind::Main), tray(MenuModule::Kind::Tray), context(MenuModule::Kind::Context);
    // Collects the class modules handed to registerBuiltInClasses, including the forms module
    // whose name is already taken.
    BuiltInClasses classes;
    classes.application = &application;
    classes.forms = &forms;
    classes.mainMenu = &main;
    classes.trayMenu = &tray;
    classes.contextMenu = &context;
    // Registration still succeeds when one of the names is taken; the forms class is simply not
    // put in place of the module already there.
    ASSERT_TRUE(registerBuiltInClasses(bridge, classes, {}));
    // The extension keeps ovk.Forms, while the three menu classes, whose names were free, are
    // found as the objects given here.
    EXPECT_EQ(bridge.findModule(u"ovk.Forms"), &extension);
    EXPECT_EQ(bridge.findModule(u"ovk.Menu.Main"), &main);
    EXPECT_EQ(bridge.findModule(u"ovk.Menu.Tray"), &tray);
    EXPECT_EQ(bridge.findModule(u"ovk.Menu.Context"), &context);
}

} // namespace
