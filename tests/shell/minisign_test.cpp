// Update signatures against fixtures made with the minisign tool, with a key pair made for these
// tests only.

#include "shell/minisign.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace murafel {
namespace {

std::string fixture(const std::string& name) {
    // A file that can't be opened gives an empty string, not an error, so a missing fixture shows
    // up only in the step that uses its text. Binary mode keeps the signed bytes unchanged.
    std::ifstream in(std::string(MURAFEL_TEST_DATA) + "/update/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(Minisign, AcceptsTheSignaturesOfItsKeyAndNothingElse) {
    const MinisignKey key = parseMinisignKey(fixture("test.pub"));
    const MinisignKey other = parseMinisignKey(fixture("otra.pub"));
    const std::string package = fixture("paquete.bin");
    std::string tampered = package;
    // Flips the lowest bit of the fourth byte. The length stays the same, so only the content can
    // cause the refusal.
    tampered[3] ^= 1;
    std::string forgedComment = fixture("paquete.bin.minisig");
    // Both texts have 13 characters, so the version digits change and the rest of the signature
    // file stays intact. If the fixture no longer held "murafel 0.1.4", find would give npos and
    // replace would throw std::out_of_range.
    forgedComment.replace(forgedComment.find("murafel 0.1.4"), 13, "murafel 9.9.9");
    const struct {
        const char* name;
        std::string message;
        std::string signature;
        const MinisignKey* key;
        // The expected text differs for a wrong key, a bad file signature, a bad comment signature
        // and a malformed file, so a row checks which test refused it, not merely that one did.
        const char* error;  // null when it verifies
    } cases[] = {
        {"prehashed", package, fixture("paquete.bin.minisig"), &key, nullptr},
        {"legacy", package, fixture("paquete.bin.legacy.minisig"), &key, nullptr},
        {"a changed byte", tampered, fixture("paquete.bin.minisig"), &key,
         "La firma de la actualización no es válida"},
        {"a changed byte, legacy", tampered, fixture("paquete.bin.legacy.minisig"), &key,
         "La firma de la actualización no es válida"},
        {"another key", package, fixture("paquete.bin.minisig"), &other,
         "La actualización está firmada con otra clave"},
        {"a forged trusted comment", package, forgedComment, &key,
         "El comentario firmado de la actualización no es válido"},
        {"not a signature", package, "hola", &key,
         "La firma de la actualización no tiene el formato de minisign"},
        {"an empty download", "", fixture("paquete.bin.minisig"), &key,
         "La firma de la actualización no es válida"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto message = bytes(c.message);
        if (!c.error) {
            // A successful call returns the trusted comment, the same text that the forged row
            // alters.
            EXPECT_EQ(verifyMinisign(message, c.signature, *c.key), "murafel 0.1.4");
            continue;
        }
        try {
            verifyMinisign(message, c.signature, *c.key);
            ADD_FAILURE() << "verified";
        } catch (const SignatureError& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
}

TEST(Minisign, ReadsAKeyFromItsLineOrItsWholeFile) {
    const std::string file = fixture("test.pub");
    // Drops the leading comment line and keeps the key line. Without a newline, npos + 1 wraps to
    // 0 and the whole text is kept.
    const std::string line = file.substr(file.find('\n') + 1);
    EXPECT_EQ(parseMinisignKey(file).keyId, parseMinisignKey(line).keyId);
    EXPECT_THROW(parseMinisignKey("no es una clave"), SignatureError);
    // Well-formed Base64, but far too short to hold a key.
    EXPECT_THROW(parseMinisignKey("RWQ="), SignatureError);
}

}  // namespace
}  // namespace murafel
