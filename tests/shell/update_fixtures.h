/*
 * Makes update packages and their signatures in memory, so that a test can choose each name, type
 * and byte. tarOf turns a list of entries into one archive, and its bytes can go straight to an
 * installer or to TestSigner::sign. A TestSigner reads its key once, when built, and throws if the
 * file is not what it expects; after that, signing changes no state. The signature comes back as
 * the full text of a signature file, with base64 doing the encoding of both binary lines.
 */
#pragma once

// Update packages for tests: ustar archives built by hand (so hostile entries can be made) and
// minisign signatures made with the test-only key pair in tests/data/update, in-process with
// libsodium, in both of minisign's forms.

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace murafel::testing {

// Nothing here is checked, which is what lets a test write "../" names or odd types. The type is
// the ustar flag: '0' a file, '5' a folder, '2' a symbolic link, '3' a character device.
struct TarEntry {
    std::string name;
    std::string content;
    char type = '0';
    unsigned mode = 0644;
    std::string linkTarget = {};
};

inline std::vector<std::uint8_t> tarOf(const std::vector<TarEntry>& entries) {
    std::vector<std::uint8_t> out;
    for (const auto& e : entries) {
        std::vector<std::uint8_t> header(512, 0);
        // The name field holds 100 bytes; a longer name is cut there, as no prefix field is
        // written.
        std::copy(e.name.begin(), e.name.begin() + std::min<std::size_t>(e.name.size(), 100),
                  header.begin());
        // Writes a number as zero-padded octal digits, one fewer than the field's width; the last
        // byte stays zero and ends the text. Mode 0644 in a field of 8 becomes "0000644".
        const auto octal = [&](std::size_t at, std::size_t width, unsigned long value) {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%0*lo", static_cast<int>(width - 1), value);
            std::copy_n(buffer, width - 1, header.begin() + static_cast<std::ptrdiff_t>(at));
        };
        octal(100, 8, e.mode);
        octal(124, 12, e.content.size());
        header[156] = static_cast<std::uint8_t>(e.type);
        std::copy(e.linkTarget.begin(),
                  e.linkTarget.begin() + std::min<std::size_t>(e.linkTarget.size(), 100),
                  header.begin() + 157);
        std::copy_n("ustar", 5, header.begin() + 257);
        out.insert(out.end(), header.begin(), header.end());
        out.insert(out.end(), e.content.begin(), e.content.end());
        // Pads the content to a whole 512-byte block, since the next header must start on one.
        // After a header and 5 bytes of content, 517 grows to 1024; a size already on a boundary
        // stays as it is.
        out.resize((out.size() + 511) / 512 * 512, 0);
    }
    // Two empty blocks mark the end of a tar archive.
    out.resize(out.size() + 1024, 0);
    return out;
}

// A file that cannot be opened reads as an empty string.
inline std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string base64(const std::uint8_t* data, std::size_t size) {
    // The encoded length includes the closing zero that libsodium writes, so the string is trimmed
    // back to its text afterwards.
    std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
    out.resize(std::char_traits<char>::length(out.c_str()));
    return out;
}

// The test secret key (stored unencrypted: it guards nothing).
class TestSigner {
  public:
    explicit TestSigner(const std::string& keyFile) {
        // A negative result is the only failure; sodium_init returns 1 when it has already run, so
        // several signers can be made.
        if (sodium_init() < 0) throw std::runtime_error("libsodium");
        const std::string text = readText(keyFile);
        // Takes the second line, between the first and second newline; the first line is a
        // comment. Without a second newline the count becomes huge and substr stops at the end of
        // the text.
        const std::string line = text.substr(
            text.find('\n') + 1, text.find('\n', text.find('\n') + 1) - text.find('\n') - 1);
        std::vector<std::uint8_t> bytes(line.size());
        std::size_t length = 0;
        // The length is tested before bytes 2 and 3 are looked at, so a short key is refused
        // first. Those two bytes name the key derivation, and zero means the key is not encrypted.
        if (sodium_base642bin(bytes.data(), bytes.size(), line.data(), line.size(), nullptr,
                              &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
            length != 158 || bytes[2] != 0 || bytes[3] != 0)
            throw std::runtime_error("not an unencrypted minisign secret key");
        // algorithm 2, kdf 2, checksum 2, salt 32, limits 16, then key id 8 and secret key 64.
        std::copy_n(bytes.begin() + 54, 8, keyId_.begin());
        std::copy_n(bytes.begin() + 62, 64, secret_.begin());
    }

    // The .minisig text for `message`, pre-hashed ("ED", what minisign makes) or legacy ("Ed").
    std::string sign(const std::vector<std::uint8_t>& message, const std::string& trustedComment,
                     bool prehashed = true) const {
        std::array<std::uint8_t, 64> digest{};
        const std::uint8_t* signed_ = message.data();
        std::size_t signedSize = message.size();
        if (prehashed) {
            // Replaces the message by its 64-byte BLAKE2b digest, which is then what gets signed;
            // the legacy form signs the message itself.
            crypto_generichash(digest.data(), digest.size(), message.data(), message.size(),
                               nullptr, 0);
            signed_ = digest.data();
            signedSize = digest.size();
        }
        // 2 bytes of algorithm, 8 of key id and 64 of signature make 74, so the signature starts
        // at byte 10.
        std::array<std::uint8_t, 74> line{};
        line[0] = 'E';
        line[1] = prehashed ? 'D' : 'd';
        std::copy(keyId_.begin(), keyId_.end(), line.begin() + 2);
        crypto_sign_detached(line.data() + 10, nullptr, signed_, signedSize, secret_.data());
        // The second signature covers the first one's 64 bytes followed by the trusted comment,
        // which ties the comment to this package: changing either breaks it.
        std::vector<std::uint8_t> global(line.begin() + 10, line.end());
        global.insert(global.end(), trustedComment.begin(), trustedComment.end());
        std::array<std::uint8_t, 64> globalSignature{};
        crypto_sign_detached(globalSignature.data(), nullptr, global.data(), global.size(),
                             secret_.data());
        return "untrusted comment: firma de pruebas\n" + base64(line.data(), line.size()) +
               "\ntrusted comment: " + trustedComment + "\n" +
               base64(globalSignature.data(), globalSignature.size()) + "\n";
    }

  private:
    std::array<std::uint8_t, 8> keyId_{};
    std::array<std::uint8_t, 64> secret_{};
};

}  // namespace murafel::testing
