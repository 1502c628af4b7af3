#pragma once
// Elementary functions for the engine's per-sample path, within a few ulps of the C library's but
// inlined and free of the library's general-case handling. Arguments outside the ranges the engine
// meets (huge, tiny, subnormal, non-finite) fall back to the C library, so results stay defined.
//
// The kernels follow the classic published designs: a Cody-Waite reduction with a rational kernel for
// exp, the reduction to [sqrt(1/2), sqrt(2)) with an odd series in s = f / (2 + f) for log, and a
// rational approximation near 0 with exp beyond it for tanh.

#include <cmath>
#include <cstdint>
#include <cstring>

namespace quib::fastmath
{

inline std::uint64_t bitsOf (double x)
{
    std::uint64_t b;
    std::memcpy (&b, &x, sizeof b);
    return b;
}

inline double fromBits (std::uint64_t b)
{
    double x;
    std::memcpy (&x, &b, sizeof x);
    return x;
}

constexpr double ln2Hi = 6.93147180369123816490e-01;
constexpr double ln2Lo = 1.90821492927058770002e-10;
constexpr double invLn2 = 1.44269504088896338700e+00;
constexpr double ln10 = 2.302585092994045684;
constexpr double invLn10 = 0.4342944819032518277;

// e^(x + tail) for a small tail below x's last bit, so a product rounded into x can carry its error.
inline double expWithTail (double x, double tail)
{
    // Beyond these the result leaves the normal range (or x is not finite).
    if (!(x > -708.0 && x < 709.0))
        return std::exp (x);

    constexpr double P1 = 1.66666666666666019037e-01;
    constexpr double P2 = -2.77777777770155933842e-03;
    constexpr double P3 = 6.61375632143793436117e-05;
    constexpr double P4 = -1.65339022054652515390e-06;
    constexpr double P5 = 4.13813679705723846039e-08;
    constexpr double roundingShift = 6755399441055744.0; // 1.5 * 2^52: adding it rounds to an integer

    const double kd = (x * invLn2 + roundingShift) - roundingShift;
    const double hi = x - kd * ln2Hi;
    const double lo = kd * ln2Lo - tail;
    const double r = hi - lo;
    const double t = r * r;
    const double c = r - t * (P1 + t * (P2 + t * (P3 + t * (P4 + t * P5))));
    const double y = 1.0 - ((lo - (r * c) / (2.0 - c)) - hi);
    const auto k = static_cast<std::int64_t> (kd);
    return y * fromBits (static_cast<std::uint64_t> (k + 1023) << 52);
}

inline double exp (double x)
{
    return expWithTail (x, 0.0);
}

inline double log (double x)
{
    const std::uint64_t b = bitsOf (x);
    const std::uint64_t biased = b >> 52; // sign bit included: negatives land above 0x7fe
    if (biased == 0 || biased >= 0x7ff)   // zero, subnormal, negative, infinite or NaN
        return std::log (x);

    constexpr double Lg1 = 6.666666666666735130e-01;
    constexpr double Lg2 = 3.999999999940941908e-01;
    constexpr double Lg3 = 2.857142874366239149e-01;
    constexpr double Lg4 = 2.222219843214978396e-01;
    constexpr double Lg5 = 1.818357216161805012e-01;
    constexpr double Lg6 = 1.531383769920937332e-01;
    constexpr double Lg7 = 1.479819860511658591e-01;

    auto k = static_cast<std::int64_t> (biased) - 1023;
    double m = fromBits ((b & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull); // [1, 2)
    if (m > 1.4142135623730951)
    {
        m *= 0.5;
        ++k;
    }
    const double f = m - 1.0;
    const double dk = static_cast<double> (k);
    const double s = f / (2.0 + f);
    const double z = s * s;
    const double w = z * z;
    const double t1 = w * (Lg2 + w * (Lg4 + w * Lg6));
    const double t2 = z * (Lg1 + w * (Lg3 + w * (Lg5 + w * Lg7)));
    const double R = t2 + t1;
    const double hfsq = 0.5 * f * f;
    return dk * ln2Hi - ((hfsq - (s * (hfsq + R) + dk * ln2Lo)) - f);
}

inline double log10 (double x)
{
    return log (x) * invLn10;
}

// log(1 + t), accurate near t = 0: the rounding of 1 + t is corrected to first order.
inline double log1p (double t)
{
    const double u = 1.0 + t;
    if (u == 1.0)
        return t;
    return log (u) * (t / (u - 1.0));
}

// 10^(x / 20), a level in dB as a linear gain: x * ln(10)/20 is formed exactly as a sum of two
// doubles (Dekker's product), so the result stays within an ulp or two of pow's.
inline double dbToGain (double x)
{
    constexpr double cHi = 0.11512925464970228;                       // ln(10)/20 rounded
    constexpr double cLo = 5.7995642524661006e-18;                    // and what the rounding left
    constexpr double splitter = 134217729.0;                          // 2^27 + 1
    constexpr double cHiHi = splitter * cHi - (splitter * cHi - cHi); // cHi's upper 26 bits
    constexpr double cHiLo = cHi - cHiHi;
    const double sx = splitter * x;
    const double xHi = sx - (sx - x);
    const double xLo = x - xHi;
    const double p = x * cHi;
    const double err = ((xHi * cHiHi - p) + xHi * cHiLo + xLo * cHiHi) + xLo * cHiLo;
    return expWithTail (p, err + x * cLo);
}

inline double tanh (double x)
{
    const double ax = std::fabs (x);
    if (ax < 0.625)
    {
        constexpr double P0 = -9.64399179425052238628E-1;
        constexpr double P1 = -9.92877231001918586564E1;
        constexpr double P2 = -1.61468768441708447952E3;
        constexpr double Q0 = 1.12811678491632931402E2;
        constexpr double Q1 = 2.23548839060100448583E3;
        constexpr double Q2 = 4.84406305325125486048E3;
        const double s = x * x;
        const double p = (P0 * s + P1) * s + P2;
        const double q = ((s + Q0) * s + Q1) * s + Q2;
        return x + x * s * (p / q);
    }
    if (!(ax < 20.0)) // tanh is 1 to double precision from 19.1 on; NaN falls through here too
        return std::tanh (x);
    const double e = exp (2.0 * ax);
    const double t = 1.0 - 2.0 / (e + 1.0);
    return x < 0.0 ? -t : t;
}

// tanh x as num / den, for a caller that can fold the division into one of its own.
inline void tanhFraction (double x, double& num, double& den)
{
    const double ax = std::fabs (x);
    if (ax < 0.625)
    {
        constexpr double P0 = -9.64399179425052238628E-1;
        constexpr double P1 = -9.92877231001918586564E1;
        constexpr double P2 = -1.61468768441708447952E3;
        constexpr double Q0 = 1.12811678491632931402E2;
        constexpr double Q1 = 2.23548839060100448583E3;
        constexpr double Q2 = 4.84406305325125486048E3;
        const double s = x * x;
        const double p = (P0 * s + P1) * s + P2;
        const double q = ((s + Q0) * s + Q1) * s + Q2;
        num = x * q + x * s * p;
        den = q;
        return;
    }
    if (!(ax < 20.0))
    {
        num = std::tanh (x);
        den = 1.0;
        return;
    }
    const double e = exp (2.0 * ax);
    num = x < 0.0 ? 1.0 - e : e - 1.0;
    den = e + 1.0;
}

} // namespace quib::fastmath
