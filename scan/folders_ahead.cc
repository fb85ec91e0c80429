// folders_ahead.cc - the threads that list a walk's next subfolders ahead of it.
#include "scan/folders_ahead.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace {

// How many listings just planned each thread woken is for.
constexpr std::size_t LISTINGS_A_WAKE = 4;

void list_ahead(FoldersAhead* a) {
    std::unique_lock<std::mutex> held(a->lock);
    for (;;) {
        a->work.wait(held, [&] { return a->ending || !a->jobs.empty(); });
        // Checked before the jobs, so listings still queued at the end are never started.
        if (a->ending)
            return;
        AheadListing* l = a->jobs.front();
        a->jobs.pop_front();
        // Popped and marked under one lock: a listing is LISTING_PLANNED exactly while it is in
        // `jobs`, which settle_listing relies on.
        l->state = LISTING_STARTED;
        held.unlock();
        l->list();
        held.lock();
        l->state = LISTING_DONE;
        // `done` serves every listing, so all waiters wake and each checks its own. `l` isn't
        // touched after this, as its owner may free it once the lock is released.
        a->done.notify_all();
    }
}

}  // namespace

bool start_folders_ahead(FoldersAhead* a, unsigned count) {
    a->bound = count;
    for (unsigned i = 0; i < count; ++i) {
        try {
            a->threads.emplace_back(list_ahead, a);
        } catch (const std::system_error&) {
            break;
        }
    }
    // With `count` 1 this is false though a thread may be running, so the threads need
    // stop_folders_ahead even then.
    return !a->threads.empty() && a->bound >= 2;
}

void stop_folders_ahead(FoldersAhead* a) {
    {
        std::lock_guard<std::mutex> held(a->lock);
        a->ending = true;
        a->work.notify_all();
    }
    // Joined with the lock released, since a thread needs it to finish its listing and see
    // `ending`.
    for (std::thread& thread : a->threads)
        thread.join();
    a->threads.clear();
}

bool hold_ahead(FoldersAhead* a, unsigned n) {
    std::lock_guard<std::mutex> held(a->lock);
    if (a->held + n > a->bound)
        return false;
    a->held += n;
    return true;
}

void release_ahead(FoldersAhead* a, unsigned n) {
    std::lock_guard<std::mutex> held(a->lock);
    // Unsigned: releasing more than was held would wrap to a huge count and leave no room for
    // later listings.
    a->held -= n;
}

std::size_t listings_a_folder(const FoldersAhead& a) {
    // A bound of 5 gives 2; bounds of 0 and 1 still give 1.
    return a.bound / 2 > 0 ? a.bound / 2 : 1;
}

bool plan_listing(FoldersAhead* a, AheadListing* l) {
    std::lock_guard<std::mutex> held(a->lock);
    if (a->held + 1 > a->bound)
        return false;
    ++a->held;
    a->jobs.push_back(l);
    return true;
}

void wake_for_listings(FoldersAhead* a, std::size_t planned) {
    if (planned == 0)
        return;
    std::lock_guard<std::mutex> held(a->lock);
    // Rounds up: 4 planned wake one thread, 5 wake two.
    for (std::size_t woken = 0; woken < planned; woken += LISTINGS_A_WAKE)
        a->work.notify_one();
}

bool settle_listing(FoldersAhead* a, AheadListing* l) {
    std::unique_lock<std::mutex> held(a->lock);
    --a->held;
    if (l->state == LISTING_PLANNED) {
        // The find can't miss, given that `l` went through plan_listing on this same pool; erasing
        // at end() would be undefined.
        a->jobs.erase(std::find(a->jobs.begin(), a->jobs.end(), l));
        return false;
    }
    a->done.wait(held, [&] { return l->state == LISTING_DONE; });
    return true;
}

bool out_of_descriptors(int error) {
    // EMFILE is the process's own limit, ENFILE the whole system's.
    return error == EMFILE || error == ENFILE;
}
