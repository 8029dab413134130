// What the dispatcher benchmarks share: a form that takes every call into its
// movie and does nothing with it, a built-in class whose echo answers its
// first argument as a string, and the request a movie sends for an echo.
#pragma once

#include <string>
#include <string_view>

#include "bridge/form_base.h"
#include "bridge/handler_contract.h"
#include "bridge/runtime_module.h"

namespace tarn::bench {

class BenchForm final : public FormBase {
public:
    BenchForm()
        : FormBase(u"main")
    {
    }

protected:
    bool invokeXml(const std::u16string&) override { return true; }
    bool setCallVariable(std::u16string_view, std::u16string_view) override { return true; }
};

// "ovk.Bench" with the one method echo.
class EchoModule final : public RuntimeModule {
public:
    EchoModule()
        : RuntimeModule(u"bench", u"1.0.0", u"ovk.Bench")
    {
    }
    bool registerMethods() override
    {
        return addMethod(u"echo", [](FormBase&, const Arguments& arguments) {
            return hasArguments(arguments, 1) ? stringResult(arguments[0]) : std::u16string();
        });
    }
};

// The request for module.echo from form 0, with the arguments as the movie
// side encodes them.
inline std::u16string echoRequest(std::u16string_view module, std::u16string_view encodedArguments)
{
    return u"<invoke name=\"" + std::u16string(module) +
           u".echo\" returntype=\"xml\"><arguments><string>000000</string><string>" + std::u16string(encodedArguments) +
           u"</string></arguments></invoke>";
}

} // namespace tarn::bench
