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
    std::optional<std::string> get(const std::string& key) override {
        const auto it = items_.find(key);
        return it == items_.end() ? std::nullopt : std::optional(it->second);
    }
    void set(const std::string& key, const std::string& value) override { items_[key] = value; }
    void remove(const std::string& key) override { items_.erase(key); }

private:
    std::map<std::string, std::string>& items_;
};

}  // namespace murafel::testing
