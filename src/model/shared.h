#pragma once

#include <memory>
#include <utility>

namespace murafel {

// An immutable record held by shared ownership. Copies share the record; a change builds a new
// one. `==` compares the records' values; `sameAs` compares identity, which tells whether an
// edit rewrote a record or left it untouched.
template <class T>
class Shared {
  public:
    Shared() = default;
    Shared(std::shared_ptr<const T> p) : p_(std::move(p)) {}  // NOLINT: implicit on purpose
    Shared(std::shared_ptr<T> p) : p_(std::move(p)) {}        // NOLINT
    Shared(std::nullptr_t) {}                                 // NOLINT

    static Shared make(T value) { return Shared(std::make_shared<const T>(std::move(value))); }

    const T& operator*() const { return *p_; }
    const T* operator->() const { return p_.get(); }
    const T* get() const { return p_.get(); }
    explicit operator bool() const { return static_cast<bool>(p_); }
    const std::shared_ptr<const T>& ptr() const { return p_; }

    bool sameAs(const Shared& other) const { return p_ == other.p_; }

    friend bool operator==(const Shared& a, const Shared& b) {
        if (a.p_ == b.p_) return true;
        if (!a.p_ || !b.p_) return false;
        return *a.p_ == *b.p_;
    }

  private:
    std::shared_ptr<const T> p_;
};

template <class T, class... Args>
Shared<T> makeShared(Args&&... args) {
    return Shared<T>(std::make_shared<const T>(T{std::forward<Args>(args)...}));
}

}  // namespace murafel
