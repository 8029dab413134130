#include "classes/screensaver_module.h"

#include "bridge/form_base.h"
#include "bridge/handler_contract.h"

namespace tarn {

ScreensaverModule::ScreensaverModule()
    : RuntimeModule(std::u16string(kBuiltInAuthor), std::u16string(kBuiltInVersion),
                    std::u16string(kScreensaverClassName))
{
}

bool ScreensaverModule::registerMethods()
{
    addMethod(u"mouseMoveExits", [](FormBase& form, const Arguments& arguments) {
        if (hasArguments(arguments, 1))
            form.setMouseEndsScreensaver(isTrue(arguments[0]));
        return std::u16string();
    });
    addMethod(u"keyPressExits", [](FormBase& form, const Arguments& arguments) {
        if (hasArguments(arguments, 1))
            form.setKeyEndsScreensaver(isTrue(arguments[0]));
        return std::u16string();
    });
    return true;
}

} // namespace tarn
