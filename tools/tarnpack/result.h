// The result type of tarnpack's operations: a value, or the one message that
// the user will see.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace tarnpack {

struct Failure {
    std::string message;
};

inline Failure fail(std::string message)
{
    return Failure {std::move(message)};
}

template <class T> class [[nodiscard]] Result {
public:
    Result(T value)
        : state_(std::move(value))
    {
    }
    Result(Failure failure)
        : state_(std::move(failure))
    {
    }

    explicit operator bool() const { return state_.index() == 0; }
    T& value() { return std::get<0>(state_); }
    const T& value() const { return std::get<0>(state_); }
    const std::string& error() const { return std::get<1>(state_).message; }
    Failure failure() const { return std::get<1>(state_); }

private:
    std::variant<T, Failure> state_;
};

using Status = Result<std::monostate>;

inline Status ok()
{
    return std::monostate {};
}

} // namespace tarnpack
