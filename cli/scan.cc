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
#include "scan/record.h"
#include "scan/walk.h"
#include "scan/writers.h"
#include "slave/exit_status.h"
#include "slave/file_access.h"
#include "slave/load.h"

namespace {

// The progress line waits this long, so that a short walk never shows it, and is then written
// at most this often.
constexpr auto PROGRESS_DELAY = std::chrono::seconds(1);
constexpr auto PROGRESS_PERIOD = std::chrono::milliseconds(250);

struct Options {
    Format format = FORMAT_TSV;
    bool format_chosen = false;
    std::vector<FieldId> columns;
    bool all = false;
    bool help = false;
    bool version = false;
    std::vector<std::string> paths;
};

// One run: where it writes, how far it has come, and its status so far.
struct Scan {
    Writer writer;
    std::FILE* err = nullptr;
    ExitStatus status = EXIT_DONE;
    bool output_failed = false;
    int output_error = 0;
    bool progress = false;
    std::chrono::steady_clock::time_point started{};
    std::chrono::steady_clock::time_point shown{};
    std::size_t progress_width = 0;
    std::size_t files = 0;
    std::size_t slaves = 0;
};

void worsen(Scan* s, ExitStatus status) {
    if (status > s->status)
        s->status = status;
}

// The progress line is written over itself, and blanked, with plain carriage returns.
void clear_progress(Scan* s) {
    if (s->progress_width == 0)
        return;
    std::fprintf(s->err, "\r%*s\r", static_cast<int>(s->progress_width), "");
    std::fflush(s->err);
    s->progress_width = 0;
}

// One line on standard error, over the progress line: the program's name, then what it is about.
void say(Scan* s, const std::string& path, const std::string& what) {
    clear_progress(s);
    print_path(s->err, program_name);
    std::fputs(": ", s->err);
    print_path(s->err, path.c_str());
    std::fprintf(s->err, ": %s\n", what.c_str());
}

void show_progress(Scan* s) {
    if (!s->progress)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now - s->started < PROGRESS_DELAY || now - s->shown < PROGRESS_PERIOD)
        return;
    s->shown = now;
    char counts[96];
    std::snprintf(counts, sizeof counts, "%llu files looked at, %llu slaves found",
                  static_cast<unsigned long long>(s->files),
                  static_cast<unsigned long long>(s->slaves));
    // A line as wide as the terminal would wrap, and a carriage return could not take it back:
    // the program's name goes first, then the end of the counts.
    const std::size_t width = terminal_width(s->err);
    const std::size_t room = width > 1 ? width - 1 : SIZE_MAX;
    const Display display = stream_display(s->err);
    std::string line = std::string(program_name) + ": " + counts;
    std::vector<char> shown(MOST_SHOWN_PER_BYTE * line.size());
    std::size_t n = show_path(line.data(), line.size(), display, shown.data());
    std::size_t used = 0;
    if (fit_columns(shown.data(), n, display, room, &used) < n) {
        line = counts;
        n = show_path(line.data(), line.size(), display, shown.data());
    }
    const std::size_t fits = fit_columns(shown.data(), n, display, room, &used);
    std::fputc('\r', s->err);
    write_to_terminal(s->err, shown.data(), fits);
    for (std::size_t i = used; i < s->progress_width; ++i)
        std::fputc(' ', s->err);
    if (used > s->progress_width)
        s->progress_width = used;
    std::fflush(s->err);
}

bool output_fails(Scan* s) {
    if (!std::ferror(s->writer.out))
        return false;
    if (!s->output_failed) {
        s->output_failed = true;
        s->output_error = errno;
    }
    return true;
}

// Writes one record and says what is wrong with it. False once the output has failed, which
// ends the run.
bool list(Scan* s, const SlaveRecord& record, bool counts_as_slave_file) {
    write_record(&s->writer, record);
    // Rows reach a terminal as they are found; elsewhere the stream's buffer carries them, but
    // for the first, which shows at once whether the output can be written at all.
    if (s->writer.display != DISPLAY_BYTES || s->writer.records == 1)
        std::fflush(s->writer.out);
    if (output_fails(s))
        return false;
    if (record.outcome == OUTCOME_UNREADABLE) {
        worsen(s, EXIT_FAILED);
        say(s, record.values[FIELD_PATH].text, record.values[FIELD_REASON].text);
    } else if (record.outcome == OUTCOME_NOT_A_SLAVE && counts_as_slave_file) {
        worsen(s, EXIT_NOT_A_SLAVE);
    }
    return true;
}

bool inspect_found(Scan* s, const WalkItem& item) {
    if (item.event == WALK_FAILED) {
        worsen(s, EXIT_FAILED);
        say(s, item.path, std::string("Couldn't read folder: ") + system_error_text(item.error));
        return true;
    }
    if (!item.named_slave && item.size > ALL_SIZE_BOUND)
        return true;
    ++s->files;
    // Opened in the folder the walk holds, so that the record is of the file the walk listed.
    SlaveFile slave;
    const LoadResult loaded =
        load_opened_slave(open_slave_file_in(item.folder, item.name, item.listed_as_link), &slave);
    const SlaveRecord record = loaded.failure == LOAD_DONE
                                   ? record_of_buffer(item.path, slave.buffer, slave.size)
                                   : record_of_failure(item.path, loaded, slave);
    release_slave(&slave);
    if (record.outcome == OUTCOME_SLAVE)
        ++s->slaves;
    show_progress(s);
    // Among every file of a walk, only slaves and files that could not be read are listed.
    if (!item.named_slave && record.outcome == OUTCOME_NOT_A_SLAVE)
        return true;
    return list(s, record, item.named_slave);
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

// The columns named by the comma-parted `list`; false, naming the first unknown one in `bad`,
// when a name is no field's.
bool columns_named(const char* list, std::vector<FieldId>* columns, std::string* bad) {
    columns->clear();
    const char* at = list;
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

// Reads the options into `options`; on a wrong one, says what is wrong in `fault`.
bool parse(int argc, char** argv, Options* options, std::string* fault) {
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
        } else if (const char* format = value_of(arg, "--format=")) {
            if (!format_named(format, &options->format)) {
                *fault = std::string("unknown format '") + format + "'";
                return false;
            }
            options->format_chosen = true;
        } else if (const char* fields = value_of(arg, "--fields=")) {
            std::string bad;
            if (!columns_named(fields, &options->columns, &bad)) {
                *fault = "unknown field '" + bad + "'";
                return false;
            }
        } else {
            *fault = std::string("unknown option '") + arg + "'";
            return false;
        }
    }
    return true;
}

void say_output_failed(std::FILE* err, int error) {
    print_path(err, program_name);
    std::fprintf(err, ": cannot write to standard output: %s\n", system_error_text(error));
}

}  // namespace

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
        "Exit status: 2 when a PATH, a folder or a file could not be read or the output could\n"
        "not be written; else 1 when a file named or a .slave file is no slave; else 0.\n",
        out);
}

ExitStatus run_scan(int argc, char** argv, std::FILE* out, std::FILE* err) {
    program_name = argc > 0 && argv[0] != nullptr && argv[0][0] != '\0' ? argv[0] : "pellmor-scan";
    Options options;
    std::string fault;
    if (!parse(argc, argv, &options, &fault)) {
        print_path(err, program_name);
        std::fprintf(err, ": %s\n", fault.c_str());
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

    Scan s;
    s.writer = make_writer(out, options.format, options.columns, display, terminal_width(out));
    s.err = err;
    // Progress only where a person watches standard error while the records go elsewhere.
    s.progress = display == DISPLAY_BYTES && stream_display(err) != DISPLAY_BYTES;
    s.started = std::chrono::steady_clock::now();
    write_start(&s.writer);
    // The first line shows at once whether the output can be written at all.
    std::fflush(out);
    bool going = !output_fails(&s);
    WalkOptions walk;
    walk.every_file = options.all;
    for (std::size_t i = 0; going && i < options.paths.size(); ++i) {
        const std::string& path = options.paths[i];
        if (is_folder(path)) {
            going = walk_folder(path, walk,
                                [&](const WalkItem& item) { return inspect_found(&s, item); });
        } else {
            ++s.files;
            const SlaveRecord record = record_of_file(path);
            if (record.outcome == OUTCOME_SLAVE)
                ++s.slaves;
            show_progress(&s);
            going = list(&s, record, true);
        }
    }
    if (going) {
        write_end(&s.writer);
        std::fflush(out);
        output_fails(&s);
    }
    clear_progress(&s);
    if (s.output_failed) {
        say_output_failed(err, s.output_error);
        return EXIT_FAILED;
    }
    return s.status;
}
