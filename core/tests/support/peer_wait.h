#pragma once
// The limit a test gives the code under test for a peer's word (an engine's report or answer, a
// listener's reply), and what the time the code took must show. A silent peer is waited out: its
// limit is short, and the code must wait it out. A peer that acts (reports, answers, exits,
// closes) gets a long limit, so that a busy machine that delays it is never taken for silence;
// the code must then end at the act, well before that limit, so that code noticing the act only
// when its limit runs out fails.
#include <chrono>

#include <gtest/gtest.h>

namespace kest::testing {

class PeerWait {
public:
    using Clock = std::chrono::steady_clock;

    static PeerWait silent(std::chrono::milliseconds limit) { return {limit, true}; }
    static PeerWait acting(std::chrono::milliseconds limit) { return {limit, false}; }

    std::chrono::milliseconds limit() const { return limit_; }

    // For a silent peer nearly all of the limit (a system timer may round its end a moment
    // early; a wait given up early is given up far earlier); for one that acts within half of
    // it, which leaves a busy machine under Wine plenty and is still far from the limit.
    ::testing::AssertionResult fits(Clock::duration took) const {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(took);
        const bool fits = silent_ ? took >= limit_ * 9 / 10 : took < limit_ / 2;
        auto result = fits ? ::testing::AssertionSuccess() : ::testing::AssertionFailure();
        return result << "took " << ms.count() << " ms; "
                      << (silent_ ? "a silent peer is waited out, nearly all its limit of "
                                  : "a peer that acts ends the wait within half its limit of ")
                      << limit_.count() << " ms";
    }

private:
    PeerWait(std::chrono::milliseconds limit, bool silent) : limit_(limit), silent_(silent) {}

    std::chrono::milliseconds limit_;
    bool silent_;
};

} // namespace kest::testing
