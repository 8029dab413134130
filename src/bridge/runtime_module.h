// The class framework. Every scripting class that the movie can call is a
// RuntimeModule: one object, known by its dotted name ("ovk.Application"),
// that owns a table of named methods. The bridge keeps the modules in a table
// by name and runs a method for the form whose movie called it.
//
// Methods return their result by value. Calls reach a method from more than
// one thread once timer ticks and extension modules run, and a result buffer
// shared by all calls of a method would be a data race.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarn {

class FormBase;

// A call's decoded arguments, in order; possibly empty.
using Arguments = std::vector<std::u16string>;

class ModuleMethod {
public:
    virtual ~ModuleMethod() = default;

    // Runs the handler for the calling form and returns its result, a literal
    // of the movie's syntax (see classes/handler_contract.h).
    virtual std::u16string invoke(FormBase& form, const Arguments& arguments) = 0;
    // The name under which the method is entered; compared exactly.
    virtual std::u16string methodName() const = 0;
};

// A method made of a name and a handler function; one handler may serve
// several names.
class HandlerMethod final : public ModuleMethod {
public:
    using Handler = std::function<std::u16string(FormBase& form, const Arguments& arguments)>;

    HandlerMethod(std::u16string name, Handler handler)
        : name_(std::move(name))
        , handler_(std::move(handler))
    {
    }

    std::u16string invoke(FormBase& form, const Arguments& arguments) override { return handler_(form, arguments); }
    std::u16string methodName() const override { return name_; }

private:
    std::u16string name_;
    Handler handler_;
};

// What every built-in class passes to the RuntimeModule constructor.
inline constexpr std::u16string_view kBuiltInAuthor = u"Tarn";
inline constexpr std::u16string_view kBuiltInVersion = u"1.0.0";

class RuntimeModule {
public:
    RuntimeModule(std::u16string author, std::u16string version, std::u16string name);
    virtual ~RuntimeModule();
    RuntimeModule(const RuntimeModule&) = delete;
    RuntimeModule& operator=(const RuntimeModule&) = delete;

    // Creates the class's methods and enters them in its fixed order. False
    // refuses the class (start-up then fails).
    virtual bool registerMethods() = 0;
    // Destroys every method and empties the table.
    virtual void clearMethods();
    // Called about every 40 ms from the bridge's command thread once start-up
    // is over; it runs concurrently with method calls, so whatever it shares
    // with them it guards itself.
    virtual void onTick() { }

    // Exact, case-sensitive lookup; null when there is no such method. The
    // table does not change after registration, so lookups need no lock.
    ModuleMethod* findMethod(std::u16string_view methodName) const;

    const std::u16string& author() const { return author_; }
    const std::u16string& version() const { return version_; }
    const std::u16string& name() const { return name_; }
    std::size_t methodCount() const { return methods_.size(); }

protected:
    // Enters the method under its methodName(). A name already in the table
    // keeps its first method; the new one is destroyed and false returned.
    bool addMethod(std::unique_ptr<ModuleMethod> method);
    bool addMethod(std::u16string name, HandlerMethod::Handler handler);

private:
    std::u16string author_;
    std::u16string version_;
    std::u16string name_;
    std::map<std::u16string, std::unique_ptr<ModuleMethod>, std::less<>> methods_;
};

} // namespace tarn
