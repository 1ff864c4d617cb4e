#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace murafel {

// Base of every failure that may reach the user. Besides the technical message it may carry the
// texts the generic error display shows; errors without them get a generic message.
class MurafelError : public std::runtime_error {
  public:
    explicit MurafelError(const std::string& message, std::string name = "Error")
        : std::runtime_error(message), name_(std::move(name)) {}

    const std::string& name() const { return name_; }
    std::optional<std::string> userTitle;
    std::optional<std::string> userDetail;
    std::optional<std::string> userAction;  // "none", "update", "retry", "signIn", ...

  private:
    std::string name_;
};

// A stored form (document, history line, settings) that does not have the shape of its record.
class StoredFormError : public MurafelError {
  public:
    explicit StoredFormError(const std::string& message)
        : MurafelError(message, "StoredFormError") {}
};

}  // namespace murafel
