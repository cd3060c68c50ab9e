// The probe thread of one route search and its hop slots.
#pragma once

#include "vcl/Thread.h"

#include <mutex>
#include <string>
#include <vector>

class TTLPing : public TThread {
public:
    // The hop slots: slot 0 holds the line of the destination's resolution, slot t + 1 the
    // answer to the probe with TTL t (t up to LastTTL), and DestinationSlot the destination's
    // address while the search goes on.
    static constexpr int HopSlots = 52;
    static constexpr int ResolutionSlot = 0;
    static constexpr int LastTTL = 50;
    static constexpr int DestinationSlot = 50;
    static constexpr int ProbeSlot(int ttl) { return ttl + 1; }

    explicit TTLPing(bool createSuspended);
    // Waits until Execute has returned before the texts go.
    ~TTLPing() override;

    // The probe thread and the user-interface thread share TTL, Hops and Running; every
    // access after Resume holds this lock. The thread changes TTL and the slots it indexes
    // under one hold, and stores its last slot before Running turns false.
    std::unique_lock<std::mutex> Lock() const { return std::unique_lock(Guard); }

    // A consistent copy for the poll timer: Running, TTL and slots 0 to TTL, taken under one
    // hold, so that a copy that finds Running false holds the thread's final slots.
    struct TSnapshot {
        bool Running = false;
        int TTL = 0;
        std::vector<std::string> Hops; // slots 0 .. TTL (at most 51)
    };
    TSnapshot Snapshot() const;

    // Field index (from 1) of text split at delimiter; empty for an index below 1, an empty
    // delimiter or a missing field. Uses no member data: callable without a thread object.
    static std::string GetField(std::string text, std::string delimiter, int index);

    int TTL = 0;
    std::string Host;
    std::string Hops[HopSlots];
    bool Running = false;

protected:
    void Execute() override;

private:
    mutable std::mutex Guard;
};
