// reads_ahead.cc - the walk with its files read ahead, on every host with threads: one thread
// walks, a pool of threads reads (and, where asked, inspects), the calling thread visits each
// item in walk order.
//
// The walk's items wait in one queue, in walk order. Readers take the files to read in that
// order, a share of those waiting at a time, and are woken only where the files waiting outrun
// the readers awake; each measures its file and adds its bytes to those in flight where they fit,
// or waits until they do or its file is at the head of the queue, which is always read: so the
// inspection never waits on room that later files hold. A file inspected where it was read gives
// its bytes back there and then. A file larger than the bound waits until
// nothing is in flight, and no other file is added meanwhile. The inspecting thread reads the
// head itself where no reader has taken it yet; an archive there, or one whose records would
// hold more than an archive may, it leaves to the visit, which reads it in place. Every descriptor
// (or handle) the readers and the folders' copies hold is counted against the process's spare
// ones; where a copy of a folder cannot be had all the same, its file is inspected before the walk
// goes on, from the walk's own descriptor, as walk_folder alone would. What the host decides
// (copying a folder, the spare descriptors, the processors, archives ahead or not) is in
// reads_ahead_host.h, defined by reads_ahead_posix.cc or reads_ahead_win32.cc.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "scan/reads_ahead.h"
#include "scan/reads_ahead_host.h"
#include "slave/file_access.h"

namespace {

// Items the walk may list ahead of the inspection for each read in flight: folders are listed
// while files are read, and a folder of many small files keeps every reader busy.
constexpr std::size_t ITEMS_AHEAD_PER_READ = 64;

// The bytes an archive read ahead may hold, its records and the member being decompressed: a
// few hundred slaves' records. An archive that needs more is left to the inspecting thread,
// which reads it in place, so that one of many thousand members holds no more than this ahead.
constexpr std::size_t ARCHIVE_AHEAD_BYTES = std::size_t{1} << 20;

// Files waiting for each reader awake before another is woken: on a warm cache a read is a few
// calls, which a wake-up costs as much as, and a reader awake takes the next files itself; on a
// cold disk the files waiting soon outrun the readers awake and every reader is woken.
constexpr std::size_t FILES_WAITING_A_WAKE = 4;

// The most files a reader takes at once, in walk order, where many wait for each reader: fewer
// hand-overs, and every reader still has its share.
constexpr std::size_t FILES_TAKEN_AT_ONCE = 8;

struct ReadAhead;

// A copy of the descriptor of a folder whose files are in the queue, closed with its last one.
struct FolderCopy {
    ReadAhead* ahead;
    HeldFolder folder;
    ~FolderCopy();
};

enum ReadState {
    READ_WAITING,  // wanted, and taken by no one yet
    READ_TAKEN,    // being opened, measured or read
    READ_AGAIN,    // a reader found the process out of descriptors: the inspection reads it
    READ_DONE,     // read, or never to be read
};

// One item of the walk, with what it needs once the walk has left its folder.
struct Pending {
    std::uint64_t number;
    WalkEvent event;
    std::string path;
    bool named_slave;
    std::int64_t size;
    int error;
    std::string name;
    bool listed_as_link;
    std::shared_ptr<FolderCopy> folder;
    HeldFolder folder_held;  // the copy's, or the walk's own where no copy could be had
    ReadWay way;
    bool wanted;
    ReadState state;
    std::size_t reserved = 0;
    LoadedFile loaded;
};

struct ReadAhead {
    ReadAhead(const WalkOptions& walk, const ReadWanted& read, const OpenedRead& opened,
              const ReadInspection& inspect, const std::string& folder, std::size_t bytes_bound,
              std::size_t queue_bound)
        : options(walk),
          wanted(read),
          read_opened(opened),
          inspect_read(inspect),
          top(folder),
          byte_bound(bytes_bound),
          items_bound(queue_bound) {}

    const WalkOptions& options;
    const ReadWanted& wanted;
    const OpenedRead& read_opened;
    const ReadInspection& inspect_read;
    std::string top;
    std::size_t byte_bound;
    std::size_t items_bound;

    std::mutex lock;
    // Each waits for its own kind of change, so that one item's step wakes only who needs it.
    std::condition_variable work;        // readers: a file to take and a descriptor to take it
    std::condition_variable room;        // readers: room for their bytes, or their file at the head
    std::condition_variable inspection;  // the inspecting thread: the head ready
    std::condition_variable walk;        // the walk: room in the queue, a descriptor, an inspection
    std::deque<std::unique_ptr<Pending>> queue;
    std::uint64_t head = 0;                   // the number of the queue's first item
    std::uint64_t listed = 0;                 // items the walk has given
    std::atomic<std::uint64_t> inspected{0};  // items whose visit has returned
    std::uint64_t next_to_take = 0;           // below it, no item waits for a reader
    std::size_t waiting_reads = 0;            // items wanted and taken by no one yet
    std::size_t readers = 0;
    std::size_t idle_readers = 0;  // waiting for work
    std::atomic<std::size_t> bytes{0};
    std::atomic<int> waiting_for_room{0};
    std::atomic<int> large_waiting{0};  // readers of files larger than the bound, waiting
    std::atomic<bool> walk_waits_inspection{false};
    long descriptors = 0;
    long descriptor_bound = 0;
    bool walk_done = false;
    bool walk_waits_descriptor = false;
    bool inspection_waits = false;  // for the queue to hold an item
    bool stopped = false;
    std::atomic<bool> stopped_early{false};  // stopped, as the readers see it without the lock
};

Pending* next_waiting(ReadAhead* a);

// Whether a reader is woken for the files waiting: only where they outrun the readers awake.
bool reader_wanted(const ReadAhead* a) {
    const std::size_t awake = a->readers - a->idle_readers;
    return a->idle_readers > 0 && a->descriptors < a->descriptor_bound &&
           a->waiting_reads >= (awake + 1) * FILES_WAITING_A_WAKE;
}

// A descriptor given back may let a reader or the walk go on: woken only where one can, and a
// reader only where the descriptors held it back, since one awake goes on by itself.
void give_back_descriptor(ReadAhead* a) {
    const bool held_back = a->descriptors >= a->descriptor_bound;
    --a->descriptors;
    if (held_back && next_waiting(a) != nullptr)
        a->work.notify_one();
    if (a->walk_waits_descriptor)
        a->walk.notify_one();
}

// The item is read, or never to be: the inspecting thread waits for nothing else at the head.
void finish(ReadAhead* a, Pending* item) {
    item->state = READ_DONE;
    if (item->number == a->head)
        a->inspection.notify_one();
}

void stop(ReadAhead* a) {
    a->stopped = true;
    a->stopped_early = true;
    a->work.notify_all();
    a->room.notify_all();
    a->inspection.notify_all();
    a->walk.notify_all();
}

FolderCopy::~FolderCopy() {
    close_held_folder(folder);
    std::lock_guard<std::mutex> held(ahead->lock);
    give_back_descriptor(ahead);
}

// The item a reader may take next, or null; steps past those no reader is to take.
Pending* next_waiting(ReadAhead* a) {
    if (a->next_to_take < a->head)
        a->next_to_take = a->head;
    while (a->next_to_take < a->listed) {
        Pending* item = a->queue[a->next_to_take - a->head].get();
        if (item->wanted && item->state == READ_WAITING)
            return item;
        ++a->next_to_take;
    }
    return nullptr;
}

void take(ReadAhead* a, Pending* item) {
    item->state = READ_TAKEN;
    --a->waiting_reads;
    if (a->next_to_take == item->number)
        ++a->next_to_take;
}

// Adds `need` bytes of the item's file to those in flight where they fit, else waits until they
// do, nothing is in flight, or the file is at the head of the queue.
void reserve(ReadAhead* a, Pending* item, std::size_t need) {
    if (need <= a->byte_bound && a->large_waiting.load() == 0) {
        if (a->bytes.fetch_add(need) + need <= a->byte_bound)
            return;
        a->bytes.fetch_sub(need);
    }
    const bool large = need > a->byte_bound;
    std::unique_lock<std::mutex> held(a->lock);
    ++a->waiting_for_room;
    if (large)
        ++a->large_waiting;
    a->room.wait(held, [&] {
        const std::size_t bytes = a->bytes.load();
        return a->stopped || item->number == a->head || bytes == 0 ||
               (!large && a->large_waiting.load() == 0 && bytes + need <= a->byte_bound);
    });
    --a->waiting_for_room;
    if (large)
        --a->large_waiting;
    a->bytes.fetch_add(need);
    // A reader that waited behind the large file may go on now.
    if (large)
        a->room.notify_all();
}

// Bytes taken out of flight, or a new head: a reader waiting for room may go on.
void room_changed(ReadAhead* a) {
    if (a->waiting_for_room.load() > 0) {
        std::lock_guard<std::mutex> held(a->lock);
        a->room.notify_all();
    }
}

// Opens, measures and reads the item's file, its bytes added to those in flight first; where
// not `bounded`, the file is the head's, read whatever is in flight. A reader gives the file
// back to the inspection where the process is out of descriptors.
void read_item(ReadAhead* a, Pending* item, bool by_reader, bool bounded) {
    errno = 0;
    std::FILE* file =
        open_slave_file_in(item->folder_held, item->name.c_str(), item->listed_as_link);
    const int open_error = errno;
    if (file == nullptr && by_reader && (open_error == EMFILE || open_error == ENFILE)) {
        std::lock_guard<std::mutex> held(a->lock);
        // Fewer reads in flight from now on, down to the inspection's own.
        give_back_descriptor(a);
        a->descriptor_bound = std::max(1L, a->descriptors);
        item->state = READ_AGAIN;
        if (item->number == a->head)
            a->inspection.notify_one();
        return;
    }
    errno = open_error;
    LoadResult result = measure_opened_slave(file, &item->loaded.slave);
    const std::size_t need =
        result.failure == LOAD_DONE && slave_size_allocated(item->loaded.slave.measured)
            ? static_cast<std::size_t>(item->loaded.slave.measured) + 1
            : 0;
    if (bounded && need > 0) {
        reserve(a, item, need);
    } else {
        a->bytes.fetch_add(need);
    }
    item->reserved = need;
    if (result.failure == LOAD_DONE && !a->stopped_early.load())
        result = read_measured_slave(&item->loaded.slave);
    if (item->loaded.slave.file != nullptr) {
        std::fclose(item->loaded.slave.file);
        item->loaded.slave.file = nullptr;
    }
    item->loaded.result = result;
    // A walk that has ended has no use for the record, and its file was not read.
    if (a->inspect_read && !a->stopped_early.load()) {
        // Inspected here: the record waits for its turn, and its file's bytes are given back.
        item->loaded.records.push_back(a->inspect_read(item->path, &item->loaded));
        item->loaded.records_made = true;
        release_slave(&item->loaded.slave);
        item->reserved = 0;
        if (need > 0) {
            a->bytes.fetch_sub(need);
            room_changed(a);
        }
    }
    std::lock_guard<std::mutex> held(a->lock);
    finish(a, item);
    if (by_reader)
        give_back_descriptor(a);
}

// Opens the item's file and makes its records with read_opened, within ARCHIVE_AHEAD_BYTES
// added to those in flight first; what they do not take is given back at once. Where they would
// take more, or the process is out of descriptors, the inspection reads the file itself.
void read_opened_item(ReadAhead* a, Pending* item) {
    const std::size_t bound = std::min(ARCHIVE_AHEAD_BYTES, a->byte_bound);
    reserve(a, item, bound);
    errno = 0;
    std::FILE* file =
        open_slave_file_in(item->folder_held, item->name.c_str(), item->listed_as_link);
    const int open_error = errno;
    std::size_t held = 0;
    bool made = false;
    if (file == nullptr && (open_error == EMFILE || open_error == ENFILE)) {
        std::lock_guard<std::mutex> lock(a->lock);
        a->descriptor_bound = std::max(1L, a->descriptors - 1);
    } else {
        errno = open_error;
        made =
            a->read_opened(item->path, file, bound, a->stopped_early, &item->loaded.records, &held);
    }
    if (!made) {
        item->loaded.records.clear();
        item->loaded.records.shrink_to_fit();
        held = 0;
    }
    {
        std::lock_guard<std::mutex> lock(a->lock);
        item->loaded.records_made = made;
        item->reserved = held;
        a->bytes.fetch_sub(bound - held);
        finish(a, item);
        give_back_descriptor(a);
    }
    room_changed(a);
}

void reader(ReadAhead* a) {
    std::unique_lock<std::mutex> held(a->lock);
    std::vector<Pending*> taken;
    for (;;) {
        ++a->idle_readers;
        a->work.wait(held, [&] {
            return a->stopped ||
                   (a->descriptors < a->descriptor_bound && next_waiting(a) != nullptr) ||
                   (a->walk_done && next_waiting(a) == nullptr);
        });
        --a->idle_readers;
        if (a->stopped)
            return;
        // Its share of the files waiting, in walk order, each with a descriptor of its own.
        const std::size_t share =
            std::clamp<std::size_t>(a->waiting_reads / a->readers, 1, FILES_TAKEN_AT_ONCE);
        taken.clear();
        for (Pending* item = nullptr; taken.size() < share &&
                                      a->descriptors < a->descriptor_bound &&
                                      (item = next_waiting(a)) != nullptr;) {
            take(a, item);
            ++a->descriptors;
            taken.push_back(item);
        }
        if (taken.empty())
            return;
        // One more reader, where the files waiting outrun those awake.
        if (reader_wanted(a))
            a->work.notify_one();
        held.unlock();
        for (Pending* item : taken) {
            if (item->way == READ_OPENED) {
                read_opened_item(a, item);
            } else {
                read_item(a, item, true, true);
            }
        }
        held.lock();
    }
}

// The walk's visit: each item into the queue, with a copy of its folder's descriptor that the
// walk's next steps do not close.
struct Lister {
    ReadAhead* a;
    std::shared_ptr<FolderCopy> copy;
    HeldFolder copied_from = -1;
    std::string copied_folder;

    bool give(const WalkItem& item) {
        auto pending = std::make_unique<Pending>();
        Pending* p = pending.get();
        p->event = item.event;
        p->path = item.path;
        p->named_slave = item.named_slave;
        p->size = item.size;
        p->error = item.error;
        p->listed_as_link = item.listed_as_link;
        p->folder_held = -1;
        p->way = READ_NONE;
        p->wanted = false;
        p->state = READ_DONE;
        bool borrowed = false;
        if (item.event == WALK_FILE) {
            p->name = item.name;
            p->way = a->wanted(item);
            if (p->way == READ_OPENED && !a->read_opened)
                p->way = READ_NONE;
            p->wanted = p->way != READ_NONE;
            p->state = p->wanted ? READ_WAITING : READ_DONE;
            borrowed = !hold_folder(item);
            p->folder = copy;
            p->folder_held = borrowed ? item.folder : copy->folder;
        }
        std::unique_lock<std::mutex> held(a->lock);
        a->walk.wait(held, [&] { return a->stopped || a->queue.size() < a->items_bound; });
        if (a->stopped)
            return false;
        p->number = a->listed++;
        a->queue.push_back(std::move(pending));
        if (p->wanted)
            ++a->waiting_reads;
        // An inspection waiting for this very item reads it itself, which costs no thread a
        // wake-up; else a reader is woken where the files waiting outrun the readers awake.
        if (a->queue.size() == 1 && a->inspection_waits)
            a->inspection.notify_one();
        else if (p->wanted && reader_wanted(a))
            a->work.notify_one();
        // Without a copy, the walk keeps its folder open until the file has been inspected.
        if (borrowed) {
            a->walk_waits_inspection = true;
            a->walk.wait(held, [&] { return a->stopped || a->inspected.load() > p->number; });
            a->walk_waits_inspection = false;
        }
        return !a->stopped;
    }

    // Holds a copy of the item's folder, the one the last file's was where that folder is still
    // the one being listed; false where none can be had.
    bool hold_folder(const WalkItem& item) {
        const std::string folder = item.path.substr(0, item.path.size() - std::strlen(item.name));
        if (copy != nullptr && copied_from == item.folder && copied_folder == folder)
            return true;
        copy.reset();
        copied_from = -1;
        {
            std::unique_lock<std::mutex> held(a->lock);
            a->walk_waits_descriptor = true;
            a->walk.wait(held, [&] { return a->stopped || a->descriptors < a->descriptor_bound; });
            a->walk_waits_descriptor = false;
            if (a->stopped)
                return false;
            ++a->descriptors;
        }
        HeldFolder held_copy;
        if (!copy_held_folder(item.folder, &held_copy)) {
            std::lock_guard<std::mutex> held(a->lock);
            give_back_descriptor(a);
            a->descriptor_bound = std::max(1L, a->descriptors);
            return false;
        }
        copy.reset(new FolderCopy{a, held_copy});
        copied_from = item.folder;
        copied_folder = folder;
        return true;
    }
};

void walker(ReadAhead* a) {
    Lister lister{a, nullptr, -1, std::string()};
    walk_folder(a->top, a->options, [&](const WalkItem& item) { return lister.give(item); });
    lister.copy.reset();
    std::lock_guard<std::mutex> held(a->lock);
    a->walk_done = true;
    a->work.notify_all();
    a->inspection.notify_one();
}

// Gives each item to `visit` in walk order as it is ready, reading the head itself where no
// reader has taken it. False when `visit` ended the walk.
bool inspect_in_order(ReadAhead* a, const LoadedVisit& visit) {
    std::unique_lock<std::mutex> held(a->lock);
    for (;;) {
        a->inspection_waits = true;
        a->inspection.wait(held, [&] { return !a->queue.empty() || a->walk_done; });
        a->inspection_waits = false;
        if (a->queue.empty())
            return true;
        Pending* item = a->queue.front().get();
        if (item->way == READ_OPENED &&
            (item->state == READ_WAITING || item->state == READ_AGAIN)) {
            // No reader has made its records: the visit reads it in place, as it would here.
            if (item->state == READ_WAITING)
                --a->waiting_reads;
            item->state = READ_DONE;
        } else if (item->wanted && item->state == READ_WAITING) {
            take(a, item);
            held.unlock();
            read_item(a, item, false, true);
            held.lock();
        } else if (item->wanted && item->state == READ_AGAIN) {
            // No reader could open it: read now, whatever is in flight, as the head always may be.
            item->state = READ_TAKEN;
            held.unlock();
            read_item(a, item, false, false);
            held.lock();
        }
        a->inspection.wait(held, [&] { return item->state == READ_DONE; });
        std::unique_ptr<Pending> owned = std::move(a->queue.front());
        a->queue.pop_front();
        ++a->head;
        a->walk.notify_one();
        if (a->waiting_for_room.load() > 0)
            a->room.notify_all();
        held.unlock();
        const WalkItem shown{item->event,        item->path,          item->named_slave,
                             item->size,         item->error,         item->folder_held,
                             item->name.c_str(), item->listed_as_link};
        const bool loaded =
            item->way == READ_WHOLE || (item->way == READ_OPENED && item->loaded.records_made);
        const bool going = visit(shown, loaded ? &item->loaded : nullptr);
        const std::size_t reserved = item->reserved;
        owned.reset();
        ++a->inspected;
        if (reserved > 0) {
            a->bytes.fetch_sub(reserved);
            room_changed(a);
        }
        held.lock();
        if (a->walk_waits_inspection.load())
            a->walk.notify_one();
        if (!going) {
            stop(a);
            return false;
        }
    }
}

// Starts a thread, false where the host gives none.
template <typename Body>
bool start_thread(std::vector<std::thread>* threads, Body body, ReadAhead* a) {
    try {
        threads->emplace_back(body, a);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

}  // namespace

// The folders listed ahead for the reads in flight: as many, at most twice the processors and at
// least 4, so that a warm walk finds the next folders listed when it comes to them (their
// listers are woken a few listings at a time) and a cold one lists them side by side, while on
// two processors more listers than that take the processors from the walk and the inspection.
unsigned folders_listed_ahead(const ReadAheadOptions& ahead) {
    return std::max(4u, std::min(ahead.reads_in_flight, 2 * host_processors()));
}

unsigned default_reads_in_flight() {
    return std::min(MOST_READS_IN_FLIGHT, std::max(8u, 2 * host_processors()));
}

bool walk_folder_reading_ahead(const std::string& top, const WalkOptions& options,
                               const ReadAheadOptions& ahead, const ReadWanted& wanted,
                               const LoadedVisit& visit) {
    const auto alone = [&] {
        return walk_folder(top, options,
                           [&](const WalkItem& item) { return visit(item, nullptr); });
    };
    if (ahead.reads_in_flight <= 1)
        return alone();
    WalkOptions listing = options;
    const long descriptors = reads_ahead_descriptors(options, ahead, &listing);
    if (descriptors < 2)
        return alone();
    prepare_reads_ahead_memory();
    const OpenedRead none;
    const OpenedRead& opened = host_reads_archives_ahead() ? ahead.read_opened : none;
    ReadAhead a(listing, wanted, opened, ahead.inspect_read, top, ahead.byte_bound,
                ITEMS_AHEAD_PER_READ * ahead.reads_in_flight);
    a.descriptor_bound = descriptors;
    std::vector<std::thread> walking;
    if (!start_thread(&walking, walker, &a))
        return alone();
    // Each reader is one more read in flight; where the host gives fewer threads, the
    // inspecting thread still reads whatever no reader has taken.
    std::vector<std::thread> readers;
    const unsigned count = std::min(ahead.reads_in_flight, static_cast<unsigned>(descriptors));
    for (unsigned i = 0; i < count; ++i) {
        {
            std::lock_guard<std::mutex> held(a.lock);
            ++a.readers;
        }
        if (!start_thread(&readers, reader, &a)) {
            std::lock_guard<std::mutex> held(a.lock);
            --a.readers;
            break;
        }
    }
    const bool going = inspect_in_order(&a, visit);
    {
        std::lock_guard<std::mutex> held(a.lock);
        stop(&a);
    }
    walking.front().join();
    for (std::thread& thread : readers)
        thread.join();
    a.queue.clear();
    return going;
}
