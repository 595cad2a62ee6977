// Where a confirmed click's range ends: the ends offered past the
// range found (the core followed out, the partner's core, a louder
// start earlier), each taken only where the line across it is judged
// good.
#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "window_math.h"
#include "window_scanner.h"

namespace tesmora::detect {

bool WindowScanner::lineAcrossReachedCore(Candidate& candidate, const Candidate& whole, double deviation,
                                          double aboveLevel) const {
    // The core's end followed on where the line then still helps; a range
    // whose line leaves the signal further from what the sound predicts
    // there than it was is not reported.
    const std::size_t span = settings_.scaleStretch;
    const double loudest =
        std::max(largestMagnitude(cleaned_, whole.first > span ? whole.first - span : 0, whole.first),
                 largestMagnitude(cleaned_, whole.last + 1, std::min(count_, whole.last + 1 + span)));
    // Damage that departs little more than the sound's own level about it
    // may be the sound's shape as well (a rough texture, a low click's tail
    // followed on into the music): its line removes about as much sound as
    // damage, and must gain clearly more than the interpolation misses by.
    LineDemand demand{deviation >= settings_.plainShare * loudest ? 1.0 : settings_.lineLeaves,
                      aboveLevel < settings_.faintLevel || deviation < loudest ? settings_.faintGainOverMiss
                                                                               : settings_.lineGainOverMiss};
    // A faint click's long line under loud, bright sound removes as much of
    // the sound as of the damage, more of it the wider it runs: it must gain
    // clearly more than the interpolation misses by before or after it.
    const bool faintWide = faintAgainstBefore(whole, deviation);
    if (faintWide) demand.overMiss = std::max(demand.overMiss, settings_.faintBeforeGainOverMiss);
    // A pulse told by its shape alone in noise is faint: the line across it
    // leaves the noise's own energy there, as large as the miss, and must
    // gain clearly more than that.
    if (candidate.inNoise) demand.overMiss = std::max(demand.overMiss, settings_.noiseGainOverMiss);
    // A plain click's line is plain whatever it misses of the sound; in
    // noise the line misses the noise about as much as any guess does,
    // which the demand above already weighs.
    demand.soundAround = demand.leaves < 1 && !candidate.inNoise;
    // A wide core's line removes the sound under it with the damage: it
    // must remove the damage more surely.
    if (whole.partnerLeaves < 1) demand = asAWideCore(demand);
    // Followed against the interpolation with the decay taken out or by the
    // decay fitted after the range, whichever reaches further, then by the
    // fitted decay alone, by the damage's mean alone, and as found: where an
    // end reaches too far, the line judges that range worse. Ends that
    // coincide are judged once. A loud core whose end ran to the longest
    // click is followed on up to a pop's longest core as well, by the ends
    // that reach further: the range that comes of them is kept only where it
    // runs on further than the one of the shorter look (a line's judgement
    // in loud noise turns on a sample or two of its ends).
    const EndJudging judging{demand, deviation, faintWide};
    const CoreEnds ends = reachCoreEnd(whole, false);
    const std::size_t interpolated = interpolatedCoreEnd(whole, settings_.longestDriftingCore, settings_.maxWidth / 4);
    const std::size_t furthest = std::max(interpolated, ends.byTail);
    const std::size_t followedOut = coreFollowedOut(whole, interpolated, deviation);
    bool found = firstLinedEnd(
        candidate, whole,
        {followedOut > furthest ? followedOut : kNoEnd, furthest, ends.byTail, ends.byDecay, ends.byMean, whole.last},
        ends.byDecay, judging);
    if (ends.lookFurther) {
        const CoreEnds loud = reachCoreEnd(whole, true);
        const auto beyond = [furthest](std::size_t last) { return last > furthest ? last : kNoEnd; };
        Candidate further = whole;
        if (firstLinedEnd(further, whole, {beyond(loud.byTail), beyond(loud.byDecay), beyond(loud.byMean)},
                          loud.byDecay, judging) &&
            (!found || further.last > candidate.last)) {
            candidate = further;
            found = true;
        }
    }
    if (found) followPartnersCore(candidate, whole, judging);
    return found;
}

std::size_t WindowScanner::partnersCoreEnd(const Candidate& whole, const Candidate& range) const {
    // A click in both channels strikes both at once with one core. Where
    // this channel's share of it sinks into its sound, its end is found
    // early; where the partner's share stands further out of the partner's
    // sound, the de-emphasis' two decays fitted just after the partner's
    // peak (where what its sound before predicts still holds) tell where the
    // core ends. The partner's departure from that prediction (through this
    // channel's model: the two carry the same music) must take the shape of
    // this channel's over the range found.
    const auto p = static_cast<std::size_t>(settings_.order);
    const std::size_t stretch = settings_.scaleStretch;
    const std::size_t longest = longestDecayCore();
    if (partner_.empty() || longest <= settings_.maxWidth || whole.first < std::max(p, stretch)) return kNoEnd;
    const std::size_t width = std::min(longest, count_ - whole.first);
    if (range.last + 1 >= whole.first + width) return kNoEnd;
    const std::vector<double> theirs =
        departureFromContext(model_, partner_.data() + whole.first - p, partner_.data() + whole.first, width);
    const std::vector<double> mine = departureFromBefore(whole.first, range.last + 1 - whole.first);
    double cross = 0;
    double ownEnergy = 0;
    double otherEnergy = 0;
    for (std::size_t i = 0; i < mine.size(); ++i) {
        cross += mine[i] * theirs[i];
        ownEnergy += mine[i] * mine[i];
        otherEnergy += theirs[i] * theirs[i];
    }
    const double match = settings_.partnerCoreShape;
    if (!(cross * cross >= match * match * ownEnergy * otherEnergy)) return kNoEnd;
    const std::size_t peak = largestAt(theirs, whole.last - whole.first);
    const double bound = settings_.driftCoreOfPeak * std::fabs(theirs[peak]);
    if (settings_.coreOfPeak * std::fabs(theirs[peak]) <
            settings_.partnerCoreFloor * rootMeanSquare(partner_, whole.first - stretch, whole.first) ||
        peak + settings_.decayFitSpan >= theirs.size()) {
        return kNoEnd;
    }
    const TwoDecays fit = fitTwoDecays(theirs, peak, settings_.decayFitSpan, settings_.slowDecay, settings_.fastDecay);
    const double level = theirs[peak] > 0 ? fit.slow : -fit.slow;
    if (fit.leaves > settings_.decayFitLeaves || level <= bound) return kNoEnd;
    const std::size_t last =
        whole.first + peak + static_cast<std::size_t>(settings_.slowDecay * std::log(level / bound)) + 1;
    // The fitted slow level is noisy, and far ahead its reach with it: a
    // range is run on to at most so many times its length as found.
    const double found = static_cast<double>(range.last + 1 - range.first);
    const bool within = last > range.last && last < whole.first + width;
    return within && static_cast<double>(last + 1 - range.first) <= settings_.partnerCoreReach * found ? last : kNoEnd;
}

void WindowScanner::followPartnersCore(Candidate& candidate, const Candidate& whole, const EndJudging& judging) const {
    const std::size_t last = partnersCoreEnd(whole, candidate);
    if (last == kNoEnd) return;
    Candidate followed = candidate;
    followed.last = last;
    LineDemand asked = outlastsDriftingCore(followed) ? asAWideCore(judging.demand) : judging.demand;
    asked.eitherSide = true;
    if (lineBringsCloser(followed, asked, true)) candidate = followed;
}

bool WindowScanner::firstLinedEnd(Candidate& candidate, const Candidate& whole, std::initializer_list<std::size_t> ends,
                                  std::size_t byDecay, const EndJudging& judging) const {
    for (const std::size_t* at = ends.begin(); at != ends.end(); ++at) {
        if (*at == kNoEnd || std::find(ends.begin(), at, *at) != at) continue;
        if (lineAcrossEnd(candidate, whole, *at, byDecay, judging)) return true;
    }
    return false;
}

bool WindowScanner::lineAcrossEnd(Candidate& candidate, const Candidate& whole, std::size_t last, std::size_t byDecay,
                                  const EndJudging& judging) const {
    const LineDemand& demand = judging.demand;
    const double deviation = judging.deviation;
    const bool faintWide = judging.faintWide;
    Candidate reached = whole;
    reached.last = last;
    // A range run on by the slow decay past the longest drifting core
    // lines as much sound as a wide core does, and is judged as one.
    const bool pastDrift = outlastsDriftingCore(reached);
    LineDemand asked = pastDrift ? asAWideCore(demand) : demand;
    asked.eitherSide = last > whole.last || faintWide;
    // An end offered past the range found that still lies inside the core
    // leaves the core's fall after it in: its line may leave more than a
    // wide core's, where a quarter of the peak stands over the sound (below
    // it, what departs at the end is as much the sound's own misfit).
    LineDemand offered = asked;
    if (pastDrift && last > whole.last && standsLoudOverSound(whole, deviation, settings_.heldCoreFloor)) {
        offered.whereCoreHolds = settings_.heldCoreLineLeaves;
    }
    if (!lineBringsCloser(reached, offered, last > byDecay)) return false;
    // The end found lies where the damage falls into the sound's own
    // level, give or take a sample or two: the range runs on past it
    // where the line still helps, but for one as long as a core may be.
    // Only a range found already is moved.
    Candidate padded = reached;
    const std::size_t pad = partner_.empty() ? settings_.endPad : settings_.stereoEndPad;
    const std::size_t longest = whole.first + (pastDrift ? longestDecayCore() : settings_.longestDriftingCore) - 1;
    padded.last = std::min(last + pad, longest);
    // A loud pop's end is told where its slow decay passes a quarter of
    // its peak, slowly: found some samples early, it leaves damage well
    // above the sound. The other channel judges the sound's own events.
    Candidate carried = reached;
    carried.last = std::min(last + settings_.loudEndPad, longest);
    LineDemand carriedDemand = asked;
    if (carried.last > padded.last && carriesOn(whole, deviation, pastDrift, carriedDemand) &&
        lineBringsCloser(carried, carriedDemand, carried.last > byDecay)) {
        reached = carried;
    } else if (padded.last > last && lineBringsCloser(padded, asked, padded.last > byDecay)) {
        reached = padded;
    }
    // In a signal of two channels the core's end is followed on in the
    // sound the partner leaves, where the line over the longer range
    // still helps.
    // Where that end stands sure past the longest drifting core, a
    // pop's longest core bounds it, and its line is judged as a wide
    // core's.
    const CancelledEnd cancelledEnd = cancelledCoreEnd(whole);
    Candidate followed = reached;
    followed.last = std::min(cancelledEnd.last, cancelledEnd.sure ? whole.first + longestDecayCore() - 1 : longest);
    LineDemand followedDemand = cancelledEnd.sure ? asAWideCore(asked) : asked;
    followedDemand.eitherSide = true;
    if (followed.last > reached.last && lineBringsCloser(followed, followedDemand, followed.last > byDecay)) {
        reached = followed;
    }
    candidate = startedEarlier(reached, asked, reached.last > byDecay);
    candidate = loudStartedEarlier(candidate, whole, deviation, asked, reached.last > byDecay);
    // A pop's soft front rises over some samples into its core: a range
    // that runs on as long as a pop's starts a sample earlier too, where
    // the line still helps.
    if (outlastsDriftingCore(candidate) &&
        candidate.first > settings_.wideStartPad + static_cast<std::size_t>(settings_.order)) {
        Candidate earlier = candidate;
        earlier.first -= settings_.wideStartPad;
        if (lineBringsCloser(earlier, asked, candidate.last > byDecay)) candidate = earlier;
    }
    return true;
}

bool WindowScanner::carriesOn(const Candidate& whole, double deviation, bool pastDrift, LineDemand& demand) const {
    if (standsLoudOverSound(whole, deviation, settings_.loudEndFloor)) return true;
    // A fainter click's quarter lies nearer the sound's level, and its end
    // is found as early. Within the longest drifting core (past it, the
    // range is a wide core's, already run on far) it is carried on where its
    // damage falls as the de-emphasis' two decays do (a sound's own event
    // after its attack seldom does), and its longer line must then remove
    // the damage as surely as a wide core's.
    if (pastDrift || !standsLoudOverSound(whole, deviation, settings_.faintEndFloor) ||
        !fallsAsAPulse(whole, settings_.faintEndFitLeaves)) {
        return false;
    }
    demand = asAWideCore(demand);
    return true;
}

WindowScanner::LineDemand WindowScanner::asAWideCore(LineDemand demand) const {
    demand.leaves = std::min(demand.leaves, settings_.wideCoreLineLeaves);
    demand.overMiss = std::max(demand.overMiss, settings_.wideCoreGainOverMiss);
    return demand;
}

WindowScanner::Candidate WindowScanner::loudStartedEarlier(const Candidate& range, const Candidate& whole,
                                                           double deviation, const LineDemand& demand,
                                                           bool decayAfter) const {
    // A loud pop's soft front rises over some samples before its error
    // stands out: where the range's first sample already departs by a
    // quarter of its peak from what the sound before predicts, the samples
    // before it that still depart by more than the sound's level belong to
    // the front, and the line would keep the last of them as its end.
    const auto p = static_cast<std::size_t>(settings_.order);
    const std::size_t stretch = settings_.scaleStretch;
    const std::size_t steps = settings_.maxWidth / 4;
    if (partner_.empty() || range.first < std::max(p, stretch) + steps + 1) return range;
    // Told against the sound before the stretch searched, as it would have
    // gone on undamaged: one step's prediction would follow the soft front.
    const std::size_t origin = range.first - steps;
    const std::vector<double> away = departureFromBefore(origin, range.last + 1 - origin);
    // Interpolated across the few samples found first, a soft-fronted pop
    // leans on its own rest and departs less than from the sound before it,
    // whose departure tells its loudness. The first sample is still told
    // against the interpolation's: that prediction, run on over the whole
    // range, drifts from the sound and would ask too much of the front.
    const double peak = std::max(deviation, largestMagnitude(away, steps, away.size()));
    if (!standsLoudOverSound(whole, peak, settings_.loudEndFloor) ||
        std::fabs(away[steps]) < settings_.coreOfPeak * deviation) {
        return range;
    }
    const double level = levelBefore(origin);
    Candidate earlier = range;
    while (earlier.first > origin + 1 && std::fabs(away[earlier.first - 1 - origin]) > level) --earlier.first;
    if (earlier.first == range.first) return range;
    return lineBringsCloser(earlier, demand, decayAfter) ? earlier : range;
}

WindowScanner::Candidate WindowScanner::startedEarlier(const Candidate& range, const LineDemand& demand,
                                                       bool decayAfter) const {
    // The forward error stands out only once a click's rise does: the sample
    // before the found start, where it already departs by half as much, is
    // the rise's foot, and the line would keep it as its end. The range
    // starts there where the line then still helps; a range is only ever
    // moved, never confirmed by it.
    const auto p = static_cast<std::size_t>(settings_.order);
    if (range.first <= p) return range;
    const std::size_t before = range.first - 1;
    const double lead = settings_.startLeadShare * settings_.edgeThreshold * forwardScale_.at(before);
    if (std::fabs(forward_[before]) <= lead) return range;
    Candidate earlier = range;
    earlier.first = before;
    return lineBringsCloser(earlier, demand, decayAfter) ? earlier : range;
}

}  // namespace tesmora::detect
