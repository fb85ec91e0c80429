// folders_ahead.h - the threads that open and list a walk's next subfolders ahead of it, and the
// count of what their listings hold open, for walk_posix.cc and walk_win32.cc alike.
//
// The walk plans a listing for each of the next few subfolders of the folder it is in; a thread
// makes the host's own calls for it (open the folder, learn which it is, read its entries) and
// keeps what they gave, holding the folder open until the walk comes to it. The walk then takes
// those results as its own calls' would have been, or, where no thread has started the listing,
// takes it off the jobs and makes the calls itself. What a listing holds is counted until the walk
// takes it or drops it, and never goes past the pool's bound.
#ifndef PELLMOR_SCAN_FOLDERS_AHEAD_H
#define PELLMOR_SCAN_FOLDERS_AHEAD_H

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

enum ListingState { LISTING_PLANNED, LISTING_STARTED, LISTING_DONE };

/// One subfolder to be listed ahead: the host's calls, which fill in the host's own record of
/// the listing, and how far a thread has come with them.
struct AheadListing {
    std::function<void()> list;
    ListingState state = LISTING_PLANNED;
};

/// The threads that list ahead, and the folders (and copies of parents) their listings hold
/// open, at most `bound`.
struct FoldersAhead {
    unsigned bound = 0;
    std::mutex lock;
    std::condition_variable work;
    std::condition_variable done;
    std::deque<AheadListing*> jobs;
    unsigned held = 0;
    bool ending = false;
    std::vector<std::thread> threads;
};

/// Starts `count` threads, or as many as the host gives, with the bound `count`; true where
/// at least one runs and the bound leaves room for a listing beside a parent's copy.
bool start_folders_ahead(FoldersAhead* a, unsigned count);

/// Ends the threads, each once the listing in its hands is done. Every listing has been taken or
/// dropped by then.
void stop_folders_ahead(FoldersAhead* a);

/// Counts `n` more held open; false, counting none, where the bound has no room for them.
bool hold_ahead(FoldersAhead* a, unsigned n);

/// Counts `n` fewer held open.
void release_ahead(FoldersAhead* a, unsigned n);

/// The most listings planned for one folder's subfolders at a time: half the bound, so that the
/// folders below get their share.
std::size_t listings_a_folder(const FoldersAhead& a);

/// Counts the folder that `l` will hold and gives it to the threads, without waking one; false
/// where the bound has no room, and `l` is not planned.
bool plan_listing(FoldersAhead* a, AheadListing* l);

/// Wakes the threads for `planned` listings just planned: one for every few, since a thread
/// awake takes the next listing itself, and one woken for every subfolder costs a warm walk more
/// than the listing does.
void wake_for_listings(FoldersAhead* a, std::size_t planned);

/// Waits for the thread that started `l`, or takes `l` off the jobs where none has, and gives
/// back its count: what it holds is the walk's own from here. True where a thread listed it.
bool settle_listing(FoldersAhead* a, AheadListing* l);

/// Plans the listings of the next subfolders of the folder whose listings are `listings` (one a
/// subfolder, `count` of them), from the one the walk comes to next, as far as
/// listings_a_folder and the bound allow and where none is planned yet; once those planned have
/// fallen to half, so that they are planned, and their threads woken, a few at a time. `make(i,
/// l)` readies `l` for subfolder `i` (the host's calls in `l->ahead.list`), or returns false
/// where it cannot, which ends the planning. `Listing` holds its AheadListing as `ahead`.
template <typename Listing, typename Make>
void plan_listings_of(FoldersAhead* a, std::vector<std::unique_ptr<Listing>>* listings,
                      std::size_t next, std::size_t count, const Make& make) {
    if (a == nullptr)
        return;
    listings->resize(count);
    const std::size_t most = listings_a_folder(*a);
    const std::size_t end = count - next < most ? count : next + most;
    std::size_t planned = 0;
    for (std::size_t i = next; i < end; ++i)
        planned += (*listings)[i] != nullptr ? 1 : 0;
    if (planned > most / 2)
        return;
    std::size_t added = 0;
    for (std::size_t i = next; i < end; ++i) {
        if ((*listings)[i] != nullptr)
            continue;
        auto l = std::make_unique<Listing>();
        if (!make(i, l.get()) || !plan_listing(a, &l->ahead))
            break;
        (*listings)[i] = std::move(l);
        ++added;
    }
    wake_for_listings(a, added);
}

/// Takes the listing of subfolder `i` out of `listings`, a host's listings by their folders'
/// order, once its thread is done with it; null where none was planned or none had started it,
/// and the walk makes the calls itself. `Listing` holds its AheadListing as `ahead`.
template <typename Listing>
std::unique_ptr<Listing> take_settled(FoldersAhead* a,
                                      std::vector<std::unique_ptr<Listing>>* listings,
                                      std::size_t i) {
    if (a == nullptr || i >= listings->size() || (*listings)[i] == nullptr)
        return nullptr;
    std::unique_ptr<Listing> l = std::move((*listings)[i]);
    if (!settle_listing(a, &l->ahead))
        return nullptr;
    return l;
}

/// Settles every listing left in `listings` and gives each a thread listed to `close`, which
/// closes what it holds.
template <typename Listing, typename Close>
void drop_settled(FoldersAhead* a, std::vector<std::unique_ptr<Listing>>* listings,
                  const Close& close) {
    for (std::size_t i = 0; i < listings->size(); ++i) {
        if (const std::unique_ptr<Listing> l = take_settled(a, listings, i))
            close(*l);
    }
}

/// True when a listing that failed with `error` (errno) found the process out of descriptors or
/// handles, and the walk makes the calls itself: it then fails only where it would have alone.
bool out_of_descriptors(int error);

#endif
