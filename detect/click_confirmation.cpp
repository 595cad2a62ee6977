// Whether a candidate is a click: it departs far enough above the
// sound's level and texture, and is not a sound's own attack or
// crackle-like texture.
#include <algorithm>
#include <cmath>
#include <limits>

#include "decay_tail.h"
#include "line_swing.h"
#include "window_math.h"
#include "window_scanner.h"

namespace tesmora::detect {

namespace {

// The RMS of the second difference of x over [from, to) (curvature), or of
// the first (slope): the sound's high-frequency level, blind to a slow drift
// under it. The curvature lifts white noise about 20 times more than a tone
// of 2.5 kHz, the slope 4 times: under a faint hiss the slope still sees a
// drum's body where the curvature sees the hiss alone.
double rootMeanSquareOfChange(const std::vector<double>& x, std::size_t from, std::size_t to, bool curvature) {
    if (from < 1 || from >= to) return 0;
    double sum = 0;
    for (std::size_t n = from; n < to; ++n) {
        const double change = curvature ? x[n + 1] - 2 * x[n] + x[n - 1] : x[n + 1] - x[n];
        sum += change * change;
    }
    return std::sqrt(sum / static_cast<double>(to - from));
}

}  // namespace

WindowScanner::HighFrequencyLevels WindowScanner::highFrequencyAround(std::size_t first, std::size_t last,
                                                                      bool bySlope) const {
    // The second difference is blind to a slow drift under the sound: a
    // drum hit, a pluck or a consonant raises it for tens of milliseconds
    // after it, the drift of a pulse's tail does not.
    const auto p = static_cast<std::size_t>(settings_.order);
    const std::size_t span = settings_.scaleStretch;
    const std::size_t after = last + p;
    if (first < span + p || after + span + 1 > count_) return {};
    return {rootMeanSquareOfChange(cleaned_, first - span - p, first - p, !bySlope),
            rootMeanSquareOfChange(cleaned_, after, after + span, !bySlope), true};
}

bool WindowScanner::steadyAcross(std::size_t first, std::size_t last) const {
    const HighFrequencyLevels levels = highFrequencyAround(first, last);
    return levels.measured && levels.after <= settings_.driftRise * levels.before;
}

bool WindowScanner::isAttack(const Candidate& whole, std::size_t largestAt) const {
    // A consonant's burst builds up over some samples to its largest and
    // goes on in a sound whose high-frequency level stands many times above
    // that before it; a click jumps to its largest at once, and the sound
    // after it is the sound before. Lining an attack flattens it.
    if (largestAt < whole.first + settings_.attackFront && !buildsUpBefore(whole)) return startsRingingSound(whole);
    const HighFrequencyLevels levels = highFrequencyAround(whole.first, whole.last + 1);
    return levels.measured && levels.after >= settings_.attackRise * levels.before;
}

bool WindowScanner::buildsUpBefore(const Candidate& whole) const {
    // A click's core is where it departs by a quarter of its peak or more,
    // and its range starts there. Where the samples just before the range
    // already depart from what the sound before them predicts by that much,
    // the range begins at the peak of a sound that grew into it: a burst
    // whose build-up stood too little above a rough sound to be found.
    const std::size_t lead = settings_.attackLead;
    const auto p = static_cast<std::size_t>(settings_.order);
    if (lead == 0 || whole.first < lead + p) return false;
    const std::vector<double> away = departureFromBefore(whole.first - lead, lead + whole.last - whole.first + 1);
    const std::size_t peak = largestAt(away, away.size() - 1);
    return peak >= lead && largestMagnitude(away, 0, lead) >= settings_.coreOfPeak * std::fabs(away[peak]);
}

bool WindowScanner::leadsPieces(std::size_t index, const std::vector<Candidate>& candidates) const {
    // At a low rate a wide loud click (clipped, or rough inside) is often
    // found as a few candidates a few samples apart: its front, pieces of
    // its middle, its end, none standing 1.5 times above the others. Those
    // just after the first, with none just before it, are its own pieces,
    // no crowd of a rough sound's; the first is judged with its tail, which
    // covers them. (A tone's pulses a period apart crowd on both sides.)
    if (settings_.pieceSpan == 0) return false;
    const std::size_t peak = candidates[index].peak;
    return std::none_of(candidates.begin(), candidates.end(), [&](const Candidate& other) {
        return other.peak < peak && peak - other.peak <= settings_.pieceSpan;
    });
}

bool WindowScanner::standsOutOfTexture(std::size_t index, const std::vector<Candidate>& candidates,
                                       const std::vector<double>& departures,
                                       const std::vector<CrowdKind>& kinds) const {
    // Some sounds are rough by nature (a bit-crushed synthesiser, a rattle,
    // a glitch effect): candidates crowd there. Where at least two others lie
    // within the span, a click must depart from its interpolation clearly
    // more than the largest of them.
    const std::size_t peak = candidates[index].peak;
    const std::size_t pieces = leadsPieces(index, candidates) ? settings_.pieceSpan : 0;
    std::size_t crowd = 0;
    double largest = 0;
    for (std::size_t j = 0; j < candidates.size(); ++j) {
        const std::size_t other = candidates[j].peak;
        if (j == index || (other > peak ? other - peak : peak - other) > settings_.textureSpan) continue;
        if (other > peak && other - peak <= pieces) continue;
        ++crowd;
        if (kinds.empty() || kinds[j] != CrowdKind::crackle) largest = std::max(largest, departures[j]);
    }
    return crowd < 2 || departures[index] >= settings_.textureRatio * largest;
}

bool WindowScanner::standsOutOfCrackle(std::size_t index, const std::vector<Candidate>& candidates,
                                       const std::vector<double>& departures, std::vector<CrowdKind>& kinds) const {
    // Dense crackle crowds candidates as a rough sound does, but its clicks
    // are all of one kind, each a pulse through the de-emphasis, however
    // many: such a click need stand out only of the others that are not
    // (a rough sound's grains, each departing its own way).
    const auto judge = [&](std::size_t j) {
        if (kinds[j] == CrowdKind::unjudged) {
            kinds[j] = fallsAsCrackle(candidates[j]) ? CrowdKind::crackle : CrowdKind::other;
        }
        return kinds[j] == CrowdKind::crackle;
    };
    if (!judge(index)) return false;
    const std::size_t peak = candidates[index].peak;
    for (std::size_t j = 0; j < candidates.size(); ++j) {
        const std::size_t other = candidates[j].peak;
        if (j != index && (other > peak ? other - peak : peak - other) <= settings_.textureSpan) judge(j);
    }
    return standsOutOfTexture(index, candidates, departures, kinds);
}

bool WindowScanner::fallsAsCrackle(const Candidate& candidate) const {
    return settings_.pulseThreshold > 0 && fallsAsAPulse(candidate, settings_.crackleFitLeaves) &&
           steadyAcross(candidate.first, candidate.last + 1);
}

WindowScanner::SoundLevels WindowScanner::levelsAround(const Candidate& candidate, const Candidate& whole,
                                                       const std::vector<double>& sound, bool decayOut) const {
    const std::size_t span = settings_.scaleStretch;
    const std::size_t beforeFrom = candidate.first > span ? candidate.first - span : 0;
    const std::size_t afterEnd = std::min(count_, whole.last + 1 + span);
    double after = rootMeanSquare(sound, whole.last + 1, afterEnd);
    if (decayOut) after = std::min(after, levelWithoutDecay(whole, sound, afterEnd));
    return {rootMeanSquare(sound, beforeFrom, candidate.first), after};
}

double WindowScanner::levelWithoutDecay(const Candidate& whole, const std::vector<double>& sound,
                                        std::size_t to) const {
    // A pulse through a phono stage's de-emphasis runs on after its range in
    // a slow decay, loud beside the sound for some milliseconds: counted in
    // the level after, the damage would raise the bar it must clear. Fitted
    // as the end of a core is (decay_tail.h), it is taken out.
    const DecayTail fit =
        fitDecayTail(sound.data(), count_, gaps_, whole.first, whole.last, settings_.tailFitSpan, settings_.slowDecay);
    if (fit.gap.empty() || fit.significance < settings_.tailSignificance || to <= whole.last + 1) {
        return std::numeric_limits<double>::infinity();
    }
    const double step = std::exp(-1 / settings_.slowDecay);
    double decay = fit.amplitude;
    double energy = 0;
    for (std::size_t n = whole.last + 1; n < to; ++n) {
        energy += (sound[n] - decay) * (sound[n] - decay);
        decay *= step;
    }
    return std::sqrt(energy / static_cast<double>(to - whole.last - 1));
}

double WindowScanner::overLevel(const Candidate& candidate, const Candidate& whole, double deviation,
                                const std::vector<double>& sound) const {
    const SoundLevels levels = levelsAround(candidate, whole, sound);
    const double level = std::max(levels.before, levels.after);
    return level > 0 ? deviation / level : std::numeric_limits<double>::infinity();
}

double WindowScanner::neededDeparture(const Candidate& candidate, const Candidate& whole, double evidence,
                                      const std::vector<double>& sound, bool decayOut) const {
    // A click departs from what the signal around it predicts for its place
    // by more than the signal's own level; an onset or a plosive does not,
    // because the loud signal after it is part of that level.
    const std::size_t span = settings_.scaleStretch;
    const std::size_t beforeFrom = candidate.first > span ? candidate.first - span : 0;
    const std::size_t afterEnd = std::min(count_, whole.last + 1 + span);
    const auto [before, after] = levelsAround(candidate, whole, sound, decayOut);
    const double level = std::max(before, after);
    // Where the sound keeps its level across the candidate there is no onset
    // to mistake for a click, and a smaller departure is one.
    const bool steady = std::min(before, after) >= settings_.steadyShare * level;
    double needed = (steady ? settings_.steadyDeviationRatio : settings_.deviationRatio) * level;
    if (steady) {
        // A click as loud as the loudest of a steady sound around it is
        // plain, though a tone's peak stands little above its RMS.
        const double loudest = std::max(largestMagnitude(sound, beforeFrom, candidate.first),
                                        largestMagnitude(sound, whole.last + 1, afterEnd));
        needed = std::min(needed, settings_.plainShare * loudest);
    }
    // Where the sound starts at the candidate (a drum hit, a pluck, a
    // consonant), its attack departs from a line drawn across it as a click
    // does, and lining it flattens the hit: a click there must stand out of
    // the loud sound after it clearly more.
    if (after >= settings_.onsetRise * before) needed = std::max(needed, settings_.onsetDeviationRatio * after);
    needed = std::max(needed, settings_.minDeviation);
    needed *= evidence;
    // Found by its energy alone, where no sample stood out by itself: its
    // own samples must stand out of the level more.
    if (candidate.byEnergy) needed = std::max(needed, settings_.energyDeviationRatio * level);
    return needed;
}

bool WindowScanner::standsOutAtSignalEnd(Candidate& candidate) const {
    // At the very start or end of the signal only the sound on one side is
    // there to judge by. A recording cut into a sound starts or ends on the
    // sound's own shape, which that side predicts; a click departs from the
    // extrapolation across it by a click's share of that side's level.
    const auto p = static_cast<std::size_t>(settings_.order);
    const std::size_t span = settings_.scaleStretch;
    const bool atFirst = candidate.first < p;
    const std::size_t width = candidate.last - candidate.first + 1;
    // Too short a signal to judge: kept, as a click at an end always was.
    if (atFirst ? candidate.last + 1 + std::max(p, span) > count_ : candidate.first < p + span) return true;
    const std::vector<double> away =
        atFirst ? departureFromAfter(candidate.last, width) : departureFromBefore(candidate.first, width);
    const double largest = largestMagnitude(away, 0, width);
    const double level = atFirst ? rootMeanSquare(cleaned_, candidate.last + 1, candidate.last + 1 + span)
                                 : levelBefore(candidate.first);
    const double needed = std::max(settings_.deviationRatio * level, settings_.minDeviation);
    candidate.score = std::min(candidate.score, largest / needed);
    return largest >= needed;
}

bool WindowScanner::confirm(Candidate& candidate, double deviation) const {
    // Candidates joined into one as long as the longest click: a sound.
    if (candidate.last - candidate.first + 1 >= settings_.maxWidth) return false;
    if (startsInQuietStretch(candidate)) return false;
    if (deviation < 0) return standsOutAtSignalEnd(candidate);
    // The tail is followed first: a wide click found by its first samples
    // only (its middle, clipped or noise-like, surprises the model less)
    // would otherwise count its own rest as the signal's level after it.
    Candidate whole = candidate;
    // A core found by its body's departure is judged as a wide core, the
    // partner its witness, however its tail ends.
    const bool coreOnly = !extendTail(whole, deviation, settings_.tailOfPeak) || candidate.atLength;
    // A pulse through a phono stage's de-emphasis whose tail drifts back
    // under a sound that goes on unchanged: its core, measured against the
    // sound before it, is what the line replaces, and it needs less evidence
    // than the core of damage that may be a sound's start.
    Candidate core = candidate;
    const bool drifting = !candidate.atLength && driftingCore(core, coreOnly) &&
                          (!coreOnly || core.last - core.first + 1 <= settings_.longestDriftingCore);
    if (drifting) whole.last = coreOnly ? core.last : std::max(whole.last, core.last);
    if (coreOnly && !drifting) {
        // Damage whose low tail outlasts the longest click (a pop through a
        // phono stage's de-emphasis) is still a click: its core, where it
        // departs by a good share of its peak, is what the line replaces.
        // The start of a sound runs on as long, so such a core must stand
        // out more (neededDeparture).
        whole = candidate;
        // A proven strike's core is already told: the shape matched's.
        if (candidate.atLength ? !wideCoreFromBefore(whole)
                               : !coreWithin(whole, deviation) && candidate.repeatProof == 0) {
            return false;
        }
    }
    // ... and the departure is measured across all of it, for the same
    // reason: interpolated across its first samples only, the line leans on
    // the damage after them.
    const Departure across = largestDeparture(whole, signal_, cleaned_);
    deviation = std::max(deviation, across.size);
    // Found against a near-silent floor alone: the floor's own small swings
    // stand out of its forward error too, a click departs far above it.
    if (candidate.byFloor && deviation < settings_.floorDeparture * levelBefore(candidate.first)) return false;
    // A core whose damage after its peak falls as a de-emphasised pulse's
    // two decays do, with the high-frequency level after it held, is a pop's:
    // a drum's or a pluck's body does neither, and such a core needs less.
    const bool pulseCore = coreOnly && !drifting && fallsAsAPulse(candidate, settings_.pulseFitLeaves) &&
                           steadyAcross(candidate.first, whole.last + 1);
    // The wider a range, the more of a sound's own shape its line may
    // remove: one over half the longest click must stand out more, unless
    // its damage falls as a pulse through the de-emphasis does.
    const bool wide = !coreOnly && wideUnlikeAPulse(candidate, whole);
    // Such a range whose samples swing to and fro across the line, slower
    // than a click rings and not dying away, is the sound's own tone (a
    // drum's body under its attack, a loop's): the line would flatten it.
    const bool wideCore = whole.partnerLeaves < 1;
    if ((wide || wideCore) && swingsAcrossLine(signal_, whole.first, whole.last, settings_.wideSwing)) return false;
    // The sound's high-frequency level after a wide core must hold.
    if (wideCore && !steadyAcross(candidate.first, whole.last + 1)) return false;
    const double evidence = wideCore    ? wideCoreEvidence(whole)
                            : !coreOnly ? (wide ? settings_.wideEvidence : 1.0)
                            : drifting  ? settings_.driftCoreEvidence
                            : pulseCore ? settings_.pulseCoreEvidence
                                        : settings_.coreEvidence;
    // A front alone is weaker evidence than a click's two-sided error: a
    // sound's onset is as unpredictable from before.
    const double asked = candidate.byFront ? settings_.frontEvidence * evidence : evidence;
    double needed = neededDeparture(candidate, whole, asked, cleaned_);
    // The level after may hold the damage's own slow decay: judged without
    // it where the candidate falls short (the fit costs an interpolation).
    if (deviation < needed) needed = std::min(needed, neededDeparture(candidate, whole, asked, cleaned_, true));
    // A strike the match proves needs a share of what a lone click does;
    // the checks that spare a sound's attack and shape below still hold.
    if (candidate.repeatProof > 0) needed *= settings_.repeatEvidenceShare;
    // A click in both channels whose two departures share their shape at a
    // sign against the ratio the sound holds between the channels is no
    // event of the music's, which both carry at that ratio: it needs half
    // the departure. (A wide core has the partner's witness in its evidence
    // already.) A click whose damage after its peak falls closely as a
    // de-emphasised pulse's two decays do, the high-frequency level after it
    // held, needs a little less (at rates where the pulse's shape tells: its
    // fall lasts some samples).
    const double pulseNeeded = settings_.pulseDeviationShare * needed;
    if (!wideCore && deviation < needed && departsAgainstSound(whole)) {
        needed *= settings_.againstSoundShare;
    } else if (!coreOnly && settings_.pulseThreshold > 0 && deviation < needed && deviation >= pulseNeeded &&
               fallsAsAPulse(candidate, settings_.decayFitLeaves) && steadyAcross(candidate.first, whole.last + 1)) {
        needed = pulseNeeded;
    }
    whole.score = std::min(whole.score, deviation / needed);
    if (deviation < needed ||
        (candidate.byPulse && !candidate.inNoise && !fallsAsAPulse(candidate, settings_.pulseFitLeaves)) ||
        isAttack(whole, across.at) || explainedByPeriod(candidate, deviation / needed)) {
        return false;
    }
    return lineAcrossReachedCore(candidate, whole, deviation, overLevel(candidate, whole, deviation, cleaned_)) &&
           outweighsSound(candidate);
}

bool WindowScanner::wideUnlikeAPulse(const Candidate& candidate, const Candidate& whole) const {
    return whole.last - whole.first + 1 > settings_.maxWidth / 2 && !fallsAsAPulse(candidate, settings_.pulseFitLeaves);
}

double WindowScanner::levelBefore(std::size_t at) const {
    return rootMeanSquare(cleaned_, at - settings_.scaleStretch, at);
}

bool WindowScanner::faintAgainstBefore(const Candidate& whole, double deviation) const {
    // Told against the sound before alone: the level after may hold the
    // damage's own tail, and a click faint against the sound it interrupts
    // is faint however loud the sound after it.
    const std::size_t stretch = settings_.scaleStretch;
    if (whole.last - whole.first + 1 <= settings_.maxWidth / 4 || whole.first < stretch) return false;
    return deviation < settings_.faintBeforeLevel * levelBefore(whole.first);
}

bool WindowScanner::standsLoudOverSound(const Candidate& whole, double deviation, double floor) const {
    return quarterStandsOverSound(whole, settings_.coreOfPeak * deviation, floor);
}

bool WindowScanner::quarterStandsOverSound(const Candidate& whole, double quarter, double floor) const {
    const std::size_t stretch = settings_.scaleStretch;
    if (partner_.empty() || longestDecayCore() <= settings_.maxWidth || whole.first < stretch) return false;
    return quarter >= floor * levelBefore(whole.first);
}

}  // namespace tesmora::detect
