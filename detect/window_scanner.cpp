// The scan of one window: the model and its errors, the searches for
// candidates in order, and the candidates confirmed merged into the damage
// found.
#include "window_scanner.h"

#include <algorithm>
#include <cmath>

#include "ar_model.h"

namespace tesmora::detect {

Cluster clusterFrom(const double* values, std::size_t first, std::size_t end, std::size_t gap, double threshold) {
    Cluster cluster{first, first + 1};
    for (std::size_t j = first + 1; j < end && j < cluster.stop + gap; ++j) {
        if (values[j] <= threshold) continue;
        cluster.stop = j + 1;
        if (values[j] > values[cluster.strongest]) cluster.strongest = j;
    }
    return cluster;
}

void WindowScanner::computeErrors(bool refit) {
    const std::size_t n = count_;
    model_ = fitPredictor(cleaned_.data(), n, settings_.order);
    gaps_.setModel(model_);
    forwardError(cleaned_.data(), n, model_, forward_.data());
    // The forward error filtered by the time-reversed model is the error of
    // predicting each sample from both sides: a click shows as one sharp peak
    // where the error of a voiced or tonal signal stays spread out.
    reversedFilter(forward_.data(), n, model_, matched_.data());
    measureScores(refit);
    // Where the window's model misses a quiet stretch, the stretch's own
    // model gives its errors, and they are measured again.
    if (!blockScore_.empty()) {
        for (std::size_t i = 0; i < n; ++i) blockScore_[i] = std::max(blockScore_[i], score_[i]);
        if (modelQuietStretches()) measureScores(true);
    }
    const auto p = static_cast<std::size_t>(settings_.order);
    const std::size_t end = n > p ? n - p : 0;
    noise_.measure(forward_.data(), forwardScale_.bySample(), std::min(p, n), n, settings_.energySpan,
                   settings_.noiseProbe);
    noise_.measureShaped(matched_.data(), matchedScale_, std::min(p, end), end, model_, settings_.energySpan);
}

void WindowScanner::measureScores(bool refit) {
    const std::size_t n = count_;
    const auto p = static_cast<std::size_t>(settings_.order);
    const std::size_t end = n > p ? n - p : 0;
    // The backward error of the same model has the same spread as the
    // forward one: one scale serves both. A refit changes the errors a
    // little: their medians are found near the last ones.
    forwardScale_.measure(forward_.data(), std::min(p, n), n, settings_.scaleStretch, refit);
    matchedScale_.measure(matched_.data(), std::min(p, end), end, settings_.scaleStretch, refit);
    // Only the samples outside [p, end) keep a zero score: the loop below
    // writes every one inside.
    std::fill(score_.begin(), score_.begin() + static_cast<std::ptrdiff_t>(std::min(p, n)), 0.0);
    std::fill(score_.begin() + static_cast<std::ptrdiff_t>(std::min(n, std::max(p, end))), score_.end(), 0.0);
    const double* matchedScale = matchedScale_.bySample();
    for (std::size_t i = p; i < end; ++i) score_[i] = std::fabs(matched_[i]) / matchedScale[i];
    // Near the ends of the signal only one side is there to predict from
    // (the two-sided error there would smear a click at the very end over
    // twice the model's order).
    if (atStart_) {
        for (std::size_t i = 0; i < std::min(2 * p, end); ++i) {
            score_[i] = std::fabs(backwardErrorAt(cleaned_.data(), n, model_, i)) / forwardScale_.at(i);
        }
    }
    if (atEnd_) {
        for (std::size_t i = n > 2 * p ? n - 2 * p : 0; i < n; ++i) {
            score_[i] = std::fabs(forward_[i]) / forwardScale_.at(i);
        }
    }
}

void WindowScanner::fillCandidates(const std::vector<Candidate>& candidates) {
    // The cleaned samples differ from the samples only where the last fill
    // wrote: those stretches are restored, not the whole window copied.
    for (const Candidate& c : filled_) {
        std::copy(signal_.begin() + static_cast<std::ptrdiff_t>(c.first),
                  signal_.begin() + static_cast<std::ptrdiff_t>(c.last + 1),
                  cleaned_.begin() + static_cast<std::ptrdiff_t>(c.first));
    }
    filled_ = candidates;
    const auto p = static_cast<std::size_t>(settings_.order);
    for (const Candidate& c : candidates) {
        if (c.first >= p && c.last + p < count_) {
            const std::vector<double> gap = gaps_.interpolate(cleaned_.data(), count_, c.first, c.last);
            std::copy(gap.begin(), gap.end(), cleaned_.begin() + static_cast<std::ptrdiff_t>(c.first));
            continue;
        }
        // At an end of the signal: hold the nearest good sample.
        const double held = c.first > 0 ? cleaned_[c.first - 1] : (c.last + 1 < count_ ? cleaned_[c.last + 1] : 0.0);
        std::fill(cleaned_.begin() + static_cast<std::ptrdiff_t>(c.first),
                  cleaned_.begin() + static_cast<std::ptrdiff_t>(c.last + 1), held);
    }
}

void WindowScanner::mergeInto(std::vector<Candidate>& candidates, const std::vector<Candidate>& fresh) const {
    candidates.insert(candidates.end(), fresh.begin(), fresh.end());
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.first < b.first; });
    std::vector<Candidate> merged;
    for (const Candidate& c : candidates) {
        if (!merged.empty() && c.first <= merged.back().last + settings_.mergeGap) {
            Candidate& back = merged.back();
            back.last = std::max(back.last, c.last);
            back.byEnergy = back.byEnergy && c.byEnergy;
            back.byPulse = back.byPulse && c.byPulse;
            back.byFront = back.byFront && c.byFront;
            back.byFloor = back.byFloor && c.byFloor;
            if (c.score > back.score) {
                back.score = c.score;
                back.peak = c.peak;
            }
        } else {
            merged.push_back(c);
        }
    }
    candidates.swap(merged);
}

void WindowScanner::scan(const std::int16_t* samples, std::size_t count, const WindowPlace& place,
                         std::vector<Damage>& found, const std::int16_t* partner) {
    count_ = count;
    signal_.assign(samples, samples + count);
    if (partner != nullptr) {
        partner_.assign(partner, partner + count);
    } else {
        partner_.clear();
    }
    cleaned_ = signal_;
    filled_.clear();
    blockScore_.assign(settings_.quietStretch > 0 ? count : 0, 0.0);
    // Each fit writes every entry of these before they are read.
    for (auto* buffer : {&forward_, &matched_, &score_}) buffer->resize(count);
    atStart_ = place.start == 0;
    atEnd_ = place.start + count >= place.signalLength;

    std::vector<Candidate> candidates;
    std::vector<Candidate> fresh;
    // Damage found against the partner is kept apart: it draws no fit, so
    // that this channel's own search goes as it would alone.
    std::vector<Candidate> againstPartner;
    for (int fit = 0; fit < settings_.fits; ++fit) {
        computeErrors(fit > 0);
        fresh.clear();
        findCandidates(fresh);
        findEnergyCandidates(fresh);
        // ... and is looked for in the first fit only: a second channel's
        // errors cost nearly as much as this one's.
        if (fit == 0 && !partner_.empty()) {
            if (measurePartner()) findPartnerCandidates(againstPartner, fresh);
        }
        if (fresh.empty()) break;
        // The model is fitted again with the clicks found so far interpolated
        // away: a loud click drags the fit and hides weaker ones, and a wide
        // one is found whole only once it no longer shapes the model.
        mergeInto(candidates, fresh);
        if (fit + 1 < settings_.fits) fillCandidates(candidates);
    }
    // Pulses found by their shape alone are looked for once, in the errors of
    // the last fit, and draw no fit of their own: most are refused, and a fit
    // costs a whole pass.
    fresh.clear();
    matchPulse();
    findPulseCandidates(fresh, candidates);
    findNoisePulseCandidates(fresh, candidates);
    if (settings_.frontThreshold > 0) findFrontCandidates(fresh, candidates);
    std::vector<Candidate> standIns;
    findLoudCandidates(fresh, candidates, againstPartner, standIns);
    findFloorCandidates(fresh, {&candidates, &standIns, &againstPartner});
    mergeInto(candidates, fresh);
    // A confirmed click's shape where a scratch would strike again: kept
    // apart, for such a candidate draws no fit and is no crowd of the others.
    std::vector<Candidate> repeats;
    findRepeatCandidates(repeats, candidates);
    if (candidates.empty() && againstPartner.empty() && repeats.empty()) return;
    // The final model, fitted with every candidate left out.
    fillCandidates(candidates);
    model_ = fitPredictor(cleaned_.data(), count_, settings_.order);
    gaps_.setModel(model_);
    rawError_.resize(count_);
    forwardError(signal_.data(), count_, model_, rawError_.data());
    const std::size_t foundBefore = found.size();

    // What each departs as found is what it weighs in another's crowd: a
    // ringing judged whole must not hide a click beside it.
    std::vector<double> departures(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i) departures[i] = departure(candidates[i]);
    const std::vector<double> judged = judgeRingsWhole(candidates, departures);
    std::vector<CrowdKind> kinds(candidates.size(), CrowdKind::unjudged);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        Candidate c = candidates[i];
        const std::uint64_t peak = place.start + c.peak;
        if (peak < place.decideFirst || peak >= place.decideEnd) continue;
        const double asFound = departures[i];
        departures[i] = judged[i];
        const bool standsOut =
            standsOutOfTexture(i, candidates, departures, {}) || standsOutOfCrackle(i, candidates, departures, kinds);
        departures[i] = asFound;
        if (!standsOut || !confirm(c, judged[i])) continue;
        found.push_back(reported(c, place));
    }
    if (!againstPartner.empty()) confirmAgainstPartner(againstPartner, candidates, place, found);
    confirmStandIns(standIns, candidates, place, foundBefore, found);
    confirmRepeats(repeats, place, foundBefore, found);
    std::sort(found.begin() + static_cast<std::ptrdiff_t>(foundBefore), found.end(),
              [](const Damage& a, const Damage& b) { return a.span.first < b.span.first; });
}

}  // namespace tesmora::detect
