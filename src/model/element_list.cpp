/*
 * Keeps the elements in chunks of shared pointers, beside a hash table from id to position. Both
 * are built once by build and not changed afterwards, which is what lets several lists share them.
 * An operation that changes positions or ids copies the pointers to a vector, edits it and builds
 * a new list. Replacing an element under the same id copies only the chunk table and one chunk.
 */
#include "model/element_list.h"

#include <functional>
#include <stdexcept>

namespace murafel {

namespace {

// Folds the upper half of the hash into the lower one, so both halves influence the 32 bits that
// are kept.
std::uint32_t hashId(std::string_view id) {
    const std::size_t h = std::hash<std::string_view>{}(id);
    // Never 0, so a slot's upper half alone tells a used slot from an empty one.
    return static_cast<std::uint32_t>(h ^ (h >> 32)) | 1u;
}

}  // namespace

ElementList::ElementList()
    : chunks_(std::make_shared<const Chunks>()), index_(std::make_shared<const Index>()) {}

ElementList::ElementList(const std::vector<ElementPtr>& elements) { build(elements); }

void ElementList::build(const std::vector<ElementPtr>& elements) {
    size_ = elements.size();
    auto chunks = std::make_shared<Chunks>();
    // Rounds up, so a partly filled last chunk is counted: 33 elements need (33 + 31) / 32 = 2
    // chunks.
    chunks->reserve((size_ + kChunk - 1) / kChunk);
    for (std::size_t i = 0; i < size_; i += kChunk) {
        auto chunk = std::make_shared<Chunk>();
        const std::size_t end = std::min(size_, i + kChunk);
        chunk->items.assign(elements.begin() + static_cast<std::ptrdiff_t>(i),
                            elements.begin() + static_cast<std::ptrdiff_t>(end));
        chunks->push_back(std::move(chunk));
    }
    chunks_ = std::move(chunks);

    // Open addressing at a load factor of at most one half.
    auto index = std::make_shared<Index>();
    // A power of two, so that the mask can replace a division: 5 elements ask for 10 cells and get
    // 16. The cells left empty are also what ends a search for an unknown id.
    std::size_t capacity = 8;
    while (capacity < size_ * 2) capacity *= 2;
    index->cells.assign(capacity, 0);
    index->mask = capacity - 1;
    for (std::size_t i = 0; i < size_; ++i) {
        const std::string& id = elements[i]->id;
        const std::uint32_t h = hashId(id);
        std::size_t s = h & index->mask;
        while (true) {
            std::uint64_t& slot = index->cells[s];
            if (slot == 0) {
                slot = (std::uint64_t{h} << 32) | (i + 1);
                break;
            }
            // A later element with the same id takes the earlier one's place.
            if ((slot >> 32) == h && elements[(slot & 0xffffffffu) - 1]->id == id) {
                slot = (std::uint64_t{h} << 32) | (i + 1);
                break;
            }
            s = (s + 1) & index->mask;
        }
    }
    index_ = std::move(index);
}

const ElementPtr& ElementList::at(std::size_t i) const {
    if (i >= size_) throw std::out_of_range("ElementList::at");
    return (*this)[i];
}

std::optional<std::size_t> ElementList::indexOf(std::string_view id) const {
    // A default-constructed list has an index without cells, so probing it would read past the
    // end.
    if (size_ == 0) return std::nullopt;
    const std::uint32_t h = hashId(id);
    std::size_t s = h & index_->mask;
    while (true) {
        const std::uint64_t slot = index_->cells[s];
        if (slot == 0) return std::nullopt;
        // The stored hash spares a look at most non-matching elements, but different ids can share
        // a hash, so the id itself decides.
        if ((slot >> 32) == h) {
            const std::size_t position = (slot & 0xffffffffu) - 1;
            if ((*this)[position]->id == id) return position;
        }
        s = (s + 1) & index_->mask;
    }
}

// The pointer leads into a chunk of this list, so it must not outlive the last list that holds
// that chunk.
const ElementPtr* ElementList::find(std::string_view id) const {
    const auto i = indexOf(id);
    return i ? &(*this)[*i] : nullptr;
}

ElementList ElementList::replaced(std::size_t i, ElementPtr element) const {
    if (i >= size_) throw std::out_of_range("ElementList::replaced");
    if (element->id != (*this)[i]->id) {
        // The index is keyed by id, so a new id means a new index.
        auto all = toVector();
        all[i] = std::move(element);
        return ElementList(all);
    }
    ElementList result;
    result.size_ = size_;
    result.index_ = index_;
    // With 1000 elements this copies 32 chunk pointers and one chunk; position 40 is item 8 of
    // chunk 1. The old list keeps its own chunk, and the index stays valid because no id or
    // position changes.
    auto chunks = std::make_shared<Chunks>(*chunks_);
    auto chunk = std::make_shared<Chunk>(*(*chunks)[i / kChunk]);
    chunk->items[i % kChunk] = std::move(element);
    (*chunks)[i / kChunk] = std::move(chunk);
    result.chunks_ = std::move(chunks);
    return result;
}

ElementList ElementList::inserted(std::size_t i, ElementPtr element) const {
    // A position equal to the size is allowed and appends.
    if (i > size_) throw std::out_of_range("ElementList::inserted");
    auto all = toVector();
    all.insert(all.begin() + static_cast<std::ptrdiff_t>(i), std::move(element));
    return ElementList(all);
}

ElementList ElementList::erased(std::size_t i) const {
    if (i >= size_) throw std::out_of_range("ElementList::erased");
    auto all = toVector();
    all.erase(all.begin() + static_cast<std::ptrdiff_t>(i));
    return ElementList(all);
}

// The target is the position in the resulting list, after the removal: moving 0 to 2 in A, B, C, D
// gives B, C, A, D.
ElementList ElementList::moved(std::size_t from, std::size_t to) const {
    if (from >= size_ || to >= size_) throw std::out_of_range("ElementList::moved");
    auto all = toVector();
    ElementPtr e = std::move(all[from]);
    all.erase(all.begin() + static_cast<std::ptrdiff_t>(from));
    all.insert(all.begin() + static_cast<std::ptrdiff_t>(to), std::move(e));
    return ElementList(all);
}

std::vector<ElementPtr> ElementList::toVector() const {
    std::vector<ElementPtr> all;
    // One place more than needed, so that inserted can add its element without a reallocation.
    all.reserve(size_ + 1);
    for (const auto& chunk : *chunks_)
        all.insert(all.end(), chunk->items.begin(), chunk->items.end());
    return all;
}

bool operator==(const ElementList& a, const ElementList& b) {
    if (a.size_ != b.size_) return false;
    // Lists that share their chunk table are equal without a look at the elements.
    if (a.chunks_ == b.chunks_) return true;
    for (std::size_t i = 0; i < a.size_; ++i)
        if (!(a[i] == b[i])) return false;
    return true;
}

}  // namespace murafel
