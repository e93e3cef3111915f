/*
 * Puts a C interface of numbered handles over the engine's tables and data dictionaries. A caller
 * connects, opens tables on the connection and asks a table for index handles; one locked map
 * turns these numbers back into shared objects. A typical call resolves its handle to a Target,
 * lets the engine do the work and returns the result through the caller's pointer. Such bodies run
 * inside Call, which turns exceptions into codes and keeps the last text per thread for
 * AdsGetLastError. Closing a connection closes its tables, and closing a table removes its index
 * handles.
 */
#include "AdsClient.h"

#include "Dictionary.h"
#include "Error.h"
#include "Fields.h"
#include "FileSystem.h"
#include "Table.h"

#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

using engine::Error;
using engine::Fail;

namespace {

// One open connection. A null dictionary marks a folder connection, and the user is filled in only
// for a dictionary connection.
struct ConnectionObject {
    std::string connectPath;
    std::filesystem::path folder; // the folder connected to, or the dictionary's folder
    std::unique_ptr<engine::Dictionary> dictionary;
    std::string user;
    // Tables are listed by handle, not by pointer, so the list does not keep a table alive;
    // AdsCloseTable takes its entry out again.
    std::vector<ADSHANDLE> tables;
};

// One open table with the handle of its connection, kept so that closing the table can find the
// list it stands in.
struct TableObject {
    ADSHANDLE connection = 0;
    std::unique_ptr<engine::Table> table;
    std::vector<ADSHANDLE> indexHandles; // by index position; 0 until asked for
};

// An index handle shares ownership of its table, so a table is freed only after its index handles
// have been removed as well.
struct IndexObject {
    std::shared_ptr<TableObject> table;
    int index = 0;
};

using Object = std::variant<std::shared_ptr<ConnectionObject>, std::shared_ptr<TableObject>, IndexObject>;

// Every open connection, table and index by its handle.
struct HandleTable {
    // Guards the counter and the map, not the objects found through them; work on a table goes on
    // after the lock is released.
    std::mutex mutex;
    // Starts at 1 so that 0 can mean "no handle", as in indexHandles and in the results of a
    // failed connect or open.
    ADSHANDLE next = 1;
    std::unordered_map<ADSHANDLE, Object> objects;
};

HandleTable& Handles() {
    static HandleTable* handles = new HandleTable; // outlives every static destructor that may close handles
    return *handles;
}

// Numbers are handed out in rising order and not taken back at close, so a stale handle is
// reported as invalid instead of reaching a newer object.
ADSHANDLE AddHandle(Object object) {
    HandleTable& handles = Handles();
    std::lock_guard guard(handles.mutex);
    const ADSHANDLE handle = handles.next++;
    handles.objects.emplace(handle, std::move(object));
    return handle;
}

// Returns a copy, whose shared pointer keeps the object alive after the lock is released even if
// another thread removes the handle.
std::optional<Object> Find(ADSHANDLE handle) {
    HandleTable& handles = Handles();
    std::lock_guard guard(handles.mutex);
    const auto found = handles.objects.find(handle);
    if (found == handles.objects.end())
        return std::nullopt;
    return found->second;
}

// Drops the map's reference only: a call still holding the object finishes with it. An unknown
// handle is ignored.
void RemoveHandle(ADSHANDLE handle) {
    HandleTable& handles = Handles();
    std::lock_guard guard(handles.mutex);
    handles.objects.erase(handle);
}

// A number that is unknown and one that belongs to a table or index fail alike, with
// AE_INVALID_HANDLE.
std::shared_ptr<ConnectionObject> ConnectionOf(ADSHANDLE handle) {
    const auto object = Find(handle);
    if (object)
        if (const auto* connection = std::get_if<std::shared_ptr<ConnectionObject>>(&*object))
            return *connection;
    Fail(AE_INVALID_HANDLE, "The handle " + std::to_string(handle) + " is not an open connection.");
}

// What a call works on: a table kept alive for the length of the call, and the order to move in.
// The two operators lead straight to the engine's table.
struct Target {
    std::shared_ptr<TableObject> table;
    int index = engine::Table::kRecordOrder;
    engine::Table& operator*() const { return *table->table; }
    engine::Table* operator->() const { return table->table.get(); }
};

// A table handle, or an index handle standing for its table: found under the handle table's
// lock and shared once, so that a close on another thread cannot free it during the call.
Target TargetOf(ADSHANDLE handle) {
    HandleTable& handles = Handles();
    {
        std::lock_guard guard(handles.mutex);
        const auto found = handles.objects.find(handle);
        if (found != handles.objects.end()) {
            // The kind of handle decides the order: a table handle means record order, an index
            // handle the order of that index on the same table.
            if (const auto* table = std::get_if<std::shared_ptr<TableObject>>(&found->second))
                return Target{*table, engine::Table::kRecordOrder};
            if (const auto* index = std::get_if<IndexObject>(&found->second))
                return Target{index->table, index->index};
        }
    }
    Fail(AE_INVALID_HANDLE, "The handle " + std::to_string(handle) + " is not an open table or index.");
}

// For calls that make sense only on an index. Both kinds of handle resolve to a table, so the
// order in the Target is what tells them apart.
Target IndexOf(ADSHANDLE handle) {
    Target target = TargetOf(handle);
    if (target.index == engine::Table::kRecordOrder)
        Fail(AE_INVALID_HANDLE,
             "The handle " + std::to_string(handle) + " is a table handle, not an index handle.");
    return target;
}

// Kept per thread, so one thread's failure does not replace the text another is about to read. A
// successful call leaves both values alone, so they describe the last failure, not the last call.
thread_local UNSIGNED32 lastCode = AE_SUCCESS;
thread_local std::string lastText;

// The longest last error text: far beyond any sentence of the engine's own, far below what
// AdsGetLastError's 16-bit length can give back. A longer text (a huge name in it) is cut
// there, at the start of a UTF-8 character, and ends in "…".
constexpr std::size_t kLastErrorLimit = 4096;

// Records the failure for AdsGetLastError and returns the code, so that a handler in Call can pass
// it on in one statement.
UNSIGNED32 Failed(UNSIGNED32 code, const std::string& text) {
    lastCode = code;
    lastText = "Error " + std::to_string(code) + ": " + text;
    if (lastText.size() > kLastErrorLimit) {
        const std::string_view ellipsis = "\xE2\x80\xA6"; // "…" in UTF-8
        // The cut starts at 4096 - 3 = 4093. If that byte is the last of a three-byte character,
        // the loop steps back to its first byte at 4091, and the text ends up 4091 + 3 = 4094
        // bytes long.
        std::size_t cut = kLastErrorLimit - ellipsis.size();
        while (cut > 0 && (static_cast<unsigned char>(lastText[cut]) & 0xC0) == 0x80)
            --cut; // not inside a character
        lastText.resize(cut);
        lastText += ellipsis;
    }
    return code;
}

// Every call runs its body here: the one place where failures become error codes.
template <class Body> UNSIGNED32 Call(Body&& body) {
    // The order of the handlers matters: std::bad_alloc is a std::exception, so behind the general
    // handler its own message would not be reached.
    try {
        body();
        return AE_SUCCESS;
    } catch (const Error& e) {
        return Failed(e.code, e.text);
    } catch (const file_system::PathError& e) {
        return Failed(AE_PATH_NOT_FOUND, e.what());
    } catch (const engine::SqliteError& e) {
        return Failed(AE_DATABASE_ERROR,
                      std::string("The database refused the operation: ") + e.what() + ".");
    } catch (const std::bad_alloc&) {
        return Failed(AE_DATABASE_ERROR, "There was not enough memory for the operation.");
    } catch (const std::exception& e) {
        return Failed(AE_DATABASE_ERROR, std::string("The operation failed: ") + e.what() + ".");
    }
}

// Turns a null result pointer into an error code instead of a crash; `what` completes the sentence
// the caller reads.
template <class T> T& Out(T* pointer, const char* what) {
    if (!pointer)
        Fail(AE_INVALID_ARGUMENT, std::string("The pointer for ") + what + " is null.");
    return *pointer;
}

// Makes a null text the same as an empty one, so callers of In need just one test for a missing
// name.
std::string_view In(const char* text) {
    return text ? std::string_view(text) : std::string_view();
}

// Copies a text into a caller's buffer: `length` is the buffer size in and the text's
// length out; a NUL follows when there is room for it. `what` names the text in errors: a
// text, or a function that makes it (only when it is needed).
template <class Length, class What>
void CopyOut(const std::string& text, char* buffer, Length* length, const What& what) {
    const auto name = [&]() -> std::string {
        if constexpr (std::is_invocable_v<What>)
            return what();
        else
            return what;
    };
    // Checked before the buffer, because the buffer's size is read through this pointer.
    Length& size = Out(length, "the length");
    if (!buffer)
        Fail(AE_INVALID_ARGUMENT, "The buffer for " + name() + " is null.");
    // The required length goes out before the failure, so a caller can enlarge the buffer and ask
    // again. It is capped at what Length holds: a text of 70000 bytes is reported as 65535 through
    // a 16-bit length.
    if (text.size() > size) {
        const auto capacity = size;
        size = static_cast<Length>(std::min<std::size_t>(text.size(), std::numeric_limits<Length>::max()));
        Fail(AE_BUFFER_TOO_SMALL, "The buffer of " + std::to_string(capacity) +
                                      " bytes is too small for the " + std::to_string(text.size()) +
                                      " characters of " + name() + ".");
    }
    std::memcpy(buffer, text.data(), text.size());
    // A text of 5 bytes in a buffer of 5 fits but gets no NUL, so the caller must go by the
    // length; a buffer of 6 gets the NUL too.
    if (text.size() < size)
        buffer[text.size()] = '\0';
    size = static_cast<Length>(text.size());
}

// The size test comes first because the subtraction would wrap around for a text shorter than the
// ending.
bool EndsWithIgnoringCase(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && engine::EqualIgnoringCase(text.substr(text.size() - end.size()), end);
}

// Tells a path from a bare table name: "C:OHAPP" and "data/OHAPP" have a folder, "OHAPP.ADT" has
// none. AdsOpenTable chooses its way of opening by this.
bool HasFolder(std::string_view name) {
    return name.find_first_of("\\/") != std::string_view::npos || (name.size() >= 2 && name[1] == ':');
}

// A free table named without an extension is the file with ".ADT" after the name.
std::string WithExtension(std::string_view path) {
    // Only the part after the last separator is searched for a dot, so "data.v2/OHAPP" still
    // becomes "data.v2/OHAPP.ADT", while "OHAPP.DAT" stays as it is.
    const auto separator = path.find_last_of("\\/:");
    const std::string_view last = separator == std::string_view::npos ? path : path.substr(separator + 1);
    return std::string(path) + (last.find('.') == std::string_view::npos ? ".ADT" : "");
}

// For error messages: shows the path on this machine where the given one can be resolved, and
// otherwise the path as the caller wrote it.
std::string HostName(std::string_view practicePath) {
    const auto host = file_system::ResolvePath(practicePath);
    return host ? host->string() : std::string(practicePath);
}

// The null test belongs here because FieldIndex is then handed the raw pointer; the field calls
// below go through this function.
int FieldOf(const Target& target, const char* field) {
    if (!field)
        Fail(AE_INVALID_ARGUMENT, "The field name is null.");
    return target->FieldIndex(field);
}

// Expects a position that came from FieldOf; it does no range check of its own.
const engine::FieldDef& DefOf(const Target& target, int field) {
    return target->Schema().fields[static_cast<std::size_t>(field)];
}

// The handle is made at the first request and kept in the table's slot, so asking again gives the
// same number, and CloseTable finds there what it has to remove.
ADSHANDLE IndexHandle(const std::shared_ptr<TableObject>& table, int index) {
    ADSHANDLE& handle = table->indexHandles[static_cast<std::size_t>(index)];
    if (handle == 0)
        handle = AddHandle(IndexObject{table, index});
    return handle;
}

// The index handles have to go too, since each shares the table and would keep it open. The caller
// must hold its own shared pointer, as the map's references end here.
void CloseTable(ADSHANDLE handle, const std::shared_ptr<TableObject>& table) {
    for (const ADSHANDLE index : table->indexHandles)
        if (index != 0)
            RemoveHandle(index);
    RemoveHandle(handle);
}

} // namespace

UNSIGNED32 AdsConnect60(const char* connectPath, UNSIGNED16 serverTypes, const char* userName,
                        const char* password, UNSIGNED32 options, ADSHANDLE* connection) {
    return Call([&] {
        ADSHANDLE& result = Out(connection, "the connection");
        // Cleared first, so that a failed connect leaves 0 and not an old value in the caller's
        // variable.
        result = 0;
        // The types are bit flags: 0 leaves the choice open, and a set of several is accepted as
        // long as the local server is among them.
        if (serverTypes != 0 && (serverTypes & ADS_LOCAL_SERVER) == 0)
            Fail(AE_INVALID_ARGUMENT, "Only the local engine serves here; the server types " +
                                          std::to_string(serverTypes) + " do not include it.");
        if (options != 0)
            Fail(AE_INVALID_ARGUMENT,
                 "The connection options " + std::to_string(options) + " are not supported.");
        const std::string path(In(connectPath));
        if (path.empty())
            Fail(AE_PATH_NOT_FOUND, "The connect path is empty.");
        auto object = std::make_shared<ConnectionObject>();
        object->connectPath = path;
        // The ending alone decides the kind of connection: ".add" in upper or lower case means a
        // dictionary file, anything else must be an existing folder.
        if (EndsWithIgnoringCase(path, ".add")) {
            const auto file = file_system::ResolveFile(path);
            if (!file)
                Fail(AE_PATH_NOT_FOUND, "The data dictionary " + HostName(path) + " does not exist.");
            object->dictionary = std::make_unique<engine::Dictionary>(*file);
            object->user = std::string(In(userName));
            // Runs before a handle exists, so an exception from the login discards the half-made
            // connection and leaves nothing to close.
            object->dictionary->Login(object->user, In(password));
            object->folder = file->parent_path();
        } else {
            const auto folder = file_system::ResolvePath(path);
            std::error_code ec;
            // The overload with an error code returns false where the other would throw, so an
            // unreadable path gives the same message as a missing folder.
            if (!folder || !std::filesystem::is_directory(*folder, ec))
                Fail(AE_PATH_NOT_FOUND, "The folder " + HostName(path) + " does not exist.");
            object->folder = *folder;
        }
        result = AddHandle(std::move(object));
    });
}

UNSIGNED32 AdsDisconnect(ADSHANDLE connection) {
    return Call([&] {
        const auto object = ConnectionOf(connection);
        // CloseTable leaves this list alone, which keeps the loop valid; AdsCloseTable would erase
        // from the list while it is being walked.
        for (const ADSHANDLE table : object->tables)
            if (const auto found = Find(table))
                if (const auto* t = std::get_if<std::shared_ptr<TableObject>>(&*found))
                    CloseTable(table, *t);
        RemoveHandle(connection);
    });
}

UNSIGNED32 AdsDDGetTableProperty(ADSHANDLE connection, const char* tableName, UNSIGNED16 property,
                                 void* buffer, UNSIGNED16* length) {
    return Call([&] {
        const auto object = ConnectionOf(connection);
        if (!object->dictionary)
            Fail(AE_INVALID_ARGUMENT, "The connection to " + object->connectPath +
                                          " is a folder connection and has no data dictionary.");
        // The default index is the one property answered here; a request for another fails rather
        // than returning an empty text.
        if (property != ADS_DD_TABLE_DEFAULT_INDEX)
            Fail(AE_INVALID_ARGUMENT,
                 "The table property " + std::to_string(property) + " is not supported.");
        const auto table = object->dictionary->FindTable(In(tableName));
        if (!table)
            Fail(AE_TABLE_NOT_IN_DICTIONARY, "The table \"" + std::string(In(tableName)) +
                                                 "\" is not in the data dictionary " +
                                                 object->dictionary->File().string() + ".");
        CopyOut(table->defaultIndex, static_cast<char*>(buffer), length, "the default index name");
    });
}

UNSIGNED32 AdsOpenTable(ADSHANDLE connection, const char* name, const char* /*alias*/, UNSIGNED16 tableType,
                        UNSIGNED16 /*charType*/, UNSIGNED16 /*lockType*/, UNSIGNED32 /*checkRights*/,
                        UNSIGNED32 options, ADSHANDLE* table) {
    return Call([&] {
        ADSHANDLE& result = Out(table, "the table");
        // As in AdsConnect60, a failed open leaves 0 behind.
        result = 0;
        const auto object = ConnectionOf(connection);
        const std::string tableName(In(name));
        if (tableName.empty())
            Fail(AE_INVALID_ARGUMENT, "The table name is empty.");
        if (tableType != ADS_DEFAULT && tableType != ADS_ADT)
            Fail(AE_INVALID_ARGUMENT, "The table type " + std::to_string(tableType) + " is not supported.");
        // An exact comparison, so shared mode combined with another option is refused instead of
        // the extra option being silently dropped.
        if (options != ADS_SHARED)
            Fail(AE_INVALID_ARGUMENT, "The table options " + std::to_string(options) +
                                          " are not supported: tables open shared, for reading and writing.");
        std::filesystem::path file;
        // Stays empty when changes are permitted. Otherwise it carries the reason to the table, so
        // a user without the right to change a table does not fail at this point.
        std::string refusal;
        // A bare name is looked up in the dictionary, and so fails on a folder connection; a name
        // with a folder is taken as the path of the file itself.
        if (!HasFolder(tableName)) {
            if (!object->dictionary)
                Fail(AE_TABLE_NOT_IN_DICTIONARY, "The table \"" + tableName +
                                                     "\" is not in a data dictionary: the connection to " +
                                                     object->connectPath + " is a folder connection.");
            const auto entry = object->dictionary->FindTable(tableName);
            if (!entry)
                Fail(AE_TABLE_NOT_IN_DICTIONARY, "The table \"" + tableName +
                                                     "\" is not in the data dictionary " +
                                                     object->dictionary->File().string() + ".");
            const std::string path = (entry->file.empty() || HasFolder(entry->file.substr(0, 2)) ||
                                      entry->file[0] == '/' || entry->file[0] == '\\')
                                         ? entry->file
                                         : object->folder.string() + "/" + entry->file;
            const auto found = file_system::ResolveFile(path);
            if (!found)
                Fail(AE_FILE_NOT_FOUND, "The table file " + HostName(path) + " that the data dictionary " +
                                            object->dictionary->File().string() + " names for the table \"" +
                                            entry->name + "\" does not exist.");
            file = *found;
            // The dictionary's rights always apply: a client cannot waive them.
            if (!object->dictionary->MayChange(object->user, entry->name))
                refusal = "The user \"" + object->user + "\" has no right to change the table \"" +
                          entry->name + "\" of the data dictionary " + object->dictionary->File().string() +
                          ".";
        } else {
            const std::string path = WithExtension(tableName);
            const auto found = file_system::ResolveFile(path);
            if (!found)
                Fail(AE_FILE_NOT_FOUND, "The table file " + HostName(path) + " does not exist.");
            file = *found;
        }
        auto opened = std::make_shared<TableObject>();
        opened->connection = connection;
        // Built before the handle is made, so an exception while opening leaves neither a handle
        // nor an entry in the connection's list.
        opened->table = std::make_unique<engine::Table>(file, std::move(refusal));
        // One slot for each index of the table, with 0 meaning that its handle has not been
        // requested yet; IndexHandle relies on this size.
        opened->indexHandles.assign(opened->table->Schema().indexes.size(), 0);
        result = AddHandle(opened);
        object->tables.push_back(result);
    });
}

UNSIGNED32 AdsCloseTable(ADSHANDLE table) {
    return Call([&] {
        // Uses Find and not TargetOf, so that an index handle is refused here instead of closing
        // the table behind it.
        const auto object = Find(table);
        const auto* opened = object ? std::get_if<std::shared_ptr<TableObject>>(&*object) : nullptr;
        if (!opened)
            Fail(AE_INVALID_HANDLE, "The handle " + std::to_string(table) + " is not an open table.");
        const auto owner = Find((*opened)->connection);
        // Takes the table off the connection's list, so a later AdsDisconnect does not look for it
        // again.
        if (owner)
            if (const auto* connection = std::get_if<std::shared_ptr<ConnectionObject>>(&*owner))
                std::erase((*connection)->tables, table);
        // The local copy in `object` keeps the table alive past this line for the unlocking. If
        // that fails, the caller gets the error but the handle is already gone.
        CloseTable(table, *opened);
        (*opened)->table->UnlockAll(); // here, and not silently as the table is destroyed
    });
}

UNSIGNED32 AdsGetNumIndexes(ADSHANDLE table, UNSIGNED16* count) {
    return Call([&] {
        const Target target = TargetOf(table);
        Out(count, "the count") = static_cast<UNSIGNED16>(target->Schema().indexes.size());
    });
}

UNSIGNED32 AdsGetIndexHandleByOrder(ADSHANDLE table, UNSIGNED16 order, ADSHANDLE* index) {
    return Call([&] {
        ADSHANDLE& result = Out(index, "the index");
        const Target target = TargetOf(table);
        const auto count = target->Schema().indexes.size();
        // Callers count indexes from 1 and the engine's list from 0, so order 1 is position 0, and
        // order 0 is refused rather than wrapping around.
        if (order < 1 || order > count)
            Fail(AE_INDEX_NOT_FOUND, "The table file " + target->File() + " has no index number " +
                                         std::to_string(order) + " (it has " + std::to_string(count) + ").");
        result = IndexHandle(target.table, order - 1);
    });
}

UNSIGNED32 AdsGetIndexHandle(ADSHANDLE table, const char* indexName, ADSHANDLE* index) {
    return Call([&] {
        ADSHANDLE& result = Out(index, "the index");
        const Target target = TargetOf(table);
        const std::string wanted(In(indexName));
        const auto& indexes = target->Schema().indexes;
        for (std::size_t i = 0; i < indexes.size(); ++i) {
            // Names are compared without regard to case, and the first match wins; a null name is
            // searched for as an empty one.
            if (engine::EqualIgnoringCase(indexes[i].name, wanted)) {
                result = IndexHandle(target.table, static_cast<int>(i));
                // Leaves the body, not AdsGetIndexHandle itself; Call then returns AE_SUCCESS.
                return;
            }
        }
        Fail(AE_INDEX_NOT_FOUND, "The table file " + target->File() + " has no index \"" + wanted + "\".");
    });
}

UNSIGNED32 AdsGetIndexName(ADSHANDLE index, char* buffer, UNSIGNED16* length) {
    return Call([&] {
        const Target target = IndexOf(index);
        CopyOut(target->Schema().indexes[static_cast<std::size_t>(target.index)].name, buffer, length,
                "the index name");
    });
}

UNSIGNED32 AdsGetIndexExpr(ADSHANDLE index, char* buffer, UNSIGNED16* length) {
    return Call([&] {
        const Target target = IndexOf(index);
        const auto& schema = target->Schema();
        std::string expression;
        // Joins the field names in key order with semicolons: segments for "Chart Number" and
        // "Case Number" give "Chart Number;Case Number".
        for (const int segment : schema.indexes[static_cast<std::size_t>(target.index)].segments)
            expression +=
                (expression.empty() ? "" : ";") + schema.fields[static_cast<std::size_t>(segment)].name;
        CopyOut(expression, buffer, length, "the index expression");
    });
}

UNSIGNED32 AdsIsIndexDescending(ADSHANDLE index, UNSIGNED16* descending) {
    return Call([&] {
        const Target target = IndexOf(index);
        Out(descending, "the flag") =
            target->Schema().indexes[static_cast<std::size_t>(target.index)].descending;
    });
}

// Sets one end of the range, so limiting both ends takes two calls, one with ADS_TOP and one with
// ADS_BOTTOM.
UNSIGNED32 AdsSetScope(ADSHANDLE index, UNSIGNED16 scopeOption, const UNSIGNED8* key, UNSIGNED16 keyLength,
                       UNSIGNED16 dataType) {
    return Call([&] {
        const Target target = IndexOf(index);
        if (scopeOption != ADS_TOP && scopeOption != ADS_BOTTOM)
            Fail(AE_INVALID_ARGUMENT,
                 "The scope option " + std::to_string(scopeOption) + " is neither top nor bottom.");
        if (dataType != ADS_STRINGKEY)
            Fail(AE_INVALID_ARGUMENT, "The key data type " + std::to_string(dataType) + " is not supported.");
        if (!key)
            Fail(AE_INVALID_ARGUMENT, "The scope key is null.");
        // The key is built from its given length, so it needs no closing NUL and may hold zero
        // bytes.
        target->SetScope(target.index, scopeOption == ADS_TOP,
                         std::string(reinterpret_cast<const char*>(key), keyLength));
    });
}

UNSIGNED32 AdsClearScope(ADSHANDLE index, UNSIGNED16 scopeOption) {
    return Call([&] {
        const Target target = IndexOf(index);
        if (scopeOption != ADS_TOP && scopeOption != ADS_BOTTOM)
            Fail(AE_INVALID_ARGUMENT,
                 "The scope option " + std::to_string(scopeOption) + " is neither top nor bottom.");
        // Clears the named end and passes nothing about the other, so removing a whole range takes
        // two calls as well.
        target->ClearScope(target.index, scopeOption == ADS_TOP);
    });
}

// With a table handle this goes to the first record in record order, with an index handle to the
// first in that index's order. AdsGotoBottom and AdsSkip choose their order the same way.
UNSIGNED32 AdsGotoTop(ADSHANDLE handle) {
    return Call([&] {
        const Target target = TargetOf(handle);
        target->GotoTop(target.index);
    });
}

UNSIGNED32 AdsGotoBottom(ADSHANDLE handle) {
    return Call([&] {
        const Target target = TargetOf(handle);
        target->GotoBottom(target.index);
    });
}

UNSIGNED32 AdsSkip(ADSHANDLE handle, SIGNED32 records) {
    return Call([&] {
        const Target target = TargetOf(handle);
        target->Skip(target.index, records);
    });
}

UNSIGNED32 AdsAtBOF(ADSHANDLE handle, UNSIGNED16* bof) {
    // The right side of an assignment is evaluated first, so a bad handle is reported before a
    // null flag pointer. The other one-line getters behave alike.
    return Call([&] { Out(bof, "the flag") = TargetOf(handle)->AtBof(); });
}

UNSIGNED32 AdsAtEOF(ADSHANDLE handle, UNSIGNED16* eof) {
    return Call([&] { Out(eof, "the flag") = TargetOf(handle)->AtEof(); });
}

UNSIGNED32 AdsGotoRecord(ADSHANDLE table, UNSIGNED32 recordNumber) {
    return Call([&] { TargetOf(table)->GotoRecord(recordNumber); });
}

UNSIGNED32 AdsGetRecordNum(ADSHANDLE table, UNSIGNED32* recordNumber) {
    return Call([&] { Out(recordNumber, "the record number") = TargetOf(table)->RecordNumber(); });
}

UNSIGNED32 AdsGetRecordCount(ADSHANDLE handle, UNSIGNED16 filterOption, UNSIGNED32* count) {
    return Call([&] {
        UNSIGNED32& result = Out(count, "the count");
        const Target target = TargetOf(handle);
        // Scopes count only with an index handle and the ADS_RESPECTSCOPES bit together; in other
        // cases the count is asked for in record order, and other filter bits are ignored.
        const bool scoped =
            target.index != engine::Table::kRecordOrder && (filterOption & ADS_RESPECTSCOPES) != 0;
        result = target->RecordCount(scoped ? target.index : engine::Table::kRecordOrder);
    });
}

UNSIGNED32 AdsRefreshRecord(ADSHANDLE table) {
    return Call([&] { TargetOf(table)->Refresh(); });
}

UNSIGNED32 AdsGetNumFields(ADSHANDLE table, UNSIGNED16* count) {
    return Call(
        [&] { Out(count, "the count") = static_cast<UNSIGNED16>(TargetOf(table)->Schema().fields.size()); });
}

UNSIGNED32 AdsGetFieldName(ADSHANDLE table, UNSIGNED16 fieldNumber, char* buffer, UNSIGNED16* length) {
    return Call([&] {
        const Target target = TargetOf(table);
        const auto& fields = target->Schema().fields;
        // Field numbers start at 1, as index numbers do: in a table of 12 fields, 12 is the last
        // valid number and 0 is refused.
        if (fieldNumber < 1 || fieldNumber > fields.size())
            Fail(AE_FIELD_NOT_FOUND, "The table file " + target->File() + " has no field number " +
                                         std::to_string(fieldNumber) + ".");
        CopyOut(fields[fieldNumber - 1u].name, buffer, length, "the field name");
    });
}

UNSIGNED32 AdsGetFieldType(ADSHANDLE table, const char* field, UNSIGNED16* type) {
    return Call([&] {
        const Target target = TargetOf(table);
        UNSIGNED16& result = Out(type, "the type");
        // Maps the engine's kinds to the interface's constants. There is no default, so a kind
        // added to the engine needs a case here, or the caller's variable keeps its old value.
        switch (DefOf(target, FieldOf(target, field)).type.kind) {
        case engine::FieldKind::Character:
            result = ADS_STRING;
            break;
        case engine::FieldKind::Integer:
            result = ADS_INTEGER;
            break;
        case engine::FieldKind::ShortInt:
            result = ADS_SHORTINT;
            break;
        case engine::FieldKind::Logical:
            result = ADS_LOGICAL;
            break;
        case engine::FieldKind::Double:
            result = ADS_DOUBLE;
            break;
        case engine::FieldKind::Numeric:
            result = ADS_NUMERIC;
            break;
        case engine::FieldKind::Date:
            result = ADS_DATE;
            break;
        case engine::FieldKind::Time:
            result = ADS_TIME;
            break;
        }
    });
}

UNSIGNED32 AdsGetFieldLength(ADSHANDLE table, const char* field, UNSIGNED32* length) {
    return Call([&] {
        const Target target = TargetOf(table);
        Out(length, "the length") = DefOf(target, FieldOf(target, field)).type.length;
    });
}

UNSIGNED32 AdsIsEmpty(ADSHANDLE table, const char* field, UNSIGNED16* isNull) {
    return Call([&] {
        const Target target = TargetOf(table);
        Out(isNull, "the flag") = engine::IsNull(target->FieldValue(FieldOf(target, field)));
    });
}

UNSIGNED32 AdsGetString(ADSHANDLE table, const char* field, char* buffer, UNSIGNED32* length) {
    return Call([&] {
        const Target target = TargetOf(table);
        const int f = FieldOf(target, field);
        // The name in the last argument is a function, so its text is put together only when the
        // copy fails and not on each successful read.
        CopyOut(engine::ReadString(DefOf(target, f), target->FieldValue(f)), buffer, length,
                [&] { return "the field \"" + DefOf(target, f).name + "\""; });
    });
}

UNSIGNED32 AdsGetLong(ADSHANDLE table, const char* field, SIGNED32* value) {
    return Call([&] {
        const Target target = TargetOf(table);
        const int f = FieldOf(target, field);
        // The engine converts by the field's definition; where it throws because the value does
        // not fit the request, Call turns that into the error code.
        Out(value, "the value") = engine::ReadLong(DefOf(target, f), target->FieldValue(f));
    });
}

UNSIGNED32 AdsGetLogical(ADSHANDLE table, const char* field, UNSIGNED16* value) {
    return Call([&] {
        const Target target = TargetOf(table);
        const int f = FieldOf(target, field);
        Out(value, "the value") = engine::ReadLogical(DefOf(target, f), target->FieldValue(f));
    });
}

UNSIGNED32 AdsGetDouble(ADSHANDLE table, const char* field, double* value) {
    return Call([&] {
        const Target target = TargetOf(table);
        const int f = FieldOf(target, field);
        Out(value, "the value") = engine::ReadDouble(DefOf(target, f), target->FieldValue(f));
    });
}

UNSIGNED32 AdsSetString(ADSHANDLE table, const char* field, const char* value, UNSIGNED32 length) {
    return Call([&] {
        const Target target = TargetOf(table);
        const int f = FieldOf(target, field);
        // Tested after the field is found, so the message can name it. Null with length 0 is
        // accepted and stands for an empty text.
        if (!value && length != 0)
            Fail(AE_INVALID_ARGUMENT, "The value for the field \"" + DefOf(target, f).name + "\" is null.");
        // The value is converted before SetPending is reached, so a text the conversion rejects by
        // throwing leaves the pending values untouched.
        target->SetPending(
            f, engine::FromString(DefOf(target, f), std::string_view(value ? value : "", length)));
    });
}

UNSIGNED32 AdsSetLong(ADSHANDLE table, const char* field, SIGNED32 value) {
    return Call([&] {
        const Target target = TargetOf(table);
        const int f = FieldOf(target, field);
        target->SetPending(f, engine::FromLong(DefOf(target, f), value));
    });
}

UNSIGNED32 AdsSetLogical(ADSHANDLE table, const char* field, UNSIGNED16 value) {
    return Call([&] {
        const Target target = TargetOf(table);
        const int f = FieldOf(target, field);
        // Any nonzero number counts as true, so 2 is stored the same as 1.
        target->SetPending(f, engine::FromLogical(DefOf(target, f), value != 0));
    });
}

UNSIGNED32 AdsSetDouble(ADSHANDLE table, const char* field, double value) {
    return Call([&] {
        const Target target = TargetOf(table);
        const int f = FieldOf(target, field);
        target->SetPending(f, engine::FromDouble(DefOf(target, f), value));
    });
}

UNSIGNED32 AdsSetEmpty(ADSHANDLE table, const char* field) {
    return Call([&] {
        const Target target = TargetOf(table);
        // A default-made Value is handed over without a conversion, so this works alike for fields
        // of every type.
        target->SetPending(FieldOf(target, field), engine::Value());
    });
}

UNSIGNED32 AdsWriteRecord(ADSHANDLE table) {
    return Call([&] { TargetOf(table)->Write(); });
}

UNSIGNED32 AdsCancelUpdate(ADSHANDLE table) {
    return Call([&] { TargetOf(table)->CancelUpdate(); });
}

UNSIGNED32 AdsLockRecord(ADSHANDLE table, UNSIGNED32 recordNumber) {
    return Call([&] { TargetOf(table)->Lock(recordNumber); });
}

UNSIGNED32 AdsUnlockRecord(ADSHANDLE table, UNSIGNED32 recordNumber) {
    return Call([&] { TargetOf(table)->Unlock(recordNumber); });
}

UNSIGNED32 AdsIsRecordLocked(ADSHANDLE table, UNSIGNED32 recordNumber, UNSIGNED16* locked) {
    return Call([&] {
        const Target target = TargetOf(table);
        UNSIGNED16& result = Out(locked, "the flag");
        // Record number 0 stands for the current record.
        const UNSIGNED32 record = recordNumber != 0 ? recordNumber : target->RecordNumber();
        // If the current record number is 0 as well, there is no record to ask about and the
        // answer is 0, without a call to IsLocked.
        result = record != 0 && target->IsLocked(record);
    });
}

// Does not go through Call, since a failure recorded there would overwrite the very error being
// asked for. A null buffer is accepted with length 0, which lets a caller ask for the size first.
UNSIGNED32 AdsGetLastError(UNSIGNED32* errorCode, char* buffer, UNSIGNED16* length) {
    if (!errorCode || !length || (!buffer && *length != 0))
        return AE_INVALID_ARGUMENT; // the last error stays as it was
    // A text longer than the buffer is cut to it, and its whole length is given back.
    *errorCode = lastCode;
    // With a text of 50 bytes and a buffer of 20, 20 bytes are copied without a NUL, the length
    // comes back as 50 and the result is AE_BUFFER_TOO_SMALL.
    const std::size_t copied = std::min<std::size_t>(lastText.size(), *length);
    // Skips memcpy when the buffer may be null, because a null pointer is not allowed there even
    // for zero bytes.
    if (copied != 0)
        std::memcpy(buffer, lastText.data(), copied);
    // Has to come before the length is overwritten below, as *length still holds the buffer's size
    // here.
    if (copied < *length)
        buffer[copied] = '\0';
    const bool cut = copied < lastText.size();
    *length = static_cast<UNSIGNED16>(std::min<std::size_t>(lastText.size(), 0xFFFF));
    return cut ? AE_BUFFER_TOO_SMALL : AE_SUCCESS;
}
