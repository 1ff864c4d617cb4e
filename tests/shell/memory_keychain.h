#pragma once

// A keychain in memory for tests: what the system keychain would hold, without a session bus.

#include <map>
#include <optional>
#include <string>

#include "shell/keychain.h"

namespace murafel::testing {

class MemoryKeychain : public Keychain {
  public:
    explicit MemoryKeychain(std::map<std::string, std::string>& items) : items_(items) {}
    Async<std::optional<std::string>> get(const std::string& key) override {
        const auto it = items_.find(key);
        return Async<std::optional<std::string>>::ready(
            it == items_.end() ? std::nullopt : std::optional(it->second));
    }
    Async<void> set(const std::string& key, const std::string& value) override {
        items_[key] = value;
        return Async<void>::ready();
    }
    Async<void> remove(const std::string& key) override {
        items_.erase(key);
        return Async<void>::ready();
    }

  private:
    std::map<std::string, std::string>& items_;
};

}  // namespace murafel::testing
