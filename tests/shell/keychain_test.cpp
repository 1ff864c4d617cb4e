// The refresh token's home: a real Secret Service (a keyring of the test's own).

#include "shell/keychain.h"

#include <gtest/gtest.h>

namespace murafel {
namespace {

TEST(Keychain, StoresReadsAndDeletesAnItem) {
    Keychain keychain("com.murafel.app.pruebas");
    // The keyring outlives the process, so an item left by an interrupted run is cleared first;
    // otherwise the next check could find it.
    keychain.remove("google-refresh-token");
    EXPECT_EQ(keychain.get("google-refresh-token"), std::nullopt);
    keychain.set("google-refresh-token", "1//token-de-prueba");
    EXPECT_EQ(keychain.get("google-refresh-token"), "1//token-de-prueba");
    // A second set on the same service and key has to overwrite, so that the single remove below
    // is enough to make get return nullopt.
    keychain.set("google-refresh-token", "otro");
    EXPECT_EQ(keychain.get("google-refresh-token"), "otro") << "replaced, not added";
    keychain.remove("google-refresh-token");
    EXPECT_EQ(keychain.get("google-refresh-token"), std::nullopt);
    EXPECT_NO_THROW(keychain.remove("google-refresh-token")) << "deleting a missing item succeeds";
    EXPECT_EQ(Keychain("otro.servicio").get("google-refresh-token"), std::nullopt) << "kept by service";
}

}  // namespace
}  // namespace murafel
