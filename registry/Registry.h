#pragma once
// The per-user registry in the advapi32 shape: keys under HKEY_CURRENT_USER opened by
// handle, values read by name. Every call returns ERROR_SUCCESS or an error code and
// never throws.
//
// The registry lives in the per-user hive file (HivePath() in HiveFile.h). Each call reads
// that file anew, so a change made by another process shows at the next call (its parsed
// form is reused while the file's bytes are unchanged); the only call that writes is
// RegCreateKeyExA when it creates a key. Names are matched without
// regard to ASCII letter case. Text values (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) come out
// as UTF-8, never expanded. A key may grant less than full access (Hive.h: KeyAccess);
// an open asking for more than the key grants fails with ERROR_ACCESS_DENIED.
//
// A handle lives from the open or create that returned it until RegCloseKey. The root
// HKEY_CURRENT_USER is predefined: it needs no open and closing it does nothing.

#include "RegistryTypes.h"

#include <cstdint>
#include <string>

using LONG = std::int32_t;
using REGSAM = DWORD;
using LPCSTR = const char*;
using LPSTR = char*;
using LPBYTE = BYTE*;
using LPDWORD = DWORD*;

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
struct SECURITY_ATTRIBUTES; // only the default (nullptr) is taken

extern HKEY const HKEY_CURRENT_USER;

// Results.
constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2; // key or value missing
constexpr LONG ERROR_ACCESS_DENIED = 5;  // the key grants less than was asked for
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_BAD_PATHNAME = 161; // empty component in a key path, or deeper than 512 keys
constexpr LONG ERROR_MORE_DATA = 234;    // buffer smaller than the value's data
constexpr LONG ERROR_BADDB = 1009;       // hive file unreadable or malformed: RegLastHiveErrorText()
constexpr LONG ERROR_CANTWRITE = 1013;   // hive file could not be written
constexpr LONG ERROR_KEY_DELETED = 1018; // the handle's key was deleted meanwhile

// Access rights.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100; // accepted and ignored: one view only
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_EXECUTE = KEY_READ;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;
constexpr REGSAM MAXIMUM_ALLOWED = 0x02000000;

// Key options and dispositions.
constexpr DWORD REG_OPTION_NON_VOLATILE = 0; // the only option: every key is kept in the hive file
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Opens hKey\lpSubKey, creating it and any missing key on the way (which needs
// KEY_CREATE_SUB_KEY on hKey and on the nearest existing key). lpClass and
// lpSecurityAttributes are ignored; lpdwDisposition may be nullptr.
LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions,
                     REGSAM samDesired, const SECURITY_ATTRIBUTES* lpSecurityAttributes, PHKEY phkResult,
                     LPDWORD lpdwDisposition);

// Opens an existing hKey\lpSubKey; never creates.
LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);

// Type and data of the value lpValueName (nullptr or "" is the key's default value). With
// lpData nullptr only *lpcbData is set (when lpcbData is given): the data's size in bytes.
// Otherwise *lpcbData is the buffer's size on entry and the data's size on return;
// ERROR_MORE_DATA when the buffer is too small (nothing is copied then).
LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                      LPDWORD lpcbData);

LONG RegCloseKey(HKEY hKey);

// Not advapi32: the message of the last ERROR_BADDB or ERROR_CANTWRITE on this thread
// (it names the hive file and, for a parse error, the line).
std::string RegLastHiveErrorText();
