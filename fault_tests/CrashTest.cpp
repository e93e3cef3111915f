// The program killed (SIGKILL) at random points of a repair run over 20,000 appointments: the
// files stay sound, every appointment holds its old number or exactly the rule's, no lock
// outlives the process, and a new run completes the repair.

#include "FaultSupport.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <signal.h>
#include <sys/wait.h>

using namespace fault;

namespace {

constexpr int kAppointments = 20000;
constexpr int kKills = 24;

std::string Show(const std::optional<std::string>& value) {
    return value ? "'" + *value + "'" : "null";
}

// Every appointment holds its old fields, except a "Case Number" that is exactly the rule's.
// Returns how many hold the rule's new number.
int CheckAppointments(const fs::path& practice, const std::map<long long, Db::Row>& before,
                      const std::map<long long, std::optional<long long>>& rule) {
    const auto now = Appointments(practice);
    EXPECT_EQ(now.size(), before.size());
    int repaired = 0;
    for (const auto& [record, row] : now) {
        const auto old = before.find(record);
        if (old == before.end()) {
            ADD_FAILURE() << "a new appointment " << record;
            continue;
        }
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i == 1) // "Case Number"
                continue;
            EXPECT_EQ(row[i], old->second[i]) << "appointment " << record << " field " << i;
        }
        const std::optional<long long> number = row[1] ? std::optional(std::stoll(*row[1])) : std::nullopt;
        const std::optional<long long> oldNumber =
            old->second[1] ? std::optional(std::stoll(*old->second[1])) : std::nullopt;
        if (number == oldNumber)
            continue;
        EXPECT_EQ(number, rule.at(record))
            << "appointment " << record << ": " << Show(row[1]) << ", was " << Show(old->second[1]);
        ++repaired;
    }
    return repaired;
}

void CheckSoundAndUnlocked(const fs::path& practice) {
    for (const char* file : {"OHAPP.ADT", "MWCAS.ADT"})
        EXPECT_EQ(IntegrityCheck(practice / file), "ok") << file;
    std::string refused;
    EXPECT_TRUE(AllRecordsLockable(practice, {"OHAPP.ADT", "MWCAS.ADT"}, refused)) << refused;
}

} // namespace

TEST(Crash, KilledAtRandomPointsOfARunItLeavesSoundFilesAndANewRunCompletesTheRepair) {
    World world;
    Practice({"demo", world.Practice().string(), "--appointments", std::to_string(kAppointments), "--seed",
              "2026"});
    world.SetCurrentPractice(world.Practice());
    const auto before = Appointments(world.Practice());
    const std::string cases = ReadFile(world.Practice() / "MWCAS.ADT");
    {
        // The rule below reads case numbers with SQL's max and min, which pass over nulls.
        Db db(world.Practice() / "MWCAS.ADT", Db::Mode::ReadOnly);
        ASSERT_EQ(db.Int("SELECT count(*) FROM MWCAS WHERE \"Case Number\" IS NULL OR \"Case Number\" < 1"),
                  0);
    }
    const auto rule = RuleValues(world.Practice());
    int toRepair = 0;
    long long lastToRepair = 0; // in record order, the run's order
    for (const auto& [record, row] : before)
        if ((row[1] ? std::optional(std::stoll(*row[1])) : std::nullopt) != rule.at(record)) {
            ++toRepair;
            lastToRepair = record;
        }
    ASSERT_GT(toRepair, 1000);

    // Kill points: how many appointments are repaired (over all runs so far) when the kill comes.
    // A few come at 0, while the program starts up or its run has just begun.
    std::mt19937 random(20261218);
    std::vector<int> points{0, 0};
    while (points.size() < kKills)
        points.push_back(static_cast<int>(random() % static_cast<unsigned>(toRepair - 1)));
    std::sort(points.begin(), points.end());

    Db watch(world.Practice() / "OHAPP.ADT", Db::Mode::ReadOnly);
    const long long validBefore = watch.Int("SELECT count(*) FROM OHAPP WHERE \"Case Number\" >= 1");
    int kills = 0;
    for (const int point : points) {
        SCOPED_TRACE("kill at " + std::to_string(point) + " repaired");
        {
            // Another user holds the last appointment to repair, so that no run of this loop can
            // end by itself before its kill: the run stops there with a failure box, which the
            // driver leaves up.
            Child holder(OTHER_USER,
                         {"lock", world.Practice().string(), "OHAPP.ADT", std::to_string(lastToRepair)},
                         world.Environment());
            ASSERT_EQ(holder.ReadLine(), "locked");
            Child dorvina(DORVINA_DRIVER, {"start", "keep-box"}, world.Environment(), world.ErrorLog());
            dorvina.CloseInput();
            // The kill comes once the point is reached; for a point of 0 at a random moment of the
            // start-up or of the first writes.
            std::optional<std::string> line;
            const bool duringStartUp = point == 0 && kills == 0;
            while (!duringStartUp && (line = dorvina.ReadLine()) && *line != "start")
                ASSERT_EQ(line->rfind("box: ", 0), std::string::npos) << *line;
            while (!duringStartUp &&
                   watch.Int("SELECT count(*) FROM OHAPP WHERE \"Case Number\" >= 1") - validBefore < point)
                ASSERT_TRUE(dorvina.Running()) << "the run ended before the kill";
            dorvina.Kill();
            const int status = dorvina.Wait();
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
            holder.CloseInput();
            ASSERT_EQ(holder.Wait(), 0);
        }
        ++kills;
        const int repaired = CheckAppointments(world.Practice(), before, rule);
        EXPECT_GE(repaired, point);
        CheckSoundAndUnlocked(world.Practice());
        EXPECT_EQ(ReadFile(world.Practice() / "MWCAS.ADT"), cases) << "the cases were written";
        if (HasFatalFailure() || HasFailure())
            return;
    }

    const RunResult last = RunDorvina(world, true);
    EXPECT_TRUE(last.boxes.empty()) << last.boxes.front();
    EXPECT_TRUE(last.ended);
    EXPECT_TRUE(WIFEXITED(last.status) && WEXITSTATUS(last.status) == 0) << last.status;
    EXPECT_EQ(CheckAppointments(world.Practice(), before, rule), toRepair);
    CheckSoundAndUnlocked(world.Practice());
    EXPECT_EQ(ReadFile(world.Practice() / "MWCAS.ADT"), cases);
}
