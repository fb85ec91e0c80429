// walk_entries.cc - what both folder walks decide alike about a folder's entries.
#include "scan/walk_entries.h"

#include <algorithm>

namespace {

// What the walk makes of `entry`: a file to give, a folder to walk, or neither; ENTRY_UNKNOWN
// when a look it needed failed. Only a name the listing gave as a link is followed, so that a
// file swapped for a link after it was listed is never taken for what the link leads to.
EntryKind kind_for_walk(const FolderEntry& entry, const WalkOptions& options,
                        const LookCloser& look, std::int64_t* size, bool* listed_as_link) {
    const bool want_size = options.every_file;
    EntryKind kind = entry.kind;
    *size = entry.size;
    // Where the listing does not tell, a look that follows no link tells instead.
    if (kind == ENTRY_UNKNOWN && !look(entry.name, false, &kind, size))
        return ENTRY_UNKNOWN;
    *listed_as_link = kind == ENTRY_LINK;
    if (kind == ENTRY_LINK) {
        if (!look(entry.name, true, &kind, size))
            return ENTRY_UNKNOWN;
        // A link to a folder is passed over unless links are followed, when the walk stops at a
        // folder already on its way down.
        if (kind == ENTRY_FOLDER && options.follow_links)
            return ENTRY_FOLDER;
        return kind == ENTRY_FILE ? ENTRY_FILE : ENTRY_OTHER;
    }
    // A file whose size the listing left out is looked at for it; one that has become something
    // else than a file or a folder since is passed over.
    if (kind == ENTRY_FILE && want_size && *size < 0 && !look(entry.name, false, &kind, size))
        return ENTRY_UNKNOWN;
    return kind == ENTRY_FILE || kind == ENTRY_FOLDER ? kind : ENTRY_OTHER;
}

}  // namespace

bool give_files(std::vector<FolderEntry>* entries, const WalkOptions& options,
                const LookCloser& look, const std::function<bool(const GivenFile&)>& give,
                std::vector<std::string>* folders) {
    std::sort(entries->begin(), entries->end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    for (const FolderEntry& entry : *entries) {
        const bool named_slave = has_slave_name(entry.name.data(), entry.name.size());
        // An archive's name is given as a slave's is, to be opened as an archive.
        const bool wanted = named_slave || (options.archives &&
                                            has_archive_name(entry.name.data(), entry.name.size()));
        // Without every file, only slave names and what may be a folder are worth a look.
        const bool may_be_folder = entry.kind == ENTRY_FOLDER || entry.kind == ENTRY_UNKNOWN ||
                                   (entry.kind == ENTRY_LINK && options.follow_links);
        if (!wanted && !options.every_file && !may_be_folder)
            continue;
        std::int64_t size = -1;
        bool listed_as_link = false;
        const EntryKind kind = kind_for_walk(entry, options, look, &size, &listed_as_link);
        if (kind == ENTRY_FOLDER) {
            folders->push_back(entry.name);
        } else if ((kind == ENTRY_FILE && (wanted || options.every_file)) ||
                   (kind == ENTRY_UNKNOWN && wanted)) {
            // A slave name whose kind cannot be learned is given all the same, so that its
            // inspection says why it cannot be read.
            const GivenFile file{entry, named_slave, options.every_file ? size : -1,
                                 listed_as_link};
            if (!give(file))
                return false;
        }
    }
    return true;
}
