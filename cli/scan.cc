// scan.cc - pellmor-scan's command line: options, the walk of each PATH, the records
// written as they come or, sorted, once the walk has ended, the progress line and the exit status.
#include "cli/scan.h"

#include <getopt.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "byteorder/byteorder.h"
#include "cli/cli.h"
#include "display/display.h"
#include "display/terminal.h"
#include "host/system_errors.h"
#include "scan/archive.h"
#include "scan/reads_ahead.h"
#include "scan/record.h"
#include "scan/record_order.h"
#include "scan/walk.h"
#include "scan/writers.h"
#include "slave/exit_status.h"
#include "slave/file_access.h"
#include "slave/load.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace {

// The progress line waits this long, so that a short walk never shows it, and is then written
// at most this often.
constexpr auto PROGRESS_DELAY = std::chrono::seconds(1);
constexpr auto PROGRESS_PERIOD = std::chrono::milliseconds(250);

// The forms of the progress line, widest first. The first that fits the terminal is written,
// and none where even the last does not: a line cut short would show a wrong count.
struct ProgressForm {
    bool named;  // whether the program's name and ": " go first
    const char* after_files;
    const char* after_slaves;
};

constexpr ProgressForm PROGRESS_FORMS[] = {
    {true, " files looked at, ", " slaves found"},
    {false, " files looked at, ", " slaves found"},
    {false, " files, ", " slaves"},
};

// What getopt_long gives for an option with no short form: past every letter.
enum OptionValue {
    OPTION_OUTCOME = 256,
    OPTION_NO_ARCHIVES,
};

// The options' long names, and the letter of the short form each stands for.
constexpr option LONG_OPTIONS[] = {
    {"format", required_argument, nullptr, 'f'},
    {"fields", required_argument, nullptr, 'o'},
    {"sort", required_argument, nullptr, 's'},
    {"reverse", no_argument, nullptr, 'r'},
    {"outcome", required_argument, nullptr, OPTION_OUTCOME},
    {"all", no_argument, nullptr, 'a'},
    {"no-archives", no_argument, nullptr, OPTION_NO_ARCHIVES},
    {"follow", no_argument, nullptr, 'L'},
    {"jobs", required_argument, nullptr, 'j'},
    {"no-header", no_argument, nullptr, 'H'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// The short options; the leading ':' has a missing value told apart from an unknown option.
constexpr char SHORT_OPTIONS[] = ":f:o:s:raLj:HhV";

#if defined(_WIN32)
// No Windows name can hold '?': "/?", the way Windows' own programs are asked for their help,
// names no file.
constexpr bool SLASH_QUESTION_IS_HELP = true;
#else
constexpr bool SLASH_QUESTION_IS_HELP = false;
#endif

struct Options {
    Format format = FORMAT_TSV;
    bool format_chosen = false;
    std::vector<FieldId> columns;
    std::vector<SortKey> sort;
    bool reverse = false;
    bool kept[std::size(OUTCOME_NAMES)] = {true, true, true};
    bool all = false;
    bool archives = true;
    bool follow = false;
    unsigned jobs = 0;  // reads in flight; 0: as many as the machine suits
    bool heading = true;
    bool help = false;
    bool version = false;
    std::vector<std::string> paths;
};

// One run: where it writes, how far it has come, and its status so far.
struct ScanRun {
    Writer writer;
    const bool* kept = nullptr;  // by Outcome: the rows that --outcome keeps
    bool archives = false;       // archives are opened, not inspected as files
    bool all = false;
    bool holding = false;  // the records wait for the walk's end, to be sorted
    std::vector<SlaveRecord> held;
    std::FILE* err = nullptr;
    ExitStatus status = EXIT_DONE;
    bool output_failed = false;
    int output_error = 0;
    bool reader_gone = false;
    bool progress = false;
    std::chrono::steady_clock::time_point started{};
    std::chrono::steady_clock::time_point shown{};
    std::size_t progress_width = 0;
    std::size_t files = 0;
    std::size_t slaves = 0;
};

// The run's status becomes `status` where that is the worse.
void raise_status(ScanRun* run, ExitStatus status) {
    if (status > run->status)
        run->status = status;
}

// The progress line is written over itself, and blanked, with plain carriage returns.
void clear_progress(ScanRun* run) {
    if (run->progress_width == 0)
        return;
    std::fprintf(run->err, "\r%*s\r", static_cast<int>(run->progress_width), "");
    std::fflush(run->err);
    run->progress_width = 0;
}

// One line on standard error, over the progress line: the program's name, the path of the file
// or folder that could not be read, the archive's member where it is one, then why.
void say_unreadable(ScanRun* run, const SlaveRecord& record) {
    clear_progress(run);
    print_path(run->err, program_name);
    std::fputs(": ", run->err);
    print_path(run->err, record.values[FIELD_PATH].text.c_str());
    if (record.values[FIELD_MEMBER].kind == VALUE_PATH) {
        std::fputs(": ", run->err);
        print_path(run->err, record.values[FIELD_MEMBER].text.c_str());
    }
    std::fprintf(run->err, ": %s\n", record.values[FIELD_REASON].text.c_str());
}

// The columns a progress line may take on a terminal `width` columns wide, 0 when it does not
// say, which is taken as the table takes it. A line as wide as the terminal would leave the
// cursor at its edge, where a terminal may wrap, and a carriage return could not take it back.
std::size_t progress_room(std::size_t width) {
    return (width != 0 ? width : DEFAULT_TABLE_WIDTH) - 1;
}

void show_progress(ScanRun* run) {
    if (!run->progress)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now - run->started < PROGRESS_DELAY || now - run->shown < PROGRESS_PERIOD)
        return;
    run->shown = now;
    const std::size_t width = terminal_width(run->err);
    std::size_t used = 0;
    const std::string line = progress_line(program_name, run->files, run->slaves,
                                           stream_display(run->err), width, &used);
    if (line.empty())
        return;
    std::fputc('\r', run->err);
    write_to_terminal(run->err, line.data(), line.size());
    // Blanks over the rest of a longer line before it, as far as this terminal's line goes.
    for (std::size_t i = used; i < run->progress_width && i < progress_room(width); ++i)
        std::fputc(' ', run->err);
    if (used > run->progress_width)
        run->progress_width = used;
    std::fflush(run->err);
}

// True when a write to standard output failed with `error` because its reader has gone, which
// ends the run quietly, as SIGPIPE ends it on POSIX hosts before any write can fail so.
bool reader_has_gone(int error) {
#if defined(_WIN32)
    // The C library says EINVAL for a pipe whose reader has closed it (ERROR_NO_DATA, or
    // ERROR_PIPE_NOT_CONNECTED once the reader is gone); the system's own error of the failed
    // write tells it apart from a true invalid argument.
    const DWORD failure = GetLastError();
    return error == EPIPE || failure == ERROR_NO_DATA || failure == ERROR_PIPE_NOT_CONNECTED ||
           failure == ERROR_BROKEN_PIPE;
#else
    (void)error;
    return false;
#endif
}

bool output_fails(ScanRun* run) {
    if (!std::ferror(run->writer.out))
        return false;
    if (!run->output_failed) {
        run->output_failed = true;
        run->output_error = errno;
        run->reader_gone = reader_has_gone(errno);
    }
    return true;
}

// Inspects one file of a walk or of the command line, counts it for the progress line and
// shows that line when it is due.
SlaveRecord counted(ScanRun* run, SlaveRecord record) {
    ++run->files;
    if (record.outcome == OUTCOME_SLAVE)
        ++run->slaves;
    show_progress(run);
    return record;
}

SlaveRecord inspect_counted(ScanRun* run, const std::string& path, std::FILE* opened) {
    return counted(run, record_of_opened(path, opened, checksums_written(run->writer)));
}

// The record of a file of the walk read ahead, as record_of_opened makes it; in a reader's
// thread, which takes `checksums` from the run before the walk.
SlaveRecord record_of_read(const std::string& path, LoadedFile* loaded, RecordChecksums checksums) {
    if (loaded->result.failure != LOAD_DONE)
        return record_of_failure(path, loaded->result, loaded->slave);
    return record_of_loaded(path, loaded->slave.buffer, loaded->slave.size, checksums);
}

// The same for a file of the walk read ahead, counted; inspected already where a reader made its
// record.
SlaveRecord inspect_loaded(ScanRun* run, const std::string& path, LoadedFile* loaded) {
    if (loaded->records_made)
        return counted(run, std::move(loaded->records.front()));
    return counted(run, record_of_read(path, loaded, checksums_written(run->writer)));
}

// Writes one record. False once the output has failed, which ends the run.
bool write_row(ScanRun* run, const SlaveRecord& record) {
    write_record(&run->writer, record);
    // Rows reach a terminal as the writer gives them out (the table's first ones together, once
    // it has measured them); elsewhere the stream's buffer carries them, but for the first, which
    // shows at once whether the output can be written at all.
    if (run->writer.display != DISPLAY_BYTES || run->writer.records == 1)
        std::fflush(run->writer.out);
    return !output_fails(run);
}

// Writes one record where --outcome keeps it, or holds it for --sort; takes its outcome into
// the run's status, whether its row is kept or not, and says what could not be read. False once
// the output has failed, which ends the run.
bool write_listed_record(ScanRun* run, const SlaveRecord& record, bool counts_as_slave_file) {
    if (run->kept[record.outcome]) {
        if (run->holding) {
            run->held.push_back(record);
        } else if (!write_row(run, record)) {
            return false;
        }
    }
    if (record.outcome == OUTCOME_UNREADABLE) {
        raise_status(run, EXIT_FAILED);
        say_unreadable(run, record);
    } else if (record.outcome == OUTCOME_NOT_A_SLAVE && counts_as_slave_file) {
        raise_status(run, EXIT_NOT_A_SLAVE);
    }
    return true;
}

// What of an archive the run inspects.
ArchiveOptions archive_options(const ScanRun& run) {
    ArchiveOptions options;
    options.checksums = checksums_written(run.writer);
    options.every_member = run.all;
    options.every_member_bound = static_cast<std::uint64_t>(ALL_SIZE_BOUND);
    return options;
}

// Lists one record of an archive: each counts as a .slave file does, for the progress line and
// the status alike.
bool list_archive_record(ScanRun* run, const SlaveRecord& record) {
    ++run->files;
    if (record.outcome == OUTCOME_SLAVE)
        ++run->slaves;
    show_progress(run);
    return write_listed_record(run, record, true);
}

// Lists the records of the archive `path` just opened as `opened`.
bool inspect_archive(ScanRun* run, const std::string& path, std::FILE* opened) {
    return records_of_archive(path, opened, archive_options(*run), [&](const SlaveRecord& record) {
        return list_archive_record(run, record);
    });
}

// The bytes a record holds, as a reader ahead counts them against its archive's bound.
std::size_t record_bytes(const SlaveRecord& record) {
    std::size_t bytes = sizeof record;
    for (const Value& value : record.values) {
        bytes += value.text.capacity() + value.numbers.capacity() * sizeof(std::uint64_t);
        for (const std::string& item : value.items)
            bytes += sizeof item + item.capacity();
    }
    return bytes;
}

// Makes the records of an archive of the walk in a reader's thread, as inspect_archive lists
// them, holding them and the member being decompressed to `bound` bytes.
bool archive_read_ahead(const ArchiveOptions& archive, const std::string& path, std::FILE* file,
                        std::size_t bound, const std::atomic<bool>& stopping,
                        std::vector<SlaveRecord>* records, std::size_t* held) {
    std::size_t bytes = 0;
    bool fits = true;
    ArchiveOptions options = archive;
    options.member_room = [&](std::uint64_t length) {
        fits = !stopping.load() && length < bound && bytes + length + 1 <= bound;
        return fits;
    };
    records_of_archive(path, file, options, [&](const SlaveRecord& record) {
        bytes += record_bytes(record);
        fits = !stopping.load() && bytes <= bound;
        if (fits)
            records->push_back(record);
        return fits;
    });
    *held = bytes;
    return fits;
}

// How the walk's file `item` is read ahead: an archive into its records, another file whole
// where it is inspected from its bytes alone, which a file too large for --all is not.
ReadWay read_way(const ScanRun& run, const WalkItem& item) {
    if (run.archives && has_archive_name(item.name, std::strlen(item.name)))
        return READ_OPENED;
    return item.named_slave || item.size <= ALL_SIZE_BOUND ? READ_WHOLE : READ_NONE;
}

// One item of the walk, its file's bytes in `loaded` where they were read ahead.
bool inspect_found(ScanRun* run, const WalkItem& item, LoadedFile* loaded) {
    // A folder passed over is a row of its own, so that no reader of the records misses it.
    if (item.event == WALK_FAILED || item.event == WALK_LOOP)
        return write_listed_record(
            run, record_of_folder_failure(item.path, item.event == WALK_LOOP, item.error), false);
    if (run->archives && has_archive_name(item.name, std::strlen(item.name))) {
        if (loaded == nullptr || !loaded->records_made)
            return inspect_archive(run, item.path,
                                   open_slave_file_in(item.folder, item.name, item.listed_as_link));
        // Read ahead into its records, which are listed as inspect_archive lists them.
        for (const SlaveRecord& record : loaded->records) {
            if (!list_archive_record(run, record))
                return false;
        }
        return true;
    }
    if (!item.named_slave && item.size > ALL_SIZE_BOUND)
        return true;
    // Opened in the folder the walk holds, so that the record is of the file the walk listed.
    const SlaveRecord record =
        loaded != nullptr
            ? inspect_loaded(run, item.path, loaded)
            : inspect_counted(run, item.path,
                              open_slave_file_in(item.folder, item.name, item.listed_as_link));
    // Among every file of a walk, only slaves and files that could not be read are listed.
    if (!item.named_slave && record.outcome == OUTCOME_NOT_A_SLAVE)
        return true;
    return write_listed_record(run, record, item.named_slave);
}

bool format_named(const char* name, Format* format) {
    for (const FormatName& f : FORMATS) {
        if (std::strcmp(f.name, name) == 0) {
            *format = f.format;
            return true;
        }
    }
    return false;
}

// The names --format takes, parted by commas.
std::string format_names() {
    std::string names;
    for (const FormatName& f : FORMATS)
        names += std::string(names.empty() ? "" : ", ") + f.name;
    return names;
}

// What is wrong with the command line: the program's own words, the argument, or the part of
// one, that they are about, and what may help after it.
struct Fault {
    const char* what = "";
    std::string argument;
    std::string hint;
};

// Each of the comma-parted `names` in turn, as `n` bytes at `name`; false as soon as `take`
// gives false.
template <typename Take>
bool each_name(const char* names, Take take) {
    for (const char* at = names;;) {
        const char* comma = std::strchr(at, ',');
        const std::size_t n =
            comma != nullptr ? static_cast<std::size_t>(comma - at) : std::strlen(at);
        if (!take(at, n))
            return false;
        if (comma == nullptr)
            return true;
        at = comma + 1;
    }
}

std::string lowered(std::string text) {
    for (char& c : text)
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return text;
}

// The edits that make `a` into `b`: a letter inserted, removed or changed, or two neighbours
// swapped.
std::size_t edits_between(const std::string& a, const std::string& b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

// The fields nearest the unknown `name`, in the table's order, letters compared whatever their
// case: those whose names begin with it; else those whose names hold it; else those fewest
// edits away, where that is at most a third of its length, rounded up. None for an empty name.
std::string nearest_fields(const std::string& name) {
    if (name.empty())
        return std::string();
    const std::string typed = lowered(name);
    std::string begin, hold, by_edits;
    std::size_t fewest = (typed.size() + 2) / 3;
    for (const Field& field : FIELDS) {
        const std::string candidate = field.name;
        const std::string with = std::string(", ") + field.name;
        if (candidate.rfind(typed, 0) == 0) {
            begin += with;
        } else if (candidate.find(typed) != std::string::npos) {
            hold += with;
        } else {
            const std::size_t edits = edits_between(typed, candidate);
            if (edits < fewest)
                by_edits.clear();
            if (edits <= fewest) {
                fewest = edits;
                by_edits += with;
            }
        }
    }
    const std::string& nearest = !begin.empty() ? begin : !hold.empty() ? hold : by_edits;
    return nearest.empty() ? std::string() : "; did you mean " + nearest.substr(2) + "?";
}

// A field of --fields or --sort, or false with the fault of an unknown one.
bool field_of(const char* name, std::size_t n, FieldId* field, Fault* fault) {
    *field = field_named(name, n);
    if (*field != FIELD_COUNT)
        return true;
    *fault = {"unknown field", std::string(name, n), nearest_fields(std::string(name, n))};
    return false;
}

bool columns_named(const char* names, std::vector<FieldId>* columns, Fault* fault) {
    columns->clear();
    return each_name(names, [&](const char* name, std::size_t n) {
        FieldId field;
        if (!field_of(name, n, &field, fault))
            return false;
        columns->push_back(field);
        return true;
    });
}

// The keys of --sort: fields, each after a '-' to sort down.
bool sort_keys_named(const char* names, std::vector<SortKey>* keys, Fault* fault) {
    keys->clear();
    return each_name(names, [&](const char* name, std::size_t n) {
        const bool down = n > 0 && name[0] == '-';
        SortKey key = {FIELD_COUNT, down};
        if (!field_of(name + down, n - down, &key.field, fault))
            return false;
        keys->push_back(key);
        return true;
    });
}

bool outcomes_named(const char* names, bool* kept, Fault* fault) {
    std::fill(kept, kept + std::size(OUTCOME_NAMES), false);
    return each_name(names, [&](const char* name, std::size_t n) {
        for (std::size_t o = 0; o < std::size(OUTCOME_NAMES); ++o) {
            if (std::strlen(OUTCOME_NAMES[o]) == n && std::memcmp(OUTCOME_NAMES[o], name, n) == 0) {
                kept[o] = true;
                return true;
            }
        }
        std::string outcomes;
        for (const char* outcome : OUTCOME_NAMES)
            outcomes += std::string(outcomes.empty() ? "" : ", ") + outcome;
        *fault = {"unknown outcome", std::string(name, n), "; the outcomes are " + outcomes};
        return false;
    });
}

// The reads in flight of --jobs: a whole number from 1 to MOST_READS_IN_FLIGHT, in decimal.
bool jobs_named(const char* text, unsigned* jobs) {
    unsigned value = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9' || value > MOST_READS_IN_FLIGHT)
            return false;
        value = value * 10 + static_cast<unsigned>(*c - '0');
    }
    if (*text == '\0' || value < 1 || value > MOST_READS_IN_FLIGHT)
        return false;
    *jobs = value;
    return true;
}

// The long option whose value getopt_long gives as `value`.
const option* long_option_of(int value) {
    for (const option* o = LONG_OPTIONS; o->name != nullptr; ++o) {
        if (o->val == value)
            return o;
    }
    return nullptr;
}

// What getopt_long found wrong, told in the program's own words. `letter` is its optopt: an
// unknown short option's letter, the option whose value is missing or that was given one it
// does not take, or 0 for an unknown long option; `argument` the argument it last stepped past,
// which is the option's own but within a bundle of short options.
Fault option_fault(int found, const char* argument, int letter) {
    const option* known = long_option_of(letter);
    const bool long_form = std::strncmp(argument, "--", 2) == 0;
    // Some C libraries give ':' for a value given to an option that takes none, too.
    if (found == ':' && (known == nullptr || known->has_arg != no_argument)) {
        return {"missing value for option",
                long_form && known != nullptr ? std::string("--") + known->name
                                              : std::string("-") + static_cast<char>(letter),
                ""};
    }
    if (letter != 0 && known == nullptr)
        return {"unknown option", std::string("-") + static_cast<char>(letter), ""};
    const char* sign = std::strchr(argument, '=');
    const std::string typed(argument, sign != nullptr ? sign : argument + std::strlen(argument));
    if (known != nullptr)
        return {"no value is taken by option", "--" + std::string(known->name), ""};
    std::string matches;
    for (const option* o = LONG_OPTIONS; o->name != nullptr; ++o) {
        if (typed.size() > 2 && std::strncmp(o->name, typed.c_str() + 2, typed.size() - 2) == 0)
            matches += std::string(", --") + o->name;
    }
    if (!matches.empty())
        return {"ambiguous option", typed, "; did you mean " + matches.substr(2) + "?"};
    return {"unknown option", typed, ""};
}

// Reads the options into `options`, as getopt_long takes them: long ones with '=' or the next
// argument as their value and cut short where no other begins so, short ones bundled, every
// argument that is none a PATH. On a wrong one, says what is wrong in `fault`.
bool parse(int argc, char** argv, Options* options, Fault* fault) {
    if (SLASH_QUESTION_IS_HELP && argc == 2 && std::strcmp(argv[1], "/?") == 0) {
        options->help = true;
        return true;
    }
    // Every message is the program's own, shown by the display rules.
    opterr = 0;
    // 0, not 1: the C libraries start over, as for a new command line.
    optind = 0;
    for (int found;
         (found = getopt_long(argc, argv, SHORT_OPTIONS, LONG_OPTIONS, nullptr)) != -1;) {
        switch (found) {
            case 'f':
                if (!format_named(optarg, &options->format)) {
                    *fault = {"unknown format", optarg, "; the formats are " + format_names()};
                    return false;
                }
                options->format_chosen = true;
                break;
            case 'o':
                if (!columns_named(optarg, &options->columns, fault))
                    return false;
                break;
            case 's':
                if (!sort_keys_named(optarg, &options->sort, fault))
                    return false;
                break;
            case OPTION_OUTCOME:
                if (!outcomes_named(optarg, options->kept, fault))
                    return false;
                break;
            case 'r':
                options->reverse = true;
                break;
            case 'a':
                options->all = true;
                break;
            case OPTION_NO_ARCHIVES:
                options->archives = false;
                break;
            case 'L':
                options->follow = true;
                break;
            case 'j':
                if (!jobs_named(optarg, &options->jobs)) {
                    *fault = {"wrong number of jobs", optarg,
                              "; it takes 1 to " + std::to_string(MOST_READS_IN_FLIGHT)};
                    return false;
                }
                break;
            case 'H':
                options->heading = false;
                break;
            case 'h':
                options->help = true;
                break;
            case 'V':
                options->version = true;
                break;
            default:
                *fault = option_fault(found, argv[optind > 1 ? optind - 1 : 1], optopt);
                return false;
        }
    }
    for (int i = optind; i < argc; ++i)
        options->paths.push_back(argv[i]);
    return true;
}

void say_output_failed(std::FILE* err, int error) {
    print_output_failure(err, system_error_text(error));
}

}  // namespace

std::string progress_line(const char* name, std::size_t files, std::size_t slaves, Display display,
                          std::size_t width, std::size_t* columns) {
    const std::size_t room = progress_room(width);
    const std::string counts[] = {std::to_string(files), std::to_string(slaves)};
    for (const ProgressForm& form : PROGRESS_FORMS) {
        std::string line = form.named ? std::string(name) + ": " : std::string();
        line += counts[0] + form.after_files + counts[1] + form.after_slaves;
        std::string shown(MOST_SHOWN_PER_BYTE * line.size(), '\0');
        shown.resize(show_path(line.data(), line.size(), display, shown.data()));
        if (fit_columns(shown.data(), shown.size(), display, room, columns) == shown.size())
            return shown;
    }
    *columns = 0;
    return std::string();
}

void show_scan_usage(std::FILE* out) {
    std::fputs("Usage: ", out);
    print_path(out, program_name);
    std::fputs(
        " [OPTION]... [PATH]...\n"
        "Lists the slaves under each PATH, one line a file. A PATH that is a file is inspected\n"
        "whatever its name; a folder is walked for the files whose names end in .slave, in any\n"
        "case. With no PATH, the current folder is walked. An LHA archive (.lha or .lzh, named\n"
        "or met) is read in place: each member whose name ends in .slave is one line, an\n"
        "archive with none one line too; an archive inside an archive is not opened.\n"
        "\n"
        "Options:\n"
        "  -f, --format=FORMAT  table (the default on a terminal), tsv (the default\n"
        "                       otherwise), csv, json or jsonl\n"
        "  -o, --fields=LIST    the fields to write, by name, parted by commas; by default\n"
        "                       ",
        out);
    for (std::size_t i = 0; i < std::size(DEFAULT_COLUMNS); ++i)
        std::fprintf(out, "%s%s", i > 0 ? "," : "", FIELDS[DEFAULT_COLUMNS[i]].name);
    std::fprintf(
        out,
        "\n"
        "                       in table, tsv and csv, and every field in json and jsonl\n"
        "  -s, --sort=LIST      sort the rows by these fields, each after the one before;\n"
        "                       a field after '-' sorts down; rows wait for the walk's end\n"
        "  -r, --reverse        sort each field of --sort the other way; without --sort,\n"
        "                       list the rows in the walk's order reversed\n"
        "      --outcome=LIST   keep only the rows of these outcomes, parted by commas:\n"
        "                       slave, not-a-slave, unreadable\n"
        "  -a, --all            also inspect every other file of a walk up to %lld MiB,\n"
        "                       listing those that are slaves, and every such member of\n"
        "                       an archive\n"
        "      --no-archives    leave archives alone: a walk passes over them, a named one is\n"
        "                       inspected as a file\n"
        "  -L, --follow         follow links to folders; one already on the way down is not\n"
        "                       entered but listed as unreadable, its reason folder loop\n"
        "  -j, --jobs=N         keep N reads of a walk in flight, 1 to %u, the rows in the\n"
        "                       walk's order all the same; 1 reads one file at a time; by\n"
        "                       default twice the processors, at least 8 (Windows: 1)\n"
        "  -H, --no-header      leave out the line of field names of table, tsv and csv\n"
        "  -h, --help           show this text\n"
        "  -V, --version        show the program's version\n"
        "  --                   every argument after it is a PATH\n"
        "A long option may be cut short where no other begins the same way.\n"
        "\n"
        "Fields (JSON leaves out those a file or its header's version does not have):\n",
        static_cast<long long>(ALL_SIZE_BOUND >> 20), MOST_READS_IN_FLIGHT);
    for (const Field& field : FIELDS)
        std::fprintf(out, "  %-20s%s\n", field.name, field.meaning);
    std::fputs(
        "\n"
        "Exit status: 2 for a wrong option, or when a PATH, a folder, a file or an archive's\n"
        "member could not be read, a folder loop was met or the output could not be written;\n"
        "else 1 when no slave was found, or a file named, a .slave file or a .slave member is\n"
        "no slave, or an archive is none or holds no slave;\n"
        "else 0. --outcome changes the rows, not the status.\n",
        out);
}

ExitStatus run_scan(int argc, char** argv, std::FILE* out, std::FILE* err) {
    program_name = argc > 0 && argv[0] != nullptr && argv[0][0] != '\0' ? argv[0] : "pellmor-scan";
    Options options;
    Fault fault;
    if (!parse(argc, argv, &options, &fault)) {
        // The argument may be a file's name that a shell's * put there: shown as a path is.
        print_path(err, program_name);
        std::fprintf(err, ": %s '", fault.what);
        print_path(err, fault.argument.c_str());
        std::fprintf(err, "'%s\nTry '", fault.hint.c_str());
        print_path(err, program_name);
        std::fputs(" --help'.\n", err);
        return EXIT_FAILED;
    }
    if (options.help || options.version) {
        if (options.help) {
            show_scan_usage(out);
        } else {
            print_path(out, program_name);
            std::fputs(" (Pellmor) " PELLMOR_VERSION_TEXT "\n", out);
        }
        if (std::fflush(out) == 0 && !std::ferror(out))
            return EXIT_DONE;
        if (!reader_has_gone(errno))
            say_output_failed(err, errno);
        return EXIT_FAILED;
    }

    const Display display = stream_display(out);
    if (!options.format_chosen)
        options.format = display != DISPLAY_BYTES ? FORMAT_TABLE : FORMAT_TSV;
    const bool fields_chosen = !options.columns.empty();
    if (!fields_chosen)
        options.columns.assign(std::begin(DEFAULT_COLUMNS), std::end(DEFAULT_COLUMNS));
    if (options.paths.empty())
        options.paths.push_back(".");
    for (SortKey& key : options.sort)
        key.descending = key.descending != options.reverse;

    ScanRun run;
    run.writer = make_writer(out, options.format, options.columns, display, output_width(out));
    run.writer.json_every_field = !fields_chosen;
    run.writer.heading = options.heading;
    run.kept = options.kept;
    run.archives = options.archives;
    run.all = options.all;
    run.holding = !options.sort.empty() || options.reverse;
    run.err = err;
    // Progress only where a person watches standard error while the records go elsewhere.
    run.progress = display == DISPLAY_BYTES && stream_display(err) != DISPLAY_BYTES;
    run.started = std::chrono::steady_clock::now();
    write_start(&run.writer);
    // The first line shows at once whether the output can be written at all.
    std::fflush(out);
    bool going = !output_fails(&run);
    WalkOptions walk;
    walk.every_file = options.all;
    walk.follow_links = options.follow;
    walk.archives = options.archives;
    // Found before the readers start, which inspect archives' slaves and only read it then.
    detect_host_order();
    ReadAheadOptions ahead;
    ahead.reads_in_flight = options.jobs != 0 ? options.jobs : default_reads_in_flight();
    // Copied for the readers' threads, which must not look at the run the inspection changes.
    const ArchiveOptions archive = archive_options(run);
    ahead.read_opened = [&archive](const std::string& path, std::FILE* file, std::size_t bound,
                                   const std::atomic<bool>& stopping,
                                   std::vector<SlaveRecord>* records, std::size_t* held) {
        return archive_read_ahead(archive, path, file, bound, stopping, records, held);
    };
    const RecordChecksums checksums = checksums_written(run.writer);
    ahead.inspect_read = [checksums](const std::string& path, LoadedFile* loaded) {
        return record_of_read(path, loaded, checksums);
    };
    for (std::size_t i = 0; going && i < options.paths.size(); ++i) {
        const std::string& path = options.paths[i];
        if (is_folder(path)) {
            going = walk_folder_reading_ahead(
                path, walk, ahead, [&](const WalkItem& item) { return read_way(run, item); },
                [&](const WalkItem& item, LoadedFile* loaded) {
                    return inspect_found(&run, item, loaded);
                });
        } else if (options.archives && has_archive_name(path.data(), path.size())) {
            errno = 0;
            going = inspect_archive(&run, path, open_slave_file(path.c_str()));
        } else {
            errno = 0;
            going = write_listed_record(
                &run, inspect_counted(&run, path, open_slave_file(path.c_str())), true);
        }
    }
    if (going && run.holding) {
        clear_progress(&run);
        if (options.sort.empty()) {
            std::reverse(run.held.begin(), run.held.end());
        } else {
            sort_records(&run.held, options.sort);
        }
        for (std::size_t i = 0; going && i < run.held.size(); ++i)
            going = write_row(&run, run.held[i]);
    }
    if (going) {
        write_end(&run.writer);
        std::fflush(out);
        output_fails(&run);
    }
    clear_progress(&run);
    if (run.output_failed) {
        if (!run.reader_gone)
            say_output_failed(err, run.output_error);
        return EXIT_FAILED;
    }
    // As grep finding nothing: a script tells a run that found no slave from a clean one.
    if (run.slaves == 0)
        raise_status(&run, EXIT_NOT_A_SLAVE);
    return run.status;
}
