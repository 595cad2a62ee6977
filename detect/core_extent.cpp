// How far a click's damage runs: its tail followed on, and the core of
// damage whose low tail outlasts the longest click, against what the
// sound before it (or after it) predicts.
#include <algorithm>
#include <cmath>

#include "decay_tail.h"
#include "window_math.h"
#include "window_scanner.h"

namespace tesmora::detect {

namespace {

// How far after its peak the damage's mean over run samples keeps the sign
// of share and at least its size: the last sample its mean run starts from
// (run + 1 short of the end where it holds all the way).
std::size_t meanHoldsTo(const std::vector<double>& away, std::size_t peak, std::size_t run, double share) {
    double sum = 0;
    for (std::size_t i = peak + 1; i <= peak + run && i < away.size(); ++i) sum += away[i];
    std::size_t end = peak;
    while (end + run + 1 < away.size() && sum * share >= static_cast<double>(run) * share * share) {
        ++end;
        sum += away[end + run] - away[end];
    }
    return end;
}

}  // namespace

bool WindowScanner::fallsAsAPop(const Candidate& core, double largest) const {
    // Once its raw defect is over (2 ms at most), a pop through the
    // de-emphasis falls as the two decays alone, the slow one (3180 us)
    // lasting on past the widest core; a sound's own event in both channels
    // near their ratio (a swell, a hit's body) goes on as the sound does, and
    // against what the sound before it predicts it strays from such a fall.
    const auto p = static_cast<std::size_t>(settings_.order);
    const std::size_t length = settings_.longestStereoCore;
    if (settings_.popDecayLeaves <= 0 || length <= settings_.maxWidth ||
        core.first < std::max(p, settings_.scaleStretch) || core.first + length + p > count_ ||
        settings_.coreOfPeak * largest < settings_.offRatioPopFloor * levelBefore(core.first)) {
        return false;
    }
    const std::vector<double> away = departureFromBefore(core.first, length);
    const std::size_t peak = largestAt(away, std::min(core.last - core.first, settings_.maxWidth));
    const TwoDecays fit = fitTwoDecays(away, peak, length - peak - 1, settings_.slowDecay, settings_.fastDecay);
    return fit.leaves <= settings_.popDecayLeaves && steadyAcross(core.first, core.last + 1);
}

bool WindowScanner::extendTail(Candidate& candidate, double peakDeviation, double shareOfPeak,
                               std::size_t longest) const {
    // A click decays into the signal, and the backward error loses its tail
    // early. Samples after it that depart from the AR interpolation across
    // the click and them (by more than a few deviations of the error, and
    // by more than a share of the click's own peak) are damage too.
    const auto p = static_cast<std::size_t>(settings_.order);
    const double unit =
        std::max(settings_.tailThreshold * forwardScale_.at(candidate.first), shareOfPeak * peakDeviation);
    if (longest == 0) longest = settings_.maxWidth;
    for (int round = 0; round < 8; ++round) {
        const std::size_t width = candidate.last - candidate.first + 1;
        const std::size_t reach =
            std::min({candidate.first + longest - 1, candidate.last + std::max<std::size_t>(4, width), count_ - p - 1});
        if (reach <= candidate.last) break;
        const std::vector<double> gap = gaps_.interpolate(cleaned_.data(), count_, candidate.first, reach);
        std::size_t last = candidate.last;
        std::size_t quiet = 0;
        for (std::size_t n = candidate.last + 1; n <= reach && quiet <= settings_.tailGap; ++n) {
            if (std::fabs(signal_[n] - gap[n - candidate.first]) > unit) {
                last = n;
                quiet = 0;
            } else {
                ++quiet;
            }
        }
        // The samples after reach, the context the interpolation leans on,
        // may still be tail and pull it towards them: the tail has ended
        // only where it ended in the first half of the stretch looked at.
        const bool endedInside = last < candidate.last + (reach - candidate.last) / 2;
        candidate.last = last;
        if (endedInside) break;
    }
    // The last samples of the tail lie below what can be told apart from the
    // signal: the range runs on by a sample and a share of the width found.
    // Damage that runs on beyond longest is the start of a sound, or a sound
    // of its own, not a click.
    const std::size_t width = candidate.last - candidate.first + 1;
    const std::size_t padded = candidate.last + 1 + width * settings_.tailPad / 100;
    if (padded >= candidate.first + longest) return false;
    candidate.last = std::min(padded, count_ - 1);
    return true;
}

std::vector<double> WindowScanner::departureFromBefore(std::size_t first, std::size_t length) const {
    const auto p = static_cast<std::size_t>(settings_.order);
    return departureFromContext(model_, cleaned_.data() + first - p, signal_.data() + first, length);
}

std::vector<double> WindowScanner::departureFromAfter(std::size_t last, std::size_t length) const {
    // The model run backwards from the samples after last: the sound as it
    // would have come in undamaged, in the order of the samples.
    const auto p = static_cast<std::size_t>(settings_.order);
    std::vector<double> predicted(length + p);
    std::copy_n(cleaned_.begin() + static_cast<std::ptrdiff_t>(last + 1), p,
                predicted.begin() + static_cast<std::ptrdiff_t>(length));
    const std::size_t first = last + 1 - length;
    std::vector<double> away(length);
    for (std::size_t i = length; i-- > 0;) {
        double next = 0;
        for (std::size_t k = 1; k <= p; ++k) next -= model_[k] * predicted[i + k];
        predicted[i] = next;
        away[i] = signal_[first + i] - next;
    }
    return away;
}

bool WindowScanner::driftingCore(Candidate& core, bool tailOutlasts) const {
    // A pulse through a phono stage's de-emphasis: a sharp spike, then a low
    // tail that drifts back slowly under a sound that goes on unchanged. Its
    // core runs on while the samples depart from what the sound before it
    // predicts by a quarter of the spike's departure, in its sign, and ends
    // within the longest click; the interpolation across it, leaning on the
    // tail after it, would end it early.
    const auto p = static_cast<std::size_t>(settings_.order);
    const std::size_t span = settings_.scaleStretch;
    const std::size_t reach = std::min(core.first + settings_.maxWidth, count_);
    if (core.first < span + p || reach <= core.last + 1) return false;
    const std::vector<double> away = departureFromBefore(core.first, reach - core.first);
    const std::size_t peak = largestAt(away, core.last - core.first);
    // The prediction strays from the sound as it goes on, by about the
    // sound's own level: the core is told from it only where a quarter of
    // the spike stands above that level.
    const double share = settings_.driftCoreOfPeak * away[peak];
    if (std::fabs(share) < levelBefore(core.first)) return false;
    std::size_t end = peak;
    while (end + 1 < away.size() && away[end + 1] * share >= share * share) ++end;
    // Far ahead the prediction strays by the sound's own level and may hold
    // the core on past its end: where the de-emphasis' two decays explain
    // the damage just after the spike, the slow one tells where it ends.
    const std::size_t byDecay = fittedDecayEnd(away, peak, core.first);
    if (byDecay > peak) end = std::min(end, byDecay);
    if (end + 1 >= away.size()) return false;
    // A core longer than a millisecond is a pulse's only where those decays
    // explain it: a low drum's attack may fall as slowly.
    if (tailOutlasts && byDecay <= peak && end + 2 > settings_.longestUnfittedCore) return false;
    if (tailOutlasts) {
        // A tail that outlasts the longest click goes on after the core in
        // the core's sign, where the body of a sound swings about.
        double tail = 0;
        for (std::size_t i = end + 1; i < away.size(); ++i) tail += away[i] / share;
        if (tail < settings_.driftTailShare * static_cast<double>(away.size() - end - 1)) return false;
    }
    if (!steadyAcross(core.first, core.first + end + 1)) return false;
    core.last = std::max(core.last, core.first + end + 1);
    return true;
}

WindowScanner::CoreEnds WindowScanner::reachCoreEnd(const Candidate& whole, bool loudLook) const {
    // The core of a pulse through a phono stage's de-emphasis falls slowly
    // from its spike, and the interpolation across the range leans on the
    // damage still there after it: the range would end inside the core, and
    // the line start on damage. So its end is followed on, against what the
    // sound before it predicts, while the damage keeps its sign and stays
    // above a quarter of its peak, as far as the longest click. A loud core
    // (a quarter of its peak well above the sound before it) is looked at
    // again up to a pop's longest core: its slow decay holds that quarter
    // past the longest click, where the sound no longer hides it.
    const std::size_t byTail = decayTailEnd(whole);
    const CoreEnds asFound{byTail, whole.last, whole.last, false};
    const auto p = static_cast<std::size_t>(settings_.order);
    if (whole.first < p || whole.last + p >= count_) return asFound;
    const std::size_t look = loudLook ? longestDecayCore() : settings_.maxWidth;
    const std::size_t reach = std::min(whole.first + look - 1, count_ - p);
    if (reach <= whole.last + 1) return asFound;
    const std::vector<double> away = departureFromBefore(whole.first, reach - whole.first);
    const std::size_t peak = largestAt(away, whole.last - whole.first);
    const double share = settings_.driftCoreOfPeak * away[peak];
    const bool loud = quarterStandsOverSound(whole, std::fabs(share), settings_.loudCoreEndFloor);
    if (loudLook && !loud) return asFound;
    // The prediction strays from the sound by about its own level, and
    // swings with it: the damage is judged by its mean over a few samples.
    const std::size_t run = settings_.coreMeanRun;
    std::size_t end = meanHoldsTo(away, peak, run, share);
    if (end + run + 1 >= away.size()) {
        // The mean held on as far as it looked, the prediction straying
        // with the sound: only the decays fitted just after the spike,
        // where it still predicts well, tell where the core ends.
        const std::size_t fitted = fittedDecayEnd(away, peak, whole.first);
        if (fitted <= peak || fitted + 1 >= away.size()) return {byTail, whole.last, whole.last, loud};
        const std::size_t decayEnd = std::max(whole.last, whole.first + fitted + 1);
        return {std::max(byTail, decayEnd), decayEnd, whole.last, loud};
    }
    end += run / 2;
    const std::size_t byDecay = std::max(end, fittedDecayEnd(away, peak, whole.first));
    const std::size_t decayEnd = std::max(whole.last, whole.first + byDecay + 1);
    // Where the mean let go within the look, a longer one finds the same.
    return {std::max(byTail, decayEnd), decayEnd, std::max(whole.last, whole.first + end + 1),
            loud && byDecay + 1 >= away.size()};
}

WindowScanner::CancelledEnd WindowScanner::cancelledCoreEnd(const Candidate& whole) const {
    // The music both channels share cancels in this channel less the
    // partner at the gain the sound just before the range holds; a click of
    // this channel, or of both at a ratio of its own, does not. Against what that
    // cancelled sound before the range predicts, far quieter than the
    // channel's own, the low end of a faint click's core stands out where in
    // the channel it sinks into the music: the end is followed on while the
    // damage there keeps its sign and its mean stays above a quarter of its
    // peak, within the longest click, or within a pop's longest core where
    // that quarter stands well clear of what the partner leaves.
    const CancelledEnd asFound{whole.last, false};
    const auto p = static_cast<std::size_t>(settings_.order);
    const std::size_t span = settings_.scaleStretch;
    const std::size_t click = settings_.maxWidth;
    if (partner_.empty() || whole.first < span + p || whole.first + click > count_) return asFound;
    const std::size_t width = std::min(std::max(click, longestDecayCore()), count_ - whole.first);
    const auto [gain, leaves] = relationJustBefore(whole);
    if (!(leaves <= settings_.cancelledEndLeaves)) return asFound;
    // The cancelled sound over the scale's stretch before the range (its
    // clicks interpolated), then as it is over the longest core from it.
    std::vector<double> cancelled(span + width);
    for (std::size_t i = 0; i < span + width; ++i) {
        const std::size_t n = whole.first - span + i;
        cancelled[i] = (i < span ? cleaned_[n] : signal_[n]) - gain * partner_[n];
    }
    const std::vector<double> away =
        departureFromContext(model_, cancelled.data() + span - p, cancelled.data() + span, width);
    const std::size_t peak = largestAt(away, whole.last - whole.first);
    const double share = settings_.coreOfPeak * away[peak];
    // A quarter of the peak must stand clear of what the partner leaves of
    // the sound, or the mean follows that sound rather than the damage.
    const double left = rootMeanSquare(cancelled, 0, span);
    if (std::fabs(share) < settings_.cancelledEndFloor * left) return asFound;
    const std::size_t run = settings_.coreMeanRun;
    const std::size_t end = meanHoldsTo(away, peak, run, share);
    if (end + run + 1 >= away.size()) return asFound;
    const std::size_t last = std::max(whole.last, whole.first + end + run / 2 + 1);
    // Past the longest drifting core the line removes as much sound as a
    // wide core's: the quarter must stand far clear of what the partner
    // leaves, and the sound after it go on as before it (no attack).
    const bool wide = last >= whole.first + settings_.longestDriftingCore;
    const bool sure =
        wide && std::fabs(share) >= settings_.wideCancelledFloor * left && steadyAcross(whole.first, last + 1);
    if (last >= whole.first + click && !sure) return asFound;
    return {last, sure};
}

WindowScanner::SideRelation WindowScanner::relationJustBefore(const Candidate& whole) const {
    // Fitted on the sound with the clicks found so far interpolated, and
    // before the range alone: the sound after a click may be mixed anew (a
    // note panned elsewhere), and a gain fitted there too cancels little of
    // the sound the click's end lies in.
    GainFit fit;
    for (std::size_t n = whole.first - settings_.cancelledEndFitSpan; n < whole.first; ++n) {
        fit.add(cleaned_[n], partner_[n]);
    }
    return fit.relation();
}

std::size_t WindowScanner::interpolatedCoreEnd(const Candidate& whole, std::size_t longest,
                                               std::size_t reachPast) const {
    // The interpolation across a range leans on the samples after it, which
    // still carry the core's low end and the de-emphasis' slow decay: it
    // bends towards them, and the samples after the range seem to depart
    // from it little. Fitted with that decay taken out of them (decay_tail.h)
    // it does not, and the end is followed on, as extendTail follows a tail,
    // while they depart by a quarter of the range's largest departure in its
    // sign; within longest samples of its start and reachPast after it.
    const std::size_t limit = std::min({whole.first + longest - 1, count_ - 1, whole.last + reachPast});
    std::size_t last = whole.last;
    for (int round = 0; round < 8 && last < limit; ++round) {
        const std::size_t reach = std::min(limit, last + std::max<std::size_t>(4, last - whole.first + 1));
        const DecayTail fit = fitDecayTail(cleaned_.data(), count_, gaps_, whole.first, reach, settings_.tailFitSpan,
                                           settings_.slowDecay);
        if (fit.gap.empty() || fit.significance < settings_.followFit) break;
        double peak = 0;
        for (std::size_t n = whole.first; n <= whole.last; ++n) {
            const double damage = signal_[n] - fit.gap[n - whole.first];
            if (std::fabs(damage) > std::fabs(peak)) peak = damage;
        }
        // Where the stylus rings on a pop, its departure dips under the
        // bound between the ringing's lobes while their envelope stands far
        // over it: a dip the ringing climbs back out of within a quarter of
        // a millisecond does not end it, where that bound stands over the
        // sound's level (a faint click's end, near it, is the sound's swing).
        const bool ringsClear = standsLoudOverSound(whole, std::fabs(peak), settings_.ringGapFloor);
        const std::size_t gap = ringsClear ? settings_.ringGap : settings_.tailGap;
        std::size_t end = last;
        std::size_t quiet = 0;
        for (std::size_t n = last + 1; n <= reach && quiet <= gap; ++n) {
            if ((signal_[n] - fit.gap[n - whole.first]) * peak >= settings_.coreOfPeak * peak * peak) {
                end = n;
                quiet = 0;
            } else {
                ++quiet;
            }
        }
        // As in extendTail: the core has ended only where it ended in the
        // first half of the stretch looked at.
        const bool endedInside = end < last + (reach - last) / 2;
        last = end;
        if (endedInside) break;
    }
    return last > whole.last && steadyAcross(whole.first, last + 1) ? last : whole.last;
}

std::size_t WindowScanner::coreFollowedOut(const Candidate& whole, std::size_t interpolated, double deviation) const {
    // Where the end followed against the interpolation still departs by a
    // quarter of the peak at the longest drifting core's bound, the core
    // goes on past it: a pop's, whose slow decay holds that quarter longer.
    // In a signal of two channels (the other judging the sound's own
    // events), where that quarter stands over the sound's level before it
    // as a tail's bound must, the end is followed on as before, up to half
    // the longest click further; the range, run on past the drifting core,
    // is judged as a wide core's (lineAcrossEnd).
    const std::size_t drift = settings_.longestDriftingCore;
    if (interpolated + 1 < whole.first + drift || !standsLoudOverSound(whole, deviation, settings_.tailBoundFloor)) {
        return kNoEnd;
    }
    return interpolatedCoreEnd(whole, longestDecayCore(), settings_.maxWidth / 2);
}

std::size_t WindowScanner::decayTailEnd(const Candidate& whole) const {
    // Far from the sound before it the extrapolation strays, and where the
    // pulse's front is wider than the fast decay the two decays fit the
    // damage ill; but after the range the slow decay is all that is left of
    // it, under a sound the model still predicts. Its amplitude there,
    // fitted with the interpolation across the range, tells where it falls
    // below the core's bound. Where the other channel judges the sound's
    // own events, a loud pop's core may outlast the longest click.
    const std::size_t clickReach = std::min(whole.first + settings_.maxWidth - 1, count_ - 1);
    const std::size_t popReach = std::min(whole.first + longestDecayCore() - 1, count_ - 1);
    if (popReach <= whole.last) return whole.last;
    // The gap starts a little early, where a soft front begins (reachCoreEnd).
    const std::size_t origin = whole.first > settings_.frontLead ? whole.first - settings_.frontLead : 0;
    const DecayTail tail =
        fitDecayTail(cleaned_.data(), count_, gaps_, origin, whole.last, settings_.tailFitSpan, settings_.slowDecay);
    double peak = 0;
    for (std::size_t i = 0; i < tail.gap.size(); ++i) {
        const double damage = signal_[origin + i] - tail.gap[i];
        if (std::fabs(damage) > std::fabs(peak)) peak = damage;
    }
    if (tail.significance < settings_.tailSignificance) return whole.last;
    // The decay is fitted over the stretch after the range, not read from a
    // few samples of it: a bound a little below the sound's level is still
    // told from it, and the line's judge (with the decay taken out) decides.
    const double decayReach = slowDecayReach(peak, tail.amplitude, whole.first, settings_.tailBoundFloor);
    if (decayReach < 0) return whole.last;
    // Past the longest click only where the core's bound stands well above
    // the sound's level: the decay of a faint click, fitted that far, strays
    // with the sound, and its line would flatten the sound with it.
    const bool loud =
        popReach > clickReach && slowDecayReach(peak, tail.amplitude, whole.first, settings_.loudDecayFloor) >= 0;
    const std::size_t reach = loud ? popReach : clickReach;
    if (reach <= whole.last) return whole.last;
    // A core that would run well past the longest click is no click's
    // (the fitted level is noisy: a quarter of it is let pass, and cut).
    const std::size_t end = whole.last + 1 + static_cast<std::size_t>(decayReach);
    if (end > reach + settings_.maxWidth / 4) return whole.last;
    return steadyAcross(whole.first, std::min(end, reach)) ? std::min(end, reach) : whole.last;
}

std::size_t WindowScanner::longestDecayCore() const {
    const bool stereoCores = !partner_.empty() && settings_.longestStereoCore > settings_.maxWidth;
    return stereoCores ? settings_.longestStereoCore : settings_.maxWidth;
}

bool WindowScanner::outlastsDriftingCore(const Candidate& range) const {
    return longestDecayCore() > settings_.maxWidth && range.last >= range.first + settings_.longestDriftingCore;
}

std::size_t WindowScanner::fittedDecayEnd(const std::vector<double>& away, std::size_t peak, std::size_t first) const {
    // Past its spike, a pulse through the de-emphasis is the sum of two
    // decaying exponentials of known time constants (its poles): a fast one
    // gone within a few samples, and the slow fall of the bass shelf. Fitted
    // over the samples just after the peak, where the sound before still
    // predicts well, the slow one tells where the core ends, far ahead where
    // the prediction strays by the sound's own level. Used only where the
    // two explain the damage there well.
    const std::size_t span = settings_.decayFitSpan;
    if (span == 0 || peak + span >= away.size()) return 0;
    const TwoDecays fit = fitTwoDecays(away, peak, span, settings_.slowDecay, settings_.fastDecay);
    if (fit.leaves > settings_.decayFitLeaves) return 0;
    const double reach = slowDecayReach(away[peak], fit.slow, first);
    if (reach < 0) return 0;
    return std::min(away.size() - 1, peak + static_cast<std::size_t>(reach) + 1);
}

double WindowScanner::slowDecayReach(double peak, double slowLevel, std::size_t first, double floor) const {
    // The slow decay's level in the peak's sign, against the core's bound.
    const double bound = settings_.driftCoreOfPeak * std::fabs(peak);
    const double level = peak > 0 ? slowLevel : -slowLevel;
    if (bound <= 0 || level <= bound) return -1;
    // Lining a tail below the sound's own level removes more sound than damage.
    const std::size_t stretch = settings_.scaleStretch;
    if (first < stretch || bound < floor * levelBefore(first)) return -1;
    return settings_.slowDecay * std::log(level / bound);
}

double WindowScanner::wideCoreEvidence(const Candidate& whole) const {
    // The wider a core, the more of a sound's own shape its line may remove.
    const std::size_t half = settings_.maxWidth / 2;  // the half longest click, in whole samples
    const double halves = static_cast<double>(whole.last - whole.first + 1) / static_cast<double>(half);
    return settings_.wideCoreEvidence * halves / (1 - whole.partnerLeaves);
}

bool WindowScanner::coreWithin(Candidate& core, double deviation) const {
    const Candidate found = core;
    core.partnerLeaves = 1;
    if (extendTail(core, deviation, settings_.coreOfPeak) && core.last - core.first + 1 <= settings_.maxWidth / 2) {
        return true;
    }
    // A pop's core may outlast the longest click. A drum hit's attack runs
    // on as long, but the other channel of a recording carries it too, in
    // the ratio the two hold around it; a defect of the groove is in one
    // channel, or in both with a ratio of its own.
    if (partner_.empty() || settings_.longestStereoCore <= settings_.maxWidth / 2) return false;
    core = found;
    if (!extendTail(core, deviation, settings_.coreOfPeak, settings_.longestStereoCore) && !coreFromBefore(core)) {
        return false;
    }
    if (core.last - core.first + 1 <= settings_.maxWidth / 2) return true;
    core.partnerLeaves = partnerLeavesAround(core);
    return core.partnerLeaves < 1;
}

bool WindowScanner::wideCoreFromBefore(Candidate& core) const {
    if (!coreFromBefore(core) || core.last - core.first + 1 <= settings_.maxWidth / 2) return false;
    core.partnerLeaves = partnerLeavesAround(core);
    return core.partnerLeaves < 1;
}

bool WindowScanner::coreFromBefore(Candidate& core) const {
    // The interpolation across a wide pop leans on its slow tail after it
    // and sees its damage shrink: against what the sound before it predicts,
    // the core runs on while the damage's mean over a few samples keeps a
    // quarter of its peak in its sign, and ends within the widest core.
    const auto p = static_cast<std::size_t>(settings_.order);
    const std::size_t stretch = settings_.scaleStretch;
    const std::size_t length = settings_.longestStereoCore;
    if (core.first < std::max(p, stretch) || core.first + length + p > count_) return false;
    const std::vector<double> away = departureFromBefore(core.first, length);
    const std::size_t peak = largestAt(away, settings_.maxWidth / 2);
    const double share = settings_.coreOfPeak * away[peak];
    // A quarter a little under the sound's level may still be a pop's where,
    // from its peak on, the damage falls as the de-emphasis' two decays alone
    // over the widest core: a sound's own swell or a hit's body strays from
    // such a fall.
    const double level = levelBefore(core.first);
    if (std::fabs(share) < level) {
        if (std::fabs(share) < settings_.quietPopCoreFloor * level) return false;
        Candidate raw = core;
        raw.last = core.first + settings_.maxWidth / 2;
        if (!fallsAsAPop(raw, std::fabs(away[peak]))) return false;
    }
    const std::size_t run = settings_.coreMeanRun;
    const std::size_t end = meanHoldsTo(away, peak, run, share);
    if (end + run + 1 >= away.size()) return false;
    core.last = core.first + end + run / 2 + 1;
    return true;
}

}  // namespace tesmora::detect
