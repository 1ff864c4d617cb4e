#pragma once

// The command table's sign-in and keychain commands over the application's Google services.

#include "shell/app_drive_host.h"
#include "shell/shell_commands.h"

namespace murafel {

// oauth_start, oauth_wait, oauth_cancel, secret_get, secret_set and secret_delete. The keychain
// commands only reach the program's own secret (the refresh token): any other key is refused, so
// nothing that drives the table can read or plant other items.
AccountServices accountServices(AppDriveHost& drive);

}  // namespace murafel
