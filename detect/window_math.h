// Small measures over a window's samples that several parts of the
// scan share: levels, the largest departure, the de-emphasis' two
// decays fitted, and the sound as it would have gone on undamaged.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace tesmora::detect {

inline double rootMeanSquare(const std::vector<double>& x, std::size_t from, std::size_t to) {
    if (from >= to) return 0;
    double sum = 0;
    for (std::size_t n = from; n < to; ++n) sum += x[n] * x[n];
    return std::sqrt(sum / static_cast<double>(to - from));
}

inline double largestMagnitude(const std::vector<double>& x, std::size_t from, std::size_t to) {
    double largest = 0;
    for (std::size_t n = from; n < to; ++n) largest = std::max(largest, std::fabs(x[n]));
    return largest;
}

// The index of the largest magnitude of x[0, last] (within x).
inline std::size_t largestAt(const std::vector<double>& x, std::size_t last) {
    std::size_t peak = 0;
    for (std::size_t i = 1; i <= last && i < x.size(); ++i) {
        if (std::fabs(x[i]) > std::fabs(x[peak])) peak = i;
    }
    return peak;
}

// The de-emphasis' two decays (time constants in samples) fitted by least
// squares to y[from, from + span]: slow * s^i + fast * f^i, and the share of
// the energy they leave (1 where they cannot be fitted).
struct TwoDecays {
    double slow = 0;
    double fast = 0;
    double leaves = 1;
};

inline TwoDecays fitTwoDecays(const std::vector<double>& y, std::size_t from, std::size_t span, double slowDecay,
                              double fastDecay) {
    const double slowRatio = std::exp(-1 / slowDecay);
    const double fastRatio = std::exp(-1 / fastDecay);
    // The normal equations of the least-squares fit.
    double ss = 0;
    double sf = 0;
    double ff = 0;
    double ys = 0;
    double yf = 0;
    double yy = 0;
    double s = 1;
    double f = 1;
    for (std::size_t i = from; i <= from + span && i < y.size(); ++i) {
        ss += s * s;
        sf += s * f;
        ff += f * f;
        ys += y[i] * s;
        yf += y[i] * f;
        yy += y[i] * y[i];
        s *= slowRatio;
        f *= fastRatio;
    }
    const double determinant = ss * ff - sf * sf;
    if (determinant <= 0 || yy <= 0) return {};
    const double slow = (ys * ff - yf * sf) / determinant;
    const double fast = (yf * ss - ys * sf) / determinant;
    return {slow, fast, (yy - slow * ys - fast * yf) / yy};
}

// How far raw[0, length) departs from what the prediction-error filter
// model predicts from the order samples of before, each from the
// predictions before it: the sound as it would have gone on undamaged.
inline std::vector<double> departureFromContext(const std::vector<double>& model, const double* before,
                                                const double* raw, std::size_t length) {
    const std::size_t p = model.size() - 1;
    std::vector<double> predicted;
    predicted.reserve(p + length);
    predicted.assign(before, before + p);
    std::vector<double> away(length);
    for (std::size_t i = 0; i < length; ++i) {
        double next = 0;
        for (std::size_t k = 1; k <= p; ++k) next -= model[k] * predicted[p + i - k];
        predicted.push_back(next);
        away[i] = raw[i] - next;
    }
    return away;
}

inline constexpr std::size_t kNoEnd = std::numeric_limits<std::size_t>::max();

}  // namespace tesmora::detect
