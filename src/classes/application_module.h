// ovk.Application: the movie's handle on the running program. The class
// reaches the application object only through ApplicationControl, so that it
// stays portable and its methods can be run against a fake.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/runtime_module.h"

namespace tarn {

class Bridge;
class FormBase;
class MessageBoxes;

inline constexpr std::u16string_view kApplicationClassName = u"ovk.Application";

// A form the movie asks for at run time: the style word is one of the form
// style names ("standard" … "noborder", or "transparent"); position and size
// are in pixels.
struct NewFormRequest {
    std::u16string name;
    std::u16string styleWord;
    std::u16string moviePath;
    int32_t x = 0, y = 0, width = 0, height = 0;
};

// What the Application class asks of the application object and of the
// process it runs in.
class ApplicationControl {
public:
    virtual ~ApplicationControl() = default;
    // Records the process's exit code and closes the main form, if any.
    virtual void exit(int32_t code) = 0;

    // The main form (index 0); null when there is none.
    virtual FormBase* findMainForm() = 0;
    // The index the next form created gets.
    virtual int32_t formCounter() const = 0;
    // Creates and shows a form; false when the name is taken, the movie file
    // cannot be read or the form cannot be created (nothing is left behind).
    virtual bool createForm(const NewFormRequest& request) = 0;

    virtual std::u16string title() const = 0;
    // The application title, and the main form's window text with it.
    virtual void setTitle(std::u16string_view title) = 0;
    virtual void setMinimizeToTray(bool on) = 0;
    // The application's minimise: into the tray when that is on, otherwise
    // the form with formIndex (every form with index 0 for 0); then the
    // application minimise event.
    virtual void minimize(int32_t formIndex) = 0;
    // Every form restored, then the application restore event.
    virtual void restore() = 0;

    // The main form's window placed at the top of the top-most band (true)
    // or moved out of it, without moving, sizing or activating it;
    // frameChanged also has the frame redrawn for a changed style.
    virtual void setMainFormTopMost(bool topMost, bool frameChanged) = 0;
    // Saves the main form's window style and gives it the borderless
    // full-screen style (popup, visible); leaving puts the saved style back.
    virtual void enterFullScreenStyle() = 0;
    virtual void leaveFullScreenStyle() = 0;

    // Settings variables by name; nullopt when not defined.
    virtual std::optional<std::u16string> globalVariable(std::u16string_view name) const = 0;
    virtual std::optional<std::u16string> secureVariable(std::u16string_view name) const = 0;

    // The process's command line split as the shell splits it, the program
    // first; empty when it cannot be split.
    virtual std::vector<std::u16string> commandLineArguments() const = 0;
    // nullopt when the variable is not set (or cannot be read).
    virtual std::optional<std::u16string> environmentVariable(std::u16string_view name) const = 0;
    virtual void setEnvironmentVariable(std::u16string_view name, std::u16string_view value) = 0;
    // The program's full path; empty when it cannot be read.
    virtual std::u16string executablePath() const = 0;

    // Speaks the text and returns when done; nothing without a speech engine.
    virtual void say(std::u16string_view text) = 0;
    // Prints the text on one page of the default printer, or of the one
    // chosen in the print dialog when showDialog (owned by the calling
    // form's window). Nothing is reported.
    virtual void printText(std::u16string_view text, bool showDialog, FormBase& callingForm) = 0;
    // Blocks the calling thread for ms milliseconds (never for 0 or less).
    virtual void sleep(int32_t ms) = 0;
};

class ApplicationModule final : public RuntimeModule {
public:
    // control, messageBoxes and bridge (whose forms getFormNames lists) must
    // outlive the module's methods.
    ApplicationModule(ApplicationControl& control, MessageBoxes& messageBoxes, const Bridge& bridge);

    // The class's methods, in their fixed order (bArray … switchFullScreen,
    // then gettitle for the title property the catalogue declares).
    bool registerMethods() override;

    // The result a modal form returns: cleared when one opens, set by the
    // movie's exitWithModalResult.
    void clearModalResult();
    std::u16string modalResult() const;

    bool fullScreen() const;

private:
    std::u16string exitApplication(const Arguments& arguments);
    std::u16string commandLineParameter(const Arguments& arguments) const;
    std::u16string environmentVariable(const Arguments& arguments) const;
    std::u16string storedVariable(const Arguments& arguments, bool secure) const;
    std::u16string formNames() const;
    void switchFullScreen(std::u16string_view word);

    ApplicationControl& control_;
    MessageBoxes& messageBoxes_;
    const Bridge& bridge_;
    mutable std::mutex lock_; // guards modalResult_ and fullScreen_
    std::u16string modalResult_;
    bool fullScreen_ = false;
};

} // namespace tarn
