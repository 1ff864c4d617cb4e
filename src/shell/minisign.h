#pragma once

// minisign signatures (Ed25519 over the file, or over its BLAKE2b-512 digest, with a signed
// trusted comment), checked against one public key: what stands between a downloaded update and
// the user's machine.

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace murafel {

// A key or signature that cannot be read, or a signature that does not verify. what() is a
// Spanish sentence a user can be shown.
class SignatureError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct MinisignKey {
    std::array<std::uint8_t, 8> keyId{};
    std::array<std::uint8_t, 32> publicKey{};
};

// The key from the Base64 line of a minisign public key file (the whole file is accepted too:
// its comment line is skipped).
MinisignKey parseMinisignKey(std::string_view text);

// Checks a .minisig text against the message and the key; returns the trusted comment. Throws
// SignatureError naming what failed: the format, the key id, the signature or the comment.
std::string verifyMinisign(std::span<const std::uint8_t> message, std::string_view signature,
                           const MinisignKey& key);

}  // namespace murafel
