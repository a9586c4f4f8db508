#pragma once

// A disk that fills up and is freed again, for SQLite alone, within the test process: once
// install() has made it SQLite's default, every connection opened afterwards writes through it, and
// while setFull(true) every write to a database, journal or write-ahead-log file fails as a full
// disk does (SQLITE_FULL, "database or disk is full"). Reads, locks and the shared-memory index go
// on as before. A folder given to spare() lies on another disk, which never fills. Header-only; a
// test that includes it links sqlcipher.
#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

namespace FullDisk {

namespace detail {

struct File {
    sqlite3_file base;
    sqlite3_file *real; // the underlying VFS's file, in the memory right after this struct
    bool spared;        // on the disk that never fills
};

inline std::atomic<bool> &full()
{
    static std::atomic<bool> value{false};
    return value;
}

struct SparedFolder {
    std::mutex lock;
    std::string path; // ends with "/"; empty: none
};

inline SparedFolder &sparedFolder()
{
    static SparedFolder value;
    return value;
}

inline bool isSpared(const char *name)
{
    SparedFolder &spared = sparedFolder();
    const std::lock_guard guard(spared.lock);
    return name && !spared.path.empty() && std::strncmp(name, spared.path.c_str(), spared.path.size()) == 0;
}

inline sqlite3_file *real(sqlite3_file *file)
{
    return reinterpret_cast<File *>(file)->real;
}

inline int close(sqlite3_file *f)
{
    return real(f)->pMethods->xClose(real(f));
}
inline int read(sqlite3_file *f, void *buffer, int amount, sqlite3_int64 offset)
{
    return real(f)->pMethods->xRead(real(f), buffer, amount, offset);
}
inline int write(sqlite3_file *f, const void *buffer, int amount, sqlite3_int64 offset)
{
    if (full().load() && !reinterpret_cast<File *>(f)->spared)
        return SQLITE_FULL;
    return real(f)->pMethods->xWrite(real(f), buffer, amount, offset);
}
inline int truncate(sqlite3_file *f, sqlite3_int64 size)
{
    return real(f)->pMethods->xTruncate(real(f), size);
}
inline int sync(sqlite3_file *f, int flags)
{
    return real(f)->pMethods->xSync(real(f), flags);
}
inline int fileSize(sqlite3_file *f, sqlite3_int64 *size)
{
    return real(f)->pMethods->xFileSize(real(f), size);
}
inline int lock(sqlite3_file *f, int level)
{
    return real(f)->pMethods->xLock(real(f), level);
}
inline int unlock(sqlite3_file *f, int level)
{
    return real(f)->pMethods->xUnlock(real(f), level);
}
inline int checkReservedLock(sqlite3_file *f, int *out)
{
    return real(f)->pMethods->xCheckReservedLock(real(f), out);
}
inline int fileControl(sqlite3_file *f, int op, void *arg)
{
    return real(f)->pMethods->xFileControl(real(f), op, arg);
}
inline int sectorSize(sqlite3_file *f)
{
    return real(f)->pMethods->xSectorSize(real(f));
}
inline int deviceCharacteristics(sqlite3_file *f)
{
    return real(f)->pMethods->xDeviceCharacteristics(real(f));
}
inline int shmMap(sqlite3_file *f, int page, int size, int extend, void volatile **out)
{
    return real(f)->pMethods->xShmMap(real(f), page, size, extend, out);
}
inline int shmLock(sqlite3_file *f, int offset, int n, int flags)
{
    return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}
inline void shmBarrier(sqlite3_file *f)
{
    real(f)->pMethods->xShmBarrier(real(f));
}
inline int shmUnmap(sqlite3_file *f, int deleteFlag)
{
    return real(f)->pMethods->xShmUnmap(real(f), deleteFlag);
}
inline int fetch(sqlite3_file *f, sqlite3_int64 offset, int amount, void **out)
{
    return real(f)->pMethods->xFetch(real(f), offset, amount, out);
}
inline int unfetch(sqlite3_file *f, sqlite3_int64 offset, void *page)
{
    return real(f)->pMethods->xUnfetch(real(f), offset, page);
}

inline const sqlite3_io_methods *methods()
{
    static const sqlite3_io_methods value = {
        3,
        close,
        read,
        write,
        truncate,
        sync,
        fileSize,
        lock,
        unlock,
        checkReservedLock,
        fileControl,
        sectorSize,
        deviceCharacteristics,
        shmMap,
        shmLock,
        shmBarrier,
        shmUnmap,
        fetch,
        unfetch,
    };
    return &value;
}

inline sqlite3_vfs *underlying()
{
    static sqlite3_vfs *value = sqlite3_vfs_find(nullptr);
    return value;
}

inline int open(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
{
    auto *wrapper = reinterpret_cast<File *>(file);
    wrapper->real = reinterpret_cast<sqlite3_file *>(wrapper + 1);
    wrapper->spared = isSpared(name);
    const int rc = underlying()->xOpen(underlying(), name, wrapper->real, flags, outFlags);
    wrapper->base.pMethods = wrapper->real->pMethods ? methods() : nullptr;
    return rc;
}

} // namespace detail

// Makes the shim SQLite's default VFS (once per process); connections opened before keep theirs.
inline void install()
{
    static sqlite3_vfs vfs = [] {
        sqlite3_vfs *under = detail::underlying();
        sqlite3_vfs made = *under;
        made.szOsFile = int(sizeof(detail::File)) + under->szOsFile;
        made.zName = "full-disk";
        made.pNext = nullptr;
        made.xOpen = detail::open;
        return made;
    }();
    static const bool registered = sqlite3_vfs_register(&vfs, 1) == SQLITE_OK;
    (void)registered;
}

inline void setFull(bool full)
{
    detail::full().store(full);
}

// Files opened from now on below `folder` (an absolute path, as SQLite is given it) never fill;
// an empty folder spares none.
inline void spare(const std::string &folder)
{
    detail::SparedFolder &spared = detail::sparedFolder();
    const std::lock_guard guard(spared.lock);
    spared.path = folder.empty() || folder.back() == '/' ? folder : folder + '/';
}

} // namespace FullDisk
