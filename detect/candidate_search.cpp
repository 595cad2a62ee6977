// Where damage may lie: the samples whose errors stand out of the
// window's scale, one-sided or two-sided, one at a time or a few
// together, or matched to a pulse through the de-emphasis; each
// candidate with its edges.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "ar_model.h"
#include "first_above.h"
#include "four_doubles.h"
#include "window_math.h"
#include "window_scanner.h"

namespace tesmora::detect {

namespace {

// The first index in [from, end) whose value's magnitude is not at most
// bound times its scale, or end: four at a time, as firstAbove.
__attribute__((target_clones("avx2", "default"))) std::size_t firstBeyond(const double* values, const double* scales,
                                                                          double bound, std::size_t from,
                                                                          std::size_t end) {
    const FourDoubles bounds = {bound, bound, bound, bound};
    std::size_t n = from;
    for (; n + 4 <= end; n += 4) {
        FourDoubles four;
        FourDoubles scale;
        loadFour(four, values + n);
        loadFour(scale, scales + n);
        const FourDoubles limit = bounds * scale;
        const FourMasks within = (four <= limit) & (-four <= limit);
        if (!everyLane(within)) break;
    }
    for (; n < end; ++n) {
        if (!(std::fabs(values[n]) <= bound * scales[n])) return n;
    }
    return end;
}

}  // namespace

void WindowScanner::matchPulse() {
    // A defect through a phono stage's de-emphasis (time constants 3180, 318
    // and 75 us) is a spike falling fast, then slowly. Wide and weak, its
    // two-sided error spreads over its edges and no one sample stands out;
    // the error correlated with the whole shape as the model filters it
    // gathers them. That is the two-sided error (already the correlation
    // with the model) summed over the shape's two decays, each a recursion
    // run backwards.
    const std::size_t n = count_;
    const auto p = static_cast<std::size_t>(settings_.order);
    pulseScore_.assign(n, 0.0);
    pulseShape_.clear();
    if (settings_.pulseThreshold <= 0 || n < 2 * p) return;
    constexpr double kSlow = 3180e-6;
    constexpr double kShelf = 318e-6;
    constexpr double kFast = 75e-6;
    const double slowGain = (kSlow - kShelf) / (kSlow - kFast) / settings_.slowDecay;
    const double fastGain = (kShelf - kFast) / (kSlow - kFast) / settings_.fastDecay;
    const double slow = std::exp(-1 / settings_.slowDecay);
    const double fast = std::exp(-1 / settings_.fastDecay);
    // The sum's deviation where the error is white of unit deviation: the
    // energy of the pulse's own forward error (the model's order of silence
    // before it, so that the error starts at the spike).
    const auto length = static_cast<std::size_t>(5 * settings_.slowDecay);
    std::vector<double> shape(p + length, 0.0);
    double slowPart = slowGain;
    double fastPart = fastGain;
    for (std::size_t k = p; k < shape.size(); ++k) {
        shape[k] = slowPart + fastPart;
        slowPart *= slow;
        fastPart *= fast;
    }
    std::vector<double> shapeError(shape.size());
    forwardError(shape.data(), shape.size(), model_, shapeError.data());
    const double energy = std::inner_product(shapeError.begin(), shapeError.end(), shapeError.begin(), 0.0);
    if (energy <= 0) return;
    pulseShape_.assign(shape.begin() + static_cast<std::ptrdiff_t>(p), shape.end());
    pulseShapeError_ = shapeError;
    const double norm = std::sqrt(energy);
    const double floor = settings_.pulseThreshold * norm;
    const double* scale = forwardScale_.bySample();
    // The sums run on from one sample to the one before it: their scope is
    // the loop's, not one pass's.
    // cppcheck-suppress variableScope
    double slowSum = 0;
    // cppcheck-suppress variableScope
    double fastSum = 0;
    // cppcheck-suppress variableScope
    double laterSums = 0;
    pulseSuffix_.resize(n + 1);
    std::fill(pulseSuffix_.begin() + static_cast<std::ptrdiff_t>(n - p), pulseSuffix_.end(), 0.0);
    for (std::size_t k = p; k < n - p; ++k) {
        const std::size_t i = n - 1 - k;  // from the end back
        slowSum = matched_[i] + slow * slowSum;
        fastSum = matched_[i] + fast * fastSum;
        const double signedSum = slowGain * slowSum + fastGain * fastSum;
        laterSums += signedSum;
        pulseSuffix_[i] = laterSums;
        // Divided out only where it may start a candidate: the rest are 0.
        const double sum = std::fabs(signedSum);
        if (sum > floor * scale[i]) pulseScore_[i] = sum / (norm * scale[i]);
    }
}

void WindowScanner::findPulseCandidates(std::vector<Candidate>& found, const std::vector<Candidate>& before) const {
    // Each cluster of samples above the threshold that no candidate found
    // already explains starts one at its strongest.
    const auto p = static_cast<std::size_t>(settings_.order);
    const double threshold = settings_.pulseThreshold;
    if (threshold <= 0) return;
    const std::size_t known = found.size();
    const std::size_t end = count_ > 2 * p ? count_ - 2 * p : 0;
    std::size_t i = 2 * p;
    while (i < end) {
        if (pulseScore_[i] <= threshold) {
            ++i;
            continue;
        }
        const Cluster cluster = clusterFrom(pulseScore_.data(), i, end, p, threshold);
        const std::size_t peak = cluster.strongest;
        i = cluster.stop;
        // Within the longest click of one found, the pulse matched is that
        // click (its slow decay reaches back from it) or its own tail.
        const std::size_t reach = settings_.maxWidth;
        const auto near = [&](const Candidate& c) { return c.first <= peak + reach && c.last + reach >= peak; };
        const bool covered = std::any_of(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(known), near) ||
                             std::any_of(before.begin(), before.end(), near);
        if (covered) continue;
        Candidate candidate = edgesAround(peak, pulseScore_[peak] * settings_.threshold / threshold);
        candidate.byPulse = true;
        found.push_back(candidate);
        i = std::max(i, candidate.last + 1);
    }
}

bool WindowScanner::fallsAsAPulse(const Candidate& candidate, double leaves) const {
    // Against what the sound before it predicts, the damage after its
    // largest departure is the de-emphasis' two decays; an instrument's or a
    // drum's attack, which the pulse's shape may match as well, falls
    // otherwise.
    const auto p = static_cast<std::size_t>(settings_.order);
    if (candidate.first < p || candidate.first + settings_.maxWidth + p >= count_) return false;
    const std::vector<double> away = departureFromBefore(candidate.first, settings_.maxWidth);
    const std::size_t peak = largestAt(away, candidate.last - candidate.first);
    return fitTwoDecays(away, peak, settings_.decayFitSpan, settings_.slowDecay, settings_.fastDecay).leaves <= leaves;
}

WindowScanner::Candidate WindowScanner::edgesAround(std::size_t peak, double score, bool againstPartner,
                                                    double floorScale) const {
    const std::size_t n = count_;
    const auto p = static_cast<std::size_t>(settings_.order);
    const std::size_t width = settings_.maxWidth;
    const double edge = settings_.edgeThreshold;
    // Against the partner, the errors are this channel's less the partner's
    // share, and their scale shrinks as the two-sided one does.
    const double gain = againstPartner ? partnerGain_ : 0.0;
    const auto scaleAt = [&](std::size_t i) {
        if (floorScale > 0) return floorScale;
        const double scale = forwardScale_.at(i);
        return againstPartner ? scale * cancelledScale_.at(i) / matchedScale_.at(i) : scale;
    };
    const auto backwardAt = [&](std::size_t i) {
        const double own = backwardErrorAt(cleaned_.data(), n, model_, i);
        return againstPartner ? own - gain * backwardErrorAt(partner_.data(), n, model_, i) : own;
    };
    // The forward error rises where the damage starts (it sees only the
    // samples before), the backward error falls where it ends: each is
    // followed out from the peak across gaps of a few quiet samples.
    std::size_t first = peak;
    std::size_t quiet = 0;
    for (std::size_t i = peak; i + width > peak && i >= p && quiet <= settings_.edgeGap; --i) {
        const double forward = againstPartner ? forward_[i] - gain * partnerForward_[i] : forward_[i];
        if (std::fabs(forward) > edge * scaleAt(i)) {
            first = i;
            quiet = 0;
        } else {
            ++quiet;
        }
        if (i == 0) break;
    }
    std::size_t last = peak;
    quiet = 0;
    for (std::size_t i = peak; i < peak + width && i + p < n && quiet <= settings_.edgeGap; ++i) {
        if (std::fabs(backwardAt(i)) > edge * scaleAt(i)) {
            last = i;
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    // Within the model's order of an end of the signal there is no side to
    // bound the click by: the range runs to that end.
    if (atStart_ && peak < p) first = 0;
    if (atEnd_ && peak + p >= n) last = n - 1;
    // A click decays into the signal: its tail lies below what can be told
    // apart, so the range runs on by a share of what was seen.
    last = std::min({n - 1, last + (last - first) * settings_.tailShare / 100, first + width - 1});
    return {first, last, peak, score / settings_.threshold, false};
}

void WindowScanner::findCandidates(std::vector<Candidate>& found) const {
    const auto p = static_cast<std::size_t>(settings_.order);
    std::size_t i = 0;
    while (i < count_) {
        i = firstAbove(score_.data(), i, count_, settings_.threshold);
        if (i == count_) break;
        // One cluster: exceedances less than the model's order apart (a loud
        // click shows in the two-sided error that far on either side).
        std::size_t peak = i;
        std::size_t end = i + 1;
        for (std::size_t j = i + 1; j < count_ && j < end + p; ++j) {
            if (score_[j] <= settings_.threshold) continue;
            end = j + 1;
            if (score_[j] > score_[peak]) peak = j;
        }
        Candidate candidate = edgesAround(peak, score_[peak]);
        if (candidate.first == peak && candidate.last == peak && end > i + 1 && !edgeAt(peak)) {
            candidate.ringFirst = i;
            const std::size_t last = std::min(end - 1, i + settings_.maxWidth - 2);
            candidate.ringLast =
                std::min({count_ - 1, last + (last - i) * settings_.tailShare / 100, i + settings_.maxWidth - 2});
        }
        found.push_back(candidate);
        i = std::max(end, candidate.last + 1);
    }
}

bool WindowScanner::edgeAt(std::size_t at) const {
    // A spike of one sample is its own two edges.
    const double bound = settings_.edgeThreshold * forwardScale_.at(at);
    return std::fabs(forward_[at]) > bound || std::fabs(backwardErrorAt(cleaned_.data(), count_, model_, at)) > bound;
}

std::vector<double> WindowScanner::judgeRingsWhole(std::vector<Candidate>& candidates,
                                                   const std::vector<double>& departures) const {
    // In a loud sound whose band ends short of the rate's (a recording cut
    // off there) the two-sided error rings for some samples about a click
    // and may peak off it, where no one-sided error stands out: the
    // candidate there is a single sample whose line removes nothing of the
    // click. Its cluster holds the click; judged in its place only where it
    // departs far above the sound before it, as a click does and a wide
    // range over the sound's own swings seldom does (the fits have filled
    // the single sample only). Where a candidate with edges of its own lies
    // in the cluster, that one holds the click; other single samples there
    // are the same ringing.
    std::vector<double> judged = departures;
    const std::vector<Candidate> asFound = candidates;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const Candidate& c = asFound[i];
        if (c.ringLast == 0 || c.first != c.last || c.ringFirst < settings_.scaleStretch) continue;
        Candidate whole = c;
        whole.first = c.ringFirst;
        whole.last = c.ringLast;
        const auto holdsIt = [&](const Candidate& other) {
            return other.first != other.last && other.first <= whole.last + settings_.mergeGap &&
                   other.last + settings_.mergeGap >= whole.first;
        };
        if (std::any_of(asFound.begin(), asFound.end(), holdsIt)) continue;
        const double across = departure(whole);
        if (across < settings_.ringDeparture * levelBefore(whole.first)) continue;
        candidates[i] = whole;
        judged[i] = across;
    }
    return judged;
}

void WindowScanner::findFrontCandidates(std::vector<Candidate>& found, const std::vector<Candidate>& before) const {
    // A wide, smooth pulse is predicted well from the pulse itself after it:
    // its two-sided error stays low, but its sudden front is not predicted
    // from the sound before. Where the forward error stands above the
    // threshold and no candidate lies near, one starts there too. Looked
    // for once, in the errors of the last fit, it draws no fit of its own.
    const auto p = static_cast<std::size_t>(settings_.order);
    const std::size_t known = found.size();
    const double bound = settings_.frontThreshold;
    const std::size_t end = count_ > p ? count_ - p : 0;
    std::size_t i = p;
    while (i < end) {
        // The scale is measured to the window's end: every sample has one.
        i = firstBeyond(forward_.data(), forwardScale_.bySample(), bound, i, end);
        if (i == end) break;
        const auto near = [&](const Candidate& c) { return c.first <= i + p && c.last + p >= i; };
        const bool covered = std::any_of(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(known), near) ||
                             std::any_of(before.begin(), before.end(), near);
        if (covered) {
            ++i;
            continue;
        }
        Candidate candidate =
            edgesAround(i, std::fabs(forward_[i]) / forwardScale_.at(i) * settings_.threshold / bound);
        candidate.byFront = true;
        found.push_back(candidate);
        i = std::max(i + p, candidate.last + 1);
    }
}

bool WindowScanner::noiseLikeAround(std::size_t at, bool withinChance) const {
    // The energy of a few samples of white Gaussian error seldom reaches the
    // threshold; the error of music, heavy-tailed and not quite white where
    // the model misses the sound's spectrum (a cymbal's attack), often does.
    // So the energy is evidence only where the windows around exceed a lower
    // probe about as rarely as in white Gaussian noise, in all and on either
    // side, and the error is white; the candidate's own samples left out.
    // withinChance: "as rarely" allows for the count's own spread (over the
    // few thousand windows around, white Gaussian error itself passes the
    // fixed share one time in six).
    const auto p = static_cast<std::size_t>(settings_.order);
    const std::size_t reach = settings_.noiseSpan;
    const std::size_t before = at > 2 * p ? at - 2 * p : 0;
    const std::size_t after = std::min(count_, at + 2 * p);
    const std::size_t from = before > reach ? before - reach : 0;
    const std::size_t to = std::min(count_, after + reach);
    const double roughBefore = noise_.roughShare(from, before);
    const double roughAfter = noise_.roughShare(after, to);
    const double rough =
        (roughBefore * static_cast<double>(before - from) + roughAfter * static_cast<double>(to - after)) /
        static_cast<double>(std::max<std::size_t>(1, before - from + to - after));
    const auto limit = [this](std::size_t windows, double deviations) {
        return roughShareLimit(settings_.noiseProbeShare, settings_.noiseProbeCluster, windows, deviations);
    };
    const double side = settings_.noiseSideDeviations;
    const bool seldomRough =
        withinChance
            ? rough <= limit(before - from + to - after, settings_.noiseRoughDeviations) &&
                  roughBefore <= limit(before - from, side) && roughAfter <= limit(to - after, side)
            : rough <= settings_.noiseRoughShare && std::max(roughBefore, roughAfter) <= 2 * settings_.noiseRoughShare;
    return seldomRough && noise_.white(std::max(from, p), to, before, after, settings_.whiteBound);
}

bool WindowScanner::aloneWithinChance(std::size_t at, const double* evidence, std::size_t end, double threshold) const {
    // Where the share of rough windows around is let stand within its chance
    // spread, the candidate must be alone: white Gaussian error reaches the
    // threshold itself a few times a minute, so another window over it near
    // (rough music, or the rest of a wider defect such as a pop) is taken
    // for sound that is not noise, and left to the rules that judge it so.
    // A click of the window's few samples leaves the windows after it as
    // quiet as noise.
    const std::size_t span = settings_.energySpan;
    const std::size_t own = 2 * static_cast<std::size_t>(settings_.order);
    const std::size_t reach = settings_.noiseSpan;
    const std::size_t from = at > own + reach ? at - own - reach : 0;
    // The evidence is measured before end only.
    const std::size_t to = std::min(end, at + own + reach);
    // The candidate's own windows, from own samples before it to span after
    // it, are not looked at; the rest are searched four at a time.
    const auto anyAbove = [&](std::size_t first, std::size_t stop) {
        for (std::size_t n = firstAbove(evidence, first, stop, threshold); n < stop;
             n = firstAbove(evidence, n + 1, stop, threshold)) {
            if (evidence[n] > threshold) return true;
        }
        return false;
    };
    if (anyAbove(from, std::min(to, at > own ? at - own : 0)) || anyAbove(std::max(from, at + span + 1), to)) {
        return false;
    }
    const double* energies = noise_.energies();
    for (std::size_t n = at + span; n < std::min(to, at + 2 * span); ++n) {
        if (energies[n] > settings_.noiseProbe) return false;
    }
    return true;
}

void WindowScanner::findEnergyCandidates(std::vector<Candidate>& found) const {
    // Where no one sample of a click stands out (in noise-like sound its
    // error is about as large as the error around it), the energy of its
    // few samples together may, and their sum weighted by a click's shape
    // more surely. The energy is looked at first: it holds for any shape, and
    // where it finds a click the shaped sum is not asked again.
    findWindowCandidates(found, false);
    findWindowCandidates(found, true);
}

void WindowScanner::findWindowCandidates(std::vector<Candidate>& found, bool shaped) const {
    // Each cluster of windows above the threshold that no candidate found
    // already covers is one, its samples the strongest window's.
    const auto p = static_cast<std::size_t>(settings_.order);
    const std::size_t span = settings_.energySpan;
    if (span < 2) return;
    const std::size_t end = count_ > p + span ? count_ - p - span : 0;
    const std::size_t known = found.size();
    const double* evidence = shaped ? noise_.shapedSums() : noise_.energies();
    const double threshold = shaped ? settings_.shapedThreshold : settings_.energyThreshold;
    std::size_t i = 2 * p;
    while (i < end) {
        i = firstAbove(evidence, i, end, threshold);
        if (i == end) break;
        const Cluster cluster = clusterFrom(evidence, i, end, span, threshold);
        const std::size_t best = cluster.strongest;
        i = cluster.stop;
        bool covered = false;
        for (std::size_t k = 0; k < known && !covered; ++k) {
            covered = found[k].first <= best + span + p && found[k].last + p >= best;
        }
        if (covered) continue;
        if (!noiseLikeAround(best) &&
            !(aloneWithinChance(best, evidence, end, threshold) && noiseLikeAround(best, true))) {
            continue;
        }
        std::size_t peak = best;
        for (std::size_t k = best; k < best + span; ++k) {
            if (std::fabs(forward_[k]) > std::fabs(forward_[peak])) peak = k;
        }
        // The shaped sum of a pulse stays high a sample either side of its
        // start: the range starts a sample early, lest it start inside it.
        const std::size_t first = shaped ? best - 1 : best;
        found.push_back({first, best + span - 1, peak, std::sqrt(evidence[best] / threshold), true});
    }
}

}  // namespace tesmora::detect
