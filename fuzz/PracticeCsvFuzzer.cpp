// libFuzzer entry for the practice tool's CSV import ("dorvina-practice import"): the input is
// imported into a real, empty appointment table. An import either takes every row or fails with
// the tool's error and leaves the table empty; a crash, a leak, a hang or a half import is a
// finding. The tool's own source is compiled in, its main renamed, so that the code fuzzed is
// the code shipped.

#define main dorvina_practice_main
#include "PracticeTool.cpp"
#undef main

#include <cstdlib>
#include <sqlite3.h>
#include <unistd.h>

namespace {

struct Practice {
    fs::path folder;
    fs::path csv;
    std::streambuf* savedOut = nullptr;
    std::ostringstream discarded;

    Practice() {
        std::string pattern = (fs::temp_directory_path() / "practice-csv-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        folder = fs::path(pattern) / "practice";
        csv = fs::path(pattern) / "input.csv";
        engine::CreatePractice(folder, false, {});
        savedOut = std::cout.rdbuf(discarded.rdbuf()); // the tool's "Imported N rows" line
    }
    ~Practice() {
        std::cout.rdbuf(savedOut);
        std::error_code ignored;
        fs::remove_all(folder.parent_path(), ignored);
    }

    long long Rows() {
        engine::Database db(folder / engine::kAppointmentFile, engine::Database::Mode::ReadWrite);
        engine::Statement count = db.Prepare("SELECT count(*) FROM OHAPP");
        count.Step();
        return count.ColumnInt(0);
    }
    void Empty() {
        engine::Database db(folder / engine::kAppointmentFile, engine::Database::Mode::ReadWrite);
        db.Exec("DELETE FROM OHAPP");
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Practice practice;
    {
        std::ofstream out(practice.csv, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    bool imported = true;
    try {
        Import(practice.folder, engine::kAppointmentFile, practice.csv.string());
    } catch (const engine::Error&) {
        imported = false;
    } catch (const engine::SqliteError&) {
        imported = false;
    }
    const long long rows = practice.Rows();
    if (!imported && rows != 0)
        std::abort(); // a failed import left rows behind
    if (rows != 0)
        practice.Empty();
    return 0;
}
