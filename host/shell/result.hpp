// A value or an error text: what the shell's calls return instead of throwing.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace corvela::shell {

struct error {
    std::string message;
};

template <class T>
class result {
public:
    result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    result(error failure) : state_(std::in_place_index<1>, std::move(failure)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(state_); }
    const T& value() const { return std::get<0>(state_); }
    const std::string& error_text() const { return std::get<1>(state_).message; }

private:
    std::variant<T, error> state_;
};

template <>
class result<void> {
public:
    result() = default;
    result(error failure) : failure_(std::move(failure)) {}

    bool ok() const { return !failure_; }
    explicit operator bool() const { return ok(); }
    const std::string& error_text() const { return failure_->message; }

private:
    std::optional<error> failure_;
};

}  // namespace corvela::shell
