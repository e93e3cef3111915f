#pragma once
// TDataSource connects a dataset to the links that follow it (a detail table's master
// link); TDataLink is one such follower. A data source tells its links of every change
// of its dataset's current record, of a field set in it, and of its opening and closing.
// Neither owns the other: each detaches itself from the other when destroyed.

#include "Component.h"

#include <functional>
#include <string>
#include <vector>

class TDataSet;
class TDataSource;
class TField;

class TDataLink {
public:
    TDataLink() = default;
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;
    virtual ~TDataLink();

    TDataSource* DataSource() const { return dataSource_; }
    void SetDataSource(TDataSource* dataSource);
    TDataSet* DataSet() const;
    bool Active() const; // the source's dataset is open

    // The current record may have changed (a move, an edit, a post), or `field` was set.
    virtual void RecordChanged(TField* field) = 0;
    virtual void ActiveChanged() {}

private:
    friend class TDataSource;
    TDataSource* dataSource_ = nullptr;
};

class TDataSource : public TComponent {
public:
    explicit TDataSource(TComponent* owner);
    ~TDataSource() override;

    TDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(TDataSet* dataSet);

    void ReadProperty(TReader& reader, std::string_view name, const TStoredValue& value) override;

private:
    friend class TDataLink;
    friend class TDataSet;
    void RecordChanged(TField* field);
    void ActiveChanged();

    TDataSet* dataSet_ = nullptr;
    std::vector<TDataLink*> links_;
};

// The link of a detail dataset to its master: the master's key fields by name, and a
// callback run whenever the master's record or one of those fields may have changed.
class TMasterDataLink : public TDataLink {
public:
    const std::string& FieldNames() const { return fieldNames_; }
    void SetFieldNames(std::string names) { fieldNames_ = std::move(names); }

    std::function<void()> OnMasterChange;
    std::function<void()> OnMasterDisable; // the master closed

    void RecordChanged(TField* field) override;
    void ActiveChanged() override;

private:
    std::string fieldNames_;
};
