// Cost of one move of the engine, by table size: a step in record order, a step in index
// order within a chart's scope, and the step out of a scope. Each should stay flat (O(log n))
// from the small table to the large one.

#include "AdsClient.h"
#include "Practice.h"
#include "Sqlite.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

struct Practice {
    fs::path folder;
    ADSHANDLE connection = 0;
    ADSHANDLE cases = 0;
    ADSHANDLE byChart = 0;
};

// One practice per size, with `records` cases of records / 3 charts, made once.
Practice& PracticeOf(std::int64_t records) {
    static std::map<std::int64_t, Practice> practices;
    Practice& p = practices[records];
    if (p.connection != 0)
        return p;
    char pattern[] = "/tmp/dorvina-bench-XXXXXX";
    if (!mkdtemp(pattern))
        std::abort();
    p.folder = pattern;
    engine::CreatePractice(p.folder, false, {});
    {
        engine::Database db(p.folder / engine::kCaseFile, engine::Database::Mode::ReadWrite);
        db.Exec("BEGIN");
        auto insert = db.Prepare("INSERT INTO MWCAS VALUES (?1, ?2, ?3, 'bench')");
        for (std::int64_t i = 0; i < records; ++i) {
            insert.Reset();
            insert.BindInt(1, i + 1);
            insert.BindText(2, "C" + std::to_string((i * 7919) % (records / 3 + 1)));
            insert.BindInt(3, i % 4 == 0);
            insert.Step();
        }
        db.Exec("COMMIT");
    }
    AdsConnect60(p.folder.c_str(), 0, "", "", 0, &p.connection);
    AdsOpenTable(p.connection, (p.folder / "MWCAS").c_str(), nullptr, ADS_ADT, ADS_ANSI,
                 ADS_PROPRIETARY_LOCKING, ADS_CHECKRIGHTS, ADS_SHARED, &p.cases);
    AdsGetIndexHandleByOrder(p.cases, 2, &p.byChart);
    return p;
}

// Steps on through `handle` (the table or an index), round again from the top at the end.
void StepOn(benchmark::State& state, ADSHANDLE handle) {
    AdsGotoTop(handle);
    UNSIGNED16 eof = 0;
    for (auto _ : state) {
        AdsSkip(handle, 1);
        AdsAtEOF(handle, &eof);
        if (eof)
            AdsGotoTop(handle);
    }
}

void RecordOrderStep(benchmark::State& state) {
    StepOn(state, PracticeOf(state.range(0)).cases);
}

void IndexOrderStep(benchmark::State& state) {
    Practice& p = PracticeOf(state.range(0));
    AdsClearScope(p.byChart, ADS_TOP);
    AdsClearScope(p.byChart, ADS_BOTTOM);
    StepOn(state, p.byChart);
}

// The repair's walk: scope to a chart, go to its last case, step back to the first.
void ScopedWalk(benchmark::State& state) {
    Practice& p = PracticeOf(state.range(0));
    std::int64_t chart = 0;
    UNSIGNED16 bof = 0;
    for (auto _ : state) {
        const std::string key = "C" + std::to_string(chart++ % (state.range(0) / 3));
        const auto* bytes = reinterpret_cast<const UNSIGNED8*>(key.data());
        AdsSetScope(p.byChart, ADS_TOP, bytes, static_cast<UNSIGNED16>(key.size()), ADS_STRINGKEY);
        AdsSetScope(p.byChart, ADS_BOTTOM, bytes, static_cast<UNSIGNED16>(key.size()), ADS_STRINGKEY);
        AdsGotoBottom(p.byChart);
        do {
            AdsSkip(p.byChart, -1);
            AdsAtBOF(p.byChart, &bof);
        } while (!bof);
    }
}

BENCHMARK(RecordOrderStep)->Arg(10'000)->Arg(1'000'000);
BENCHMARK(IndexOrderStep)->Arg(10'000)->Arg(1'000'000);
BENCHMARK(ScopedWalk)->Arg(10'000)->Arg(1'000'000);

} // namespace

BENCHMARK_MAIN();
