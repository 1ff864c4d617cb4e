#pragma once

// The system keychain (Secret Service on Linux, the Keychain on macOS), for the one secret the
// program keeps: the Google refresh token. Calls wait for the keychain with the calling thread's
// event loop running, so the window keeps repainting.

#include <optional>
#include <stdexcept>
#include <string>

#include "model/async.h"

namespace murafel {

class KeychainError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class Keychain {
  public:
    explicit Keychain(std::string service = "com.murafel.app") : service_(std::move(service)) {}
    virtual ~Keychain() = default;

    // Each answers once the keychain has (a keychain may wait for its user), failing with
    // KeychainError. None when there is no such item.
    virtual Async<std::optional<std::string>> get(const std::string& key);
    virtual Async<void> set(const std::string& key, const std::string& value);
    // Deleting an item that does not exist succeeds.
    virtual Async<void> remove(const std::string& key);

  private:
    std::string service_;
};

}  // namespace murafel
