#pragma once
// TDataSet: a cursor over a table's records with end and beginning flags, an optional
// filter predicate asked of each record a move reads, edit and post of the current
// record, and notification of the data sources that follow it.
//
// A subclass supplies the cursor (Internal... and Cursor... members); this class owns
// the moves' rules: which records they read, when the filter is asked (once for every
// record a scan reads, never for a record it only returns to), and where each move or
// failure leaves the cursor. It keeps no record of its own: the subclass's cursor holds
// the one current record.

#include "Component.h"
#include "Field.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TDataSource;

enum class TDataSetState { dsInactive, dsBrowse, dsEdit };

using TFilterRecordEvent = std::function<void(TDataSet* DataSet, bool& Accept)>;

class TDataSet : public TComponent {
public:
    explicit TDataSet(TComponent* owner);
    ~TDataSet() override;

    bool Active() const { return state_ != TDataSetState::dsInactive; }
    void SetActive(bool active);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    TDataSetState State() const { return state_; }

    void First();
    void Last();
    void Next();
    void Prior();
    bool Bof() const;
    bool Eof() const;
    bool IsEmpty() const;

    // The database's count; what it counts is the subclass's. Fails on a closed dataset.
    int RecordCount();

    // Looked up anew at each call, letters compared without regard to case.
    TField* FieldByName(std::string_view fieldName) const;
    TField* FindField(std::string_view fieldName) const; // nullptr when missing
    int FieldCount() const { return static_cast<int>(fields_.size()); }
    TField* Fields(int index) const { return fields_.at(static_cast<std::size_t>(index)).get(); }

    void Edit();
    void Post();
    void Cancel();

    bool Filtered() const { return filtered_; }
    void SetFiltered(bool filtered);
    const TFilterRecordEvent& OnFilterRecord() const { return onFilterRecord_; }
    void SetOnFilterRecord(TFilterRecordEvent handler) { onFilterRecord_ = std::move(handler); }

    // Used by TField. With nullAsDefault a null reads as its type's empty value (0, false,
    // "") for a caller that cannot tell the two apart, which may spare the subclass a test.
    Variant GetFieldValue(const TField& field, bool nullAsDefault = false);
    bool GetFieldIsNull(const TField& field);
    void SetFieldValue(const TField& field, const Variant& value);
    void CheckEditing() const;

protected:
    // Opens the cursor and returns its fields' descriptions; throws and leaves nothing
    // open on failure.
    struct FieldDef {
        std::string name;
        TFieldType type;
        int size;
    };
    virtual std::vector<FieldDef> InternalOpen() = 0;
    virtual void InternalClose() = 0; // never throws
    virtual int InternalRecordCount() = 0;
    // Lock and read the current record again; throws without a lock held on failure, unless
    // the release itself was refused, which the failure then says.
    virtual void InternalEdit() = 0;
    // Write the pending change and release the lock; throws with both kept on failure, and
    // with the lock kept when only its release was refused.
    virtual void InternalPost() = 0;
    // Drop the pending change and release the lock; throws when the release is refused.
    virtual void InternalCancel() = 0;

    // Cursor moves: true when the cursor now stands on a record the database shows.
    virtual bool CursorFirst() = 0;
    virtual bool CursorLast() = 0;
    virtual bool CursorNext() = 0;
    virtual bool CursorPrior() = 0;
    virtual bool CursorRefresh() = 0; // read the current record again
    // A bookmark of the current record, and the return to it without a filter test.
    virtual std::uint64_t CursorBookmark() = 0;
    virtual bool CursorGoto(std::uint64_t bookmark) = 0; // false: the record is gone
    virtual void CursorClear() = 0;                      // no current record; never throws
    virtual Variant CursorFieldValue(const TField& field) = 0;
    // The value with a null read as the type's empty value; by default CursorFieldValue's.
    virtual Variant CursorFieldValueOrDefault(const TField& field) { return CursorFieldValue(field); }
    virtual bool CursorFieldIsNull(const TField& field) { return CursorFieldValue(field).IsNull(); }
    virtual void CursorSetFieldValue(const TField& field, const Variant& value) = 0;

    // After the cursor was repositioned by the subclass itself (a new scope): move to
    // the first record through the filter, as First does.
    void Resync();
    // The same move, made only when it is first needed: before any look at the cursor
    // (flags, fields, count) or move from it; a First or Last takes its place. Until
    // then the dataset reads nothing.
    void ResyncLater() { placeFirst_ = true; }
    // Tells the data sources that follow this dataset of a change.
    void DataChanged(TField* field = nullptr);
    void CheckActive() const;
    // "<Name>: <message>" as an EDatabaseError.
    [[noreturn]] void Fail(std::string_view message) const;

private:
    friend class TDataSource;
    void AddDataSource(TDataSource* dataSource) { dataSources_.push_back(dataSource); }
    void RemoveDataSource(TDataSource* dataSource);
    void ActiveChanged();

    void DoOpen();
    void DoClose();
    bool Accepts();
    bool Scan(bool onRecord, int direction);
    void Step(int direction);
    void MoveFirst();
    void LeaveNoRecord();
    // Runs a cursor move; a failed read leaves no current record, and the failure goes on.
    template <class Move> void Moving(Move move) {
        try {
            move();
        } catch (...) {
            LeaveNoRecord();
            throw;
        }
    }
    void RefreshThroughFilter();
    void Place() const; // completes a pending ResyncLater

    TDataSetState state_ = TDataSetState::dsInactive;
    bool bof_ = true;
    bool eof_ = true;
    bool hasRecord_ = false;  // a current record stands under the cursor
    bool placeFirst_ = false; // a move to the first record is owed (ResyncLater)
    bool filtered_ = false;
    TFilterRecordEvent onFilterRecord_;
    std::vector<std::unique_ptr<TField>> fields_;
    std::vector<TDataSource*> dataSources_;
};
