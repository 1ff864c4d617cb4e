// The refresh token's home: a real Secret Service (a keyring of the test's own).

#include "shell/keychain.h"

#include <gtest/gtest.h>

#include "wait_for.h"

namespace murafel {
namespace {

using testing::waitFor;

// Each step reads what the previous one left in the keyring, so every Async is waited for before
// the next call starts.
TEST(Keychain, StoresReadsAndDeletesAnItem) {
    Keychain keychain("com.murafel.app.pruebas");
    // The keyring can outlive an interrupted run, and an item left there would break the first
    // lookup.
    waitFor(keychain.remove("google-refresh-token"));
    EXPECT_EQ(waitFor(keychain.get("google-refresh-token")), std::nullopt);
    waitFor(keychain.set("google-refresh-token", "1//token-de-prueba"));
    EXPECT_EQ(waitFor(keychain.get("google-refresh-token")), "1//token-de-prueba");
    waitFor(keychain.set("google-refresh-token", "otro"));
    EXPECT_EQ(waitFor(keychain.get("google-refresh-token")), "otro") << "replaced, not added";
    waitFor(keychain.remove("google-refresh-token"));
    EXPECT_EQ(waitFor(keychain.get("google-refresh-token")), std::nullopt);
    EXPECT_NO_THROW(waitFor(keychain.remove("google-refresh-token")))
        << "deleting a missing item succeeds";
    // The temporary Keychain lives until the full expression ends, so waitFor has its result
    // before the object is destroyed.
    EXPECT_EQ(waitFor(Keychain("otro.servicio").get("google-refresh-token")), std::nullopt)
        << "kept by service";
}

}  // namespace
}  // namespace murafel
