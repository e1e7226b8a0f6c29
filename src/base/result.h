// Error values and results: every module boundary hands errors back as values, never as exceptions.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace zuv {

enum class ErrorKind { None, Other, NotFound, Timeout };

class Error {
public:
    Error() = default;
    explicit Error(std::string message, ErrorKind kind = ErrorKind::Other)
        : message_(std::move(message)), kind_(kind) {}

    bool ok() const { return kind_ == ErrorKind::None; }
    explicit operator bool() const { return !ok(); }
    ErrorKind kind() const { return kind_; }
    bool IsNotFound() const { return kind_ == ErrorKind::NotFound; }
    // The text a log line or a reply shows: the message, or "<nil>" when there is no error.
    std::string Text() const { return ok() ? "<nil>" : message_; }
    const std::string& message() const { return message_; }

    // Prefixes the message, as wrapping does ("label: cause"); keeps the kind.
    Error Wrap(const std::string& label) const {
        return ok() ? *this : Error(label + ": " + message_, kind_);
    }

private:
    std::string message_;
    ErrorKind kind_ = ErrorKind::None;
};

template <class T>
class Result {
public:
    Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit by design
    Result(Error error)                            // NOLINT: implicit by design
        : error_(error.ok() ? Error("unknown error") : std::move(error)) {}

    bool ok() const { return error_.ok(); }
    const Error& error() const { return error_; }
    T& value() { return *value_; }
    const T& value() const { return *value_; }
    T value_or(T fallback) const { return ok() ? *value_ : std::move(fallback); }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }
    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }

private:
    std::optional<T> value_;
    Error error_;
};

}  // namespace zuv
