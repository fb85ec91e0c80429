// scan_main_amiga.cc - pellmor-scan's entry point on AmigaOS.
//
// The words meet the template PATH/M,FORMAT/K,FIELDS/K,OUTCOME/K,ALL/S,NOHEADER/S as AmigaDOS
// commands meet theirs (amiga/arguments.h); a wrong one, a format, a field or an outcome that is
// not known among them, prints "pellmor-scan: bad arguments" with return code 20 (FAIL). Each
// PATH is walked as a drawer (scan/walk_amiga.h) or inspected as a file, and each record is made
// in the one record this program holds and written at once: none is held, and so there is no
// sorting. The table holds back its first rows within the Amiga's bound (scan/writers.h). The
// Amiga reads no archives, and JSON without FIELDS leaves out the checksums, which FIELDS may
// still name. Return codes: 0 for a listing, 5 (WARN) where no slave was found or a named file
// or a ".slave" file is none, 10 (ERROR) where something could not be read or written, and for
// a Ctrl-C, which stops the listing with "***Break".
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>

#include "amiga/arguments.h"
#include "amiga/containers.h"
#include "amiga/layer.h"
#include "amiga/return_codes.h"
#include "cli/cli.h"
#include "cli/scan.h"
#include "display/display.h"
#include "display/terminal.h"
#include "host/system_errors.h"
#include "scan/record.h"
#include "scan/walk_amiga.h"
#include "scan/writers.h"
#include "slave/exit_status.h"
#include "slave/file_access.h"

namespace {

constexpr char MEMORY_LINE[] = ": not enough memory for a record\n";

[[gnu::used, gnu::section(".version")]] constexpr char VERSION_STRING[] =
    "$VER: pellmor-scan " PELLMOR_VERSION_TEXT " (" PELLMOR_AMIGA_DATE ")";

// Each of the comma-parted `names` in turn, as `n` bytes at `name`; false as soon as `take`
// gives false.
template <typename Take>
bool each_name(const char* names, Take take) {
    for (const char* at = names;;) {
        std::size_t n = 0;
        while (at[n] != '\0' && at[n] != ',')
            ++n;
        if (!take(at, n))
            return false;
        if (at[n] == '\0')
            return true;
        at += n + 1;
    }
}

bool same_word(const char* word, const char* name, std::size_t n) {
    return std::strlen(word) == n && std::memcmp(word, name, n) == 0;
}

bool format_named(const char* name, Format* format) {
    for (const FormatName& f : FORMATS) {
        if (same_word(f.name, name, std::strlen(name))) {
            *format = f.format;
            return true;
        }
    }
    return false;
}

bool columns_named(const char* names, List<FieldId>* columns) {
    return each_name(names, [&](const char* name, std::size_t n) {
        const FieldId field = field_named(name, n);
        columns->push_back(field);
        return field != FIELD_COUNT;
    });
}

bool outcomes_named(const char* names, bool* kept) {
    for (std::size_t o = 0; o < sizeof OUTCOME_NAMES / sizeof OUTCOME_NAMES[0]; ++o)
        kept[o] = false;
    return each_name(names, [&](const char* name, std::size_t n) {
        for (std::size_t o = 0; o < sizeof OUTCOME_NAMES / sizeof OUTCOME_NAMES[0]; ++o) {
            if (same_word(OUTCOME_NAMES[o], name, n)) {
                kept[o] = true;
                return true;
            }
        }
        return false;
    });
}

// One run: its writer, the one record it fills for each file, what it keeps, and its status.
struct ScanRun {
    Writer* writer;
    SlaveRecord* record;
    RecordChecksums checksums;
    bool kept[3];
    bool all;
    ExitStatus status;
    bool output_failed;
    int output_error;
    bool short_of_memory;
    std::size_t slaves;
};

void raise_status(ScanRun* run, ExitStatus status) {
    if (status > run->status)
        run->status = status;
}

void say_unreadable(const SlaveRecord& record) {
    print_path(stderr, program_name);
    std::fputs(": ", stderr);
    print_path(stderr, record.values[FIELD_PATH].text.c_str());
    std::fprintf(stderr, ": %s\n", record.values[FIELD_REASON].text.c_str());
}

// Writes the run's record where OUTCOME keeps it, takes its outcome into the status and says
// what could not be read. False once the output has failed or memory ran short, which ends the
// run.
bool list_record(ScanRun* run, bool counts_as_slave_file) {
    const SlaveRecord& record = *run->record;
    if (out_of_container_memory()) {
        run->short_of_memory = true;
        return false;
    }
    if (record.outcome == OUTCOME_SLAVE)
        ++run->slaves;
    if (run->kept[record.outcome]) {
        write_record(run->writer, record);
        if (run->writer->display != DISPLAY_BYTES || run->writer->records == 1)
            std::fflush(run->writer->out);
        if (std::ferror(run->writer->out)) {
            run->output_failed = true;
            run->output_error = errno;
            return false;
        }
    }
    if (record.outcome == OUTCOME_UNREADABLE) {
        raise_status(run, EXIT_FAILED);
        say_unreadable(record);
    } else if (record.outcome == OUTCOME_NOT_A_SLAVE && counts_as_slave_file) {
        raise_status(run, EXIT_NOT_A_SLAVE);
    }
    return !break_requested();
}

bool visit_item(void* context, const DrawerItem& item) {
    auto* run = static_cast<ScanRun*>(context);
    if (item.event != WALK_FILE) {
        clear_record(run->record);
        fill_record_of_folder_failure(run->record, item.path, false, item.error);
        return list_record(run, false);
    }
    if (!item.named_slave && item.size > ALL_SIZE_BOUND)
        return true;
    errno = 0;
    clear_record(run->record);
    fill_record_of_opened(run->record, item.path, open_slave_file_in(item.folder, item.name, false),
                          run->checksums);
    // Among every file of a walk, only slaves and files that could not be read are listed.
    if (!item.named_slave && run->record->outcome == OUTCOME_NOT_A_SLAVE)
        return !break_requested();
    return list_record(run, item.named_slave);
}

// The listing of the paths with the writer and the record the caller made.
int scan(char** paths, std::size_t count, ScanRun* run) {
    write_start(run->writer);
    std::fflush(run->writer->out);
    bool going = !std::ferror(run->writer->out);
    Text path;
    for (std::size_t i = 0; going && i < count; ++i) {
        path = paths[i];
        if (is_drawer(paths[i])) {
            going = walk_drawer(path, run->all, visit_item, run);
        } else {
            errno = 0;
            clear_record(run->record);
            fill_record_of_opened(run->record, path, open_slave_file(paths[i]), run->checksums);
            going = list_record(run, true);
        }
    }
    if (going) {
        write_end(run->writer);
        std::fflush(run->writer->out);
    }
    return 0;
}

// The words of a Shell's line matched to the template, reading a line after `?`; false for bad
// arguments. `argv` may be pointed at the words of the line read.
bool match_words(int argc, char*** argv, TemplateAnswer* answer) {
    static char answer_line[ANSWER_LENGTH + 1];
    static char* answer_words[most_words(ANSWER_LENGTH) + 1];
    static bool answer_quoted[most_words(ANSWER_LENGTH) + 1];
    TemplateMatch match =
        match_template(SCAN_TEMPLATE, std::size(SCAN_TEMPLATE), *argv + 1, words_quoted() + 1,
                       static_cast<std::size_t>(argc - 1), true, answer);
    if (match == TemplateMatch::QUESTION) {
        char text[128];
        template_text(SCAN_TEMPLATE, std::size(SCAN_TEMPLATE), text, sizeof text);
        std::fputs(text, stdout);
        std::fputs(": ", stdout);
        std::fflush(stdout);
        const std::size_t length = read_input_line(answer_line, ANSWER_LENGTH);
        answer_words[0] = (*argv)[0];
        const std::size_t count =
            split_words(answer_line, length, answer_words + 1, answer_quoted + 1);
        match = match_template(SCAN_TEMPLATE, std::size(SCAN_TEMPLATE), answer_words + 1,
                               answer_quoted + 1, count, false, answer);
        *argv = answer_words;
    }
    return match == TemplateMatch::NAMES;
}

}  // namespace

int main(int argc, char** argv) {
    program_name = argc > 0 && argv[0][0] != '\0' ? argv[0] : "pellmor-scan";
    TemplateAnswer answer{};
    answer.multiple = static_cast<std::size_t>(argc > 0 ? argc - 1 : 0);
    // From Workbench the icons' names are the paths; a Shell's words meet the template.
    if (words_quoted() != nullptr && !match_words(argc, &argv, &answer))
        return bad_arguments(program_name);

    Format format = FORMAT_TSV;
    List<FieldId> columns;
    ScanRun run{};
    run.kept[OUTCOME_SLAVE] = run.kept[OUTCOME_NOT_A_SLAVE] = run.kept[OUTCOME_UNREADABLE] = true;
    run.all = answer.switches[SCAN_ALL];
    run.status = EXIT_DONE;
    const char* const* values = answer.values;
    if ((values[SCAN_FORMAT] != nullptr && !format_named(values[SCAN_FORMAT], &format)) ||
        (values[SCAN_FIELDS] != nullptr && !columns_named(values[SCAN_FIELDS], &columns)) ||
        (values[SCAN_OUTCOME] != nullptr && !outcomes_named(values[SCAN_OUTCOME], run.kept)))
        return bad_arguments(program_name);
    const Display display = stream_display(stdout);
    if (values[SCAN_FORMAT] == nullptr)
        format = display != DISPLAY_BYTES ? FORMAT_TABLE : FORMAT_TSV;
    const bool fields_chosen = values[SCAN_FIELDS] != nullptr;
    if (!fields_chosen)
        columns.assign(std::begin(DEFAULT_COLUMNS), std::end(DEFAULT_COLUMNS));

    Writer writer = make_writer(stdout, format, columns, display, output_width(stdout));
    writer.json_every_field = !fields_chosen;
    writer.heading = !answer.switches[SCAN_NOHEADER];
    run.writer = &writer;
    // Every field of JSON but the checksums, which would cost minutes on a 68000.
    run.checksums = fields_chosen ? checksums_written(writer) : RecordChecksums{};
    void* room = std::calloc(1, sizeof(SlaveRecord));
    if (room != nullptr) {
        run.record = new (room) SlaveRecord;
        // With no PATH, the current drawer, which dos locks by the empty name; its files are
        // shown by their paths from it.
        static char here[] = "";
        char* current[] = {here};
        if (answer.multiple > 0) {
            scan(argv + 1, answer.multiple, &run);
        } else {
            scan(current, 1, &run);
        }
        run.record->~SlaveRecord();
        std::free(room);
    } else {
        run.short_of_memory = true;
    }
    const bool written = std::fflush(stdout) == 0 && !std::ferror(stdout);
    if (stopped_by_break()) {
        dos_Write(dos_handle(stdout), BREAK_LINE, sizeof BREAK_LINE - 1);
        return RETURN_ERROR;
    }
    if (run.short_of_memory) {
        print_path(stderr, program_name);
        std::fputs(MEMORY_LINE, stderr);
        return RETURN_ERROR;
    }
    if (run.output_failed || !written) {
        print_output_failure(stderr, std::strerror(run.output_failed ? run.output_error : errno));
        return RETURN_ERROR;
    }
    // As on other hosts: a run that found no slave is told from a clean one.
    if (run.slaves == 0)
        raise_status(&run, EXIT_NOT_A_SLAVE);
    return return_code(run.status);
}
