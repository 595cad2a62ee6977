// What the repair's line across a candidate would do: how far the
// samples depart from the interpolation across them, and whether the
// line brings them closer to it than the sound itself strays.
#include <algorithm>
#include <cmath>

#include "decay_tail.h"
#include "window_scanner.h"

namespace tesmora::detect {

bool WindowScanner::lineBringsCloser(const Candidate& whole, const LineDemand& demand, bool decayAfter) const {
    // The repair keeps the selection's end samples, draws a line between
    // them and, from 6 selected samples up, averages the sample next to
    // each end with it. The AR interpolation across the samples it changes
    // is the best guess of the sound there: a line that leaves them further
    // from it than they were makes the signal worse, click or not; a line
    // across damage leaves little of its departure, one across a sound's
    // own shape much (but for a click as loud as the sound's loudest: plain
    // whatever the line leaves of the sound).
    const auto p = static_cast<std::size_t>(settings_.order);
    const SampleSpan selection = selectionAround({whole.first, whole.last}, count_);
    if (selection.first < p || selection.last + p >= count_) return true;
    const auto from = static_cast<std::size_t>(selection.first);
    const auto to = static_cast<std::size_t>(selection.last);
    // A range followed on by the slow decay after it: the samples after it
    // still carry that decay, and the interpolation would lean on it.
    // Damage found against the partner is judged against the partner's
    // share with the sound both leave interpolated: in loud music far closer
    // to what the channel held than its own interpolation.
    const bool againstPartner = whole.byPartner && !cancelledSound_.empty();
    const std::size_t tailSpan = settings_.tailFitSpan;
    const std::vector<double> guess =
        againstPartner ? guessFromPartner(from + 1, to - 1)
        : decayAfter ? fitDecayTail(cleaned_.data(), count_, gaps_, from + 1, to - 1, tailSpan, settings_.slowDecay).gap
                     : gaps_.interpolate(cleaned_.data(), count_, from + 1, to - 1);
    if (guess.size() != to - from - 1) return false;
    const LineEffect effect = lineEffect(selection, guess);
    // The interpolation is only a guess of the sound: across a stretch of
    // noise-like sound as wide it misses by about the sound's own energy,
    // and a line there removes that much of the sound with the damage. The
    // line must gain more than the guess itself may miss by.
    // A range lined with the sound after it is judged against the larger of
    // the interpolation's misses before and after it.
    const std::vector<double>& sound = againstPartner ? cancelledSound_ : cleaned_;
    const double miss =
        std::max(interpolationMiss(from, to, sound), demand.eitherSide ? interpolationMissAfter(from, to, sound) : 0.0);
    // A line that ends inside a core leaves its fall after the line's end
    // in, which the departure counts: such a line may leave more (eased).
    const bool leavesLittle =
        effect.after <= demand.leaves * effect.before ||
        (effect.after <= demand.whereCoreHolds * effect.before && coreHoldsAtEnd(selection, guess));
    return leavesLittle && effect.gain() >= demand.overMiss * miss &&
           !(demand.soundAround && lineRemovesMoreSound(effect, from, to));
}

WindowScanner::LineEffect WindowScanner::lineEffect(const SampleSpan& selection,
                                                    const std::vector<double>& guess) const {
    const SampleSpan replaced = replacedBy(selection);
    const auto from = static_cast<std::size_t>(selection.first);
    const auto to = static_cast<std::size_t>(selection.last);
    const double slope = (signal_[to] - signal_[from]) / static_cast<double>(to - from);
    LineEffect effect;
    for (std::size_t n = from + 1; n < to; ++n) {
        const double line = signal_[from] + slope * static_cast<double>(n - from);
        const bool averaged = n < replaced.first || n > replaced.last;
        const double repaired = averaged ? (line + signal_[n]) / 2 : line;
        const double expected = guess[n - from - 1];
        effect.before += (signal_[n] - expected) * (signal_[n] - expected);
        effect.after += (repaired - expected) * (repaired - expected);
    }
    return effect;
}

double WindowScanner::interpolationMiss(std::size_t from, std::size_t to, const std::vector<double>& sound) const {
    // The same interpolation across as many samples of the sound just
    // before the selection (the clicks found so far filled), against the
    // samples themselves; 0 where the window holds too little before it.
    const auto p = static_cast<std::size_t>(settings_.order);
    const std::size_t width = to - from - 1;
    if (settings_.lineGainOverMiss <= 0 || from < width + 2 * p) return 0;
    return interpolationMissAt(from - p - width, width, sound);
}

double WindowScanner::interpolationMissAfter(std::size_t from, std::size_t to, const std::vector<double>& sound) const {
    const auto p = static_cast<std::size_t>(settings_.order);
    const std::size_t width = to - from - 1;
    if (settings_.lineGainOverMiss <= 0 || to + 2 * p + width + 1 > count_) return 0;
    return interpolationMissAt(to + p + 1, width, sound);
}

double WindowScanner::interpolationMissAt(std::size_t first, std::size_t width,
                                          const std::vector<double>& sound) const {
    const std::vector<double> guess = gaps_.interpolate(sound.data(), count_, first, first + width - 1);
    double miss = 0;
    for (std::size_t i = 0; i < guess.size(); ++i)
        miss += (sound[first + i] - guess[i]) * (sound[first + i] - guess[i]);
    return miss;
}

WindowScanner::Departure WindowScanner::largestDeparture(const Candidate& candidate, const std::vector<double>& raw,
                                                         const std::vector<double>& sound) const {
    const auto p = static_cast<std::size_t>(settings_.order);
    if (candidate.first < p || candidate.last + p >= count_) return {-1, candidate.first};
    const std::vector<double> gap = gaps_.interpolate(sound.data(), count_, candidate.first, candidate.last);
    Departure largest{0, candidate.first};
    for (std::size_t i = 0; i < gap.size(); ++i) {
        const double size = std::fabs(raw[candidate.first + i] - gap[i]);
        if (size > largest.size) largest = {size, candidate.first + i};
    }
    return largest;
}

double WindowScanner::departure(const Candidate& candidate) const {
    return largestDeparture(candidate, signal_, cleaned_).size;
}

}  // namespace tesmora::detect
