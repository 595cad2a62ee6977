// Whether a candidate's error comes back a period away: a voice's or an
// instrument's pitch pulse repeats, a click does not.
#include <algorithm>
#include <array>
#include <iterator>
#include <limits>

#include "four_doubles.h"
#include "window_scanner.h"

namespace tesmora::detect {

namespace {

// For j = 0..3, in lane j: the sums over n in [0, count) of here[n] times
// there[n + j] and of there[n + j] squared, each added up in n's order as
// a loop over one lag adds them (AVX2 where the processor has it).
__attribute__((target_clones("avx2", "default"))) void fourLagSums(const double* here, const double* there,
                                                                   std::size_t count, double* cross, double* energy) {
    FourDoubles crossSums = {0, 0, 0, 0};
    FourDoubles energySums = {0, 0, 0, 0};
    for (std::size_t n = 0; n < count; ++n) {
        const FourDoubles same = {here[n], here[n], here[n], here[n]};
        FourDoubles shifted;
        loadFour(shifted, there + n);
        crossSums += same * shifted;
        energySums += shifted * shifted;
    }
    storeFour(cross, crossSums);
    storeFour(energy, energySums);
}

}  // namespace

WindowScanner::RunningEnergy WindowScanner::runningEnergy(std::size_t from, std::size_t to) const {
    RunningEnergy running;
    running.origin = from;
    running.before.resize(to - from + 1);
    running.before[0] = 0;
    for (std::size_t n = from; n < to; ++n) {
        running.before[n + 1 - from] = running.before[n - from] + rawError_[n] * rawError_[n];
    }
    // Each running sum is off by at most a rounding of the whole total a
    // step, two of them and their difference by twice that and one more,
    // and a window's sum in order by one such a term: eight times the
    // bound of it all.
    const double total = running.before.back();
    running.slack = 8 * static_cast<double>(to - from + 8) * std::numeric_limits<double>::epsilon() * total;
    return running;
}

bool WindowScanner::mayCancelFrom(std::size_t from, std::size_t to, double energy, std::ptrdiff_t offset,
                                  const RunningEnergy& running) const {
    if (offset < 0 ? from < static_cast<std::size_t>(-offset) : to + static_cast<std::size_t>(offset) > count_) {
        return false;
    }
    const auto shiftedFrom = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(from) + offset);
    const std::size_t shiftedTo = shiftedFrom + (to - from);
    if (shiftedFrom >= running.origin && shiftedTo - running.origin < running.before.size()) {
        const double rough = running.before[shiftedTo - running.origin] - running.before[shiftedFrom - running.origin];
        if (rough + running.slack <= settings_.periodicShare * energy ||
            rough - running.slack >= energy / settings_.periodicShare) {
            return false;
        }
    }
    return true;
}

bool WindowScanner::cancels(double energy, double cross, double shiftedEnergy) const {
    // A pulse of like strength there, that the best gain (cross /
    // shiftedEnergy) cancels mostly: what is left of the energy is
    // energy - cross^2 / shiftedEnergy.
    return shiftedEnergy > settings_.periodicShare * energy && shiftedEnergy < energy / settings_.periodicShare &&
           cross * cross > settings_.periodicShare * energy * shiftedEnergy;
}

bool WindowScanner::cancelledFrom(std::size_t from, std::size_t to, double energy, std::ptrdiff_t offset,
                                  const RunningEnergy& running) const {
    if (!mayCancelFrom(from, to, energy, offset, running)) return false;
    double cross = 0;
    double shiftedEnergy = 0;
    for (std::size_t n = from; n < to; ++n) {
        const double shifted = rawError_[static_cast<std::size_t>(static_cast<std::ptrdiff_t>(n) + offset)];
        cross += rawError_[n] * shifted;
        shiftedEnergy += shifted * shifted;
    }
    return cancels(energy, cross, shiftedEnergy);
}

void WindowScanner::cancelledAtFourLags(std::size_t from, std::size_t to, double energy, std::ptrdiff_t side,
                                        std::size_t lag, const RunningEnergy& running,
                                        std::array<bool, 4>& cancelled) const {
    std::array<bool, 4> may{};
    for (std::size_t j = 0; j < 4; ++j) {
        may[j] = mayCancelFrom(from, to, energy, side * static_cast<std::ptrdiff_t>(lag + j), running);
    }
    cancelled = {false, false, false, false};
    if (std::none_of(may.begin(), may.end(), [](bool m) { return m; })) return;
    // Lane k holds the offset lowest + k: on the earlier side, the lags
    // from the longest down.
    const std::ptrdiff_t lowest = side > 0 ? static_cast<std::ptrdiff_t>(lag) : -static_cast<std::ptrdiff_t>(lag + 3);
    const auto laneOf = [side](std::size_t j) { return side > 0 ? j : 3 - j; };
    const std::ptrdiff_t highest = lowest + 3;
    if (lowest < 0 ? from < static_cast<std::size_t>(-lowest)
                   : highest > 0 && to + static_cast<std::size_t>(highest) > count_) {
        // Some lane lies out of the window: the lags one at a time.
        for (std::size_t j = 0; j < 4; ++j) {
            cancelled[j] =
                may[j] && cancelledFrom(from, to, energy, side * static_cast<std::ptrdiff_t>(lag + j), running);
        }
        return;
    }
    double cross[4];
    double shiftedEnergy[4];
    fourLagSums(rawError_.data() + from, rawError_.data() + static_cast<std::ptrdiff_t>(from) + lowest, to - from,
                cross, shiftedEnergy);
    for (std::size_t j = 0; j < 4; ++j) {
        cancelled[j] = may[j] && cancels(energy, cross[laneOf(j)], shiftedEnergy[laneOf(j)]);
    }
}

WindowScanner::PeriodicRepeat WindowScanner::repeatsAPeriodAway(const Candidate& candidate, bool onceWillDo) const {
    // The error of a voiced sound, a bowed or plucked string, a synthesiser's
    // sawtooth shows a sharp pulse every period; a click happens once. So the
    // error around the candidate is predicted from the error one period
    // earlier or later (the classic long-term, pitch predictor), for every
    // period from 2 to 20 ms: when that removes most of its energy, the
    // candidate is the signal's own periodic structure.
    const std::size_t half = std::max<std::size_t>(8, (candidate.last - candidate.first + 1) / 2 + 4);
    const std::size_t from = candidate.first > half ? candidate.first - half : 0;
    const std::size_t to = std::min(count_, candidate.last + half + 1);
    // The error of the samples as they are: in the cleaned signal the pulses
    // of a periodic sound, taken for clicks, would be interpolated away.
    double energy = 0;
    for (std::size_t n = from; n < to; ++n) energy += rawError_[n] * rawError_[n];
    if (energy <= 0) return PeriodicRepeat::none;
    // A wide click shows in the error at its start and at its end: two
    // pulses of like energy, less than the longest click apart, as a short
    // period would be (at a low rate the longest click, 64 samples, spans
    // more than the shortest period). A pulse train goes on, a click does
    // not: a period that short counts only where the pulse a period away has
    // another a period beyond it, or one on the candidate's other side.
    const std::size_t reach = 2 * settings_.longestPeriod + 1;
    const RunningEnergy running = runningEnergy(from > reach ? from - reach : 0, std::min(count_, to + reach));
    const auto cancelledNear = [&](std::ptrdiff_t offset) {
        constexpr std::ptrdiff_t kJitters[] = {0, -1, 1};  // a voice's period wavers by a sample
        return std::any_of(std::begin(kJitters), std::end(kJitters), [&](std::ptrdiff_t jitter) {
            return cancelledFrom(from, to, energy, offset + jitter, running);
        });
    };
    // Dense crackle strikes one like pulse after another at random: one of
    // them a period away cancels a click of it as well as a voice's next
    // pulse does. For a click of that kind a period counts, as a short one,
    // only where the pulses go on (asked once, where it matters).
    int crackle = -1;
    const auto onePulseCounts = [&] {
        if (crackle < 0) crackle = fallsAsCrackle(candidate) ? 1 : 0;
        return crackle == 0;
    };
    // Any other single pulse a longer period away may be a periodic sound's
    // too, or a loop's own sharp event a few milliseconds after another (a
    // flam, a hi-hat's double stroke): it is weaker evidence, the caller's
    // to weigh.
    // The lags are summed four at a time on each side, and taken in order.
    PeriodicRepeat repeat = PeriodicRepeat::none;
    std::array<bool, 4> earlier{};
    std::array<bool, 4> later{};
    for (std::size_t lag = settings_.shortestPeriod; lag <= settings_.longestPeriod; ++lag) {
        const auto period = static_cast<std::ptrdiff_t>(lag);
        const std::size_t inFour = (lag - settings_.shortestPeriod) % 4;
        const bool fourLeft = lag + 3 - inFour <= settings_.longestPeriod;
        if (inFour == 0 && fourLeft) {
            cancelledAtFourLags(from, to, energy, -1, lag, running, earlier);
            cancelledAtFourLags(from, to, energy, 1, lag, running, later);
        }
        for (const std::ptrdiff_t side : {-1, 1}) {
            const bool cancelled = fourLeft ? (side < 0 ? earlier : later)[inFour]
                                            : cancelledFrom(from, to, energy, side * period, running);
            if (!cancelled) continue;
            if (cancelledNear(-side * period) || cancelledNear(2 * side * period)) return PeriodicRepeat::train;
            if (lag >= settings_.maxWidth && repeat == PeriodicRepeat::none && onePulseCounts()) {
                repeat = PeriodicRepeat::once;
                if (onceWillDo) return repeat;
            }
        }
    }
    return repeat;
}

bool WindowScanner::explainedByPeriod(const Candidate& candidate, double standing) const {
    // A train of pulses is the sound's own. A lone pulse of like energy a few
    // milliseconds away explains a candidate that barely passes, not one
    // that departs far beyond what a click needs: a loud click in a drum
    // loop often has some sharp event of the loop's that near.
    const bool onceExplains = standing < settings_.lonePeriodEvidence;
    const PeriodicRepeat repeat = repeatsAPeriodAway(candidate, onceExplains);
    return repeat == PeriodicRepeat::train || (repeat == PeriodicRepeat::once && onceExplains);
}

}  // namespace tesmora::detect
