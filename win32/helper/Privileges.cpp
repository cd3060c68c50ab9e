#include "win32/helper/Privileges.h"

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace echo_helper {

namespace {

bool BackToRealIds() {
    uid_t realUid = 0, effectiveUid = 0, savedUid = 0;
    gid_t realGid = 0, effectiveGid = 0, savedGid = 0;
    if (getresuid(&realUid, &effectiveUid, &savedUid) != 0 ||
        getresgid(&realGid, &effectiveGid, &savedGid) != 0)
        return false;
    if ((effectiveGid != realGid || savedGid != realGid) &&
        setresgid(realGid, realGid, realGid) != 0)
        return false;
    if ((effectiveUid != realUid || savedUid != realUid) &&
        setresuid(realUid, realUid, realUid) != 0)
        return false;
    return true;
}

bool ClearCapabilities() {
    // The bounding set needs CAP_SETPCAP to shrink, which a file capability of cap_net_raw
    // does not give; no_new_privs below keeps exec from raising anything in its place.
    for (int cap = 0; cap <= CAP_LAST_CAP; ++cap)
        if (prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0 && errno != EPERM && errno != EINVAL)
            return false;
    if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL)
        return false;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
    return syscall(SYS_capset, &header, none) == 0;
}

} // namespace

bool DropPrivileges() {
    return BackToRealIds() && ClearCapabilities() && prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
}

} // namespace echo_helper
