// The part of a form that the bridge addresses: its name and transparency
// (for the form list), whether its movie talks ActionScript 3 (for result
// encoding and for how calls reach the movie), and raising calls and events
// in its movie. The window, the player and everything else belong to the
// Windows form, which derives from this and supplies the two primitives that
// actually reach the player.
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <utility>

#include <vector>

#include "app/text.h"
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
            if (function != kDispatchEvent) return invokeXml(eventCallbackRequest(function, joined));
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

protected:
    explicit FormBase(std::u16string name = {}, bool transparent = false)
        : name_(std::move(name)), transparent_(transparent)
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
    std::atomic<bool> usesExternalInterface_{false};
};

} // namespace tarn
