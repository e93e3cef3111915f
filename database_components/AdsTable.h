#pragma once
// TAdsTable: a table of the client library, opened through its TAdsConnection: by its
// bare name on a dictionary connection (falling back to the free table in the table
// folder when the dictionary does not hold it), else as the free table in the table
// folder. It may be ordered by the index its IndexFieldNames name and held, as detail
// of a master dataset, to the master's key by a scope on that index. From Edit to Post
// the current record is locked in the database.

#include "DataSet.h"
#include "DataSource.h"

#include <cstdint>
#include <optional>
#include <string>

class TAdsConnection;

enum class TAdsRespectFilters { IGNORE_WHEN_COUNTING, RESPECT_WHEN_COUNTING };

struct TAdsTableOptions {
    // IGNORE_WHEN_COUNTING: RecordCount counts the whole table, scope or no scope.
    TAdsRespectFilters AdsFilterOptions = TAdsRespectFilters::IGNORE_WHEN_COUNTING;
};

class TAdsTable : public TDataSet {
public:
    explicit TAdsTable(TComponent* owner);
    ~TAdsTable() override;

    const std::string& TableName() const { return tableName_; }
    void SetTableName(std::string name);
    const std::string& DatabaseName() const { return databaseName_; }
    void SetDatabaseName(std::string name);
    TAdsConnection* AdsConnection() const { return connection_; }
    void SetAdsConnection(TAdsConnection* connection);

    // Field names joined by ";": the index whose segments are exactly these, or begin
    // with them, orders the table.
    const std::string& IndexFieldNames() const { return indexFieldNames_; }
    void SetIndexFieldNames(std::string names);
    TDataSource* MasterSource() const { return masterLink_.DataSource(); }
    void SetMasterSource(TDataSource* source);
    const std::string& MasterFields() const { return masterLink_.FieldNames(); }
    void SetMasterFields(std::string names);

    TAdsTableOptions& AdsTableOptions() { return options_; }
    bool StoreActive() const { return storeActive_; }

    // The name of the index that orders the open table; empty in record order.
    const std::string& ActiveIndexName() const { return activeIndexName_; }
    // The default index the dictionary names for this table, asked when the connection
    // was made; recorded only, since the order comes from IndexFieldNames or record order.
    const std::string& DictionaryDefaultIndex() const { return dictionaryDefaultIndex_; }

    void ReadProperty(TReader& reader, std::string_view name, const TStoredValue& value) override;
    void Loaded() override;

protected:
    std::vector<FieldDef> InternalOpen() override;
    void InternalClose() override;
    int InternalRecordCount() override;
    void InternalEdit() override;
    void InternalPost() override;
    void InternalCancel() override;

    bool CursorFirst() override;
    bool CursorLast() override;
    bool CursorNext() override;
    bool CursorPrior() override;
    bool CursorRefresh() override;
    std::uint64_t CursorBookmark() override;
    bool CursorGoto(std::uint64_t bookmark) override;
    void CursorClear() override;
    Variant CursorFieldValue(const TField& field) override;
    Variant CursorFieldValueOrDefault(const TField& field) override;
    bool CursorFieldIsNull(const TField& field) override;
    void CursorSetFieldValue(const TField& field, const Variant& value) override;

private:
    friend class TAdsConnection;
    void CheckInactive() const;
    TAdsConnection* ResolveConnection();
    void Check(std::uint32_t rc) const;
    std::uint64_t Navigation() const { return index_ ? index_ : table_; }
    bool OnRecord();
    void ChooseIndex();
    std::vector<FieldDef> ReadFieldDefs();
    std::string MasterKey() const;
    void ApplyScope(const std::string& key);
    void MasterChanged();
    Variant ReadValue(const TField& field); // the value of a field known not to be null

    std::string tableName_;
    std::string databaseName_;
    TAdsConnection* connection_ = nullptr;
    std::string indexFieldNames_;
    TMasterDataLink masterLink_;
    TAdsTableOptions options_;
    bool storeActive_ = true;
    bool openWhenLoaded_ = false;

    std::uint64_t table_ = 0; // the client library's table handle while open
    std::uint64_t index_ = 0; // the ordering index's handle, 0 in record order
    std::string activeIndexName_;
    std::optional<std::string> keyInForce_; // the master key the scope holds
    std::string dictionaryDefaultIndex_;
    bool justWritten_ = false;       // the current record was just written and read back
    std::uint32_t lockedRecord_ = 0; // the record the edit locked, until its post or cancel
};
