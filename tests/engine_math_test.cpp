// The engine's inlined elementary functions against the C library, in ulps, over the ranges the engine
// meets and beyond; and their answers at the edges.
#include "EngineMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace
{

namespace fm = quib::fastmath;

double ulpsBetween (double got, double want)
{
    if (got == want)
        return 0.0;
    // Only the gap above |want| is used. Just below a power of two the spacing is half as wide, so
    // an error on that side reads as half the ulps it spans there.
    const double ulp =
        std::nextafter (std::fabs (want), std::numeric_limits<double>::infinity()) - std::fabs (want);
    return std::fabs (got - want) / ulp;
}

// One function pair, the fast one and its reference, sampled across [lo, hi] and held to at most
// maxUlps.
struct Range
{
    const char* name;
    std::function<double (double)> fast, reference;
    double lo, hi;
    bool logarithmic; // sample evenly in log(x) rather than x
    double maxUlps;
};

TEST (EngineMath, WithinAFewUlpsOfTheCLibrary)
{
    // tanhFraction returns a numerator and a denominator through references. The quotient is what
    // gets compared, and it has its own bound of 5 ulps against fm::tanh's 3.
    const auto tanhByFraction = [] (double x)
    {
        double n, d;
        fm::tanhFraction (x, n, d);
        return n / d;
    };
    // Wide ranges such as log over 1e-300..1e300 and the tiny ranges are sampled logarithmically,
    // so that small magnitudes get as many points as large ones.
    const Range ranges[] = {
        {"exp", [] (double x) { return fm::exp (x); }, [] (double x) { return std::exp (x); }, -700.0, 700.0,
         false, 2},
        {"exp near 0", [] (double x) { return fm::exp (x); }, [] (double x) { return std::exp (x); }, -3.0,
         3.0, false, 2},
        {"log", [] (double x) { return fm::log (x); }, [] (double x) { return std::log (x); }, 1e-300, 1e300,
         true, 2},
        {"log near 1", [] (double x) { return fm::log (x); }, [] (double x) { return std::log (x); }, 0.5,
         2.0, false, 2},
        {"log10", [] (double x) { return fm::log10 (x); }, [] (double x) { return std::log10 (x); }, 1e-13,
         1e3, true, 3},
        {"log1p", [] (double x) { return fm::log1p (x); }, [] (double x) { return std::log1p (x); }, -0.5,
         1.0, false, 3},
        {"log1p tiny", [] (double x) { return fm::log1p (x); }, [] (double x) { return std::log1p (x); },
         1e-18, 1e-3, true, 3},
        {"tanh", [] (double x) { return fm::tanh (x); }, [] (double x) { return std::tanh (x); }, -25.0, 25.0,
         false, 3},
        {"tanh tiny", [] (double x) { return fm::tanh (x); }, [] (double x) { return std::tanh (x); }, 1e-12,
         1.0, true, 3},
        {"tanh fraction", tanhByFraction, [] (double x) { return std::tanh (x); }, -25.0, 25.0, false, 5},
        {"tanh fraction tiny", tanhByFraction, [] (double x) { return std::tanh (x); }, 1e-12, 1.0, true, 5},
        // pow (10, x / 20) in double rounds x / 20 first and strays by a few ulps itself at large x.
        {"dB to gain", [] (double x) { return fm::dbToGain (x); },
         [] (double x)
         { return static_cast<double> (std::pow (10.0L, static_cast<long double> (x) / 20.0L)); },
         -60.0, 60.0, false, 2},
    };
    for (const auto& r : ranges)
    {
        // Since i runs up to n inclusive, each range gets 200001 points, both ends included.
        const int n = 200000;
        double worst = 0.0, worstAt = 0.0;
        for (int i = 0; i <= n; ++i)
        {
            const double t = static_cast<double> (i) / n;
            // Logarithmic sampling uses x = lo * (hi/lo)^t. For lo = 1e-12, hi = 1 and t = 0.5
            // this gives 1e-6. Linear sampling steps evenly from lo to hi.
            const double x = r.logarithmic ? r.lo * std::pow (r.hi / r.lo, t) : r.lo + (r.hi - r.lo) * t;
            const double e = ulpsBetween (r.fast (x), r.reference (x));
            // Keeps the worst error and where it occurred, so a failure reports the input that
            // broke the bound.
            if (e > worst)
            {
                worst = e;
                worstAt = x;
            }
        }
        EXPECT_LE (worst, r.maxUlps) << r.name << " at " << worstAt;
    }
}

TEST (EngineMath, EdgesAnswerAsTheCLibraryDoes)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ (fm::exp (0.0), 1.0);
    EXPECT_EQ (fm::dbToGain (0.0), 1.0);
    EXPECT_EQ (fm::exp (-inf), 0.0);
    EXPECT_EQ (fm::exp (inf), inf);
    // -800 lies below the smallest subnormal's exponent and 800 lies past the largest double, so
    // the results must be exactly 0 and inf.
    EXPECT_EQ (fm::exp (-800.0), 0.0);
    EXPECT_EQ (fm::exp (800.0), inf);
    EXPECT_TRUE (std::isnan (fm::exp (nan)));
    EXPECT_EQ (fm::log (1.0), 0.0);
    EXPECT_EQ (fm::log (0.0), -inf);
    EXPECT_EQ (fm::log (inf), inf);
    EXPECT_TRUE (std::isnan (fm::log (-1.0)));
    EXPECT_TRUE (std::isnan (fm::log (nan)));
    EXPECT_EQ (fm::log (5e-324), std::log (5e-324)); // subnormal
    EXPECT_EQ (fm::log1p (0.0), 0.0);
    EXPECT_EQ (fm::log1p (-1.0), -inf);
    EXPECT_EQ (fm::tanh (0.0), 0.0);
    EXPECT_EQ (fm::tanh (inf), 1.0);
    EXPECT_EQ (fm::tanh (-inf), -1.0);
    // In double, tanh(-30) rounds to exactly -1, and the fast version must match that rather than
    // stop just short of it.
    EXPECT_EQ (fm::tanh (-30.0), -1.0);
    EXPECT_TRUE (std::isnan (fm::tanh (nan)));
}

} // namespace
