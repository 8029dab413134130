/*
 * Implements ovk.Application. registerMethods binds each method name to a lambda that checks its
 * arguments, forwards to ApplicationControl and formats the answer as the movie's result text.
 * Calls with missing arguments never reach the control and answer an empty or not-found result.
 * lock_ guards the modal result and the full-screen flag, which the movie's methods write and
 * clearModalResult, modalResult and fullScreen read. The message boxes serve only exit's question,
 * and the bridge only the list of form names.
 */
#include "classes/application_module.h"

#include "bridge/bridge.h"
#include "bridge/formats.h"
#include "bridge/platform.h"
#include "bridge/handler_contract.h"
#include "bridge/form_base.h"

namespace tarn {

namespace {

// The question exit asks before closing, and its box.
constexpr std::u16string_view kAskWord = u"ask";
constexpr std::u16string_view kAskCaption = u"Information";
// Information icon with OK and Cancel; only Cancel stops exit.
constexpr uint32_t kAskType = MessageBoxes::kIconInformation | MessageBoxes::kButtonOkCancel;

// The text after the last backslash of a path.
std::u16string fileNameOf(const std::u16string& path)
{
    // Example: C:\apps\run.exe gives run.exe; a path without a backslash comes back whole, and one
    // ending in a backslash gives an empty name.
    const std::size_t slash = path.rfind(u'\\');
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

} // namespace

ApplicationModule::ApplicationModule(ApplicationControl& control, MessageBoxes& messageBoxes, const Bridge& bridge)
    : RuntimeModule(std::u16string(kBuiltInAuthor), std::u16string(kBuiltInVersion),
                    std::u16string(kApplicationClassName))
    , control_(control)
    , messageBoxes_(messageBoxes)
    , bridge_(bridge)
{
}

void ApplicationModule::clearModalResult()
{
    std::lock_guard guard(lock_);
    modalResult_.clear();
}

std::u16string ApplicationModule::modalResult() const
{
    std::lock_guard guard(lock_);
    return modalResult_;
}

bool ApplicationModule::fullScreen() const
{
    std::lock_guard guard(lock_);
    return fullScreen_;
}

bool ApplicationModule::registerMethods()
{
    // Shared by the methods that are accepted but do nothing; each answers an empty result
    // whatever it is given.
    const auto nothing = [](FormBase&, const Arguments&) { return std::u16string(); };
    const auto fileName = [this](FormBase&, const Arguments&) { return fileNameOf(control_.executablePath()); };
    const auto path = [this](FormBase&, const Arguments&) { return control_.executablePath(); };

    addMethod(u"bArray", nothing);
    addMethod(u"createForm", [this](FormBase&, const Arguments& arguments) {
        // Seven arguments are needed: name, style word, movie path, then x, y, width and height;
        // fewer answer false and nothing is created.
        if (!hasArguments(arguments, 7))
            return booleanResult(false);
        const NewFormRequest request {arguments[0],
                                      arguments[1],
                                      arguments[2],
                                      integerArgument(arguments[3]),
                                      integerArgument(arguments[4]),
                                      integerArgument(arguments[5]),
                                      integerArgument(arguments[6])};
        return booleanResult(control_.createForm(request));
    });
    addMethod(u"deleteForm", nothing);
    addMethod(u"bringToFront", [this](FormBase&, const Arguments&) {
        // With no main form there is nothing to raise; true, false puts it on top without
        // redrawing its frame.
        if (control_.findMainForm())
            control_.setMainFormTopMost(true, false);
        return std::u16string();
    });
    addMethod(u"delay", [this](FormBase&, const Arguments& arguments) {
        if (hasArguments(arguments, 1))
            control_.sleep(integerArgument(arguments[0]));
        return std::u16string();
    });
    addMethod(u"doEvents", nothing);
    addMethod(u"enableExitHandler", [](FormBase& form, const Arguments&) {
        // Acts on the calling form, not on the main form.
        form.enableCloseEvents();
        return std::u16string();
    });
    addMethod(u"exit", [this](FormBase&, const Arguments& arguments) { return exitApplication(arguments); });
    addMethod(u"exitWithCode", [this](FormBase&, const Arguments& arguments) {
        if (hasArguments(arguments, 1))
            control_.exit(integerArgument(arguments[0]));
        return std::u16string();
    });
    addMethod(u"exitWithModalResult", [this](FormBase& form, const Arguments& arguments) {
        if (hasArguments(arguments, 1)) {
            {
                // The inner block releases lock_ before hideWindows, so anything hideWindows runs
                // on this thread can read modalResult() without blocking on a mutex this thread
                // still holds.
                std::lock_guard guard(lock_);
                modalResult_ = arguments[0];
            }
            form.hideWindows();
        }
        return std::u16string();
    });
    addMethod(u"getCMDParams",
              [this](FormBase&, const Arguments& arguments) { return commandLineParameter(arguments); });
    addMethod(u"getEnvVar", [this](FormBase&, const Arguments& arguments) { return environmentVariable(arguments); });
    addMethod(u"getSecureVar",
              [this](FormBase&, const Arguments& arguments) { return storedVariable(arguments, true); });
    addMethod(u"maximize", [](FormBase& form, const Arguments&) {
        form.maximize();
        return std::u16string();
    });
    addMethod(u"minimize", [this](FormBase& form, const Arguments&) {
        // Passes the calling form's index, so with the tray option off the form that called is the
        // one minimised.
        control_.minimize(form.formIndex());
        return std::u16string();
    });
    addMethod(u"minimizeToTray", [this](FormBase&, const Arguments& arguments) {
        if (hasArguments(arguments, 1))
            control_.setMinimizeToTray(isTrue(arguments[0]));
        return std::u16string();
    });
    addMethod(u"printVar", [this](FormBase& form, const Arguments& arguments) {
        if (hasArguments(arguments, 2))
            control_.printText(arguments[0], isTrue(arguments[1]), form);
        return std::u16string();
    });
    addMethod(u"restore", [this](FormBase&, const Arguments&) {
        control_.restore();
        return std::u16string();
    });
    addMethod(u"say", [this](FormBase&, const Arguments& arguments) {
        if (hasArguments(arguments, 1))
            control_.say(arguments[0]);
        return std::u16string();
    });
    addMethod(u"sendToBack", [this](FormBase&, const Arguments&) {
        if (control_.findMainForm())
            control_.setMainFormTopMost(false, false);
        return std::u16string();
    });
    addMethod(u"setEnvVar", [this](FormBase&, const Arguments& arguments) {
        if (hasArguments(arguments, 2))
            control_.setEnvironmentVariable(arguments[0], arguments[1]);
        return std::u16string();
    });
    addMethod(u"shake", [this](FormBase&, const Arguments& arguments) {
        if (hasArguments(arguments, 1)) {
            if (FormBase* main = control_.findMainForm())
                main->shake(arguments[0]);
        }
        return std::u16string();
    });
    addMethod(u"showTips", nothing);
    addMethod(u"textAreaEnhance", nothing);
    addMethod(u"getGlobalVar",
              [this](FormBase&, const Arguments& arguments) { return storedVariable(arguments, false); });
    // Both file-name methods answer the same; the Unix variants answer nothing.
    addMethod(u"getfilename", fileName);
    addMethod(u"getfilenameUnicode", fileName);
    addMethod(u"getfilenameUnix", nothing);
    addMethod(u"getisMinimized", [this](FormBase&, const Arguments&) {
        FormBase* main = control_.findMainForm();
        // Without a main form the answer is empty rather than false.
        return main ? booleanResult(main->windowState() == u"min") : std::u16string();
    });
    addMethod(u"getpath", path);
    addMethod(u"getpathUnicode", path);
    addMethod(u"getpathUnix", nothing);
    addMethod(u"settitle", [this](FormBase&, const Arguments& arguments) {
        if (hasArguments(arguments, 1))
            control_.setTitle(arguments[0]);
        return std::u16string();
    });
    addMethod(u"getFormNames", [this](FormBase&, const Arguments&) { return formNames(); });
    addMethod(u"switchFullScreen", [this](FormBase&, const Arguments& arguments) {
        if (hasArguments(arguments, 1))
            switchFullScreen(arguments[0]);
        return std::u16string();
    });
    // The catalogue declares the title as readable and writable; reading it
    // asks for gettitle.
    addMethod(u"gettitle", [this](FormBase&, const Arguments&) { return stringResult(control_.title()); });
    return true;
}

std::u16string ApplicationModule::exitApplication(const Arguments& arguments)
{
    // The question is asked only with at least two arguments and the first exactly "ask"; any
    // answer but Cancel goes on to close.
    if (hasArguments(arguments, 2) && arguments[0] == kAskWord &&
        messageBoxes_.showMessage(arguments[1], kAskCaption, kAskType) == MessageBoxes::kResultCancel)
        return {};
    // Hides or closes the main form; with no main form nothing happens and the call still answers
    // empty.
    if (FormBase* main = control_.findMainForm())
        main->hideOrClose();
    return {};
}

std::u16string ApplicationModule::commandLineParameter(const Arguments& arguments) const
{
    // A missing or out-of-range index answers a quoted empty text, not an empty result.
    const std::u16string none = stringResult(u"");
    if (!hasArguments(arguments, 1))
        return none;
    const int32_t index = integerArgument(arguments[0]);
    const std::vector<std::u16string> parameters = control_.commandLineArguments();
    // Index 0 is the program itself and is never handed out.
    if (index <= 0 || static_cast<std::size_t>(index) >= parameters.size())
        return none;
    // Example: a command line split as prog.exe, -a, b gives -a for 1 and b for 2; 0, 3 or a
    // negative index answer the empty text.
    return stringResult(parameters[static_cast<std::size_t>(index)]);
}

std::u16string ApplicationModule::environmentVariable(const Arguments& arguments) const
{
    if (!hasArguments(arguments, 1))
        return {};
    const std::optional<std::u16string> value = control_.environmentVariable(arguments[0]);
    // A variable set to nothing reads as one that is not set.
    if (!value || value->empty())
        return {};
    return stringResult(*value);
}

std::u16string ApplicationModule::storedVariable(const Arguments& arguments, bool secure) const
{
    // A missing name and an undefined variable answer the same not-found result.
    if (!hasArguments(arguments, 1))
        return notFoundResult();
    const std::optional<std::u16string> value =
        secure ? control_.secureVariable(arguments[0]) : control_.globalVariable(arguments[0]);
    if (!value)
        return notFoundResult();
    // Escaped before quoting, as for other free text handed back to the movie.
    return stringResult(escapeValue(*value));
}

std::u16string ApplicationModule::formNames() const
{
    // Built from the names themselves, so a name holding "|" stays one item.
    std::vector<std::u16string> names;
    // Walks every index from 0 through formCounter inclusive and skips indexes with no form, so
    // closed forms leave no gap. Example: a counter of 3 with forms at 0 and 2 lists their two
    // names in index order.
    const int64_t last = control_.formCounter();
    for (int64_t index = 0; index <= last; ++index) {
        if (const FormBase* form = bridge_.findForm(static_cast<int32_t>(index)))
            names.push_back(form->name());
    }
    return arrayText(names);
}

void ApplicationModule::switchFullScreen(std::u16string_view word)
{
    // Only exactly "true" or "false" act; any other word, or no main form, leaves the flag
    // unchanged.
    const bool on = word == u"true";
    if (!on && word != u"false")
        return;
    FormBase* main = control_.findMainForm();
    if (!main)
        return;
    {
        std::lock_guard guard(lock_);
        // Repeating the current state returns here, so enterFullScreenStyle never saves the
        // full-screen style over the saved one.
        if (fullScreen_ == on)
            return;
        fullScreen_ = on;
    }
    // On: the borderless style first, then the maximise fills the screen, then the window goes
    // top-most. Off reverses it: restore, the saved style back, then out of the top-most band with
    // frameChanged so the restored frame is redrawn. The window calls run after lock_ is released.
    if (on) {
        control_.enterFullScreenStyle();
        main->maximize();
        control_.setMainFormTopMost(true, false);
    } else {
        main->restore();
        control_.leaveFullScreenStyle();
        control_.setMainFormTopMost(false, true);
    }
}

} // namespace tarn
