// The part of a form that the bridge addresses: its name and transparency
// (for the form list), whether its movie talks ActionScript 3 (for result
// encoding and for how calls reach the movie), and raising calls and events
// in its movie. The window, the player and everything else belong to the
// Windows form, which derives from this and supplies the two primitives that
// actually reach the player.
//
// The scripting classes reach a form only through the operations below.
// Texts from the movie are passed as they came; numbers in them are read with
// readInteger. Each operation's default does nothing and answers the
// method's default result, which is what a form without that piece (or a
// test's fake) gives.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <vector>

#include "base/text.h"
#include "bridge/formats.h"

namespace tarn {

class FormBase {
public:
    virtual ~FormBase() = default;
    FormBase(const FormBase&) = delete;
    FormBase& operator=(const FormBase&) = delete;

    // Set by the dispatcher when the form's movie announces itself as an
    // ActionScript 3 movie; read by whatever thread raises an event.
    bool usesExternalInterface() const { return usesExternalInterface_.load(std::memory_order_acquire); }
    void setUsesExternalInterface(bool value) { usesExternalInterface_.store(value, std::memory_order_release); }

    bool transparent() const { return transparent_.load(std::memory_order_acquire); }
    const std::u16string& name() const { return name_; }

    // Calls the movie function `function` with `arguments` split at
    // `separator`. On an ActionScript 3 movie every function but the event
    // dispatcher goes through the single event callback, and the event
    // dispatcher, which such a movie registers under its own name, gets the
    // joined text as its one argument: an ActionScript 3 movie cannot watch
    // a variable. Every call into any other movie sets its call variable.
    // Returns whether the player took the call.
    bool raiseEvent(std::u16string_view function, std::u16string_view arguments, std::u16string_view separator)
    {
        const std::u16string joined = joinCallArguments(arguments, separator);
        if (usesExternalInterface()) {
            if (function != kDispatchEvent)
                return invokeXml(eventCallbackRequest(function, joined));
            return invokeXml(invokeRequest(function, std::span<const std::u16string>(&joined, 1)));
        }
        return setCallVariable(function, joined);
    }

    // Calls the movie function `name` with the pieces of `arguments` split at
    // `separator` (an empty separator gives one argument): an ActionScript 3
    // movie gets an ExternalInterface request of its own for it, any other
    // movie sets its call variable. Whether the movie has the function is
    // not known.
    void callFunction(std::u16string_view name, std::u16string_view arguments, std::u16string_view separator)
    {
        if (usesExternalInterface()) {
            std::vector<std::u16string> pieces;
            split(arguments, separator, pieces);
            invokeXml(invokeRequest(name, pieces));
            return;
        }
        setCallVariable(name, joinCallArguments(arguments, separator));
    }
    // --- Operations the scripting classes call, in the form's slot order.
    virtual int32_t formIndex() const { return 0; }
    virtual bool isAlwaysOnTop() const { return false; }
    // The title the form's definition gave.
    virtual std::u16string titleText() const { return {}; }
    virtual void setShapeAt(std::u16string_view /*x*/, std::u16string_view /*y*/, std::u16string_view /*path*/) { }
    // The four outer-size limits in pixels; from then on they apply.
    virtual void setSizeLimits(std::u16string_view /*maxWidth*/, std::u16string_view /*maxHeight*/,
                               std::u16string_view /*minWidth*/, std::u16string_view /*minHeight*/)
    {
    }
    virtual void disableDrop() { }
    virtual void enableDrop() { }
    virtual void gotoFrame(std::u16string_view /*frame*/) { }
    virtual void gotoLabel(std::u16string_view /*label*/) { }
    virtual void hideWindows() { }
    virtual void clearShape() { }
    // "false" gives the window a caption; anything else takes it away.
    virtual void setNoTitleBar(std::u16string_view /*text*/) { }
    virtual void maximize() { }
    virtual void minimize() { }
    virtual void restore() { }
    virtual void focus() { }
    virtual void setStatusText(std::u16string_view /*text*/) { }
    // Shakes the window count times; blocks the caller meanwhile.
    virtual void shake(std::u16string_view /*count*/) { }
    virtual void show() { }
    virtual void moveToMonitor(std::u16string_view /*index*/) { }
    virtual void setShape(std::u16string_view /*path*/) { }
    // Shows the form and runs until it is hidden again; the answer is the
    // result the movie left for it.
    virtual std::u16string showModal() { return {}; }
    virtual void showStatusBar() { }
    virtual void startDrag() { }
    virtual void stopDrag() { }
    virtual void hideStatusBar() { }
    virtual int32_t getAlpha() const { return 255; }
    virtual void setAlpha(std::u16string_view /*alpha*/) { }
    virtual void setBase(std::u16string_view /*base*/) { }
    virtual void setBgColor(std::u16string_view /*colour*/) { }
    // Position and outer size of the window in pixels.
    virtual int32_t height() const { return 0; }
    virtual void setHeight(std::u16string_view /*value*/) { }
    virtual bool alwaysFalse() const { return false; }
    virtual void setTitle(std::u16string_view /*title*/) { }
    virtual std::u16string getTitle() const { return {}; }
    virtual bool isVisible() const { return false; }
    // "false" hides the form; anything else shows it.
    virtual void setVisible(std::u16string_view /*text*/) { }
    virtual int32_t width() const { return 0; }
    virtual void setWidth(std::u16string_view /*value*/) { }
    // "max", "min" or "nor".
    virtual std::u16string windowState() const { return u"nor"; }
    virtual int32_t x() const { return 0; }
    virtual void setX(std::u16string_view /*value*/) { }
    virtual int32_t y() const { return 0; }
    virtual void setY(std::u16string_view /*value*/) { }
    virtual void setMaximizeBox(bool /*on*/) { }
    virtual void setMinimizeBox(bool /*on*/) { }
    virtual void setSystemMenu(bool /*on*/) { }
    virtual void close() { }
    // A child form only hides; the main form closes as close() closes it.
    virtual void hideOrClose() { }
    virtual void setStyle(std::u16string_view /*name*/) { }
    // "send", "ignore" or "drag"; any other text changes nothing.
    virtual void setLeftButtonMode(std::u16string_view /*mode*/) { }
    virtual void setMiddleButtonMode(std::u16string_view /*mode*/) { }
    virtual void setRightButtonMode(std::u16string_view /*mode*/) { }
    virtual void setVariable(std::u16string_view /*name*/, std::u16string_view /*value*/) { }
    virtual bool setScaleMode(int32_t /*mode*/) { return false; }
    virtual bool setAlignMode(int32_t /*mode*/) { return false; }
    // The movie variable's value; empty when it does not exist.
    virtual std::u16string getVariable(std::u16string_view /*name*/) { return {}; }
    virtual bool loadMovie(int32_t /*layer*/, std::u16string_view /*url*/) { return false; }
    virtual bool setBaseChecked(std::u16string_view /*base*/) { return false; }
    virtual bool setVariableChecked(std::u16string_view /*name*/, std::u16string_view /*value*/) { return false; }
    // From now on closing the form raises events and closes nothing.
    virtual void enableCloseEvents() { }
    virtual void setMouseEndsScreensaver(bool /*on*/) { }
    virtual void setKeyEndsScreensaver(bool /*on*/) { }
    // The form's menu bar, by caption: top-level menus, their items and
    // separators. Naming a menu or item that does not exist changes nothing.
    virtual void addMenu(std::u16string_view /*menu*/) { }
    virtual void removeMenu(std::u16string_view /*menu*/) { }
    virtual void addItem(std::u16string_view /*menu*/, std::u16string_view /*item*/) { }
    virtual void addSeparator(std::u16string_view /*menu*/) { }
    virtual void setItemChecked(std::u16string_view /*menu*/, std::u16string_view /*item*/, bool /*on*/) { }
    virtual void setItemEnabled(std::u16string_view /*menu*/, std::u16string_view /*item*/, bool /*on*/) { }
    virtual void setItemVisible(std::u16string_view /*menu*/, std::u16string_view /*item*/, bool /*on*/) { }
    virtual void removeItem(std::u16string_view /*menu*/, std::u16string_view /*item*/) { }
    // What a click on each menu does after its event record: "function",
    // "variable" or "frame"; anything else nothing more.
    virtual void setMainMenuHandler(std::u16string_view /*mode*/) { }
    virtual void setContextMenuHandler(std::u16string_view /*mode*/) { }
    virtual void setTrayMenuHandler(std::u16string_view /*mode*/) { }
    // The application's tray menu and context menu, which every form can
    // reach.
    virtual void addTraySeparator() { }
    virtual void addTrayItem(std::u16string_view /*item*/) { }
    virtual void setTrayItemChecked(std::u16string_view /*item*/, bool /*on*/) { }
    virtual void setTrayItemEnabled(std::u16string_view /*item*/, bool /*on*/) { }
    virtual void setTrayItemVisible(std::u16string_view /*item*/, bool /*on*/) { }
    virtual void removeTrayItem(std::u16string_view /*item*/) { }
    virtual void addContextSeparator() { }
    virtual void addContextItem(std::u16string_view /*item*/) { }
    virtual void setContextItemChecked(std::u16string_view /*item*/, bool /*on*/) { }
    virtual void setContextItemEnabled(std::u16string_view /*item*/, bool /*on*/) { }
    virtual void setContextItemVisible(std::u16string_view /*item*/, bool /*on*/) { }
    virtual void removeContextItem(std::u16string_view /*item*/) { }
    virtual void disableContextMenu() { }
    virtual void enableContextMenu() { }
    // Two texts the application keeps for the movie to read back.
    virtual std::u16string trayHandlerText() const { return u"function"; }
    virtual void setTrayHandlerText(std::u16string_view /*text*/) { }
    virtual std::u16string popupHandlerText() const { return u"function"; }
    virtual void setPopupHandlerText(std::u16string_view /*text*/) { }
    // The application's tray icon, which every form can reach: take it away,
    // give it the picture of an icon file, show it again, its tip, and a
    // balloon (kind "info", "warning", "error" or anything else for none;
    // the timeout in milliseconds as text) whose click calls the movie
    // function `callback` of the main form.
    virtual void removeTrayIcon() { }
    virtual void setTrayIcon(std::u16string_view /*iconPath*/) { }
    virtual void showTrayIcon() { }
    virtual void setTrayTooltip(std::u16string_view /*text*/) { }
    virtual void showTrayBalloon(std::u16string_view /*title*/, std::u16string_view /*text*/,
                                 std::u16string_view /*iconKind*/, std::u16string_view /*timeout*/,
                                 std::u16string_view /*callback*/)
    {
    }

protected:
    explicit FormBase(std::u16string name = {}, bool transparent = false)
        : name_(std::move(name))
        , transparent_(transparent)
    {
    }

    // The name must be set before the form is registered with the bridge:
    // other threads read it without a lock from then on.
    void setName(std::u16string name) { name_ = std::move(name); }
    void setTransparent(bool value) { transparent_.store(value, std::memory_order_release); }

    // Hands an ExternalInterface request to the form's player; true when the
    // player took it.
    virtual bool invokeXml(const std::u16string& xml) = 0;
    // Sets the movie's call variable to callVariableValue(name, joined);
    // false when the player refused.
    virtual bool setCallVariable(std::u16string_view name, std::u16string_view joinedArguments) = 0;

private:
    std::u16string name_;
    std::atomic<bool> transparent_;
    std::atomic<bool> usesExternalInterface_ {false};
};

} // namespace tarn
