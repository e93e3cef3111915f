// dorvina-practice: the command-line tool for practice data folders (see --help).

#include "Error.h"
#include "Fields.h"
#include "FileSystem.h"
#include "Practice.h"
#include "Sqlite.h"
#include "Storage.h"
#include "Text.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage = R"(Usage:
  dorvina-practice create FOLDER [--dictionary] [--user NAME --password-file FILE]...
                                 [--reader NAME --password-file FILE]...
  dorvina-practice import FOLDER (--appointments CSV | --cases CSV)
  dorvina-practice list FOLDER [appointments|cases]
  dorvina-practice demo FOLDER --appointments N --seed S [--patients P]
                               [--dictionary --user NAME --password-file FILE ...]
  dorvina-practice --help

create  makes FOLDER (when missing) a practice folder with the empty tables "OHAPP.ADT"
        (appointments) and "MWCAS" (cases, file "MWCAS.ADT"); with --dictionary also the
        data dictionary "mwddf.add" naming them, with its users: --user may change both
        tables, --reader may only read them. Each password is the first line of the file
        given by --password-file, blanks included ("-" reads standard input, without echo
        from a terminal); it is stored only as an Argon2id hash and never taken from the
        command line.
import  appends the rows of a CSV file (first line: field names) to the appointments or
        the cases, all in one transaction; an empty value is a null. A bad row changes nothing.
list    writes the appointments, the cases, or both, as CSV to standard output.
demo    creates a practice folder (as create) filled with N appointments of P patients
        (default N/5) from the random seed S: about 10% of the appointments need a case,
        each patient has 0 to 5 cases, some only cash cases.

Exit status: 0 on success, 1 when the work failed, 2 for a wrong command line.
)";

// Kept apart from the other error types so that main can answer a wrong command line with status 2
// and the hint to --help.
struct UsageError {
    std::string text;
};

// Being marked as not returning lets callers use it where a value would be due, as at the end of
// Run.
[[noreturn]] void Usage(const std::string& text) {
    throw UsageError{text};
}

// Echo off on the terminal of standard input for the guard's life (back as it was after it),
// so that a password typed there is not shown; the line break typed after it still is.
class QuietTerminal {
public:
    // tcgetattr fails when standard input is not a terminal; the guard then stays inactive and the
    // destructor changes nothing.
    QuietTerminal() : active_(::tcgetattr(STDIN_FILENO, &saved_) == 0) {
        if (!active_)
            return;
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // ECHONL echoes the line break even while ECHO is off, so later output starts on a new
        // line.
        quiet.c_lflag |= ECHONL;
        // TCSAFLUSH also discards input typed but not yet read, so keys pressed before the switch
        // do not end up in the password. If the switch fails, there is nothing to restore.
        active_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~QuietTerminal() {
        if (active_)
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
    }
    // A copy would restore the terminal when it is destroyed, possibly while the password is still
    // being typed.
    QuietTerminal(const QuietTerminal&) = delete;
    QuietTerminal& operator=(const QuietTerminal&) = delete;

private:
    // Must stay declared before active_: members are initialised in this order, and the
    // initialiser of active_ fills saved_. The other way round, the braces here would wipe the
    // settings just read.
    termios saved_{};
    bool active_;
};

// The first line of the file ("-": standard input), without its line end.
std::string ReadPassword(const std::string& file, const std::string& user) {
    std::string password;
    if (file == "-") {
        if (::isatty(STDIN_FILENO)) {
            // Echo goes off before the prompt appears and comes back at the end of this block,
            // before any of the checks below can throw.
            const QuietTerminal quiet;
            // The prompt goes to standard error, which keeps it out of redirected standard output.
            std::cerr << "Password for the user " << user << ": " << std::flush;
            std::getline(std::cin, password);
        } else {
            std::getline(std::cin, password);
        }
    } else {
        std::ifstream in(file);
        if (!in)
            engine::Fail(AE_FILE_NOT_FOUND, "The password file " + file + " cannot be read.");
        std::getline(in, password);
    }
    // A file with Windows line ends gives "abc\r" for the line "abc", as getline removes just the
    // line feed.
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    // This also catches input that has already ended, since getline then leaves the string empty.
    // With several users reading from "-", each takes the next line of standard input.
    if (password.empty())
        engine::Fail(AE_INVALID_ARGUMENT, "The password file " + file + " holds no password.");
    // Dorvina's login file cannot hold a NUL byte: such a password could never be used.
    if (password.find('\0') != std::string::npos)
        engine::Fail(AE_INVALID_ARGUMENT, "The password in the password file " + file + " holds a NUL byte.");
    return password;
}

// Users stand in command line order; while a password is pending, the last one is the user it
// belongs to.
struct PracticeOptions {
    bool dictionary = false;
    std::vector<engine::PracticeUser> users;
};

// Consumes --dictionary, --user, --reader and --password-file at args[i]; false when the
// argument is none of them.
bool ParsePracticeOption(const std::vector<std::string>& args, std::size_t& i, PracticeOptions& options,
                         bool& passwordPending) {
    // This reference stays on the option itself, even after value() has moved i on, so messages
    // and the comparison with "--user" still see the option.
    const std::string& arg = args[i];
    auto value = [&]() -> const std::string& {
        if (i + 1 >= args.size())
            Usage(arg + " needs a value.");
        // Leaves i on the value; the increment of the caller's loop then steps past it.
        return args[++i];
    };
    if (arg == "--dictionary") {
        options.dictionary = true;
    } else if (arg == "--user" || arg == "--reader") {
        // Catches a user followed by another user without a password file between them. The last
        // user of the line has no successor and is covered by CheckPracticeOptions.
        if (passwordPending)
            Usage("The user " + options.users.back().name + " has no --password-file.");
        options.users.push_back({value(), "", arg == "--user"});
        passwordPending = true;
    } else if (arg == "--password-file") {
        if (!passwordPending)
            Usage("--password-file must follow a --user or --reader.");
        // The password is read during parsing, so an unreadable or empty file stops the command
        // before CreatePractice has made anything.
        options.users.back().password = ReadPassword(value(), options.users.back().name);
        passwordPending = false;
    } else if (arg == "--password") {
        // Recognised just to point to the right option instead of reporting an unknown argument.
        Usage("Passwords are never taken from the command line: use --password-file.");
    } else {
        return false;
    }
    return true;
}

// Runs after the whole command line has been parsed, because --dictionary may come after the users
// that need it.
void CheckPracticeOptions(const PracticeOptions& options, bool passwordPending) {
    if (passwordPending)
        Usage("The user " + options.users.back().name + " has no --password-file.");
    if (!options.users.empty() && !options.dictionary)
        Usage("Users belong to a data dictionary: add --dictionary.");
}

fs::path TableFile(const fs::path& folder, const char* name) {
    const auto file = file_system::ResolveFile((folder / name).string());
    if (!file)
        engine::Fail(AE_FILE_NOT_FOUND, "The table file " + (folder / name).string() + " does not exist.");
    return *file;
}

// One CSV record (RFC 4180: quoted fields may hold commas, quotes and line breaks);
// nullopt at the end of the input. `quoted` says which fields were in quotes.
std::optional<std::vector<std::string>> ReadCsvRecord(std::istream& in, std::vector<bool>& quoted,
                                                      int& line) {
    // Reads character by character with two states, inside and outside quotes. Inside, commas and
    // line breaks are data; outside, they end a field or the record. The end of the input also
    // ends a record, so a last line without a line break is still returned and the next call gives
    // nullopt.
    std::vector<std::string> fields;
    quoted.clear();
    std::string field;
    bool inQuotes = false;
    bool wasQuoted = false;
    int c = in.get();
    if (c == EOF)
        return std::nullopt;
    ++line;
    for (;; c = in.get()) {
        if (inQuotes) {
            if (c == EOF)
                engine::Fail(AE_INVALID_ARGUMENT, "A quoted value is not closed before the end of the file.");
            if (c == '"') {
                // A doubled quote stands for one: "a""b" in the file becomes a"b. Peeking leaves
                // any other character for the next turn of the loop, which handles it as text
                // outside quotes.
                if (in.peek() == '"') {
                    field += '"';
                    in.get();
                } else {
                    inQuotes = false;
                }
            } else {
                if (c == '\n')
                    ++line;
                field += static_cast<char>(c);
            }
            continue;
        }
        // A quote opens a quoted value just at the start of a field; in a"b it is kept as an
        // ordinary character.
        if (c == '"' && field.empty() && !wasQuoted) {
            inQuotes = wasQuoted = true;
        } else if (c == ',' || c == '\n' || c == EOF) {
            // Drops the carriage return of a Windows line end, while one before a comma stays part
            // of the value.
            if (!field.empty() && field.back() == '\r' && c != ',')
                field.pop_back();
            fields.push_back(std::move(field));
            quoted.push_back(wasQuoted);
            field.clear();
            wasQuoted = false;
            if (c != ',')
                return fields;
        } else {
            field += static_cast<char>(c);
        }
    }
}

// Quotes a value when it holds a comma, a quote or a line break, or when it starts or ends with a
// blank. Quotes inside are doubled, so 5" pipe is written as "5"" pipe".
std::string CsvField(const std::string& text) {
    const bool plain = text.find_first_of(",\"\r\n") == std::string::npos &&
                       (text.empty() || (text.front() != ' ' && text.back() != ' '));
    if (plain)
        return text;
    std::string quoted = "\"";
    for (const char c : text)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// Matches the header of the CSV file to the fields of the table, builds one INSERT for those
// columns and runs it for each record in a single transaction. Fields the header does not name are
// left out of the INSERT and get the column's default.
int Import(const fs::path& folder, const char* fileName, const std::string& csvPath) {
    const fs::path file = TableFile(folder, fileName);
    engine::Database db(file, engine::Database::Mode::ReadWrite);
    const engine::TableSchema schema = engine::ReadSchema(db, file.string());
    db.ConfigureForSharing();
    std::ifstream in(csvPath, std::ios::binary);
    if (!in)
        engine::Fail(AE_FILE_NOT_FOUND, "The CSV file " + csvPath + " cannot be read.");
    std::vector<bool> quoted;
    int line = 0;
    const auto header = ReadCsvRecord(in, quoted, line);
    if (!header)
        engine::Fail(AE_INVALID_ARGUMENT, "The CSV file " + csvPath + " is empty.");
    // Holds, for each CSV column, the index of its field in the schema, so the file may list the
    // fields in any order.
    std::vector<int> columns;
    for (const std::string& name : *header) {
        int found = -1;
        for (std::size_t i = 0; i < schema.fields.size(); ++i) {
            const std::string& field = schema.fields[i].name;
            if (SameText(field, name))
                found = static_cast<int>(i);
        }
        if (found < 0)
            engine::Fail(AE_FIELD_NOT_FOUND, "The CSV file " + csvPath + " names the field \"" + name +
                                                 "\", which the table file " + file.string() +
                                                 " does not have.");
        columns.push_back(found);
    }
    // Names and placeholders follow the order of the CSV columns; two columns end in VALUES (?1,
    // ?2). Values are bound and never become part of the SQL text.
    std::string sql = "INSERT INTO " + engine::QuoteIdentifier(schema.sqlName) + " (";
    for (std::size_t i = 0; i < columns.size(); ++i)
        sql += (i ? ", " : "") +
               engine::QuoteIdentifier(schema.fields[static_cast<std::size_t>(columns[i])].name);
    sql += ") VALUES (";
    for (std::size_t i = 0; i < columns.size(); ++i)
        sql += (i ? ", ?" : "?") + std::to_string(i + 1);
    sql += ")";
    // IMMEDIATE takes SQLite's write lock now, so another writer is met here and not in the middle
    // of the rows.
    db.Exec("BEGIN IMMEDIATE");
    long rows = 0;
    try {
        engine::Statement insert = db.Prepare(sql);
        while (const auto record = ReadCsvRecord(in, quoted, line)) {
            // A lone empty field without quotes is a blank line; a line holding just "" is a real
            // record with an empty value. The flags in quoted belong to the record just read.
            if (record->size() == 1 && (*record)[0].empty() && !quoted[0])
                continue; // a blank line
            if (record->size() != columns.size())
                engine::Fail(AE_INVALID_ARGUMENT, "Line " + std::to_string(line) + " of " + csvPath +
                                                      " has " + std::to_string(record->size()) +
                                                      " values for " + std::to_string(columns.size()) +
                                                      " fields.");
            // SQLite refuses new bindings on a statement that has been stepped and not reset.
            insert.Reset();
            for (std::size_t i = 0; i < columns.size(); ++i) {
                const auto& field = schema.fields[static_cast<std::size_t>(columns[i])];
                try {
                    // An empty value without quotes becomes null, whereas "" goes through
                    // FromString as empty text. SQLite numbers parameters from 1, hence the added
                    // one.
                    insert.Bind(static_cast<int>(i) + 1, (*record)[i].empty() && !quoted[i]
                                                             ? engine::Value()
                                                             : engine::FromString(field, (*record)[i]));
                } catch (const engine::Error& e) {
                    // Keeps the error code and puts the line and file in front of the text, which
                    // the conversion itself does not know.
                    engine::Fail(e.code, "Line " + std::to_string(line) + " of " + csvPath + ": " + e.text);
                }
            }
            insert.Step();
            ++rows;
        }
        // Inside the try block, so a failing commit is rolled back as well.
        db.Exec("COMMIT");
    } catch (...) {
        // The insert statement belongs to the try block and is already destroyed here, so it
        // cannot stand in the way of the rollback.
        db.Exec("ROLLBACK");
        throw;
    }
    std::cout << "Imported " << rows << " rows into " << file.string() << ".\n";
    return 0;
}

// One loop writes the header and builds the SELECT, which keeps both in schema order. Rows come in
// the order of the table's row id column.
void List(const fs::path& folder, const char* fileName) {
    const fs::path file = TableFile(folder, fileName);
    engine::Database db(file, engine::Database::Mode::ReadOnly);
    const engine::TableSchema schema = engine::ReadSchema(db, file.string());
    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < schema.fields.size(); ++i) {
        std::cout << (i ? "," : "") << CsvField(schema.fields[i].name);
        sql += (i ? ", " : "") + engine::QuoteIdentifier(schema.fields[i].name);
    }
    std::cout << "\n";
    engine::Statement rows =
        db.Prepare(sql + " FROM " + engine::QuoteIdentifier(schema.sqlName) + " ORDER BY " + schema.rowid);
    while (rows.Step()) {
        for (std::size_t i = 0; i < schema.fields.size(); ++i) {
            const engine::Value value = rows.Column(static_cast<int>(i));
            std::string text = engine::ReadString(schema.fields[i], value);
            // Removes the trailing blanks of character fields. For a value of blanks alone,
            // find_last_not_of gives npos, adding one wraps to 0, and the whole text is erased.
            if (schema.fields[i].type.kind == engine::FieldKind::Character)
                text.erase(text.find_last_not_of(' ') + 1);
            std::cout << (i ? "," : "") << (engine::IsNull(value) ? std::string() : CsvField(text));
        }
        std::cout << "\n";
    }
}

// A new file is filled in one transaction without a journal (a failed fill leaves a folder
// to delete and create again), then put back into WAL mode for shared use.
void BeginBulkFill(engine::Database& db) {
    // The journal mode has to change before BEGIN, as SQLite does not change it inside a
    // transaction. With the journal off a ROLLBACK cannot be relied on, which is why FillDemo has
    // none.
    engine::Statement mode = db.Prepare("PRAGMA journal_mode=OFF");
    mode.Step();
    // A negative cache size counts in KiB, so this allows 128 MiB.
    db.Exec("PRAGMA synchronous=OFF; PRAGMA cache_size=-131072; BEGIN IMMEDIATE");
}

void EndBulkFill(engine::Database& db) {
    // The commit comes first because neither the synchronous setting nor the journal mode can be
    // changed while the transaction is open.
    db.Exec("COMMIT; PRAGMA synchronous=NORMAL");
    db.ConfigureForSharing();
}

struct DemoCounts {
    long appointments = 0;
    // Appointments with a blank chart also lack a usable case number but are not counted here.
    long needingCase = 0;
    long patients = 0;
    long cases = 0;
};

// Fills the cases first and remembers the numbers of each patient, then draws the appointments
// from them. All values come from one generator, so adding, removing or moving a single draw
// changes everything after it for the same seed.
DemoCounts FillDemo(const fs::path& folder, long appointments, long patients, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    // True for the given share of draws: chance(10) holds for the remainders 0 to 9 out of 100.
    auto chance = [&](int percent) {
        return static_cast<int>(random() % 100) < percent;
    };
    // Gives 0 to n - 1; n must be above zero because it is the divisor.
    auto pick = [&](long n) {
        return static_cast<long>(random() % static_cast<std::uint64_t>(n));
    };
    DemoCounts counts;
    counts.patients = patients;
    std::vector<std::string> charts(static_cast<std::size_t>(patients));
    // Indexed by patient, like charts; an empty list means a chart without cases.
    std::vector<std::vector<std::int64_t>> casesOf(static_cast<std::size_t>(patients));
    {
        engine::Database db(folder / engine::kCaseFile, engine::Database::Mode::ReadWrite);
        BeginBulkFill(db);
        engine::Statement insert = db.Prepare("INSERT INTO MWCAS VALUES (?1, ?2, ?3, ?4)");
        std::int64_t number = 0;
        for (long p = 0; p < patients; ++p) {
            // Builds eight characters, the width of the field: patient 27 becomes AAB00027 and
            // patient 100003 becomes ABH00003. The first two letters carry on where the five
            // digits wrap, so numbers stay unique for the first 67,600,000 patients.
            char chart[16];
            std::snprintf(chart, sizeof chart, "%c%c%c%05ld", 'A' + static_cast<int>(p / 2600000 % 26),
                          'A' + static_cast<int>(p / 100000 % 26), 'A' + static_cast<int>(p % 26),
                          p % 100000);
            charts[static_cast<std::size_t>(p)] = chart;
            if (chance(10))
                continue; // a chart without cases
            const int count = 1 + static_cast<int>(random() % 5);
            const bool allCash = chance(15);
            for (int c = 0; c < count; ++c) {
                // Steps of 1 to 3 make the numbers rise through the whole table, so no two
                // patients share a case number.
                number += 1 + static_cast<std::int64_t>(random() % 3); // numbers with gaps
                insert.Reset();
                insert.BindInt(1, number);
                insert.BindText(2, chart);
                // For patients who are not all cash, about 3% of the cases get a null cash flag
                // and a quarter of the rest are cash. When allCash is set, the short circuit skips
                // these draws.
                if (!allCash && chance(3))
                    insert.Bind(3, engine::Value());
                else
                    insert.BindInt(3, (allCash || chance(25)) ? 1 : 0);
                insert.BindText(4, "Case " + std::to_string(number));
                insert.Step();
                casesOf[static_cast<std::size_t>(p)].push_back(number);
                ++counts.cases;
            }
        }
        EndBulkFill(db);
    }
    engine::Database db(folder / engine::kAppointmentFile, engine::Database::Mode::ReadWrite);
    BeginBulkFill(db);
    engine::Statement insert = db.Prepare("INSERT INTO OHAPP VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    for (long a = 0; a < appointments; ++a) {
        const long patient = pick(patients);
        const auto& cases = casesOf[static_cast<std::size_t>(patient)];
        insert.Reset();
        // About one appointment in a hundred has no chart: half of these get eight blanks. The
        // other half bind nothing and count on Reset having cleared the value of the row before.
        const bool blankChart = chance(1);
        if (blankChart) {
            if (chance(50))
                insert.BindText(1, "        ");
        } else {
            insert.BindText(1, charts[static_cast<std::size_t>(patient)]);
        }
        // About one appointment in ten needs a case; more often for charts without cases.
        const bool needsCase = blankChart || chance(cases.empty() ? 40 : 7);
        // Around a tenth of the patients have no cases, so 10% × 40% plus 90% × 7% gives about
        // 10.3% of the appointments with a chart.
        if (needsCase) {
            // Of the five kinds, two give 0, one gives -1 to -5, and the remaining two (0 and 4)
            // leave the case number unbound.
            const int kind = static_cast<int>(random() % 5);
            if (kind == 1 || kind == 2)
                insert.BindInt(2, 0);
            else if (kind == 3)
                insert.BindInt(2, -1 - static_cast<std::int64_t>(random() % 5));
            // else: a null case number
            if (!blankChart)
                ++counts.needingCase;
        } else if (cases.empty()) {
            insert.BindInt(2, 1 + pick(1000)); // a number from before the patient's cases were removed
        } else {
            insert.BindInt(2, cases[static_cast<std::size_t>(pick(static_cast<long>(cases.size())))]);
        }
        char date[16];
        // Days stop at 28 so that every month gives a valid date.
        std::snprintf(date, sizeof date, "2026-%02d-%02d", 1 + static_cast<int>(random() % 12),
                      1 + static_cast<int>(random() % 28));
        insert.BindText(3, date);
        char time[8];
        // Gives quarter hours from 08:00 to 17:45.
        std::snprintf(time, sizeof time, "%02d:%02d", 8 + static_cast<int>(random() % 10),
                      15 * static_cast<int>(random() % 4));
        insert.BindText(4, time);
        insert.BindInt(5, 15 * (1 + static_cast<std::int64_t>(random() % 4)));
        insert.Step();
        ++counts.appointments;
    }
    EndBulkFill(db);
    return counts;
}

// Accepts text that strtol reads to its end, so "12x" is refused. Empty text needs its own test:
// strtol would give 0 with nothing left over, which passes when the minimum is 0.
long Number(const std::string& option, const std::string& text, long minimum) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < minimum)
        Usage(option + " needs a whole number of at least " + std::to_string(minimum) + ", not \"" + text +
              "\".");
    return value;
}

// Carries out one command and returns the exit status; failures leave as exceptions for main to
// translate. For create and demo, the whole command line is checked before the folder is touched.
int Run(const std::vector<std::string>& args) {
    if (args.empty())
        Usage("No command given.");
    const std::string& command = args[0];
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << kUsage;
        return 0;
    }
    if (args.size() < 2)
        Usage(command + " needs a FOLDER.");
    const fs::path folder = args[1];
    if (command == "create" || command == "demo") {
        PracticeOptions options;
        bool passwordPending = false;
        std::optional<long> appointments, patients, seed;
        for (std::size_t i = 2; i < args.size(); ++i) {
            // The shared options are tried first; on success i may already have moved on to the
            // option's value.
            if (ParsePracticeOption(args, i, options, passwordPending))
                continue;
            const std::string& arg = args[i];
            if (command == "demo" && (arg == "--appointments" || arg == "--patients" || arg == "--seed")) {
                if (i + 1 >= args.size())
                    Usage(arg + " needs a value.");
                // Zero appointments are allowed, but patients and seed start at 1. The nested
                // conditional below picks the optional that receives the value.
                const long value = Number(arg, args[++i], arg == "--appointments" ? 0 : 1);
                (arg == "--appointments" ? appointments : arg == "--patients" ? patients : seed) = value;
                continue;
            }
            Usage("Unknown argument \"" + arg + "\" for " + command + ".");
        }
        CheckPracticeOptions(options, passwordPending);
        if (command == "demo" && (!appointments || !seed))
            Usage("demo needs --appointments N and --seed S.");
        engine::CreatePractice(folder, options.dictionary, options.users);
        if (command == "create") {
            std::cout << "Created the practice folder " << folder.string()
                      << (options.dictionary ? " with its data dictionary" : "") << ".\n";
            return 0;
        }
        // At least one patient is needed, since FillDemo divides by the number: 3 appointments
        // would give 3 / 5 = 0.
        const long patientCount = patients ? *patients : std::max(1L, *appointments / 5);
        const DemoCounts counts =
            FillDemo(folder, *appointments, patientCount, static_cast<std::uint64_t>(*seed));
        std::cout << "Created the demo practice " << folder.string() << ": " << counts.appointments
                  << " appointments (" << counts.needingCase << " needing a case), " << counts.patients
                  << " patients, " << counts.cases << " cases.\n";
        return 0;
    }
    if (command == "import") {
        if (args.size() != 4 || (args[2] != "--appointments" && args[2] != "--cases"))
            Usage("import needs FOLDER and either --appointments CSV or --cases CSV.");
        return Import(folder, args[2] == "--appointments" ? engine::kAppointmentFile : engine::kCaseFile,
                      args[3]);
    }
    if (command == "list") {
        if (args.size() > 3 || (args.size() == 3 && args[2] != "appointments" && args[2] != "cases"))
            Usage("list needs FOLDER and optionally appointments or cases.");
        // An empty string stands for both tables, which are then written one after the other with
        // a blank line between them.
        const std::string which = args.size() == 3 ? args[2] : "";
        if (which != "cases")
            List(folder, engine::kAppointmentFile);
        if (which.empty())
            std::cout << "\n";
        if (which != "appointments")
            List(folder, engine::kCaseFile);
        return 0;
    }
    Usage("Unknown command \"" + command + "\".");
}

} // namespace

// Turns each kind of failure into a message on standard error. Usage errors return 2 at once,
// while the other handlers fall through to the 1 at the end. Handlers are tried in order, so the
// general std::exception has to come last.
int main(int argc, char** argv) {
    try {
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& e) {
        std::cerr << "dorvina-practice: " << e.text << "\nTry 'dorvina-practice --help'.\n";
        return 2;
    } catch (const engine::Error& e) {
        std::cerr << "dorvina-practice: " << e.text << "\n";
    } catch (const engine::SqliteError& e) {
        std::cerr << "dorvina-practice: the database refused the work: " << e.what() << ".\n";
    } catch (const std::exception& e) {
        std::cerr << "dorvina-practice: " << e.what() << "\n";
    }
    return 1;
}
