#pragma once
// The client library: a C-style interface of handles and error codes over the local
// engine. Every call returns AE_SUCCESS or an error code; AdsGetLastError gives the
// code and text of the last failure on this thread. Handles are opaque numbers; 0 is
// never a valid handle.
//
// Navigation calls take either a table handle (record order) or an index handle
// (that index's order, bounded by its scope); both move the one cursor of the table.
// Every move reads the record it stops on from the database at that moment and keeps
// only that record. Field reads answer from that record; AdsRefreshRecord reads it again.
// Field setters change a pending copy of the current record; AdsWriteRecord writes the
// changed fields in one commit of their own; a move drops a pending change.
//
// Texts out: the length is the buffer size in and the text's length out; a text that does
// not fit fails with AE_BUFFER_TOO_SMALL and the length it needs; a NUL follows the text
// when there is room for it.

#include <cstdint>

using UNSIGNED8 = std::uint8_t;
using UNSIGNED16 = std::uint16_t;
using UNSIGNED32 = std::uint32_t;
using SIGNED32 = std::int32_t;
using ADSHANDLE = std::uint64_t;

// Error codes.
constexpr UNSIGNED32 AE_SUCCESS = 0;
constexpr UNSIGNED32 AE_TABLE_NOT_IN_DICTIONARY = 5132; // also: a bare table name on a folder connection
constexpr UNSIGNED32 AE_INVALID_HANDLE = 6001;
constexpr UNSIGNED32 AE_INVALID_ARGUMENT = 6002;
constexpr UNSIGNED32 AE_BUFFER_TOO_SMALL = 6003;
constexpr UNSIGNED32 AE_PATH_NOT_FOUND = 6010; // folder or dictionary missing, path that does not resolve
constexpr UNSIGNED32 AE_LOGIN_FAILED = 6011;   // unknown user or wrong password
constexpr UNSIGNED32 AE_FILE_NOT_FOUND = 6012; // table file missing
constexpr UNSIGNED32 AE_NOT_A_DATABASE = 6013; // not a SQLite file, damaged or truncated
constexpr UNSIGNED32 AE_BAD_TABLE = 6014;      // file without a valid table
constexpr UNSIGNED32 AE_RECORD_LOCKED = 6020;  // another holder has the record locked
constexpr UNSIGNED32 AE_NO_RIGHTS = 6021;      // dictionary user may not change the table
constexpr UNSIGNED32 AE_NOT_LOCKED = 6022;     // write of a record this handle has not locked
constexpr UNSIGNED32 AE_NO_CURRENT_RECORD = 6023;
constexpr UNSIGNED32 AE_RECORD_CHANGED = 6024; // write of a record changed by another program since read
constexpr UNSIGNED32 AE_FIELD_NOT_FOUND = 6030;
constexpr UNSIGNED32 AE_DATA_TYPE_MISMATCH =
    6031; // a read or write of a kind the field has no conversion for
constexpr UNSIGNED32 AE_VALUE_OUT_OF_RANGE = 6032;
constexpr UNSIGNED32 AE_INDEX_NOT_FOUND = 6033; // no index of that name or order
constexpr UNSIGNED32 AE_DATABASE_ERROR = 6040;  // SQLite refused a read, write or count; its text follows

// Server types (AdsConnect60), a set of bits: 0 lets the client's own setting decide. Only the
// local engine serves; a set without it is refused.
constexpr UNSIGNED16 ADS_LOCAL_SERVER = 1;
constexpr UNSIGNED16 ADS_REMOTE_SERVER = 2;
constexpr UNSIGNED16 ADS_AIS_SERVER = 4;

// Table types, character types, lock types (AdsOpenTable).
constexpr UNSIGNED16 ADS_DEFAULT = 0; // table type: let the dictionary decide
constexpr UNSIGNED16 ADS_ADT = 3;
constexpr UNSIGNED16 ADS_ANSI = 1;
constexpr UNSIGNED16 ADS_PROPRIETARY_LOCKING = 1;
constexpr UNSIGNED32 ADS_CHECKRIGHTS = 1; // a dictionary's rights apply whatever this says
constexpr UNSIGNED32 ADS_SHARED = 0;      // options: shared, read/write

// Field types.
constexpr UNSIGNED16 ADS_LOGICAL = 1;
constexpr UNSIGNED16 ADS_NUMERIC = 2;
constexpr UNSIGNED16 ADS_DATE = 3;
constexpr UNSIGNED16 ADS_STRING = 4; // fixed-length character
constexpr UNSIGNED16 ADS_DOUBLE = 10;
constexpr UNSIGNED16 ADS_INTEGER = 11;  // 32-bit signed
constexpr UNSIGNED16 ADS_SHORTINT = 12; // 16-bit signed
constexpr UNSIGNED16 ADS_TIME = 13;     // time of day as text "HH:MM" or "HH:MM:SS"

// Scope options (AdsSetScope, AdsClearScope).
constexpr UNSIGNED16 ADS_TOP = 1;
constexpr UNSIGNED16 ADS_BOTTOM = 2;
// Key data types (AdsSetScope).
constexpr UNSIGNED16 ADS_STRINGKEY = 2;

// Record count options (AdsGetRecordCount).
constexpr UNSIGNED16 ADS_RESPECTSCOPES = 1;
constexpr UNSIGNED16 ADS_IGNOREFILTERS = 2; // with a table handle: the whole table

// Dictionary table properties (AdsDDGetTableProperty).
constexpr UNSIGNED16 ADS_DD_TABLE_DEFAULT_INDEX = 204;

// Connections.
UNSIGNED32 AdsConnect60(const char* connectPath, UNSIGNED16 serverTypes, const char* userName,
                        const char* password, UNSIGNED32 options, ADSHANDLE* connection);
UNSIGNED32 AdsDisconnect(ADSHANDLE connection);
// The dictionary's value of a table property; the empty text when the table has none.
// Fails on a folder connection and for a table the dictionary does not hold.
UNSIGNED32 AdsDDGetTableProperty(ADSHANDLE connection, const char* tableName, UNSIGNED16 property,
                                 void* buffer, UNSIGNED16* length);

// Tables.
UNSIGNED32 AdsOpenTable(ADSHANDLE connection, const char* name, const char* alias, UNSIGNED16 tableType,
                        UNSIGNED16 charType, UNSIGNED16 lockType, UNSIGNED32 checkRights, UNSIGNED32 options,
                        ADSHANDLE* table);
// Drops a pending change and releases this handle's locks; the handle is closed even when a
// release is refused, which the result then reports.
UNSIGNED32 AdsCloseTable(ADSHANDLE table);

// Indexes of a table, in the table's own order (1-based).
UNSIGNED32 AdsGetNumIndexes(ADSHANDLE table, UNSIGNED16* count);
UNSIGNED32 AdsGetIndexHandleByOrder(ADSHANDLE table, UNSIGNED16 order, ADSHANDLE* index);
UNSIGNED32 AdsGetIndexHandle(ADSHANDLE table, const char* indexName, ADSHANDLE* index);
UNSIGNED32 AdsGetIndexName(ADSHANDLE index, char* buffer, UNSIGNED16* length);
// Field names of the index's segments in segment order, joined by ";".
UNSIGNED32 AdsGetIndexExpr(ADSHANDLE index, char* buffer, UNSIGNED16* length);
UNSIGNED32 AdsIsIndexDescending(ADSHANDLE index, UNSIGNED16* descending);
// Scope on the first segment of the index: a (possibly partial) key compared as the
// field compares (trailing blanks of character fields do not count). The key is text
// (ADS_STRINGKEY); for a numeric or logical first segment it is converted as a write would.
UNSIGNED32 AdsSetScope(ADSHANDLE index, UNSIGNED16 scopeOption, const UNSIGNED8* key, UNSIGNED16 keyLength,
                       UNSIGNED16 dataType);
UNSIGNED32 AdsClearScope(ADSHANDLE index, UNSIGNED16 scopeOption);

// Navigation (table or index handle).
UNSIGNED32 AdsGotoTop(ADSHANDLE handle);
UNSIGNED32 AdsGotoBottom(ADSHANDLE handle);
// Past the last: EOF, no current record; before the first: BOF, no current record. From
// there a step back (from EOF) lands on the last record, a step on (from BOF) on the first.
// Skip(0) reads the current record again.
UNSIGNED32 AdsSkip(ADSHANDLE handle, SIGNED32 records);
UNSIGNED32 AdsAtBOF(ADSHANDLE handle, UNSIGNED16* bof);
UNSIGNED32 AdsAtEOF(ADSHANDLE handle, UNSIGNED16* eof);
// 0, or a record that does not exist: no current record, EOF and BOF set.
UNSIGNED32 AdsGotoRecord(ADSHANDLE table, UNSIGNED32 recordNumber);
UNSIGNED32 AdsGetRecordNum(ADSHANDLE table, UNSIGNED32* recordNumber); // 0 when there is no current record
UNSIGNED32 AdsGetRecordCount(ADSHANDLE handle, UNSIGNED16 filterOption, UNSIGNED32* count);
// Reads the current record again from the database (dropping a pending change); fails with
// AE_NO_CURRENT_RECORD without one, or when it no longer exists (then EOF and BOF are set).
UNSIGNED32 AdsRefreshRecord(ADSHANDLE table);

// Fields of the current record. Names are matched without regard to letter case.
UNSIGNED32 AdsGetNumFields(ADSHANDLE table, UNSIGNED16* count);
UNSIGNED32 AdsGetFieldName(ADSHANDLE table, UNSIGNED16 fieldNumber, char* buffer,
                           UNSIGNED16* length); // 1-based
UNSIGNED32 AdsGetFieldType(ADSHANDLE table, const char* field, UNSIGNED16* type);
UNSIGNED32 AdsGetFieldLength(ADSHANDLE table, const char* field, UNSIGNED32* length);
UNSIGNED32 AdsIsEmpty(ADSHANDLE table, const char* field,
                      UNSIGNED16* isNull); // true too without a current record
// Raw characters of a character field (trailing blanks kept), or the text form of another field.
UNSIGNED32 AdsGetString(ADSHANDLE table, const char* field, char* buffer, UNSIGNED32* length);
UNSIGNED32 AdsGetLong(ADSHANDLE table, const char* field, SIGNED32* value);      // null reads 0
UNSIGNED32 AdsGetLogical(ADSHANDLE table, const char* field, UNSIGNED16* value); // null reads false
UNSIGNED32 AdsGetDouble(ADSHANDLE table, const char* field, double* value);

// Changes to the current record (pending until AdsWriteRecord).
UNSIGNED32 AdsSetString(ADSHANDLE table, const char* field, const char* value, UNSIGNED32 length);
UNSIGNED32 AdsSetLong(ADSHANDLE table, const char* field, SIGNED32 value);
UNSIGNED32 AdsSetLogical(ADSHANDLE table, const char* field, UNSIGNED16 value);
UNSIGNED32 AdsSetDouble(ADSHANDLE table, const char* field, double value);
UNSIGNED32 AdsSetEmpty(ADSHANDLE table, const char* field);
// One commit; needs this handle's lock on the record, and the stored record as last read
// (AE_RECORD_CHANGED when a program that takes no locks changed it since; nothing is written).
UNSIGNED32 AdsWriteRecord(ADSHANDLE table);
UNSIGNED32 AdsCancelUpdate(ADSHANDLE table); // drops the pending change

// Record locks: pessimistic, per record, across connections and processes; a lock held
// by another fails at once with AE_RECORD_LOCKED. Locks vanish with their process.
UNSIGNED32 AdsLockRecord(ADSHANDLE table, UNSIGNED32 recordNumber); // 0: the current record
UNSIGNED32 AdsUnlockRecord(ADSHANDLE table,
                           UNSIGNED32 recordNumber); // 0: the current record; not locked: no-op
UNSIGNED32 AdsIsRecordLocked(ADSHANDLE table, UNSIGNED32 recordNumber, UNSIGNED16* locked); // by this handle

// The code and text of the last failure on this thread; length is the buffer size in and
// the text's length out. The text never contains a password, and is at most 4096 bytes: a
// longer one is cut at the start of a UTF-8 character and ends in "…".
UNSIGNED32 AdsGetLastError(UNSIGNED32* errorCode, char* buffer, UNSIGNED16* length);
