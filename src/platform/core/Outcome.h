#pragma once

#include <string>
#include <utility>
#include <variant>

namespace engine {

// Why an operation failed, in words for a person: it goes into the log or a dialog as it stands.
struct Failure {
    std::string message;
};

// The result of an operation that may fail in an expected way (a bad file, a refused name, a full
// disk): its value, or a Failure with the message. keel's one return type for "may fail"; errors
// that a caller is not expected to handle on the spot stay exceptions (engine::Exception).
//
//   Outcome<ZipArchive> archive = ZipArchive::Open(bytes);
//   if (!archive.IsSuccess()) { Log(archive.GetError()); return; }
//   Use(archive.GetValue());
//
// A function that fails returns `Failure{"..."}`; one that succeeds returns its value, or
// `Success()` for Outcome<void>.
template <class T = void>
class [[nodiscard]] Outcome {
public:
    Outcome(T value) : m_State(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
    Outcome(Failure failure) : m_State(std::in_place_index<1>, std::move(failure)) {}  // NOLINT

    bool IsSuccess() const noexcept { return m_State.index() == 0; }

    // The value of a success; calling them on a failure is a programming error (std::bad_variant_access).
    T& GetValue() & { return std::get<0>(m_State); }
    const T& GetValue() const& { return std::get<0>(m_State); }
    T&& TakeValue() && { return std::get<0>(std::move(m_State)); }

    // The message of a failure; empty for a success.
    const std::string& GetError() const noexcept {
        static const std::string kNone;
        return IsSuccess() ? kNone : std::get<1>(m_State).message;
    }

private:
    std::variant<T, Failure> m_State;
};

template <>
class [[nodiscard]] Outcome<void> {
public:
    Outcome() = default;
    Outcome(Failure failure) : m_Failure(std::move(failure.message)), m_Failed(true) {}  // NOLINT

    bool IsSuccess() const noexcept { return !m_Failed; }
    const std::string& GetError() const noexcept { return m_Failure; }

private:
    std::string m_Failure;
    bool m_Failed = false;
};

inline Outcome<void> Success() { return {}; }

}  // namespace engine
