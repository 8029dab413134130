/*
 * Implements ovk.Forms and the three menu classes. Every Forms method takes a form name first:
 * addFormMethod looks that form up through the bridge and runs a FormBase operation on it with the
 * remaining arguments, while the menu classes act on the form the dispatcher passes in. Tables
 * pairing method names with FormBase member pointers register whole groups in one loop each. lock_
 * guards two maps keyed by form name that hold the last base URL and background colour written,
 * since their getters answer from these maps and not from the form.
 */
#include "classes/forms_module.h"

#include "bridge/bridge.h"
#include "bridge/form_base.h"
#include "bridge/handler_contract.h"

namespace tarn {

namespace {

// The empty result answered by methods that return nothing and by most calls that cannot run.
std::u16string nothing()
{
    return {};
}

// Free text for the movie: quoted, with the escape for a value that is
// itself quoted.
std::u16string textResult(std::u16string_view text)
{
    return stringResult(escapeValue(text));
}

std::u16string_view className(MenuModule::Kind kind)
{
    switch (kind) {
    case MenuModule::Kind::Main:
        return kMainMenuClassName;
    case MenuModule::Kind::Tray:
        return kTrayMenuClassName;
    case MenuModule::Kind::Context:
        break;
    }
    // Context, and any value outside the three kinds, take the context-menu class name.
    return kContextMenuClassName;
}

} // namespace

FormsModule::FormsModule(const Bridge& bridge)
    : RuntimeModule(std::u16string(kBuiltInAuthor), std::u16string(kBuiltInVersion), std::u16string(kFormsClassName))
    , bridge_(bridge)
{
}

// needed counts the arguments after the form name, so at least needed + 1 are required. Example:
// setShapeAt with needed 3, given main, a, b, c, finds main and passes a, b, c. Too few arguments
// or no form of that name answer fallback without running action; the form the dispatcher passes
// in is ignored.
void FormsModule::addFormMethod(std::u16string name, std::size_t needed, std::u16string fallback, Action action)
{
    // Captures this for bridge_ and the maps, so the module must outlive its registered methods.
    addMethod(std::move(name), [this, needed, fallback = std::move(fallback),
                                action = std::move(action)](FormBase&, const Arguments& arguments) {
        if (!hasArguments(arguments, needed + 1))
            return fallback;
        FormBase* form = bridge_.findFormByName(arguments[0]);
        if (!form)
            return fallback;
        // rest copies the arguments after the name, so each action indexes its own arguments from
        // 0.
        const Arguments rest(arguments.begin() + 1, arguments.end());
        return action(*form, rest);
    });
}

bool FormsModule::registerMethods()
{
    // Always succeeds; the three groups only add methods.
    addFormActions();
    addMenuActions();
    addProperties();
    return true;
}

void FormsModule::addFormActions()
{
    // Fallback for methods answering a boolean, so a missing form reads as false rather than as an
    // empty result.
    const std::u16string no = booleanResult(false);
    // Operations that take nothing and answer nothing.
    const std::pair<const char16_t*, void (FormBase::*)()> plain[] = {
        {u"disableDrop", &FormBase::disableDrop},
        {u"enableDrop", &FormBase::enableDrop},
        {u"hideWindows", &FormBase::hideWindows},
        {u"clearShape", &FormBase::clearShape},
        {u"maximize", &FormBase::maximize},
        {u"minimize", &FormBase::minimize},
        {u"restore", &FormBase::restore},
        {u"focus", &FormBase::focus},
        {u"show", &FormBase::show},
        {u"showStatusBar", &FormBase::showStatusBar},
        {u"startDrag", &FormBase::startDrag},
        {u"stopDrag", &FormBase::stopDrag},
        {u"hideStatusBar", &FormBase::hideStatusBar},
        {u"close", &FormBase::close},
        {u"enableCloseEvents", &FormBase::enableCloseEvents},
    };
    for (const auto& [name, operation] : plain) {
        // operation is copied into the capture because a C++17 lambda cannot capture a structured
        // binding directly; the same holds for every table loop below.
        addFormMethod(name, 0, nothing(), [operation = operation](FormBase& form, const Arguments&) {
            (form.*operation)();
            return nothing();
        });
    }
    // Operations that take one text.
    const std::pair<const char16_t*, void (FormBase::*)(std::u16string_view)> oneText[] = {
        {u"gotoFrame", &FormBase::gotoFrame},
        {u"gotoLabel", &FormBase::gotoLabel},
        {u"setNoTitleBar", &FormBase::setNoTitleBar},
        {u"setStatusText", &FormBase::setStatusText},
        {u"shake", &FormBase::shake},
        {u"moveToMonitor", &FormBase::moveToMonitor},
        {u"setShape", &FormBase::setShape},
        {u"setAlpha", &FormBase::setAlpha},
        {u"setHeight", &FormBase::setHeight},
        {u"setWidth", &FormBase::setWidth},
        {u"setX", &FormBase::setX},
        {u"setY", &FormBase::setY},
        {u"setTitle", &FormBase::setTitle},
        {u"setVisible", &FormBase::setVisible},
        {u"setStyle", &FormBase::setStyle},
        {u"setLeftButtonMode", &FormBase::setLeftButtonMode},
        {u"setMiddleButtonMode", &FormBase::setMiddleButtonMode},
        {u"setRightButtonMode", &FormBase::setRightButtonMode},
    };
    // Each text is passed on unconverted; any parsing, such as a number for setX, is left to the
    // form.
    for (const auto& [name, operation] : oneText) {
        addFormMethod(name, 1, nothing(), [operation = operation](FormBase& form, const Arguments& rest) {
            (form.*operation)(rest[0]);
            return nothing();
        });
    }
    // Operations that take one flag ("true" or anything else).
    const std::pair<const char16_t*, void (FormBase::*)(bool)> oneFlag[] = {
        {u"setMaximizeBox", &FormBase::setMaximizeBox},
        {u"setMinimizeBox", &FormBase::setMinimizeBox},
        {u"setSystemMenu", &FormBase::setSystemMenu},
        {u"setMouseEndsScreensaver", &FormBase::setMouseEndsScreensaver},
        {u"setKeyEndsScreensaver", &FormBase::setKeyEndsScreensaver},
    };
    // A flag counts as on only when isTrue accepts it; anything else passes false.
    for (const auto& [name, operation] : oneFlag) {
        addFormMethod(name, 1, nothing(), [operation = operation](FormBase& form, const Arguments& rest) {
            (form.*operation)(isTrue(rest[0]));
            return nothing();
        });
    }
    // Readings.
    const std::pair<const char16_t*, int32_t (FormBase::*)() const> numbers[] = {
        {u"getAlpha", &FormBase::getAlpha},
        {u"height", &FormBase::height},
        {u"width", &FormBase::width},
        {u"x", &FormBase::x},
        {u"y", &FormBase::y},
        {u"formIndex", &FormBase::formIndex},
    };
    // Readings take no arguments beyond the name; an unknown form answers empty, not 0.
    for (const auto& [name, reading] : numbers) {
        addFormMethod(name, 0, nothing(), [reading = reading](FormBase& form, const Arguments&) {
            return numberResult((form.*reading)());
        });
    }
    // isVisible and isAlwaysOnTop answer false for an unknown form; the other readings answer
    // empty.
    addFormMethod(u"isVisible", 0, no,
                  [](FormBase& form, const Arguments&) { return booleanResult(form.isVisible()); });
    addFormMethod(u"isAlwaysOnTop", 0, no,
                  [](FormBase& form, const Arguments&) { return booleanResult(form.isAlwaysOnTop()); });
    // Titles, variables and modal results are free text and escaped; windowState answers its word
    // without escaping.
    addFormMethod(u"getTitle", 0, nothing(),
                  [](FormBase& form, const Arguments&) { return textResult(form.getTitle()); });
    addFormMethod(u"titleText", 0, nothing(),
                  [](FormBase& form, const Arguments&) { return textResult(form.titleText()); });
    addFormMethod(u"windowState", 0, nothing(),
                  [](FormBase& form, const Arguments&) { return stringResult(form.windowState()); });

    addFormMethod(u"setShapeAt", 3, nothing(), [](FormBase& form, const Arguments& rest) {
        form.setShapeAt(rest[0], rest[1], rest[2]);
        return nothing();
    });
    // All four limits must be given; they pass on as text.
    addFormMethod(u"setSizeLimits", 4, nothing(), [](FormBase& form, const Arguments& rest) {
        form.setSizeLimits(rest[0], rest[1], rest[2], rest[3]);
        return nothing();
    });
    addFormMethod(u"callFunction", 1, nothing(), [](FormBase& form, const Arguments& rest) {
        // Only the function name is required; a missing second or third argument becomes empty
        // text. Example: main, f gives rest f, so callFunction(f, "", "").
        form.callFunction(rest[0], rest.size() > 1 ? rest[1] : u"", rest.size() > 2 ? rest[2] : u"");
        return nothing();
    });
    // Answers the modal form's result as escaped text once showModal returns.
    addFormMethod(u"showModal", 0, nothing(),
                  [](FormBase& form, const Arguments&) { return textResult(form.showModal()); });
    addFormMethod(u"setBase", 1, nothing(), [this](FormBase& form, const Arguments& rest) {
        // The form is changed before lock_ is taken, so the lock never spans a call into the form;
        // the stored value is what getbaseURL later answers.
        form.setBase(rest[0]);
        std::lock_guard guard(lock_);
        baseUrls_[form.name()] = rest[0];
        return nothing();
    });
    addFormMethod(u"setBgColor", 1, nothing(), [this](FormBase& form, const Arguments& rest) {
        // Same order as setBase; getbgColor answers this stored colour.
        form.setBgColor(rest[0]);
        std::lock_guard guard(lock_);
        backgrounds_[form.name()] = rest[0];
        return nothing();
    });
    addFormMethod(u"setVariable", 2, nothing(), [](FormBase& form, const Arguments& rest) {
        // Name and value are both required.
        form.setVariable(rest[0], rest[1]);
        return nothing();
    });
    addFormMethod(u"getVariable", 1, nothing(),
                  [](FormBase& form, const Arguments& rest) { return textResult(form.getVariable(rest[0])); });
    // setScaleMode, setAlignMode and loadMovie answer whether the form accepted the request, and
    // false also for an unknown form.
    addFormMethod(u"setScaleMode", 1, no, [](FormBase& form, const Arguments& rest) {
        return booleanResult(form.setScaleMode(integerArgument(rest[0])));
    });
    addFormMethod(u"setAlignMode", 1, no, [](FormBase& form, const Arguments& rest) {
        return booleanResult(form.setAlignMode(integerArgument(rest[0])));
    });
    addFormMethod(u"loadMovie", 2, no, [](FormBase& form, const Arguments& rest) {
        // The first argument is read as an integer, the second passed as text.
        return booleanResult(form.loadMovie(integerArgument(rest[0]), rest[1]));
    });
}

void FormsModule::addMenuActions()
{
    using Text = std::u16string_view;
    // Same patterns as addFormActions, for the tray, context and main menus of the named form.
    const std::pair<const char16_t*, void (FormBase::*)()> plain[] = {
        {u"removeTrayIcon", &FormBase::removeTrayIcon},       {u"addTraySeparator", &FormBase::addTraySeparator},
        {u"showTrayIcon", &FormBase::showTrayIcon},           {u"disableContextMenu", &FormBase::disableContextMenu},
        {u"enableContextMenu", &FormBase::enableContextMenu}, {u"addContextSeparator", &FormBase::addContextSeparator},
    };
    for (const auto& [name, operation] : plain) {
        addFormMethod(name, 0, nothing(), [operation = operation](FormBase& form, const Arguments&) {
            (form.*operation)();
            return nothing();
        });
    }
    const std::pair<const char16_t*, void (FormBase::*)(Text)> oneText[] = {
        {u"addSeparator", &FormBase::addSeparator},
        {u"addMenu", &FormBase::addMenu},
        {u"removeMenu", &FormBase::removeMenu},
        {u"setMainMenuHandler", &FormBase::setMainMenuHandler},
        {u"addTrayItem", &FormBase::addTrayItem},
        {u"removeTrayItem", &FormBase::removeTrayItem},
        {u"setTrayIcon", &FormBase::setTrayIcon},
        {u"setTrayMenuHandler", &FormBase::setTrayMenuHandler},
        {u"setTrayTooltip", &FormBase::setTrayTooltip},
        {u"addContextItem", &FormBase::addContextItem},
        {u"removeContextItem", &FormBase::removeContextItem},
        {u"setContextMenuHandler", &FormBase::setContextMenuHandler},
        {u"setTrayHandlerText", &FormBase::setTrayHandlerText},
        {u"setPopupHandlerText", &FormBase::setPopupHandlerText},
    };
    for (const auto& [name, operation] : oneText) {
        addFormMethod(name, 1, nothing(), [operation = operation](FormBase& form, const Arguments& rest) {
            (form.*operation)(rest[0]);
            return nothing();
        });
    }
    const std::pair<const char16_t*, void (FormBase::*)(Text, bool)> itemAndFlag[] = {
        {u"setTrayItemChecked", &FormBase::setTrayItemChecked},
        {u"setTrayItemEnabled", &FormBase::setTrayItemEnabled},
        {u"setTrayItemVisible", &FormBase::setTrayItemVisible},
        {u"setContextItemChecked", &FormBase::setContextItemChecked},
        {u"setContextItemEnabled", &FormBase::setContextItemEnabled},
        {u"setContextItemVisible", &FormBase::setContextItemVisible},
    };
    // Two arguments: the item's text, then the flag.
    for (const auto& [name, operation] : itemAndFlag) {
        addFormMethod(name, 2, nothing(), [operation = operation](FormBase& form, const Arguments& rest) {
            (form.*operation)(rest[0], isTrue(rest[1]));
            return nothing();
        });
    }
    // Main-menu item setters take two texts before the flag, so needed is 3.
    const std::pair<const char16_t*, void (FormBase::*)(Text, Text, bool)> menuItemAndFlag[] = {
        {u"setItemChecked", &FormBase::setItemChecked},
        {u"setItemEnabled", &FormBase::setItemEnabled},
        {u"setItemVisible", &FormBase::setItemVisible},
    };
    for (const auto& [name, operation] : menuItemAndFlag) {
        addFormMethod(name, 3, nothing(), [operation = operation](FormBase& form, const Arguments& rest) {
            (form.*operation)(rest[0], rest[1], isTrue(rest[2]));
            return nothing();
        });
    }
    addFormMethod(u"addItem", 2, nothing(), [](FormBase& form, const Arguments& rest) {
        form.addItem(rest[0], rest[1]);
        return nothing();
    });
    addFormMethod(u"removeItem", 2, nothing(), [](FormBase& form, const Arguments& rest) {
        form.removeItem(rest[0], rest[1]);
        return nothing();
    });
    // All five balloon texts are required.
    addFormMethod(u"showTrayBalloon", 5, nothing(), [](FormBase& form, const Arguments& rest) {
        form.showTrayBalloon(rest[0], rest[1], rest[2], rest[3], rest[4]);
        return nothing();
    });
    // The handler texts are read back escaped, like other free text.
    addFormMethod(u"trayHandlerText", 0, nothing(),
                  [](FormBase& form, const Arguments&) { return textResult(form.trayHandlerText()); });
    addFormMethod(u"popupHandlerText", 0, nothing(),
                  [](FormBase& form, const Arguments&) { return textResult(form.popupHandlerText()); });
}

void FormsModule::addProperties()
{
    // Readable properties are asked for as get + name, written as set + name.
    addFormMethod(u"gettitle", 0, nothing(),
                  [](FormBase& form, const Arguments&) { return textResult(form.getTitle()); });
    addFormMethod(u"settitle", 1, nothing(), [](FormBase& form, const Arguments& rest) {
        form.setTitle(rest[0]);
        return nothing();
    });
    addFormMethod(u"getalpha", 0, nothing(),
                  [](FormBase& form, const Arguments&) { return numberResult(form.getAlpha()); });
    addFormMethod(u"setalpha", 1, nothing(), [](FormBase& form, const Arguments& rest) {
        form.setAlpha(rest[0]);
        return nothing();
    });
    // Answers the value last stored by setBase or setbaseURL for a form of this name, or an empty
    // text when none was stored; the form itself is not asked.
    addFormMethod(u"getbaseURL", 0, nothing(), [this](FormBase& form, const Arguments&) {
        std::lock_guard guard(lock_);
        const auto it = baseUrls_.find(form.name());
        return textResult(it == baseUrls_.end() ? std::u16string() : it->second);
    });
    // Shares baseUrls_ with setBase, so either writer's value is read back by getbaseURL.
    addFormMethod(u"setbaseURL", 1, nothing(), [this](FormBase& form, const Arguments& rest) {
        form.setBase(rest[0]);
        std::lock_guard guard(lock_);
        baseUrls_[form.name()] = rest[0];
        return nothing();
    });
    // Like getbaseURL, from the colours stored by setBgColor and setbgColor.
    addFormMethod(u"getbgColor", 0, nothing(), [this](FormBase& form, const Arguments&) {
        std::lock_guard guard(lock_);
        const auto it = backgrounds_.find(form.name());
        return textResult(it == backgrounds_.end() ? std::u16string() : it->second);
    });
    addFormMethod(u"setbgColor", 1, nothing(), [this](FormBase& form, const Arguments& rest) {
        form.setBgColor(rest[0]);
        std::lock_guard guard(lock_);
        backgrounds_[form.name()] = rest[0];
        return nothing();
    });
    // Whether the form of that name exists (yet, or still).
    addMethod(u"getisCreated", [this](FormBase&, const Arguments& arguments) {
        // Registered with addMethod, not addFormMethod, because the answer must be computed for an
        // unknown name too; no argument also answers false.
        return booleanResult(hasArguments(arguments, 1) && bridge_.findFormByName(arguments[0]) != nullptr);
    });
    addFormMethod(u"getwindowState", 0, nothing(),
                  [](FormBase& form, const Arguments&) { return stringResult(form.windowState()); });
    // "max", "min" or "nor"; any other word changes nothing.
    addFormMethod(u"setwindowState", 1, nothing(), [](FormBase& form, const Arguments& rest) {
        // The comparison is exact, so Max or MAX changes nothing.
        if (rest[0] == u"max")
            form.maximize();
        else if (rest[0] == u"min")
            form.minimize();
        else if (rest[0] == u"nor")
            form.restore();
        return nothing();
    });
    // Each row registers a getter answering the integer reading and a setter passing its text on
    // unconverted.
    const std::tuple<const char16_t*, const char16_t*, int32_t (FormBase::*)() const,
                     void (FormBase::*)(std::u16string_view)>
        places[] = {
            {u"getx", u"setx", &FormBase::x, &FormBase::setX},
            {u"gety", u"sety", &FormBase::y, &FormBase::setY},
            {u"getwidth", u"setwidth", &FormBase::width, &FormBase::setWidth},
            {u"getheight", u"setheight", &FormBase::height, &FormBase::setHeight},
        };
    for (const auto& [get, set, reading, writing] : places) {
        // The reading and the writing are copied into their captures for the same
        // structured-binding reason as above.
        addFormMethod(get, 0, nothing(), [reading = reading](FormBase& form, const Arguments&) {
            return numberResult((form.*reading)());
        });
        addFormMethod(set, 1, nothing(), [writing = writing](FormBase& form, const Arguments& rest) {
            (form.*writing)(rest[0]);
            return nothing();
        });
    }
    // Unknown forms read as not visible.
    addFormMethod(u"getvisible", 0, booleanResult(false),
                  [](FormBase& form, const Arguments&) { return booleanResult(form.isVisible()); });
    addFormMethod(u"setvisible", 1, nothing(), [](FormBase& form, const Arguments& rest) {
        form.setVisible(rest[0]);
        return nothing();
    });
    // Answers the found form's own name, escaped.
    addFormMethod(u"getname", 0, nothing(), [](FormBase& form, const Arguments&) { return textResult(form.name()); });
    addFormMethod(u"setstyle", 1, nothing(), [](FormBase& form, const Arguments& rest) {
        form.setStyle(rest[0]);
        return nothing();
    });
    // The catalogue's button properties map onto the same setters as setMaximizeBox,
    // setMinimizeBox and setSystemMenu.
    const std::pair<const char16_t*, void (FormBase::*)(bool)> boxes[] = {
        {u"setshowMaxBtn", &FormBase::setMaximizeBox},
        {u"setshowMinBtn", &FormBase::setMinimizeBox},
        {u"setshowSysBtn", &FormBase::setSystemMenu},
    };
    for (const auto& [name, operation] : boxes) {
        addFormMethod(name, 1, nothing(), [operation = operation](FormBase& form, const Arguments& rest) {
            (form.*operation)(isTrue(rest[0]));
            return nothing();
        });
    }
    // true: the movie gets the left button; false: the form ignores it.
    addFormMethod(u"setleftMouseBtn", 1, nothing(), [](FormBase& form, const Arguments& rest) {
        // Any value isTrue rejects, not only false, selects ignore.
        form.setLeftButtonMode(isTrue(rest[0]) ? u"send" : u"ignore");
        return nothing();
    });
}

// The kind alone picks the class name passed to RuntimeModule.
MenuModule::MenuModule(Kind kind)
    : RuntimeModule(std::u16string(kBuiltInAuthor), std::u16string(kBuiltInVersion), std::u16string(className(kind)))
    , kind_(kind)
{
}

void MenuModule::addCommonMethods()
{
    // The catalogue declares menuType as written only; nothing depends on it.
    addMethod(u"setmenuType", [](FormBase&, const Arguments&) { return nothing(); });
}

bool MenuModule::registerMethods()
{
    // setmenuType comes first for every kind.
    addCommonMethods();
    using Text = std::u16string_view;
    // Wraps call so that it runs only with at least needed arguments and always answers empty;
    // unlike Forms, these act on the form the dispatcher passes in, and no name is looked up.
    const auto action = [this](std::u16string name, std::size_t needed, auto call) {
        // call is a generic parameter, so each registration keeps its own lambda type and copies
        // it into the wrapper.
        addMethod(std::move(name), [needed, call](FormBase& form, const Arguments& arguments) {
            if (hasArguments(arguments, needed))
                call(form, arguments);
            return nothing();
        });
    };
    // Each kind registers its own set; the same method name, such as addItem, maps to a different
    // form operation per kind.
    switch (kind_) {
    case Kind::Main:
        action(u"addMenu", 1, [](FormBase& f, const Arguments& a) { f.addMenu(a[0]); });
        action(u"removeMenu", 1, [](FormBase& f, const Arguments& a) { f.removeMenu(a[0]); });
        action(u"addItem", 2, [](FormBase& f, const Arguments& a) { f.addItem(a[0], a[1]); });
        action(u"addSeparator", 1, [](FormBase& f, const Arguments& a) { f.addSeparator(a[0]); });
        action(u"setItemChecked", 3,
               [](FormBase& f, const Arguments& a) { f.setItemChecked(a[0], a[1], isTrue(a[2])); });
        action(u"setItemEnabled", 3,
               [](FormBase& f, const Arguments& a) { f.setItemEnabled(a[0], a[1], isTrue(a[2])); });
        action(u"setItemVisible", 3,
               [](FormBase& f, const Arguments& a) { f.setItemVisible(a[0], a[1], isTrue(a[2])); });
        action(u"removeItem", 2, [](FormBase& f, const Arguments& a) { f.removeItem(a[0], a[1]); });
        // setHandler goes to the handler of the menu this module serves.
        action(u"setHandler", 1, [](FormBase& f, const Arguments& a) { f.setMainMenuHandler(a[0]); });
        return true;
    case Kind::Tray:
        // Tray and context items are named by one text, so they need one argument fewer than
        // main-menu items.
        action(u"addItem", 1, [](FormBase& f, const Arguments& a) { f.addTrayItem(a[0]); });
        action(u"addSeparator", 0, [](FormBase& f, const Arguments&) { f.addTraySeparator(); });
        action(u"setItemChecked", 2, [](FormBase& f, const Arguments& a) { f.setTrayItemChecked(a[0], isTrue(a[1])); });
        action(u"setItemEnabled", 2, [](FormBase& f, const Arguments& a) { f.setTrayItemEnabled(a[0], isTrue(a[1])); });
        action(u"setItemVisible", 2, [](FormBase& f, const Arguments& a) { f.setTrayItemVisible(a[0], isTrue(a[1])); });
        action(u"removeItem", 1, [](FormBase& f, const Arguments& a) { f.removeTrayItem(a[0]); });
        action(u"setHandler", 1, [](FormBase& f, const Arguments& a) { f.setTrayMenuHandler(a[0]); });
        action(u"setHandlerText", 1, [](FormBase& f, const Arguments& a) { f.setTrayHandlerText(a[0]); });
        action(u"setIcon", 1, [](FormBase& f, const Arguments& a) { f.setTrayIcon(a[0]); });
        action(u"showIcon", 0, [](FormBase& f, const Arguments&) { f.showTrayIcon(); });
        action(u"removeIcon", 0, [](FormBase& f, const Arguments&) { f.removeTrayIcon(); });
        action(u"setTooltip", 1, [](FormBase& f, const Arguments& a) { f.setTrayTooltip(a[0]); });
        // The icon's hint is its tip.
        action(u"seticonHint", 1, [](FormBase& f, const Arguments& a) { f.setTrayTooltip(a[0]); });
        // All five balloon texts are required, as for the Forms class's showTrayBalloon.
        action(u"showBalloon", 5,
               [](FormBase& f, const Arguments& a) { f.showTrayBalloon(a[0], a[1], a[2], a[3], a[4]); });
        // getHandlerText answers a value, so it bypasses action, which always answers empty; it
        // ignores its arguments.
        addMethod(u"getHandlerText", [](FormBase& f, const Arguments&) { return textResult(f.trayHandlerText()); });
        return true;
    case Kind::Context:
        action(u"addItem", 1, [](FormBase& f, const Arguments& a) { f.addContextItem(a[0]); });
        action(u"addSeparator", 0, [](FormBase& f, const Arguments&) { f.addContextSeparator(); });
        action(u"setItemChecked", 2,
               [](FormBase& f, const Arguments& a) { f.setContextItemChecked(a[0], isTrue(a[1])); });
        action(u"setItemEnabled", 2,
               [](FormBase& f, const Arguments& a) { f.setContextItemEnabled(a[0], isTrue(a[1])); });
        action(u"setItemVisible", 2,
               [](FormBase& f, const Arguments& a) { f.setContextItemVisible(a[0], isTrue(a[1])); });
        action(u"removeItem", 1, [](FormBase& f, const Arguments& a) { f.removeContextItem(a[0]); });
        action(u"setHandler", 1, [](FormBase& f, const Arguments& a) { f.setContextMenuHandler(a[0]); });
        action(u"setHandlerText", 1, [](FormBase& f, const Arguments& a) { f.setPopupHandlerText(a[0]); });
        // enable and disable take no arguments, so they always run.
        action(u"enable", 0, [](FormBase& f, const Arguments&) { f.enableContextMenu(); });
        action(u"disable", 0, [](FormBase& f, const Arguments&) { f.disableContextMenu(); });
        addMethod(u"getHandlerText", [](FormBase& f, const Arguments&) { return textResult(f.popupHandlerText()); });
        return true;
    }
    // Reached only for a kind_ outside the three enumerators; false makes registerBuiltInClasses
    // stop there.
    return false;
}

} // namespace tarn
