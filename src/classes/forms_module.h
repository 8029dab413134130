// ovk.Forms and the three menu classes: how a movie reaches every form
// operation. ovk.Forms serves the form objects of ovk.forms and of
// `new ovk.Forms(name)`, whose calls bring the form's name first: an
// instance's id is the name of the form it stands for, so an object made
// before its form exists (the form then made with
// ovk.Application.createForm) reaches it as soon as it does. A name no form
// has, or a form already closed, gives the method's empty or false result
// and nothing else.
//
// ovk.Menu.Main acts on the calling form's menu bar, ovk.Menu.Tray and
// ovk.Menu.Context on the application's tray and context menus (and the tray
// icon), whatever form calls them.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "bridge/runtime_module.h"

namespace tarn {

class Bridge;

inline constexpr std::u16string_view kFormsClassName = u"ovk.Forms";
inline constexpr std::u16string_view kMainMenuClassName = u"ovk.Menu.Main";
inline constexpr std::u16string_view kTrayMenuClassName = u"ovk.Menu.Tray";
inline constexpr std::u16string_view kContextMenuClassName = u"ovk.Menu.Context";

class FormsModule final : public RuntimeModule {
public:
    // Forms are found by name in bridge's form table.
    explicit FormsModule(const Bridge& bridge);
    bool registerMethods() override;

private:
    // The arguments after the form's name.
    using Action = std::function<std::u16string(FormBase& form, const Arguments& rest)>;
    // A method whose first argument names the form and which needs `needed`
    // more; otherwise, or without such a form, it answers `fallback`.
    void addFormMethod(std::u16string name, std::size_t needed, std::u16string fallback, Action action);
    void addFormActions();
    void addMenuActions();
    void addProperties();

    const Bridge& bridge_;
    // What the movie last set as a form's base URL and background colour,
    // by form name; the player does not tell them back.
    mutable std::mutex lock_;
    std::map<std::u16string, std::u16string, std::less<>> baseUrls_, backgrounds_;
};

// The menus reached without naming a form: the kind says which.
class MenuModule final : public RuntimeModule {
public:
    enum class Kind { Main, Tray, Context };
    explicit MenuModule(Kind kind);
    bool registerMethods() override;

private:
    void addCommonMethods();
    Kind kind_;
};

} // namespace tarn
