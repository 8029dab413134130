/*
 * Raises each form event in a movie: it first calls the movie's own callback through raiseEvent,
 * then hands dispatch() an event text of class Application under kDispatchEvent (menus use their
 * own class). Numbers are widened from std::to_string. Each event picks a separator so that its
 * arguments split as intended: "," for lists of the name and sizes, and separators not found in
 * "true" where one argument is meant. A drop also turns its paths into a bracketed array for the
 * event record.
 */
#include "forms/form_events.h"

#include "base/text.h"
#include "bridge/formats.h"

namespace tarn {

namespace {

constexpr std::u16string_view kApplicationClass = u"Application";

// Digits and the minus sign are ASCII, so widening each char keeps them as they are.
std::u16string number(int32_t value)
{
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

void dispatch(FormBase& form, std::u16string_view type, std::span<const EventProperty> properties)
{
    // The event text goes through raiseEvent under kDispatchEvent, so an ActionScript 3 movie gets
    // it as its one argument.
    form.raiseEvent(kDispatchEvent, eventText(type, kApplicationClass, u"", properties), u"{}");
}

void raiseStatus(FormBase& form, std::u16string_view callback, std::u16string_view arguments,
                 std::u16string_view separator, std::u16string_view type, bool status)
{
    // The callback is raised before the status record, and the movie sees them in that order.
    form.raiseEvent(callback, arguments, separator);
    const EventProperty properties[] = {{u"status", status ? u"true" : u"false"}};
    dispatch(form, type, properties);
}

} // namespace

void raiseFocusChange(FormBase& form, bool gained)
{
    // Splitting "main,true" at "," gives the callback the form name and the new state as two
    // arguments.
    raiseStatus(form, u"onFormChangeFocus", form.name() + (gained ? u",true" : u",false"), u",", u"FormChangeFocus",
                gained);
}

void raiseAppExit(FormBase& form)
{
    raiseStatus(form, u"onAppExit", u"true", u"@{}@", u"AppExit", true);
}

void raiseFormClose(FormBase& form)
{
    raiseStatus(form, u"onFormClose", u"true", u"@{}@", u"FormClose", true);
}

void raiseSizeEvent(FormBase& form, SizeEvent kind, const FormSizes& sizes)
{
    std::u16string_view callback, type;
    switch (kind) {
    case SizeEvent::Maximize:
        callback = u"onFormMaximize", type = u"FormMaximize";
        break;
    case SizeEvent::Minimize:
        callback = u"onFormMinimize", type = u"FormMinimize";
        break;
    case SizeEvent::Restore:
        callback = u"onFormRestore", type = u"FormRestore";
        break;
    case SizeEvent::Resize:
        callback = u"onFormResize", type = u"FormResize";
        break;
    }
    // The same strings feed both the callback list and the event properties, so both carry the
    // same numbers: form "main" with client 800×600 and outer 816×639 calls onFormResize with
    // "main,800,600,816,639".
    const std::u16string clientWidth = number(sizes.clientWidth), clientHeight = number(sizes.clientHeight),
                         width = number(sizes.width), height = number(sizes.height);
    form.raiseEvent(callback, form.name() + u',' + clientWidth + u',' + clientHeight + u',' + width + u',' + height,
                    u",");
    const EventProperty properties[] = {{u"formname", form.name()},
                                        {u"clientWidth", clientWidth},
                                        {u"clientHeight", clientHeight},
                                        {u"width", width},
                                        {u"height", height}};
    dispatch(form, type, properties);
}

void raiseAppMinimize(FormBase& form)
{
    raiseStatus(form, u"onAppMinimize", u"true", u"@", u"AppMinimize", true);
}

void raiseAppRestore(FormBase& form)
{
    raiseStatus(form, u"onAppRestore", u"true", u"", u"AppRestore", true);
}

void raiseSplashClosed(FormBase& form)
{
    raiseStatus(form, u"onSplashClosed", u"", u"", u"SplashClosed", true);
}

void raiseMenuClick(FormBase& form, MenuKind kind, std::u16string_view caption, std::u16string_view handlerMode)
{
    std::u16string_view prefix, menuClass;
    switch (kind) {
    case MenuKind::Main:
        prefix = u"MenuClick_", menuClass = u"Menu.Main";
        break;
    case MenuKind::Context:
        prefix = u"ContextMenuClick_", menuClass = u"Menu.Context";
        break;
    case MenuKind::Tray:
        prefix = u"TrayMenuClick_", menuClass = u"Menu.Tray";
        break;
    }
    const std::u16string name = menuItemName(caption);
    const std::u16string type = std::u16string(prefix) + name;
    const EventProperty properties[] = {{u"status", u"true"}};
    // The event record is raised whatever the handler mode is, and before any handler-mode action.
    form.raiseEvent(kDispatchEvent, eventText(type, menuClass, u"", properties), u"{}");
    // Modes are compared exactly; with an unknown mode nothing happens after the record.
    if (handlerMode == u"function")
        form.raiseEvent(u"on" + type, u"true", u"");
    else if (handlerMode == u"variable")
        form.setVariable(u"menu_" + name, u"true");
    else if (handlerMode == u"frame")
        form.gotoLabel(name);
}

void raiseReposition(FormBase& form, int32_t x, int32_t y)
{
    const std::u16string left = number(x), top = number(y);
    form.raiseEvent(u"onFormReposition", form.name() + u',' + left + u',' + top, u",");
    const EventProperty properties[] = {{u"formname", form.name()}, {u"x", left}, {u"y", top}};
    dispatch(form, u"FormReposition", properties);
}

void raiseAppFocusChange(FormBase& form, bool active)
{
    raiseStatus(form, u"onAppChangeFocus", active ? u"true" : u"false", u"", u"AppChangeFocus", active);
}

void raiseEdgeHit(FormBase& form, EdgeHit edge)
{
    static constexpr std::u16string_view kCallbacks[] = {u"onLeftHit", u"onTopHit", u"onRightHit", u"onBottomHit"};
    static constexpr std::u16string_view kTypes[] = {u"LeftHit", u"TopHit", u"RightHit", u"BottomHit"};
    // The enum's order Left, Top, Right, Bottom indexes both tables, so the tables must keep that
    // order.
    const auto i = static_cast<size_t>(edge);
    // "0|1" split at "|" gives the callback two arguments, 0 and 1.
    raiseStatus(form, kCallbacks[i], u"0|1", u"|", kTypes[i], true);
}

std::u16string droppedFilesArray(std::u16string_view joinedPaths)
{
    std::u16string text(joinedPaths);
    // Backslashes are doubled before anything else, so a path C:\dir becomes C:\\dir in the array.
    replaceAll(text, u"\\", u"\\\\");
    // Only one pair of quotes around the whole text is dropped, not quotes around each path.
    if (text.size() >= 2 && text.front() == u'"' && text.back() == u'"')
        text = text.substr(1, text.size() - 2);
    std::vector<std::u16string> paths;
    // Empty text gives an empty list rather than one empty path.
    if (!text.empty())
        split(text, u"|", paths);
    return arrayText(paths);
}

void raiseDragDrop(FormBase& form, const std::vector<std::u16string>& paths)
{
    const std::u16string joined = join(paths, u"|");
    // Split at "@:@{}@", the joined paths reach the callback as one argument unless a path
    // contains that text.
    form.raiseEvent(u"onDragDrop", joined, u"@:@{}@");
    const std::u16string files = droppedFilesArray(joined);
    const EventProperty properties[] = {{u"files", files}};
    dispatch(form, u"DragDrop", properties);
}

} // namespace tarn
