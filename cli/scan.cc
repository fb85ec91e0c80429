// scan.cc - pellmor-scan's command line: options, the walk of each PATH, the records written
// as they come, the progress line and the exit status.
#include "cli/scan.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "display/display.h"
#include "display/terminal.h"
#include "host/system_errors.h"
#include "scan/record.h"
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

struct Options {
    Format format = FORMAT_TSV;
    bool format_chosen = false;
    std::vector<FieldId> columns;
    bool all = false;
    bool follow = false;
    bool help = false;
    bool version = false;
    std::vector<std::string> paths;
};

// One run: where it writes, how far it has come, and its status so far.
struct ScanRun {
    Writer writer;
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
// or folder that could not be read, then why.
void say_unreadable(ScanRun* run, const std::string& path, const std::string& reason) {
    clear_progress(run);
    print_path(run->err, program_name);
    std::fputs(": ", run->err);
    print_path(run->err, path.c_str());
    std::fprintf(run->err, ": %s\n", reason.c_str());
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
SlaveRecord inspect_counted(ScanRun* run, const std::string& path, std::FILE* opened) {
    ++run->files;
    SlaveRecord record = record_of_opened(path, opened);
    if (record.outcome == OUTCOME_SLAVE)
        ++run->slaves;
    show_progress(run);
    return record;
}

// Writes one record, takes its outcome into the run's status and says what could not be read.
// False once the output has failed, which ends the run.
bool write_listed_record(ScanRun* run, const SlaveRecord& record, bool counts_as_slave_file) {
    write_record(&run->writer, record);
    // Rows reach a terminal as they are found; elsewhere the stream's buffer carries them, but
    // for the first, which shows at once whether the output can be written at all.
    if (run->writer.display != DISPLAY_BYTES || run->writer.records == 1)
        std::fflush(run->writer.out);
    if (output_fails(run))
        return false;
    if (record.outcome == OUTCOME_UNREADABLE) {
        raise_status(run, EXIT_FAILED);
        say_unreadable(run, record.values[FIELD_PATH].text, record.values[FIELD_REASON].text);
    } else if (record.outcome == OUTCOME_NOT_A_SLAVE && counts_as_slave_file) {
        raise_status(run, EXIT_NOT_A_SLAVE);
    }
    return true;
}

bool inspect_found(ScanRun* run, const WalkItem& item) {
    // A folder passed over is a row of its own, so that no reader of the records misses it.
    if (item.event == WALK_FAILED || item.event == WALK_LOOP)
        return write_listed_record(
            run, record_of_folder_failure(item.path, item.event == WALK_LOOP, item.error), false);
    if (!item.named_slave && item.size > ALL_SIZE_BOUND)
        return true;
    // Opened in the folder the walk holds, so that the record is of the file the walk listed.
    const SlaveRecord record = inspect_counted(
        run, item.path, open_slave_file_in(item.folder, item.name, item.listed_as_link));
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

// The columns named by the comma-parted `names`; false, naming the first unknown one in `bad`,
// when a name is no field's.
bool columns_named(const char* names, std::vector<FieldId>* columns, std::string* bad) {
    columns->clear();
    const char* at = names;
    for (;;) {
        const char* comma = std::strchr(at, ',');
        const std::size_t n =
            comma != nullptr ? static_cast<std::size_t>(comma - at) : std::strlen(at);
        const FieldId field = field_named(at, n);
        if (field == FIELD_COUNT) {
            *bad = std::string(at, n);
            return false;
        }
        columns->push_back(field);
        if (comma == nullptr)
            return true;
        at = comma + 1;
    }
}

// The value of an option given as NAME=VALUE, or nullptr when `arg` is not that option.
const char* value_of(const char* arg, const char* name_and_sign) {
    const std::size_t n = std::strlen(name_and_sign);
    return std::strncmp(arg, name_and_sign, n) == 0 ? arg + n : nullptr;
}

// What is wrong with the command line: the program's own words, and the argument, or the part
// of one, that they are about.
struct Fault {
    const char* what = "";
    std::string argument;
};

// Reads the options into `options`; on a wrong one, says what is wrong in `fault`.
bool parse(int argc, char** argv, Options* options, Fault* fault) {
    bool paths_only = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (paths_only || arg[0] != '-' || arg[1] == '\0') {
            options->paths.push_back(arg);
        } else if (std::strcmp(arg, "--") == 0) {
            paths_only = true;
        } else if (std::strcmp(arg, "--help") == 0) {
            options->help = true;
        } else if (std::strcmp(arg, "--version") == 0) {
            options->version = true;
        } else if (std::strcmp(arg, "--all") == 0) {
            options->all = true;
        } else if (std::strcmp(arg, "-L") == 0 || std::strcmp(arg, "--follow") == 0) {
            options->follow = true;
        } else if (const char* format = value_of(arg, "--format=")) {
            if (!format_named(format, &options->format)) {
                *fault = {"unknown format", format};
                return false;
            }
            options->format_chosen = true;
        } else if (const char* fields = value_of(arg, "--fields=")) {
            std::string bad;
            if (!columns_named(fields, &options->columns, &bad)) {
                *fault = {"unknown field", bad};
                return false;
            }
        } else {
            *fault = {"unknown option", arg};
            return false;
        }
    }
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
        "case. With no PATH, the current folder is walked.\n"
        "\n"
        "Options:\n"
        "  --format=FORMAT  table (the default on a terminal), tsv (the default otherwise), csv,\n"
        "                   json or jsonl\n"
        "  --fields=LIST    the columns of table, tsv and csv, by name, parted by commas;\n"
        "                   by default ",
        out);
    for (std::size_t i = 0; i < std::size(DEFAULT_COLUMNS); ++i)
        std::fprintf(out, "%s%s", i > 0 ? "," : "", FIELDS[DEFAULT_COLUMNS[i]].name);
    std::fprintf(out,
                 "\n"
                 "  --all            also inspect every other file of a walk up to %lld MiB,\n"
                 "                   listing those that are slaves\n"
                 "  -L, --follow     follow links to folders; one already on the way down is not\n"
                 "                   entered but listed as unreadable, its reason folder loop\n"
                 "  --help           show this text\n"
                 "  --version        show the program's version\n"
                 "  --               every argument after it is a PATH\n"
                 "\n"
                 "Fields (JSON holds every one):\n",
                 static_cast<long long>(ALL_SIZE_BOUND >> 20));
    for (const Field& field : FIELDS)
        std::fprintf(out, "  %-20s%s\n", field.name, field.meaning);
    std::fputs(
        "\n"
        "Exit status: 2 when a PATH, a folder or a file could not be read, a folder loop was\n"
        "met or the output could not be written; else 1 when a file named or a .slave file is\n"
        "no slave; else 0.\n",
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
        std::fputs("'\n", err);
        show_scan_usage(err);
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
    if (options.columns.empty())
        options.columns.assign(std::begin(DEFAULT_COLUMNS), std::end(DEFAULT_COLUMNS));
    if (options.paths.empty())
        options.paths.push_back(".");

    ScanRun run;
    run.writer = make_writer(out, options.format, options.columns, display, terminal_width(out));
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
    for (std::size_t i = 0; going && i < options.paths.size(); ++i) {
        const std::string& path = options.paths[i];
        if (is_folder(path)) {
            going = walk_folder(path, walk,
                                [&](const WalkItem& item) { return inspect_found(&run, item); });
        } else {
            errno = 0;
            going = write_listed_record(
                &run, inspect_counted(&run, path, open_slave_file(path.c_str())), true);
        }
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
    return run.status;
}
