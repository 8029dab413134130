/*
 * Keeps each module's methods in a name-ordered table that owns them, with exact lookup, and
 * refuses a second method under a name already entered.
 */
#include "bridge/runtime_module.h"

#include <utility>

namespace tarn {

RuntimeModule::RuntimeModule(std::u16string author, std::u16string version, std::u16string name)
    : author_(std::move(author))
    , version_(std::move(version))
    , name_(std::move(name))
{
}

RuntimeModule::~RuntimeModule() = default;

void RuntimeModule::clearMethods()
{
    methods_.clear();
}

ModuleMethod* RuntimeModule::findMethod(std::u16string_view methodName) const
{
    // std::less<> lets the view be compared with the stored keys without building a string.
    const auto found = methods_.find(methodName);
    return found == methods_.end() ? nullptr : found->second.get();
}

bool RuntimeModule::addMethod(std::unique_ptr<ModuleMethod> method)
{
    if (!method)
        return false;
    // The key is taken before method is moved; if the name exists, try_emplace leaves method
    // untouched, and it is destroyed on return.
    std::u16string key = method->methodName();
    return methods_.try_emplace(std::move(key), std::move(method)).second;
}

bool RuntimeModule::addMethod(std::u16string name, HandlerMethod::Handler handler)
{
    return addMethod(std::make_unique<HandlerMethod>(std::move(name), std::move(handler)));
}

} // namespace tarn
