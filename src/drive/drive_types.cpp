/*
 * Builds the errors Drive's answers turn into, words the banner for a sync status, and converts
 * project names to Drive file names and back. The error constructors give the base class a
 * technical message, and all but the sign-in one also set the title, detail and action meant for
 * the user. The notice depends only on the status and the time passed in, so the same input gives
 * the same banner. The two file name functions are not exact inverses: the ending comes off again,
 * but replaced characters and a cut tail are lost.
 */
#include "drive/drive_types.h"

#include <cstdio>

#include "model/display_format.h"
#include "model/project.h"
#include "model/unicode_text.h"

namespace murafel {

// The reason is kept beside the status because the status alone does not settle a retry:
// isTransientDriveFailure accepts a 403 only with certain reasons.
DriveError::DriveError(const std::string& message, int status, std::string reason)
    : MurafelError(message, "DriveError"), status_(status), reason_(std::move(reason)) {
    userTitle = "Drive no ha respondido bien";
    userDetail =
        "El proyecto sigue guardado en este dispositivo y se subirá en cuanto Drive vuelva a "
        "responder.";
    userAction = "retry";
}

// The base class is initialised before the members, so the message has copied the reason by the
// time it is moved into reason_.
AuthRequiredError::AuthRequiredError(std::string reason)
    : MurafelError("Hace falta iniciar sesión de nuevo: " + reason, "AuthRequiredError"),
      reason_(std::move(reason)) {
    userTitle = "Tu sesión de Google ha caducado";
    userDetail =
        "Vuelve a iniciar sesión para seguir subiendo a Drive. Hasta entonces el proyecto se "
        "guarda "
        "solo en este dispositivo.";
    userAction = "signIn";
}

namespace {
std::string orNone(const std::optional<std::string>& revision) {
    return revision ? *revision : std::string("(ninguna)");
}
}  // namespace

// The message reads all three arguments while they are still whole, since the base is built first.
// Moving one of them inside the base initialiser would leave the matching field empty.
DriveConflictError::DriveConflictError(std::string fileId,
                                       std::optional<std::string> expectedRevision,
                                       DriveFile remote)
    : MurafelError("El proyecto " + fileId + " cambió en Drive: se esperaba la revisión " +
                       orNone(expectedRevision) + " y hay " + orNone(remote.headRevisionId),
                   "DriveConflictError"),
      fileId_(std::move(fileId)),
      expectedRevision_(std::move(expectedRevision)),
      remote_(std::move(remote)) {
    userTitle = "Este proyecto cambió en otro dispositivo";
    userDetail =
        "Hay dos versiones distintas y no se puede elegir por ti sin arriesgar a perder trabajo. "
        "Decide con cuál te quedas.";
    userAction = "reopen";
}

DriveOfflineError::DriveOfflineError(std::string cause)
    : MurafelError("Sin conexión con Drive", "DriveOfflineError"), cause_(std::move(cause)) {
    userTitle = "Sin conexión con Drive";
    userDetail = "Se sigue guardando aquí y se subirá solo en cuanto vuelva la conexión.";
    userAction = "retry";
}

// A cancelled sign-in leaves the reason out of the message, but reason() still returns it.
SignInFailed::SignInFailed(std::string reason, bool cancelled)
    : MurafelError(
          cancelled ? "Inicio de sesión cancelado" : "No se pudo iniciar sesión: " + reason,
          "SignInFailed"),
      reason_(std::move(reason)),
      cancelled_(cancelled) {}

// The branch is picked at compile time for each alternative of SyncStatus. The last one serves
// sync::Local and reads s.reason, so a new status without that member does not compile until it
// gets a branch, while one that has it would silently take this text.
DriveNotice driveNotice(const SyncStatus& status, long long nowMs) {
    const std::string here = "Los cambios ya están guardados en este dispositivo.";
    return std::visit(
        [&](const auto& s) -> DriveNotice {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, sync::Synced>)
                return {"ok", "Guardado en Drive", "Este proyecto está copiado en tu Google Drive.",
                        "none", false};
            else if constexpr (std::is_same_v<S, sync::Pending>)
                return {"info", "Cambios sin subir", here, "none", false};
            else if constexpr (std::is_same_v<S, sync::Uploading>)
                return {"info", "Subiendo a Drive…", here, "none", false};
            else if constexpr (std::is_same_v<S, sync::Offline>) {
                // A short outage stays a passing note. With since at 1,000,000, a call at
                // 1,059,999 still says it is reconnecting, and one at 1,060,000 gives the
                // persistent warning.
                if (nowMs - s.since < kOfflineWarningMs)
                    return {"info", "Reconectando con Drive…", "Se reintentará solo.", "retryNow",
                            false};
                // A cause means Drive did answer, so blaming the connection would mislead the
                // user.
                if (!s.cause.empty())
                    return {"warning", "Sin copia en Drive",
                            "Drive respondió con un error (" + s.cause +
                                "). Se sigue guardando aquí y se subirá solo en cuanto se "
                                "resuelva, pero de "
                                "momento este proyecto solo existe en este dispositivo.",
                            "retryNow", true};
                return {"warning", "Sin copia en Drive",
                        "No hay conexión con Google. Se sigue guardando aquí y se subirá solo en "
                        "cuanto "
                        "vuelva, pero de momento este proyecto solo existe en este dispositivo.",
                        "retryNow", true};
            } else if constexpr (std::is_same_v<S, sync::Conflict>)
                return {"danger", "Este proyecto cambió en otro dispositivo",
                        "Hay dos versiones distintas y no se puede elegir por ti sin arriesgar a "
                        "perder "
                        "trabajo. Decide con cuál te quedas.",
                        "resolveConflict", true};
            else if constexpr (std::is_same_v<S, sync::Auth>)
                return {"warning", "Sesión de Google caducada",
                        "Hasta que vuelvas a iniciar sesión, este proyecto solo se guarda en este "
                        "dispositivo.",
                        "signIn", true};
            else
                return {"warning", "Solo en este dispositivo",
                        "Este proyecto no se está copiando a Drive (" + s.reason +
                            "). Si pierdes el dispositivo, pierdes el proyecto.",
                        "signIn", true};
        },
        status);
}

std::string conflictCopyName(const std::optional<std::string>& projectName, Time now) {
    const LocalDateTime local = localDateTime(now);
    // The stamp is day first with two digits each: 5 March at 9:07 gives "05-03 09:07", 11
    // characters and the terminator.
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%02d-%02d %02d:%02d", local.day, local.month, local.hour,
                  local.minute);
    // A missing name and an empty one both become the untitled name. Nothing is trimmed here,
    // unlike in driveFileName.
    const std::string name =
        projectName && !projectName->empty() ? *projectName : std::string(kUntitledName);
    return name + " (copia de este dispositivo " + stamp + ")";
}

std::string driveFileName(const std::optional<std::string>& projectName) {
    // Trimming can empty a name that was only blanks, which is why the untitled name is applied
    // again afterwards.
    std::string name = trimmed(projectName ? *projectName : std::string(kUntitledName));
    if (name.empty()) name = kUntitledName;
    // Working on code points keeps the cut below from splitting a UTF-8 sequence in the middle of
    // a letter.
    std::vector<CodePoint> points = decodeUtf8(name);
    for (auto& cp : points)
        if (cp == '/' || cp == '\\' || cp == ':' || cp == '*' || cp == '?' || cp == '"' ||
            cp == '<' || cp == '>' || cp == '|')
            cp = '-';
    // The limit counts code points, not bytes, and leaves out the ending, so a full name comes to
    // 128 with ".murafel".
    if (points.size() > 120) points.resize(120);
    return encodeUtf8(points) + ".murafel";
}

// Takes off one ending at most: "Casa.MURAFEL" gives "Casa", and "a.murafel.murafel" keeps its
// first ending. A name that is only the ending becomes empty.
std::string listedProjectName(const std::string& driveName) {
    constexpr std::string_view ending = ".murafel";
    if (driveName.size() >= ending.size()) {
        const std::string tail = driveName.substr(driveName.size() - ending.size());
        bool same = true;
        // The cast matters because std::tolower is undefined for negative values, which bytes of
        // accented letters can be where char is signed.
        for (std::size_t i = 0; i < ending.size(); ++i)
            same = same && std::tolower(static_cast<unsigned char>(tail[i])) == ending[i];
        if (same) return driveName.substr(0, driveName.size() - ending.size());
    }
    return driveName;
}

}  // namespace murafel
