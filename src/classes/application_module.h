// ovk.Application: the movie's handle on the running program. The class
// reaches the application object only through ApplicationControl, so that it
// stays portable and its methods can be run against a fake.
#pragma once

#include <cstdint>

#include "classes/runtime_module.h"

namespace tarn {

inline constexpr std::u16string_view kApplicationClassName = u"ovk.Application";

// What the Application class asks of the application object.
class ApplicationControl {
public:
    virtual ~ApplicationControl() = default;
    // Records the process's exit code and closes the main form, if any.
    virtual void exit(int32_t code) = 0;
};

class ApplicationModule final : public RuntimeModule {
public:
    // control must outlive the module's methods.
    explicit ApplicationModule(ApplicationControl& control);

    // exitWithCode code: the exit code is set and the program ends. Without
    // an argument nothing happens. The result is empty.
    bool registerMethods() override;

private:
    ApplicationControl& control_;
};

} // namespace tarn
