#include "route/RouteFile.h"

#include "route/RouteJson.h"
#include "route/RouteText.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Quoted(const std::string& text) {
    return "„" + text + "“";
}

// What went wrong with a file, in German, from the system's error number.
std::string ErrnoText(int error) {
    switch (error) {
    case ENOENT:
        return "die Datei oder ihren Ordner gibt es nicht";
    case EACCES:
    case EPERM:
        return "keine Berechtigung";
    case EISDIR:
        return "das ist ein Ordner, keine Datei";
    case ENOTDIR:
        return "ein Teil des Pfades ist kein Ordner";
    case ENOSPC:
    case EDQUOT:
        return "auf dem Datenträger ist kein Platz mehr";
    case EROFS:
        return "das Dateisystem ist schreibgeschützt";
    case ENAMETOOLONG:
        return "der Name ist zu lang";
    case EIO:
        return "Ein-/Ausgabefehler";
    default:
        return std::string("Systemfehler ") + std::to_string(error) + " (" + std::strerror(error) +
               ")";
    }
}

std::string ReadMessage(const std::string& path, const std::string& problem) {
    return "Die Route in " + Quoted(path) + " lässt sich nicht öffnen: " + problem + ".";
}

std::string WriteMessage(const std::string& path, const std::string& problem) {
    return "Die Route lässt sich nicht in " + Quoted(path) + " speichern: " + problem + ".";
}

// Closes a descriptor when it goes.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

// The kind of file that path names, from a descriptor that only points at it: opening a
// pipe, a device or a socket for reading could block, or act on the device, so the kind is
// known before the file is opened for reading.
bool CheckRegular(int located, struct stat& status, std::string& problem) {
    if (::fstat(located, &status) != 0) {
        problem = ErrnoText(errno);
        return false;
    }
    if (S_ISDIR(status.st_mode)) {
        problem = ErrnoText(EISDIR);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        problem = "das ist keine gewöhnliche Datei";
        return false;
    }
    return true;
}

// Opens for reading the very file that located points at (through /proc, else by its path
// again, in which case it must still be the same file).
int OpenLocated(int located, const std::string& path, const struct stat& checked) {
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    int fd = ::open(("/proc/self/fd/" + std::to_string(located)).c_str(), flags);
    if (fd < 0 && errno == ENOENT)
        fd = ::open(path.c_str(), flags);
    if (fd < 0)
        return -1;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || opened.st_dev != checked.st_dev ||
        opened.st_ino != checked.st_ino) {
        ::close(fd);
        errno = ESTALE;
        return -1;
    }
    return fd;
}

// Reads a regular file of at most MaxRouteFileBytes. Never blocks on a pipe or a device:
// such a file is refused before it is opened for reading.
bool ReadCapped(const std::string& path, std::string& bytes, std::string& problem) {
    const Descriptor located{::open(path.c_str(), O_PATH | O_CLOEXEC)};
    if (located.fd < 0) {
        problem = ErrnoText(errno);
        return false;
    }
    struct stat status {};
    if (!CheckRegular(located.fd, status, problem))
        return false;
    const Descriptor file{OpenLocated(located.fd, path, status)};
    if (file.fd < 0) {
        problem = errno == ESTALE ? "die Datei wurde beim Öffnen ausgetauscht" : ErrnoText(errno);
        return false;
    }
    if (std::size_t(status.st_size) > MaxRouteFileBytes) {
        problem = "die Datei ist größer als 1 MiB";
        return false;
    }
    // The file may grow while it is read: one byte beyond the cap is enough to tell.
    bytes.resize(MaxRouteFileBytes + 1);
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(file.fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            problem = ErrnoText(errno);
            return false;
        }
        if (got == 0)
            break;
        filled += std::size_t(got);
    }
    if (filled > MaxRouteFileBytes) {
        problem = "die Datei ist größer als 1 MiB";
        return false;
    }
    bytes.resize(filled);
    return true;
}

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += std::size_t(wrote);
    }
    return true;
}

// The folder of a path, for the temporary file beside it.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Mode of a new file: read and write for everyone, as the umask allows. A regular file
// that is replaced keeps those of its permissions that this allows, so never more, and
// never its set-user-ID, set-group-ID or sticky bit; a symbolic link's target lends
// nothing.
mode_t ModeFor(const std::string& path) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const mode_t fresh = 0666 & ~mask;
    struct stat existing {};
    if (::lstat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        return existing.st_mode & fresh;
    return fresh;
}

} // namespace

RouteFileKind RouteFileKindOf(const std::string& path) {
    std::string lower = path;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".csv") == 0
               ? RouteFileKind::Csv
               : RouteFileKind::Json;
}

bool ReadRouteFile(const std::string& path, SavedRoute& route, std::string& message) {
    std::string bytes;
    std::string problem;
    SavedRoute read;
    const bool csv = RouteFileKindOf(path) == RouteFileKind::Csv;
    if (!ReadCapped(path, bytes, problem) ||
        !(csv ? RouteFromCsv(bytes, read, problem) : RouteFromJson(bytes, read, problem))) {
        message = ReadMessage(path, problem);
        return false;
    }
    route = std::move(read);
    return true;
}

bool WriteRouteFile(const std::string& path, const SavedRoute& route, std::string& message) {
    const std::string bytes =
        RouteFileKindOf(path) == RouteFileKind::Csv ? RouteToCsv(route) : RouteToJson(route);
    struct stat target {};
    if (::stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) {
        message = WriteMessage(path, ErrnoText(EISDIR));
        return false;
    }
    std::string temporary = FolderOf(path) + "/.tracemap-XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        message = WriteMessage(path, ErrnoText(errno));
        return false;
    }
    const Descriptor file{fd};
    int error = 0;
    if (!WriteAll(fd, bytes) || ::fchmod(fd, ModeFor(path)) != 0 || ::fsync(fd) != 0)
        error = errno != 0 ? errno : EIO;
    else if (::rename(temporary.c_str(), path.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        message = WriteMessage(path, ErrnoText(error));
        return false;
    }
    return true;
}
