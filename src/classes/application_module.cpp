#include "classes/application_module.h"

#include "classes/handler_contract.h"

namespace tarn {

ApplicationModule::ApplicationModule(ApplicationControl& control)
    : RuntimeModule(std::u16string(kBuiltInAuthor), std::u16string(kBuiltInVersion),
                    std::u16string(kApplicationClassName)),
      control_(control)
{
}

bool ApplicationModule::registerMethods()
{
    addMethod(u"exitWithCode", [this](FormBase&, const Arguments& arguments) {
        if (hasArguments(arguments, 1))
            control_.exit(integerArgument(arguments[0]));
        return std::u16string();
    });
    return true;
}

} // namespace tarn
