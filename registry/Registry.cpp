/*
 * Answers registry calls from the hive file: a handle carries a path and rights but no pointer
 * into the hive, so each open, create or query resolves its handle, fetches the current hive and
 * finds the path again. A create that finds no key goes on to UpdateHive and repeats the search
 * there before adding it. Target and Guarded turn exceptions into error codes, and HiveFailure
 * keeps the message for the calling thread. The set of open handles is shared by all threads under
 * one mutex, which is released before the hive is read.
 */
#include "Registry.h"

#include "HiveFile.h"
#include "RegistryTesting.h"

#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <unordered_set>
#include <utility>

// An open key: its path from the root and the rights it was opened with.
struct HKEY__ {
    // Empty for the root. A stored path stays valid when the hive is parsed again, where a pointer
    // to a key would not.
    registry::KeyPath path;
    // Fixed when the handle is made; a later change of the key's access mark does not alter it.
    REGSAM access = 0;
};

namespace {

// This static object is not in the handle set, so Resolve and RegCloseKey compare against it
// before they consult the set.
HKEY__ currentUserRoot{{}, KEY_ALL_ACCESS};

constexpr LONG ERROR_OUTOFMEMORY = 14;

// A later success does not clear it, so the text is meaningful just after ERROR_BADDB or
// ERROR_CANTWRITE.
thread_local std::string lastHiveError;

struct OpenKeys {
    std::mutex mutex;
    std::unordered_set<HKEY> handles;
};

OpenKeys& Handles() {
    static OpenKeys open;
    return open;
}

std::function<void()>& QueryHook() {
    static std::function<void()> hook;
    return hook;
}

// The key behind a handle, copied out so that no lock is held while the hive is read.
bool Resolve(HKEY key, HKEY__& out) {
    if (key == HKEY_CURRENT_USER) {
        out = currentUserRoot;
        return true;
    }
    auto& open = Handles();
    std::lock_guard lock(open.mutex);
    // Membership is tested before the handle is dereferenced, because a closed handle points to
    // freed memory.
    if (!open.handles.contains(key))
        return false;
    // The copy must be made under the lock: RegCloseKey takes the same lock to erase the handle
    // before deleting it.
    out = *key;
    return true;
}

HKEY NewHandle(registry::KeyPath path, REGSAM access) {
    // The unique_ptr owns the handle until it is in the set, so an insert that throws leaks
    // nothing.
    auto handle = std::make_unique<HKEY__>(HKEY__{std::move(path), access});
    auto& open = Handles();
    std::lock_guard lock(open.mutex);
    open.handles.insert(handle.get());
    return handle.release();
}

REGSAM Granted(registry::KeyAccess access) {
    switch (access) {
    case registry::KeyAccess::Full:
        return KEY_ALL_ACCESS;
    case registry::KeyAccess::Read:
        return KEY_READ;
    case registry::KeyAccess::None:
        break;
    }
    return 0;
}

// The rights a handle on a key granting `granted` gets for `desired`, or nullopt when refused.
std::optional<REGSAM> Grant(REGSAM desired, REGSAM granted) {
    // These view bits lie outside KEY_ALL_ACCESS, so left in place they would make even a
    // full-access key refuse.
    desired &= ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY);
    if (desired & MAXIMUM_ALLOWED)
        return granted;
    // Asking KEY_ALL_ACCESS of a key granting KEY_READ leaves 0xF003F & ~0x20019 = 0xD0026, so it
    // is refused; asking KEY_READ leaves 0.
    if (desired & ~granted)
        return std::nullopt;
    return desired;
}

LONG HiveFailure(LONG code, const std::exception& failure) {
    lastHiveError = failure.what();
    return code;
}

// Runs `call`, turning what the hive layer throws into error codes: nothing leaves the API.
template <typename Call> LONG Guarded(Call&& call) {
    // bad_alloc is itself a std::exception, so it has to be caught first or it would be reported
    // as a broken hive.
    try {
        return call();
    } catch (const std::bad_alloc&) {
        return ERROR_OUTOFMEMORY;
    } catch (const std::exception& failure) {
        return HiveFailure(ERROR_BADDB, failure);
    }
}

// The arguments every open takes: `base` gets the handle's key, `path` the key hKey\subKey.
LONG Target(HKEY hKey, LPCSTR subKey, PHKEY result, HKEY__& base, registry::KeyPath& path) {
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    // Caught here and not by Guarded, which would report a malformed key path as ERROR_BADDB.
    try {
        if (!Resolve(hKey, base))
            return ERROR_INVALID_HANDLE;
        registry::KeyPath below = registry::SplitKeyPath(subKey ? subKey : "");
        path = base.path;
        path.insert(path.end(), below.begin(), below.end());
        return ERROR_SUCCESS;
    } catch (const ERegistryException&) {
        return ERROR_BAD_PATHNAME;
    } catch (const std::bad_alloc&) {
        return ERROR_OUTOFMEMORY;
    }
}

} // namespace

HKEY const HKEY_CURRENT_USER = &currentUserRoot;

LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR, DWORD dwOptions, REGSAM samDesired,
                     const SECURITY_ATTRIBUTES*, PHKEY phkResult, LPDWORD lpdwDisposition) {
    HKEY__ base;
    registry::KeyPath path;
    if (LONG checked = Target(hKey, lpSubKey, phkResult, base, path); checked != ERROR_SUCCESS)
        return checked;
    if (dwOptions != REG_OPTION_NON_VOLATILE)
        return ERROR_INVALID_PARAMETER;
    // The limit counts the base key's levels too: a handle 500 levels deep plus a subkey path of
    // 13 makes 513 and is refused.
    if (path.size() > registry::kMaxKeyDepth)
        return ERROR_BAD_PATHNAME;

    return Guarded([&]() -> LONG {
        const auto file = registry::HivePath();
        DWORD disposition = REG_OPENED_EXISTING_KEY;
        // Still empty after the first look when the key is missing, which is what sends the call
        // on to the create.
        std::optional<REGSAM> access;
        LONG result = ERROR_SUCCESS;
        {
            const auto hive = registry::CurrentHive(file);
            if (!hive->Find(base.path))
                return ERROR_KEY_DELETED;
            if (const registry::Key* key = hive->Find(path)) {
                access = Grant(samDesired, Granted(key->Access()));
                if (!access)
                    return ERROR_ACCESS_DENIED;
            }
        }
        if (!access) {
            // Missing: create it under the hive's write lock, looking again, since another
            // process may have changed the hive meanwhile. A hive that cannot be written
            // fails the create alone (ERROR_CANTWRITE); one that cannot be read is ERROR_BADDB.
            if (!(base.access & KEY_CREATE_SUB_KEY))
                return ERROR_ACCESS_DENIED;
            try {
                registry::UpdateHive(file, [&](registry::Hive& hive) {
                    registry::Key* key = hive.Find(base.path);
                    if (!key) {
                        result = ERROR_KEY_DELETED;
                        return false;
                    }
                    // Walks from the base key to the deepest existing one. With base Software,
                    // path Software\A\B and only A present, depth goes from 1 to 2 and key ends at
                    // A.
                    std::size_t depth = base.path.size();
                    for (; depth < path.size(); ++depth) {
                        registry::Key* next = key->FindSubkey(path[depth]);
                        if (!next)
                            break;
                        key = next;
                    }
                    // Rights of the deepest key that exists: the target itself when another process made it.
                    REGSAM keyRights = depth == 0 ? KEY_ALL_ACCESS : Granted(key->Access());
                    // The key appeared since the first look, so it is opened like any existing key
                    // and the disposition stays REG_OPENED_EXISTING_KEY.
                    if (depth == path.size()) {
                        access = Grant(samDesired, keyRights);
                        result = access ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
                        return false;
                    }
                    if (!(keyRights & KEY_CREATE_SUB_KEY)) {
                        result = ERROR_ACCESS_DENIED;
                        return false;
                    }
                    // A new key grants everything, so this fails just for bits outside
                    // KEY_ALL_ACCESS. It comes before Create so that a bad request adds no key.
                    access = Grant(samDesired, KEY_ALL_ACCESS);
                    if (!access) {
                        result = ERROR_INVALID_PARAMETER;
                        return false;
                    }
                    // Left to Guarded, a full hive would come out as ERROR_BADDB, which callers
                    // take for an unreadable file.
                    try {
                        hive.Create(path);
                    } catch (const ERegistryException& full) { // a hive of as many keys as it may hold
                        result = HiveFailure(ERROR_CANTWRITE, full);
                        return false;
                    }
                    disposition = REG_CREATED_NEW_KEY;
                    return true;
                });
            } catch (const registry::HiveWriteError& failure) {
                return HiveFailure(ERROR_CANTWRITE, failure);
            }
            if (result != ERROR_SUCCESS)
                return result;
        }
        *phkResult = NewHandle(path, *access);
        if (lpdwDisposition)
            *lpdwDisposition = disposition;
        return ERROR_SUCCESS;
    });
}

LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
    HKEY__ base;
    registry::KeyPath path;
    if (LONG checked = Target(hKey, lpSubKey, phkResult, base, path); checked != ERROR_SUCCESS)
        return checked;

    return Guarded([&]() -> LONG {
        const auto hive = registry::CurrentHive(registry::HivePath());
        // Looking for the base first tells a handle whose key is gone (ERROR_KEY_DELETED) from a
        // subkey that is missing (ERROR_FILE_NOT_FOUND).
        if (!hive->Find(base.path))
            return ERROR_KEY_DELETED;
        const registry::Key* key = hive->Find(path);
        if (!key)
            return ERROR_FILE_NOT_FOUND;
        auto access = Grant(samDesired, Granted(key->Access()));
        if (!access)
            return ERROR_ACCESS_DENIED;
        *phkResult = NewHandle(std::move(path), *access);
        return ERROR_SUCCESS;
    });
}

LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                      LPDWORD lpcbData) {
    if (lpReserved || (lpData && !lpcbData))
        return ERROR_INVALID_PARAMETER;
    LONG result = Guarded([&]() -> LONG {
        HKEY__ key;
        if (!Resolve(hKey, key))
            return ERROR_INVALID_HANDLE;
        if (!(key.access & KEY_QUERY_VALUE))
            return ERROR_ACCESS_DENIED;
        const auto hive = registry::CurrentHive(registry::HivePath());
        const registry::Key* stored = hive->Find(key.path);
        if (!stored)
            return ERROR_KEY_DELETED;
        const registry::Value* value = stored->FindValue(lpValueName ? lpValueName : "");
        if (!value)
            return ERROR_FILE_NOT_FOUND;
        // Converted before it is measured, so the size reported is that of the bytes copied out,
        // not of the stored form.
        const std::vector<std::uint8_t> data = registry::AnsiData(*value);
        const auto size = static_cast<DWORD>(data.size());
        // Set before the buffer check, so the type is delivered with ERROR_MORE_DATA too.
        if (lpType)
            *lpType = value->type;
        if (lpData) {
            if (*lpcbData < size) {
                *lpcbData = size;
                return ERROR_MORE_DATA;
            }
            std::copy(data.begin(), data.end(), lpData);
        }
        if (lpcbData)
            *lpcbData = size;
        return ERROR_SUCCESS;
    });
    // Runs after the lambda has returned and let go of its hive, so the hook can change the
    // registry before the caller's next query.
    if (result == ERROR_SUCCESS && !lpData && QueryHook())
        QueryHook()();
    return result;
}

LONG RegCloseKey(HKEY hKey) {
    if (hKey == HKEY_CURRENT_USER)
        return ERROR_SUCCESS;
    auto& open = Handles();
    {
        std::lock_guard lock(open.mutex);
        // Erasing under the lock lets one caller alone reach the delete; a second close of the
        // handle gets ERROR_INVALID_HANDLE.
        if (open.handles.erase(hKey) == 0)
            return ERROR_INVALID_HANDLE;
    }
    delete hKey;
    return ERROR_SUCCESS;
}

std::string RegLastHiveErrorText() {
    return lastHiveError;
}

void SetRegQueryHookForTesting(std::function<void()> hook) {
    QueryHook() = std::move(hook);
}

std::size_t RegOpenKeyCountForTesting() {
    auto& open = Handles();
    std::lock_guard lock(open.mutex);
    return open.handles.size();
}
