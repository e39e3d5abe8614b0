// Giving up root after sudo: the sources that need root are open by then.
#include "platform/os2/os2.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace {

// A whole decimal number, nothing else.
bool IdFrom(const char *text, unsigned long &id) {
    if (text == nullptr || text[0] < '0' || text[0] > '9') return false;
    char *end = nullptr;
    errno = 0;
    id = std::strtoul(text, &end, 10);
    return errno == 0 && *end == '\0' && id < 0xFFFFFFFFul;
}

} // namespace

int DosGiveUpRoot() {
    if (geteuid() != 0 && getuid() != 0) return 0;
    unsigned long uid = 0, gid = 0;
    const char *uidText = getenv("SUDO_UID");
    if (uidText == nullptr || uidText[0] == '\0') return 0; // root itself started us
    if (!IdFrom(uidText, uid) || !IdFrom(getenv("SUDO_GID"), gid)) return EINVAL;
    if (uid == 0) return 0;
    struct passwd *user = getpwuid(static_cast<uid_t>(uid));
    // The groups first: only root may set them.
    int done = user != nullptr ? initgroups(user->pw_name, static_cast<gid_t>(gid)) : [&] {
        gid_t only = static_cast<gid_t>(gid);
        return setgroups(1, &only);
    }();
    if (done != 0) return errno;
    if (setresgid(static_cast<gid_t>(gid), static_cast<gid_t>(gid), static_cast<gid_t>(gid)) != 0)
        return errno;
    if (setresuid(static_cast<uid_t>(uid), static_cast<uid_t>(uid), static_cast<uid_t>(uid)) != 0)
        return errno;
    // For good: no way back to root.
    if (setresuid(0, 0, 0) == 0 || geteuid() == 0) return EPERM;
    if (user != nullptr) {
        setenv("HOME", user->pw_dir, 1);
        setenv("USER", user->pw_name, 1);
        setenv("LOGNAME", user->pw_name, 1);
    }
    return 0;
}
