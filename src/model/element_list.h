#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "model/element.h"

namespace murafel {

// The project's elements in painting order with the index from element id to position.
//
// An immutable value that is cheap to copy. Replacing one element shares the untouched
// elements and the index with the list it came from, so an update of one element on a large
// project costs a small copy, not one of the whole list; inserting, removing and moving rebuild
// the index, as positions change.
class ElementList {
  public:
    ElementList();
    explicit ElementList(const std::vector<ElementPtr>& elements);

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const ElementPtr& operator[](std::size_t i) const {
        return (*chunks_)[i / kChunk]->items[i % kChunk];
    }
    const ElementPtr& at(std::size_t i) const;

    // Position of the element with this id; with duplicate ids, the later one.
    std::optional<std::size_t> indexOf(std::string_view id) const;
    const ElementPtr* find(std::string_view id) const;

    ElementList replaced(std::size_t i, ElementPtr element) const;
    ElementList inserted(std::size_t i, ElementPtr element) const;
    ElementList erased(std::size_t i) const;
    ElementList moved(std::size_t from, std::size_t to) const;

    std::vector<ElementPtr> toVector() const;

    class const_iterator {
      public:
        using value_type = ElementPtr;
        using difference_type = std::ptrdiff_t;
        using reference = const ElementPtr&;
        using pointer = const ElementPtr*;
        using iterator_category = std::forward_iterator_tag;
        const_iterator() = default;
        const_iterator(const ElementList* list, std::size_t i) : list_(list), i_(i) {}
        reference operator*() const { return (*list_)[i_]; }
        pointer operator->() const { return &(*list_)[i_]; }
        const_iterator& operator++() {
            ++i_;
            return *this;
        }
        const_iterator operator++(int) {
            auto copy = *this;
            ++i_;
            return copy;
        }
        bool operator==(const const_iterator& o) const { return i_ == o.i_; }

      private:
        const ElementList* list_ = nullptr;
        std::size_t i_ = 0;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size_}; }

    // Element-wise value equality.
    friend bool operator==(const ElementList& a, const ElementList& b);

  private:
    static constexpr std::size_t kChunk = 32;
    struct Chunk {
        std::vector<ElementPtr> items;
    };
    struct Index {
        std::vector<std::uint64_t> cells;  // (hash << 32) | (position + 1); 0 is empty
        std::size_t mask = 0;
    };
    using Chunks = std::vector<std::shared_ptr<const Chunk>>;

    void build(const std::vector<ElementPtr>& elements);

    std::shared_ptr<const Chunks> chunks_;
    std::shared_ptr<const Index> index_;
    std::size_t size_ = 0;
};

}  // namespace murafel
