#include "echo/helper/Privileges.h"

#include <dirent.h>
#include <linux/capability.h>
#include <sys/fsuid.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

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
    // The kernel's capset directly, as libcap's cap_set_proc does it for an empty set: the
    // one privileged file links no library beyond the C library, and the package depends on
    // nothing more for it.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
    return syscall(SYS_capset, &header, none) == 0;
}

// The open descriptors from 3 up, as /proc lists them; false without /proc.
bool ListOpenDescriptors(std::vector<int>& descriptors) {
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr)
        return false;
    const int own = dirfd(folder);
    while (const dirent* entry = readdir(folder)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (*end == '\0' && end != entry->d_name && fd >= 3 && fd != own)
            descriptors.push_back(static_cast<int>(fd));
    }
    closedir(folder);
    return true;
}

} // namespace

void CloseInheritedDescriptors() {
    if (close_range(3, ~0u, 0) == 0)
        return;
    std::vector<int> descriptors;
    if (ListOpenDescriptors(descriptors)) {
        for (const int fd : descriptors)
            close(fd);
        return;
    }
    const long limit = sysconf(_SC_OPEN_MAX);
    for (long fd = 3; fd < (limit > 0 ? limit : 1024); ++fd)
        close(static_cast<int>(fd));
}

bool OpenAsRealUser() {
    const gid_t group = getgid();
    const uid_t user = getuid();
    // Each call returns the previous id; an invalid id (-1) changes nothing and tells the
    // current one.
    setfsgid(group);
    setfsuid(user);
    return setfsgid(static_cast<gid_t>(-1)) == static_cast<int>(group) &&
           setfsuid(static_cast<uid_t>(-1)) == static_cast<int>(user);
}

bool DropPrivileges() {
    return BackToRealIds() && ClearCapabilities() && prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
}

} // namespace echo_helper
