/*
 * Drives one table of the client library as a dataset: it opens the table, picks an index,
 * describes the fields, moves the cursor, and reads and writes the current record. Opening runs in
 * a fixed order: connection, table handle, index, field list, then the scope of a detail table,
 * which is set on the chosen index. Later a change in the master moves that scope and has the
 * position found again. An edit locks its record by number, and posting or cancelling releases
 * that same number. Failed library calls become exceptions carrying the component's name, except
 * while closing.
 */
#include "AdsTable.h"

#include "AdsClient.h"
#include "AdsConnection.h"
#include "AdsError.h"
#include "DatabaseError.h"
#include "StoredDescription.h"
#include "Text.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace {

// A column type not listed becomes ftUnknown and does not stop the table from opening; ReadValue
// then reads such a column as text.
TFieldType FieldTypeOf(UNSIGNED16 adsType) {
    switch (adsType) {
    case ADS_LOGICAL:
        return TFieldType::ftBoolean;
    case ADS_NUMERIC:
    case ADS_DOUBLE:
        return TFieldType::ftFloat;
    case ADS_DATE:
        return TFieldType::ftDate;
    case ADS_STRING:
        return TFieldType::ftString;
    case ADS_INTEGER:
        return TFieldType::ftInteger;
    case ADS_SHORTINT:
        return TFieldType::ftSmallint;
    default:
        return TFieldType::ftUnknown;
    }
}

// A text the client library hands back through a buffer and a length, grown once when
// the first buffer is too small.
template <class Call> UNSIGNED32 ReadText(std::size_t size, std::string& out, Call call) {
    // The second try happens only when the library asks for more than it was given. With size 128
    // the first buffer holds 129 bytes; if the answer is 200, the second holds 201. `out` changes
    // only on success, so a failed read leaves the caller's text as it was.
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::string buffer(size + 1, '\0');
        UNSIGNED32 capacity = static_cast<UNSIGNED32>(buffer.size());
        const UNSIGNED32 rc = call(buffer.data(), &capacity);
        if (rc == AE_BUFFER_TOO_SMALL && attempt == 0 && capacity >= buffer.size()) {
            size = capacity;
            continue;
        }
        if (rc != AE_SUCCESS)
            return rc;
        // The library reports how much it wrote; cutting to that drops the zero filling that would
        // otherwise become part of the text.
        buffer.resize(std::min<std::size_t>(capacity, buffer.size()));
        out = std::move(buffer);
        return AE_SUCCESS;
    }
    return AE_BUFFER_TOO_SMALL;
}

} // namespace

// The master link reports through this callback, and MasterChanged decides whether the scope has
// to move.
TAdsTable::TAdsTable(TComponent* owner) : TDataSet(owner) {
    masterLink_.OnMasterChange = [this] {
        MasterChanged();
    };
}

// Closes first and unbinds afterwards, so that the connection keeps no pointer to a destroyed
// table. If the connection was destroyed earlier, its destructor has already set connection_ to
// null and there is nothing to unbind.
TAdsTable::~TAdsTable() {
    try {
        Close();
    } catch (...) {
        // A follower's failure while this table closes cannot be reported from a destructor.
    }
    if (connection_)
        connection_->Unbind(this);
}

void TAdsTable::Check(std::uint32_t rc) const {
    ads_detail::Check(rc, this);
}

// Guards the settings that InternalOpen reads. Changed on an open table, they would no longer
// agree with the handle, index and scope already in use.
void TAdsTable::CheckInactive() const {
    if (Active())
        throw EDatabaseError(ComponentMessage(this, "Cannot perform this operation on an open dataset"));
}

void TAdsTable::SetTableName(std::string name) {
    CheckInactive();
    tableName_ = std::move(name);
}

void TAdsTable::SetDatabaseName(std::string name) {
    CheckInactive();
    databaseName_ = std::move(name);
}

// The connection closes the tables in its list when it disconnects, so a table must stand in the
// list of its present connection and no other. Null is accepted and leaves the table unbound.
void TAdsTable::SetAdsConnection(TAdsConnection* connection) {
    CheckInactive();
    if (connection_ == connection)
        return;
    if (connection_)
        connection_->Unbind(this);
    connection_ = connection;
    if (connection_)
        connection_->Bind(this);
}

void TAdsTable::SetIndexFieldNames(std::string names) {
    CheckInactive();
    indexFieldNames_ = std::move(names);
}

void TAdsTable::SetMasterSource(TDataSource* source) {
    CheckInactive();
    masterLink_.SetDataSource(source);
}

void TAdsTable::SetMasterFields(std::string names) {
    CheckInactive();
    masterLink_.SetFieldNames(std::move(names));
}

// A connection set directly wins over DatabaseName. A name is looked up among the owner's
// components, and the connection found is bound and kept, so later opens skip the search. Without
// a connection, a name or an owner the result is null, which InternalOpen reports.
TAdsConnection* TAdsTable::ResolveConnection() {
    if (!connection_ && !databaseName_.empty() && Owner()) {
        if (auto* named = dynamic_cast<TAdsConnection*>(Owner()->FindComponent(databaseName_)))
            SetAdsConnection(named);
        else
            throw EADSDatabaseError(
                0, ComponentMessage(this, "The DatabaseName " + databaseName_ + " names no TAdsConnection"));
    }
    return connection_;
}

std::vector<TDataSet::FieldDef> TAdsTable::InternalOpen() {
    // The settings are tested before Connect, so a missing one is reported without a login being
    // tried. A connection whose path is empty gives an empty folder and ends in the same message
    // as no connection.
    TAdsConnection* connection = ResolveConnection();
    const std::string folder = connection ? connection->TableFolder() : std::string();
    if (folder.empty())
        throw EADSDatabaseError(0, ComponentMessage(this,
                                                    "One of the DatabaseName property or the AdsConnection "
                                                    "property must have a value."));
    if (tableName_.empty())
        throw EADSDatabaseError(0, ComponentMessage(this, "Missing TableName property"));
    connection->Connect();

    // For the connect path "C:\data\x.add" and the table "cases" this is "C:\data\cases".
    const std::string freeTable = folder + "\\" + tableName_;
    auto open = [&](const std::string& name, UNSIGNED16 type, ADSHANDLE* handle) {
        return AdsOpenTable(connection->ConnectionHandle(), name.c_str(), nullptr, type, ADS_ANSI,
                            ADS_PROPRIETARY_LOCKING, ADS_CHECKRIGHTS, ADS_SHARED, handle);
    };
    ADSHANDLE handle = 0;
    UNSIGNED32 rc = 0;
    // A dictionary is asked for the bare table name first. Only the answer that it does not hold
    // the table leads to the file in the folder; another failure, such as refused rights, is kept
    // and raised by the Check below.
    if (connection->IsDictionaryConn()) {
        rc = open(tableName_, ADS_DEFAULT, &handle);
        if (rc == AE_TABLE_NOT_IN_DICTIONARY)
            rc = open(freeTable, ADS_ADT, &handle);
    } else {
        rc = open(freeTable, ADS_ADT, &handle);
    }
    Check(rc);
    // Stored before the steps that can fail, because InternalClose releases the handle through
    // this member.
    table_ = handle;
    try {
        ChooseIndex();
        std::vector<FieldDef> defs = ReadFieldDefs();
        keyInForce_.reset();
        if (masterLink_.DataSource()) {
            // The scope is set on an index, so a detail table cannot work without one.
            if (!index_)
                throw EADSDatabaseError(0, ComponentMessage(this, "A detail table needs IndexFieldNames"));
            // MasterKey looks the whole text up as a single field name, so a list such as "A;B"
            // has to be refused here.
            if (masterLink_.FieldNames().find(';') != std::string::npos)
                throw EADSDatabaseError(0, ComponentMessage(this, "Only one master field is supported: " +
                                                                      masterLink_.FieldNames()));
            // With the master closed the table opens unscoped and keyInForce_ stays empty, so the
            // first key MasterChanged sees is applied whatever it is.
            if (masterLink_.Active())
                ApplyScope(MasterKey());
        }
        return defs;
    } catch (...) {
        // The exception already holds the library's text, so the calls made while closing cannot
        // replace it.
        InternalClose();
        throw;
    }
}

void TAdsTable::InternalClose() {
    // Drops a pending change and this handle's locks. A close never fails (it runs from
    // destructors and from the connection closing all its tables), so a refused release,
    // which the library reports, cannot be passed on here.
    if (table_)
        AdsCloseTable(table_);
    // With the handles at zero a repeated close skips the library call, CursorClear does nothing
    // and MasterChanged returns at once. The key and the written mark are dropped too, or they
    // would be taken as true of the next table opened.
    table_ = 0;
    lockedRecord_ = 0;
    index_ = 0;
    activeIndexName_.clear();
    keyInForce_.reset();
    justWritten_ = false;
}

// First an index whose segments are exactly the index fields, then one that begins
// with them; never a descending one; letters compared without regard to case.
void TAdsTable::ChooseIndex() {
    index_ = 0;
    activeIndexName_.clear();
    if (indexFieldNames_.empty())
        return;
    UNSIGNED16 count = 0;
    Check(AdsGetNumIndexes(table_, &count));
    struct Candidate {
        ADSHANDLE handle;
        std::string fields;
    };
    std::vector<Candidate> candidates;
    // The library numbers indexes from 1, and candidates keep that order, so of two that fit
    // equally well the lower number wins.
    for (UNSIGNED16 order = 1; order <= count; ++order) {
        ADSHANDLE index = 0;
        Check(AdsGetIndexHandleByOrder(table_, order, &index));
        UNSIGNED16 descending = 0;
        Check(AdsIsIndexDescending(index, &descending));
        std::string fields;
        // This call takes a 16-bit length where ReadText works with 32 bits. The length is copied
        // back even on failure, since ReadText needs the wanted size to grow its buffer.
        Check(ReadText(256, fields, [&](char* buffer, UNSIGNED32* length) {
            UNSIGNED16 size = static_cast<UNSIGNED16>(std::min<UNSIGNED32>(*length, 0xFFFF));
            const UNSIGNED32 rc = AdsGetIndexExpr(index, buffer, &size);
            *length = size;
            return rc;
        }));
        if (!descending)
            candidates.push_back({index, fields});
    }
    // The added ";" makes the match end at a whole segment: "CHART" accepts "Chart;Date" but not
    // "ChartNo;Date".
    const std::string prefix = indexFieldNames_ + ";";
    auto pick = [&](auto fits) {
        return std::find_if(candidates.begin(), candidates.end(), fits);
    };
    auto chosen = pick([&](const Candidate& c) { return SameText(c.fields, indexFieldNames_); });
    // An index with further segments is a second choice: it still sorts by the wanted fields
    // first, and then by segments that were not asked for.
    if (chosen == candidates.end())
        chosen = pick([&](const Candidate& c) {
            return c.fields.size() > prefix.size() &&
                   SameText(std::string_view(c.fields).substr(0, prefix.size()), prefix);
        });
    if (chosen == candidates.end())
        throw EADSDatabaseError(0,
                                ComponentMessage(this, "Not a valid index field name:" + indexFieldNames_));
    index_ = chosen->handle;
    // Passes straight into the member, which was cleared above and so stays empty if the read
    // fails.
    Check(ReadText(128, activeIndexName_, [&](char* buffer, UNSIGNED32* length) {
        UNSIGNED16 size = static_cast<UNSIGNED16>(std::min<UNSIGNED32>(*length, 0xFFFF));
        const UNSIGNED32 rc = AdsGetIndexName(index_, buffer, &size);
        *length = size;
        return rc;
    }));
}

std::vector<TDataSet::FieldDef> TAdsTable::ReadFieldDefs() {
    UNSIGNED16 count = 0;
    Check(AdsGetNumFields(table_, &count));
    std::vector<FieldDef> defs;
    // Fields are numbered from 1. The number serves only to get the name; type and length are then
    // asked for by name, as the value reads do later.
    for (UNSIGNED16 number = 1; number <= count; ++number) {
        std::string name;
        Check(ReadText(128, name, [&](char* buffer, UNSIGNED32* length) {
            UNSIGNED16 size = static_cast<UNSIGNED16>(std::min<UNSIGNED32>(*length, 0xFFFF));
            const UNSIGNED32 rc = AdsGetFieldName(table_, number, buffer, &size);
            *length = size;
            return rc;
        }));
        UNSIGNED16 type = 0;
        Check(AdsGetFieldType(table_, name.c_str(), &type));
        UNSIGNED32 length = 0;
        Check(AdsGetFieldLength(table_, name.c_str(), &length));
        const TFieldType fieldType = FieldTypeOf(type);
        // The length is kept for text fields only, as TField::Size() promises; ReadValue uses it
        // to size its first buffer.
        defs.push_back({name, fieldType, fieldType == TFieldType::ftString ? static_cast<int>(length) : 0});
    }
    return defs;
}

// The master's key as text without trailing blanks; the master's field is looked up anew.
std::string TAdsTable::MasterKey() const {
    return masterLink_.DataSet()->FieldByName(masterLink_.FieldNames())->AsString();
}

// Holds the table to `key` in the first segment of its index, from the top and the bottom;
// the engine compares it as the field compares, so "A" never takes in the chart "AB".
void TAdsTable::ApplyScope(const std::string& key) {
    const auto* bytes = reinterpret_cast<const UNSIGNED8*>(key.data());
    const auto length = static_cast<UNSIGNED16>(std::min<std::size_t>(key.size(), 0xFFFF));
    // Top and bottom get the same key, which narrows the range to the records matching it.
    Check(AdsSetScope(index_, ADS_TOP, bytes, length, ADS_STRINGKEY));
    Check(AdsSetScope(index_, ADS_BOTTOM, bytes, length, ADS_STRINGKEY));
    // Set last, so that a key the library refused is never recorded as the one in force.
    keyInForce_ = key;
}

void TAdsTable::MasterChanged() {
    // A table that is closed, busy with something other than browsing, or without an index keeps
    // its scope as it is.
    if (State() != TDataSetState::dsBrowse || !index_)
        return;
    const std::string key = MasterKey();
    // Moving the master from chart "100" to another record of chart "100" ends here; moving to
    // "200" goes on to set the new scope. An empty keyInForce_ never counts as equal, not even to
    // an empty key.
    if (keyInForce_ && *keyInForce_ == key)
        return; // same chart: the scope and the position stay
    // The scope must move before followers are told, or they would read records of the previous
    // chart.
    ApplyScope(key);
    ResyncLater(); // to the first case of the new chart, once the table is next used
    DataChanged();
}

int TAdsTable::InternalRecordCount() {
    UNSIGNED32 count = 0;
    // Ignoring filters asks the table itself for its count; otherwise the count respects the
    // scope, so a detail table counts the records of its master's key.
    if (options_.AdsFilterOptions == TAdsRespectFilters::IGNORE_WHEN_COUNTING)
        Check(AdsGetRecordCount(table_, ADS_IGNOREFILTERS, &count));
    else
        Check(AdsGetRecordCount(Navigation(), ADS_RESPECTSCOPES, &count));
    // The library counts in unsigned 32 bits; a count above INT_MAX is held there instead of
    // turning negative.
    return static_cast<int>(std::min<UNSIGNED32>(count, INT_MAX));
}

// The lock is taken and released by the record's number: when the record read again is
// gone (another user deleted it), there is no current record to release it by, and SQLite
// gives that number to the next new record.
void TAdsTable::InternalEdit() {
    UNSIGNED32 record = 0;
    Check(AdsGetRecordNum(table_, &record));
    // The lock comes before the refresh, so the values being edited are read when other users can
    // no longer change them.
    Check(AdsLockRecord(table_, record));
    const UNSIGNED32 rc = AdsRefreshRecord(table_);
    if (rc != AE_SUCCESS) {
        // The library keeps only its last failure, so this text is taken before the unlock call
        // can overwrite it.
        const EADSDatabaseError refused = ads_detail::Error(rc, this);
        if (const UNSIGNED32 unlock = AdsUnlockRecord(table_, record); unlock != AE_SUCCESS) {
            // The lock stays (until the table closes): both failures are told.
            throw EADSDatabaseError(unlock, refused.Message() + " " + ads_detail::LastErrorText(unlock));
        }
        throw refused;
    }
    // Remembered only after the refresh succeeded; a nonzero number tells InternalCancel that
    // there is a lock to release.
    lockedRecord_ = record;
}

void TAdsTable::InternalPost() {
    Check(AdsWriteRecord(table_)); // refused: the change and the lock stay
    // If the release is refused, lockedRecord_ keeps its number and the written mark is not set,
    // although the record itself has been written.
    Check(AdsUnlockRecord(table_, lockedRecord_));
    lockedRecord_ = 0;
    // The write has read the record back from the database (and with no change to write,
    // the edit read it under the lock): the refresh that follows a post needs no read.
    justWritten_ = true;
}

void TAdsTable::InternalCancel() {
    // The pending change is dropped while the record is still locked; the lock goes afterwards.
    Check(AdsCancelUpdate(table_));
    if (lockedRecord_ != 0) {
        Check(AdsUnlockRecord(table_, lockedRecord_)); // refused: the lock stays, and is told
        lockedRecord_ = 0;
    }
}

// The cursor moves share this test: true means there is a current record. Standing at either end
// mark, as in an empty table, gives false and not an exception.
bool TAdsTable::OnRecord() {
    UNSIGNED16 eof = 0;
    UNSIGNED16 bof = 0;
    Check(AdsAtEOF(Navigation(), &eof));
    Check(AdsAtBOF(Navigation(), &bof));
    return !eof && !bof;
}

bool TAdsTable::CursorFirst() {
    Check(AdsGotoTop(Navigation()));
    return OnRecord();
}

bool TAdsTable::CursorLast() {
    Check(AdsGotoBottom(Navigation()));
    return OnRecord();
}

bool TAdsTable::CursorNext() {
    Check(AdsSkip(Navigation(), 1));
    return OnRecord();
}

bool TAdsTable::CursorPrior() {
    Check(AdsSkip(Navigation(), -1));
    return OnRecord();
}

bool TAdsTable::CursorRefresh() {
    // The mark saves one read and is cleared as it is tested, so the refresh after that goes to
    // the database again.
    if (std::exchange(justWritten_, false))
        return OnRecord();
    const UNSIGNED32 rc = AdsRefreshRecord(table_);
    // The record may have been deleted by another user; that is an ordinary outcome for the
    // caller, not an error.
    if (rc == AE_NO_CURRENT_RECORD)
        return false;
    Check(rc);
    return OnRecord();
}

// The bookmark is the record's number, so it does not depend on the index in use. It fits 32 bits,
// and CursorGoto loses nothing when it narrows the value again.
std::uint64_t TAdsTable::CursorBookmark() {
    UNSIGNED32 record = 0;
    Check(AdsGetRecordNum(table_, &record));
    return record;
}

bool TAdsTable::CursorGoto(std::uint64_t bookmark) {
    Check(AdsGotoRecord(table_, static_cast<UNSIGNED32>(bookmark)));
    return OnRecord();
}

void TAdsTable::CursorClear() {
    if (table_)
        AdsGotoRecord(table_, 0); // 0 never fails: it only leaves the record
}

bool TAdsTable::CursorFieldIsNull(const TField& field) {
    UNSIGNED16 isNull = 0;
    Check(AdsIsEmpty(table_, field.FieldName().c_str(), &isNull));
    return isNull != 0;
}

Variant TAdsTable::CursorFieldValue(const TField& field) {
    // Tested first because the value read alone cannot tell a null integer from a stored 0.
    if (CursorFieldIsNull(field))
        return Variant();
    return ReadValue(field);
}

// The client library reads a null text as "", a null integer as 0 and a null logical as
// false: for those one call reads the value, with no null test before it.
Variant TAdsTable::CursorFieldValueOrDefault(const TField& field) {
    switch (field.DataType()) {
    case TFieldType::ftString:
    case TFieldType::ftInteger:
    case TFieldType::ftSmallint:
    case TFieldType::ftBoolean:
        return ReadValue(field);
    case TFieldType::ftFloat:
    case TFieldType::ftDate:
    case TFieldType::ftUnknown:
        break;
    }
    return CursorFieldValue(field);
}

// Makes no null test of its own; the callers either test first or accept the library's empty
// value.
Variant TAdsTable::ReadValue(const TField& field) {
    const char* name = field.FieldName().c_str();
    switch (field.DataType()) {
    case TFieldType::ftInteger:
    case TFieldType::ftSmallint: {
        SIGNED32 value = 0;
        Check(AdsGetLong(table_, name, &value));
        return Variant(static_cast<std::int64_t>(value));
    }
    case TFieldType::ftFloat: {
        double value = 0;
        Check(AdsGetDouble(table_, name, &value));
        return Variant(value);
    }
    case TFieldType::ftBoolean: {
        UNSIGNED16 value = 0;
        Check(AdsGetLogical(table_, name, &value));
        // The comparison makes a real bool; the bare 16-bit number would be stored as an integer
        // Variant.
        return Variant(value != 0);
    }
    case TFieldType::ftString:
    case TFieldType::ftDate:
    case TFieldType::ftUnknown:
        break;
    }
    std::string text;
    // Dates and unknown types have size 0 and start with room for 64 characters, as does a text
    // field of 10; one of 200 starts with 200. ReadText grows the buffer if that falls short.
    Check(ReadText(
        static_cast<std::size_t>(std::max(field.Size(), 64)), text,
        [&](char* buffer, UNSIGNED32* length) { return AdsGetString(table_, name, buffer, length); }));
    return Variant(std::move(text));
}

// The value's kind, not the field's type, selects the library call, so the caller must already
// have brought the value to a kind the column takes, with integers inside the 32-bit range. The
// change stays pending until InternalPost writes it.
void TAdsTable::CursorSetFieldValue(const TField& field, const Variant& value) {
    const char* name = field.FieldName().c_str();
    switch (value.VarType()) {
    case TVarType::varNull:
        Check(AdsSetEmpty(table_, name));
        break;
    case TVarType::varInteger:
        Check(AdsSetLong(table_, name, static_cast<SIGNED32>(value.Integer())));
        break;
    case TVarType::varDouble:
        Check(AdsSetDouble(table_, name, value.Double()));
        break;
    case TVarType::varBoolean:
        Check(AdsSetLogical(table_, name, value.Boolean() ? 1 : 0));
        break;
    case TVarType::varString:
        Check(AdsSetString(table_, name, value.String().c_str(),
                           static_cast<UNSIGNED32>(value.String().size())));
        break;
    }
}

void TAdsTable::ReadProperty(TReader& reader, std::string_view name, const TStoredValue& value) {
    if (name == "TableName") {
        SetTableName(value.AsString(name));
    } else if (name == "DatabaseName") {
        SetDatabaseName(value.AsString(name));
    } else if (name == "AdsConnection") {
        reader.Reference(name, value, [this](TComponent* target) {
            // A stored reference can name a component of another class, so the class is tested
            // before binding.
            auto* connection = dynamic_cast<TAdsConnection*>(target);
            if (!connection)
                throw Exception(Name() + ".AdsConnection: " + target->Name() + " is not a TAdsConnection");
            SetAdsConnection(connection);
        });
    } else if (name == "Filtered") {
        SetFiltered(value.AsBoolean(name));
    } else if (name == "OnFilterRecord") {
        SetOnFilterRecord(reader.Method<TFilterRecordEvent>(name, value));
    } else if (name == "AdsTableOptions.AdsFilterOptions") {
        const std::string& id = value.AsIdentifier(name);
        if (id == "IGNORE_WHEN_COUNTING")
            options_.AdsFilterOptions = TAdsRespectFilters::IGNORE_WHEN_COUNTING;
        else if (id == "RESPECT_WHEN_COUNTING")
            options_.AdsFilterOptions = TAdsRespectFilters::RESPECT_WHEN_COUNTING;
        else
            throw Exception("AdsFilterOptions has no value " + id);
    } else if (name == "StoreActive") {
        storeActive_ = value.AsBoolean(name);
    } else if (name == "IndexFieldNames") {
        SetIndexFieldNames(value.AsString(name));
    } else if (name == "MasterFields") {
        SetMasterFields(value.AsString(name));
    } else if (name == "MasterSource") {
        reader.Reference(name, value, [this](TComponent* target) {
            auto* source = dynamic_cast<TDataSource*>(target);
            if (!source)
                throw Exception(Name() + ".MasterSource: " + target->Name() + " is not a TDataSource");
            SetMasterSource(source);
        });
    } else if (name == "Active") {
        // Only noted here, because the connection, table name or index fields may not have been
        // read yet; Loaded does the opening.
        openWhenLoaded_ = value.AsBoolean(name);
    } else if (name == "Left" || name == "Top") {
        value.AsInteger(name); // designer position only
    } else {
        TComponent::ReadProperty(reader, name, value);
    }
}

void TAdsTable::Loaded() {
    // Opening also makes the connection if needed, and Connect returns at once when one exists, so
    // it does not matter which of the two components is loaded first.
    if (openWhenLoaded_)
        Open();
}
