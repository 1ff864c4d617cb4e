/*
 * Reads minisign's text formats and checks their Ed25519 signatures with libsodium. Both entry
 * points split the text into lines, decode the Base64 ones and check length and algorithm letters
 * before reading at fixed offsets. Verification goes from the format to the key id, the message
 * signature and then the trusted comment, which is returned only once all of them have passed.
 */
#include "shell/minisign.h"

#include <sodium.h>

#include <cstring>
#include <vector>

namespace murafel {

namespace {

void ensureSodium() {
    // Calling this before each use is fine: sodium_init returns 1, not an error, when the library
    // is already initialised.
    if (sodium_init() < 0) throw SignatureError("No se pudo iniciar la comprobación de firmas");
}

// The buffer starts as long as the text, which is enough because Base64 never decodes to more
// bytes than it has characters, and then shrinks to the decoded length.
std::vector<std::uint8_t> fromBase64(std::string_view text, const char* what) {
    std::vector<std::uint8_t> out(text.size());
    std::size_t length = 0;
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), " \t\r\n", &length,
                          nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
        throw SignatureError(std::string(what) + " no es Base64 válido");
    out.resize(length);
    return out;
}

// The lines of a text, without their line ends.
std::vector<std::string_view> linesOf(std::string_view text) {
    // The views point into the caller's text, which must outlive them.
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

}  // namespace

MinisignKey parseMinisignKey(std::string_view text) {
    ensureSodium();
    // Stays the whole text when no line qualifies; the decoding or the length check then refuses
    // it.
    std::string_view line = text;
    for (const auto l : linesOf(text)) {
        if (l.starts_with(kUntrusted) || l.empty()) continue;
        line = l;
        break;
    }
    const auto bytes = fromBase64(line, "La clave pública de las actualizaciones");
    // 42 bytes are 2 algorithm letters, 8 of key id and 32 of public key, hence the offsets 2 and
    // 10 below.
    if (bytes.size() != 42 || bytes[0] != 'E' || bytes[1] != 'd')
        throw SignatureError("La clave pública de las actualizaciones no es una clave minisign");
    MinisignKey key;
    std::memcpy(key.keyId.data(), bytes.data() + 2, 8);
    std::memcpy(key.publicKey.data(), bytes.data() + 10, 32);
    return key;
}

std::string verifyMinisign(std::span<const std::uint8_t> message, std::string_view signature,
                           const MinisignKey& key) {
    ensureSodium();
    const auto lines = linesOf(signature);
    // untrusted comment, signature, trusted comment, global signature
    if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
        throw SignatureError("La firma de la actualización no tiene el formato de minisign");
    const auto sig = fromBase64(lines[1], "La firma de la actualización");
    // 74 bytes are 2 letters, 8 of key id and 64 of signature, which therefore starts at offset
    // 10.
    if (sig.size() != 74 || sig[0] != 'E' || (sig[1] != 'd' && sig[1] != 'D'))
        throw SignatureError("La firma de la actualización no tiene el formato de minisign");
    if (std::memcmp(sig.data() + 2, key.keyId.data(), 8) != 0)
        throw SignatureError("La actualización está firmada con otra clave");
    const std::uint8_t* ed25519 = sig.data() + 10;

    bool valid;
    if (sig[1] == 'D') {
        // Prehashed: the signature covers the file's BLAKE2b-512 digest.
        std::array<std::uint8_t, 64> digest{};
        crypto_generichash(digest.data(), digest.size(), message.data(), message.size(), nullptr,
                           0);
        valid = crypto_sign_verify_detached(ed25519, digest.data(), digest.size(),
                                            key.publicKey.data()) == 0;
    } else {
        valid = crypto_sign_verify_detached(ed25519, message.data(), message.size(),
                                            key.publicKey.data()) == 0;
    }
    if (!valid) throw SignatureError("La firma de la actualización no es válida");

    // The trusted comment is signed together with the signature.
    const std::string_view comment = lines[2].substr(kTrusted.size());
    const auto global = fromBase64(lines[3], "La firma de la actualización");
    // The signed bytes are the 64 of the signature, then the comment without its prefix: a 20-byte
    // comment makes 84.
    std::vector<std::uint8_t> signedPart(ed25519, ed25519 + 64);
    signedPart.insert(signedPart.end(), comment.begin(), comment.end());
    if (global.size() != 64 ||
        crypto_sign_verify_detached(global.data(), signedPart.data(), signedPart.size(),
                                    key.publicKey.data()) != 0)
        throw SignatureError("El comentario firmado de la actualización no es válido");
    return std::string(comment);
}

}  // namespace murafel
