// SPDX-License-Identifier: GPL-2.0-or-later
// The engine's one way of saying how something went: a value, or the reason it could not be had,
// in words ("it is not a media file"). Results are [[nodiscard]]: a caller that lets one drop
// unread is told so by the compiler.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace kestrova {

// Why something failed, in words, without the file's name.
struct Error {
    std::string reason;
    friend bool operator==(const Error&, const Error&) = default;
};

// Either a T or an Error.
template <class T>
class [[nodiscard]] Result {
  public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}      // NOLINT: implicit
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT: implicit

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // The value; only when ok().
    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    // The reason; only when !ok().
    const std::string& reason() const { return std::get<1>(state_).reason; }
    const Error& error() const { return std::get<1>(state_); }

  private:
    std::variant<T, Error> state_;
};

// Success with nothing to give, or an Error.
template <>
class [[nodiscard]] Result<void> {
  public:
    Result() = default;
    Result(Error error) : error_(std::move(error)), ok_(false) {}  // NOLINT: implicit

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    const std::string& reason() const { return error_.reason; }
    const Error& error() const { return error_; }

  private:
    Error error_;
    bool ok_ = true;
};

using Status = Result<void>;

// The success of a Status.
inline Status Ok() {
    return {};
}

}  // namespace kestrova
