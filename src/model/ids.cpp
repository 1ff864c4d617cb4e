#include "model/ids.h"

#include <random>

namespace murafel {

std::string newId() {
    // Identifiers are not secrets, but ids made on different devices must not collide, so the
    // engine gets a full seed from the system rather than one 32-bit value.
    thread_local std::mt19937_64 engine = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }();
    std::uniform_int_distribution<std::size_t> pick(0, kIdAlphabet.size() - 1);
    std::string id(kIdLength, '0');
    for (auto& c : id) c = kIdAlphabet[pick(engine)];
    return id;
}

}  // namespace murafel
