// reads_ahead_win32.cc - the walk with its files read ahead on Windows: one thread walks, a
// pool of threads reads, the calling thread inspects; the POSIX file's road, with handles.
//
// The walk's items wait in one queue, in walk order. Readers take the files to read in that
// order; each measures its file and adds its bytes to those in flight where they fit, or waits
// until they do or its file is at the head of the queue, which is always read: so the
// inspection never waits on room that later files hold. A file larger than the bound waits until
// nothing is in flight, and no other file is added meanwhile. The inspecting thread reads the
// head itself where no reader has taken it yet. A folder's handle is copied (DuplicateHandle)
// for its files in the queue and closed with the last of them, so the walk may close its own.
// Every stream the readers open and every copy of a folder is counted against a budget under
// the C runtime's streams; where a copy cannot be had all the same, its file is inspected before
// the walk goes on, from the walk's own handle, as walk_folder alone would.
#include <stdio.h>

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
#include "slave/file_access.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

// Items the walk may list ahead of the inspection for each read in flight: folders are listed
// while files are read, and a folder of many small files keeps every reader busy.
constexpr std::size_t ITEMS_AHEAD_PER_READ = 64;

// Streams left to the standard ones and to the inspecting thread (an archive, or the head of
// the queue it reads itself), with room to spare.
constexpr long WALK_DESCRIPTORS = 8;

struct ReadAhead;

// A copy of the handle of a folder whose files are in the queue, closed with its last one.
struct FolderCopy {
    ReadAhead* ahead;
    HANDLE handle;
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
    HeldFolder folder_handle;  // the copy's, or the walk's own where no copy could be had
    bool wanted;
    ReadState state;
    std::size_t reserved = 0;
    LoadedFile loaded;
};

struct ReadAhead {
    ReadAhead(const WalkOptions& walk, const ReadWanted& read, const std::string& folder,
              std::size_t bytes_bound, std::size_t queue_bound)
        : options(walk),
          wanted(read),
          top(folder),
          byte_bound(bytes_bound),
          items_bound(queue_bound) {}

    const WalkOptions& options;
    const ReadWanted& wanted;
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

// A descriptor given back may let a reader or the walk go on: woken only where one can.
void give_back_descriptor(ReadAhead* a) {
    --a->descriptors;
    if (next_waiting(a) != nullptr)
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
    CloseHandle(handle);
    std::lock_guard<std::mutex> held(ahead->lock);
    give_back_descriptor(ahead);
}

// The streams the C runtime may hold at once, less those kept for the standard ones and the
// inspection; at most `wanted`. The system's handles are not so bounded, but each copy of a
// folder is counted with the streams all the same, so that the queue holds no more of them.
long spare_descriptors(long wanted) {
    return std::min(wanted, static_cast<long>(_getmaxstdio()) - WALK_DESCRIPTORS);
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
        open_slave_file_in(item->folder_handle, item->name.c_str(), item->listed_as_link);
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
    std::lock_guard<std::mutex> held(a->lock);
    item->loaded.result = result;
    finish(a, item);
    if (by_reader)
        give_back_descriptor(a);
}

void reader(ReadAhead* a) {
    std::unique_lock<std::mutex> held(a->lock);
    for (;;) {
        Pending* item = nullptr;
        a->work.wait(held, [&] {
            if (a->stopped)
                return true;
            item = a->descriptors < a->descriptor_bound ? next_waiting(a) : nullptr;
            return item != nullptr || (a->walk_done && next_waiting(a) == nullptr);
        });
        if (item == nullptr)
            return;
        take(a, item);
        ++a->descriptors;
        // One more reader, where there is more to take.
        if (a->descriptors < a->descriptor_bound && next_waiting(a) != nullptr)
            a->work.notify_one();
        held.unlock();
        read_item(a, item, true, true);
        held.lock();
    }
}

// The walk's visit: each item into the queue, with a copy of its folder's handle that the
// walk's next steps do not close.
struct Lister {
    ReadAhead* a;
    std::shared_ptr<FolderCopy> copy;
    HeldFolder copied_handle = -1;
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
        p->folder_handle = -1;
        p->wanted = false;
        p->state = READ_DONE;
        bool borrowed = false;
        if (item.event == WALK_FILE) {
            p->name = item.name;
            // An archive is left to the inspection, which reads it in place.
            p->wanted = a->wanted(item) == READ_WHOLE;
            p->state = p->wanted ? READ_WAITING : READ_DONE;
            borrowed = !hold_folder(item);
            p->folder = copy;
            p->folder_handle = borrowed ? item.folder : reinterpret_cast<HeldFolder>(copy->handle);
        }
        std::unique_lock<std::mutex> held(a->lock);
        a->walk.wait(held, [&] { return a->stopped || a->queue.size() < a->items_bound; });
        if (a->stopped)
            return false;
        p->number = a->listed++;
        a->queue.push_back(std::move(pending));
        // An inspection waiting for this very item reads it itself, which costs no thread a
        // wake-up; else a reader is woken for it.
        if (a->queue.size() == 1 && a->inspection_waits)
            a->inspection.notify_one();
        else if (p->wanted && a->descriptors < a->descriptor_bound)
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
        if (copy != nullptr && copied_handle == item.folder && copied_folder == folder)
            return true;
        copy.reset();
        copied_handle = -1;
        {
            std::unique_lock<std::mutex> held(a->lock);
            a->walk_waits_descriptor = true;
            a->walk.wait(held, [&] { return a->stopped || a->descriptors < a->descriptor_bound; });
            a->walk_waits_descriptor = false;
            if (a->stopped)
                return false;
            ++a->descriptors;
        }
        const HANDLE process = GetCurrentProcess();
        HANDLE handle;
        if (!DuplicateHandle(process, reinterpret_cast<HANDLE>(item.folder), process, &handle, 0,
                             FALSE, DUPLICATE_SAME_ACCESS)) {
            std::lock_guard<std::mutex> held(a->lock);
            give_back_descriptor(a);
            a->descriptor_bound = std::max(1L, a->descriptors);
            return false;
        }
        copy.reset(new FolderCopy{a, handle});
        copied_handle = item.folder;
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
        if (item->wanted && item->state == READ_WAITING) {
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
                             item->size,         item->error,         item->folder_handle,
                             item->name.c_str(), item->listed_as_link};
        const bool going = visit(shown, item->wanted ? &item->loaded : nullptr);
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

// The processors this process may run on, in every group.
unsigned processors() {
    const DWORD active = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    return active > 0 ? static_cast<unsigned>(active) : 1;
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

unsigned default_reads_in_flight() {
    return std::min(MOST_READS_IN_FLIGHT, std::max(8u, 2 * processors()));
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
    // A stream for each read and a handle for each of as many folders' copies; the walk lists
    // each folder in turn here, so none go to folders listed ahead.
    const long descriptors = spare_descriptors(2 * static_cast<long>(ahead.reads_in_flight));
    if (descriptors < 2)
        return alone();
    ReadAhead a(options, wanted, top, ahead.byte_bound,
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
        if (!start_thread(&readers, reader, &a))
            break;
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
