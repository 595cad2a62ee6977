// The errors of quiet stretches beside loud ones, from a model of the
// stretch itself. At a low rate a window spans seconds: a voice's loud
// syllables shape its model, and in a quiet or unvoiced stretch beside them
// that model leaves an error several times what the stretch's own leaves, so
// that a click of 15 times the stretch's level stands a few deviations out
// of it, not ten.
#include <algorithm>
#include <cmath>

#include "ar_model.h"
#include "window_scanner.h"

namespace tesmora::detect {

namespace {

// The median of |x| is 0.6745 standard deviations for Gaussian x.
constexpr double kMedianToDeviation = 1 / 0.6745;

double rootMeanSquareOf(const double* x, std::size_t from, std::size_t to) {
    if (from >= to) return 0;
    double sum = 0;
    for (std::size_t n = from; n < to; ++n) sum += x[n] * x[n];
    return std::sqrt(sum / static_cast<double>(to - from));
}

// The median magnitude of x[from, to): a level a click in it does not raise.
double medianMagnitude(const double* x, std::size_t from, std::size_t to, std::vector<double>& scratch) {
    scratch.clear();
    for (std::size_t n = from; n < to; ++n) scratch.push_back(std::fabs(x[n]));
    if (scratch.empty()) return 0;
    const auto middle = scratch.begin() + static_cast<std::ptrdiff_t>(scratch.size() / 2);
    std::nth_element(scratch.begin(), middle, scratch.end());
    return *middle;
}

}  // namespace

bool WindowScanner::modelQuietStretches() {
    const std::size_t stretch = settings_.quietStretch;
    const std::size_t context = settings_.quietContext;
    const auto p = static_cast<std::size_t>(settings_.order);
    const std::size_t n = count_;
    if (stretch == 0) return false;
    const double quiet = settings_.quietLevel * rootMeanSquareOf(cleaned_.data(), 0, n);
    std::vector<double>& scratch = quietScratch_;
    std::vector<double>& fitted = quietFitted_;
    std::vector<double>& localForward = quietForward_;
    std::vector<double>& localMatched = quietMatched_;
    bool any = false;
    for (std::size_t s = context + 2 * p; s + stretch + context + 2 * p <= n; s += stretch) {
        if (rootMeanSquareOf(cleaned_.data(), s, s + stretch) >= quiet) continue;
        const double blockError = medianMagnitude(forward_.data(), s, s + stretch, scratch);
        if (blockError < settings_.quietPoorFit * medianMagnitude(cleaned_.data(), s, s + stretch, scratch)) continue;
        // The stretch's model, fitted with its context; its loudest samples
        // (a click) clipped, for over so few samples a click would shape it.
        const std::size_t from = s - context;
        const std::size_t width = stretch + 2 * context;
        fitted.assign(cleaned_.begin() + static_cast<std::ptrdiff_t>(from),
                      cleaned_.begin() + static_cast<std::ptrdiff_t>(from + width));
        const double bound =
            settings_.quietClip * medianMagnitude(fitted.data(), 0, width, scratch) * kMedianToDeviation;
        for (double& v : fitted) v = std::clamp(v, -bound, bound);
        const std::vector<double> local = fitPredictor(fitted.data(), width, settings_.order);
        localForward.resize(width);
        forwardError(cleaned_.data() + from, width, local, localForward.data());
        const double localError = medianMagnitude(localForward.data(), context, context + stretch, scratch);
        if (blockError < settings_.quietMisfit * localError) continue;
        localMatched.resize(width);
        reversedFilter(localForward.data(), width, local, localMatched.data());
        const auto at = static_cast<std::ptrdiff_t>(s);
        const auto in = static_cast<std::ptrdiff_t>(context);
        std::copy_n(localForward.begin() + in, stretch, forward_.begin() + at);
        std::copy_n(localMatched.begin() + in, stretch, matched_.begin() + at);
        any = true;
    }
    return any;
}

bool WindowScanner::startsInQuietStretch(const Candidate& candidate) const {
    if (blockScore_.empty()) return false;
    for (std::size_t i = candidate.first; i <= candidate.last; ++i) {
        if (blockScore_[i] > settings_.threshold) return false;
    }
    // Found by a quiet stretch's own model alone. A click leaves the sound
    // as it was; a consonant's burst in a pause starts a louder sound. The
    // level before is taken a longest click back: a burst's first samples
    // are often a candidate of their own. A wide click found by its first
    // samples alone leaves its rest in the level just after: the louder
    // sound must also be there a longest click past its start, as a
    // burst's goes on.
    const std::size_t span = settings_.quietLevelSpan;
    const std::size_t gap = settings_.maxWidth;
    const std::size_t beforeEnd = candidate.first > gap ? candidate.first - gap : 0;
    const std::size_t from = beforeEnd > span ? beforeEnd - span : 0;
    const double before = rootMeanSquareOf(cleaned_.data(), from, beforeEnd);
    const auto risesFrom = [&](std::size_t at) {
        return rootMeanSquareOf(cleaned_.data(), at, std::min(count_, at + span)) > settings_.quietRise * before;
    };
    const std::size_t past = std::max(candidate.last + 1, candidate.first + gap);
    return risesFrom(candidate.last + 1) && (past >= count_ || risesFrom(past));
}

void WindowScanner::findFloorCandidates(std::vector<Candidate>& found,
                                        std::initializer_list<const std::vector<Candidate>*> others) const {
    // Just before a loud beat, the window's model is the beat's: in the
    // near silence before it, it leaves a two-sided error larger than the
    // floor itself, and a click there does not stand over that error's
    // scale. The forward error of the floor stays near the floor's level:
    // a click's front stands far out of it. Each stretch of the scale whose
    // stretch before is such a floor is told against that stretch's median
    // forward error; a candidate is kept only where the sound past the
    // longest click returns near the floor (a click's slow decay may linger
    // there), for the beat's own attack starts a far louder sound.
    const auto p = static_cast<std::size_t>(settings_.order);
    const std::size_t stretch = forwardScale_.stretch();
    const std::size_t n = count_;
    const std::size_t end = n > p ? n - p : 0;
    const std::size_t known = found.size();
    std::vector<double> energies(n / stretch);
    double total = 0;
    for (std::size_t k = 0; k < energies.size(); ++k) {
        for (std::size_t j = k * stretch; j < (k + 1) * stretch; ++j) energies[k] += cleaned_[j] * cleaned_[j];
        total += energies[k];
    }
    // A floor's mean square: under floorLevel squared times the window's.
    const double floorMeanSquare = settings_.floorLevel * settings_.floorLevel * total / static_cast<double>(n);
    for (std::size_t k = 1; k < energies.size(); ++k) {
        const double meanSquare = energies[k - 1] / static_cast<double>(stretch);
        if (meanSquare >= floorMeanSquare) continue;
        const double level = std::sqrt(meanSquare);
        const double scale = std::max(forwardScale_.stretchMedian(k - 1), settings_.minDeviation / settings_.threshold);
        const double bound = settings_.floorThreshold * scale;
        for (std::size_t i = std::max(k * stretch, p); i < std::min((k + 1) * stretch, end); ++i) {
            if (std::fabs(forward_[i]) <= bound) continue;
            // A click's own tail runs on after it: none is looked for there.
            const auto near = [&](const Candidate& c) { return c.first <= i + p && c.last + settings_.maxWidth >= i; };
            const bool covered = std::any_of(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(known), near) ||
                                 std::any_of(others.begin(), others.end(), [&](const auto* list) {
                                     return std::any_of(list->begin(), list->end(), near);
                                 });
            if (covered) continue;
            Candidate candidate = edgesAround(i, std::fabs(forward_[i]) / scale, false, scale);
            candidate.byFront = true;
            candidate.byFloor = true;
            const std::size_t from = std::min(n, candidate.first + settings_.maxWidth);
            const double after = rootMeanSquareOf(cleaned_.data(), from, std::min(n, from + stretch / 2));
            if (after <= settings_.floorReturn * level) found.push_back(candidate);
            i = std::max(i + p, candidate.last + 1);
        }
    }
}

}  // namespace tesmora::detect
