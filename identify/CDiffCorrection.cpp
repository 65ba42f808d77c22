/*
 * Improves an orbit by least squares so that its computed directions match the observed ones. One
 * iteration loop serves four motion models, each giving the position at a time, the partials of
 * the direction and the way a solved step changes the elements. The loop corrects for light time,
 * gathers the normal equations, solves them by Gauss-Jordan elimination and repeats until the step
 * is negligible. The entry points choose a model by eccentricity, and a guard around them restores
 * the observations' flags and residuals when a fit fails.
 */
#include "CDiffCorrection.h"

#include "AngleMath.h"
#include "AstroTime.h"
#include "OrbitMath.h"
#include "SolarSystem.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

constexpr double kK = kGaussK;
constexpr double kInvK = 58.132440867048956;
constexpr double kLt = kLightDaysPerAu;
constexpr double kDeg = 57.29577951308232;
constexpr double kRad = 0.017453292519943295;
constexpr int kMaxIterations = 80;
constexpr int kMaxLightTime = 50;
constexpr int kMaxSeries = 100;
// Least squares have settled when the full step promises to lower the sum
// of squares (radians squared) by no more than this part of it, or than
// this much per observation ((1e-4")^2): a few tenths of a thousandth of
// the elements' own uncertainty.
constexpr double kSettledFraction = 1e-6;
constexpr double kSettledFloor = 2.35e-19;
// How often a step that leaves the model's bounds is halved.
constexpr int kMaxHalvings = 6;

// Newton's method for sigma + sigma^3 / 3 = W (Barker's equation) from the
// value in sigma.
bool SolveBarker(double W, double* sigma)
{
    // The lambda is the Newton step with its terms combined. For W = 4/3 the root is 1, and the
    // step at 1 gives (2/3 + 4/3) / 2 = 1 again.
    return orbitmath::Iterate(
        *sigma, [W](double s) { return ((2.0 / 3.0) * s * s * s + W) / (s * s + 1.0); }, 1e-9, kMaxSeries);
}

// The partials of the three small rotations (about x, y and z) for a
// position r seen at the inverse distance invDelta.
void RotationPartials(const double* r, double invDelta, double c, double s, double sd, double cd, double* Aa,
                      double* Ad)
{
    // A small rotation moves r by the cross product of its axis with r. Aa takes the part of that
    // shift along right ascension, already multiplied by cos(dec), and Ad the part along
    // declination. c and s belong to the right ascension, cd and sd to the declination.
    Aa[0] = -r[2] * invDelta * c;
    Aa[1] = -r[2] * invDelta * s;
    Aa[2] = (c * r[0] + s * r[1]) * invDelta;
    Ad[0] = (sd * s * r[2] + cd * r[1]) * invDelta;
    Ad[1] = -(sd * c * r[2] + cd * r[0]) * invDelta;
    Ad[2] = (sd * r[1] * c - sd * s * r[0]) * invDelta;
}

// ---- elliptic: parameters rotations, mean anomaly, ln a, e ----------------------------

struct EllipticModel {
    // A model's row R starts with the inverse distance, which Improve fills in after Position has
    // returned. kPos tells Improve where the position lies in the row, so these constants must
    // agree with the indices used in Position and Partials.
    static constexpr int kParams = 6;
    static constexpr int kRow = 10;
    static constexpr int kPos = 2;  // r at R[2..4]

    double a = 0.0, b = 0.0, n = 0.0, e = 0.0, T = 0.0;

    bool Begin(const tagORBIT& o)
    {
        e = o.e;
        T = o.T;
        // Written as negated comparisons so that a NaN is refused too.
        if (!(e > 0.0 && e < 1.0) || !(o.q > 0.0)) {
            return false;
        }
        a = o.q / (1.0 - e);
        b = a * std::sqrt(1.0 - e * e);
        n = kK / (a * std::sqrt(a));
        return std::isfinite(n);
    }

    bool Position(double tp, const double P[3], const double Q[3], double* R) const
    {
        const double M = (tp - T) * n;
        double E = 0.0;
        double sE = 0.0;
        double cE = 0.0;
        if (!orbitmath::EccentricAnomaly(M, e, &E, nullptr, 1e-9, &sE, &cE)) {
            return false;
        }
        const double den = 1.0 - e * cE;
        // At a fixed T the mean anomaly varies as a to the power -1.5, so a change of ln a moves
        // it by -1.5 M. Partials combines this with the derivative by M in R[5..7].
        R[1] = -1.5 * M;
        for (int k = 0; k < 3; ++k) {
            R[2 + k] = a * (cE - e) * P[k] + b * sE * Q[k];
            R[5 + k] = (-a * sE * P[k] + b * cE * Q[k]) / den;
        }
        // R[8] and R[9] are the factors by which the position and its derivative by M combine into
        // the partial by e.
        R[8] = -(cE + e) / (1.0 - e * e);
        R[9] = (R[8] * e + 2.0 / (1.0 - e * e)) * sE;
        return true;
    }

    static void Partials(const double* R, double c, double s, double sd, double cd, double* Aa, double* Ad)
    {
        RotationPartials(R + 2, R[0], c, s, sd, cd, Aa, Ad);
        // A shift of the position becomes one on the sky by projecting it on the directions of
        // right ascension and declination and dividing by the distance. Columns 3, 4 and 5 belong
        // to the mean anomaly, ln a and e, the order in which Apply reads its step.
        Aa[3] = (c * R[6] - s * R[5]) * R[0];
        Aa[4] = ((R[1] * R[6] + R[3]) * c - (R[1] * R[5] + R[2]) * s) * R[0];
        Aa[5] = ((R[9] * R[6] + R[3] * R[8]) * c - (R[9] * R[5] + R[2] * R[8]) * s) * R[0];
        Ad[3] = -((c * R[5] + s * R[6]) * sd - cd * R[7]) * R[0];
        Ad[4] = -(((R[6] * R[1] + R[3]) * s + (R[5] * R[1] + R[2]) * c) * sd - (R[1] * R[7] + R[4]) * cd) * R[0];
        Ad[5] = -(((R[5] * R[9] + R[8] * R[2]) * c + (R[6] * R[9] + R[8] * R[3]) * s) * sd -
                  (R[8] * R[4] + R[9] * R[7]) * cd) *
                R[0];
    }

    // A later perihelion lowers the mean anomaly, hence the minus sign in dT. The step in ln a is
    // applied to first order: a = 2.5 with x[4] = 0.01 gives 2.525. q is rebuilt from the new a
    // and e, so it must come after both.
    bool Apply(const double* x, tagORBIT& o, double* dT, double* other) const
    {
        *dT = -x[3] / n;
        const double aNew = a * (1.0 + x[4]);
        const double eNew = e + x[5];
        *other = std::max(std::fabs(x[4] * a), std::fabs(x[5]));
        if (!(aNew > 0.0) || !(eNew > 0.0 && eNew < 1.0)) {
            return false;
        }
        o.T = T + *dT;
        o.e = eNew;
        o.q = (1.0 - eNew) * aNew;
        return o.q > 0.0;
    }
};

// ---- near-parabolic: rotations, T, ln q, e ---------------------------------------------

struct NearParabolicModel {
    static constexpr int kParams = 6;
    static constexpr int kRow = 13;
    static constexpr int kPos = 1;  // r at R[1..3]

    double e = 0.0, q = 0.0, T = 0.0, s = 0.0, lambda = 0.0, g = 0.0, N = 0.0;

    bool Begin(const tagORBIT& o)
    {
        e = o.e;
        q = o.q;
        T = o.T;
        if (!(e > 0.0 && e <= 1.5) || !(q > 0.0)) {
            return false;
        }
        // At e = 1 these become s = 1, lambda = 0 and g = 1, and the motion is that of the
        // parabola.
        s = std::sqrt(0.9 * e + 0.1);
        N = 9.0 * e + 1.0;
        lambda = 5.0 * (1.0 - e) / N;
        g = std::sqrt(5.0 * (1.0 + e) / N);
        return true;
    }

    bool Position(double tp, const double P[3], const double Q[3], double* R) const
    {
        const double W = (tp - T) * s * kK / (std::sqrt(2.0) * q * std::sqrt(q));
        double sigma = W;
        if (!SolveBarker(W, &sigma)) {
            return false;
        }
        // The correction C depends on w, and w on the sigma solved with C, so the two are repeated
        // until w moves by no more than 1e-9. At e = 1 lambda is 0, w stays 0 and one pass is
        // enough.
        double w = lambda * sigma * sigma;
        double C = 1.0;
        bool settled = false;
        for (int i = 0; i < kMaxSeries && !settled; ++i) {
            C = orbitmath::SeriesC(w);
            if (!SolveBarker(C * W, &sigma)) {
                return false;
            }
            const double next = lambda * sigma * sigma;
            settled = std::fabs(next - w) <= 1e-9;
            w = next;
        }
        if (!settled) {
            return false;
        }
        const double S = orbitmath::SeriesS(w);
        const double F = orbitmath::SeriesF(w);
        // theta is the tangent of half the true anomaly, and U below is the derivative of the
        // position by theta.
        const double theta = S * sigma * g;
        double U[3];
        for (int k = 0; k < 3; ++k) {
            R[1 + k] = (1.0 - theta * theta) * q * F * P[k] + 2.0 * theta * q * F * Q[k];
            U[k] = 2.0 * q * F * (Q[k] - theta * P[k]);
        }
        const double tau = (tp - T) * kK;
        // The partials divide by tau, S, C and F, so a zero in one of them ends the fit, including
        // a time exactly at perihelion.
        if (tau == 0.0 || S == 0.0 || C == 0.0 || F == 0.0) {
            return false;
        }
        const double s2 = sigma * sigma;
        const double B = (s2 / 3.0 + 1.0) * sigma;
        // H and K are cubic polynomials in w that enter only the partials, not the position
        // computed above.
        const double H = -0.034285714 * w - 0.011428572 * w * w - 0.004417068 * w * w * w;
        const double K = 0.4 + 0.43428572 * w + 0.37485714 * w * w + 0.29359256 * w * w * w;
        const double D = 1.0 / (1.0 - 2.0 * H * B * sigma * lambda / ((s2 + 1.0) * C));
        const double E = D * B * sigma * lambda;
        const double cT = -2.0 * E / ((s2 + 1.0) * tau);
        const double dT = cT * K * theta / S + ((cT * H / C - 1.0 / tau) * B / (s2 + 1.0)) * S * g;
        const double cQ = -3.0 * E / (s2 + 1.0);
        const double dQ = cQ * K * theta / S + ((cQ * H / C - 1.5) * B / (s2 + 1.0)) * S * g;
        const double cE = (0.9 * B * sigma * lambda / ((s2 + 1.0) * s * s) - 50.0 * s2 / (N * N)) * D;
        const double dE = ((cE * H / C + 0.45 / (s * s)) * B / (s2 + 1.0)) * S * g + cE * K * theta / S -
                          4.0 * theta / ((e + 1.0) * N);
        // Each partial has a part along U, from the change of theta, and a part along r, from the
        // change of F. The extra 1 for ln q is the plain scaling of the orbit with q. The groups
        // at R[4], R[7] and R[10] belong to k dT, ln q and e.
        for (int k = 0; k < 3; ++k) {
            const double r = R[1 + k];
            R[4 + k] = dT * U[k] - cT / F * r;
            R[7 + k] = dQ * U[k] + (1.0 - cQ / F) * r;
            R[10 + k] = dE * U[k] - cE / F * r;
        }
        return true;
    }

    static void Partials(const double* R, double c, double s, double sd, double cd, double* Aa, double* Ad)
    {
        RotationPartials(R + 1, R[0], c, s, sd, cd, Aa, Ad);
        Aa[3] = (c * R[5] - s * R[4]) * R[0];
        Aa[4] = (c * R[8] - s * R[7]) * R[0];
        Aa[5] = (c * R[11] - s * R[10]) * R[0];
        Ad[3] = -((c * R[4] + s * R[5]) * sd - cd * R[6]) * R[0];
        Ad[4] = -((c * R[7] + s * R[8]) * sd - cd * R[9]) * R[0];
        Ad[5] = -((c * R[10] + s * R[11]) * sd - cd * R[12]) * R[0];
    }

    // The fields of o are written before the bounds are tested, so after a false return o must be
    // thrown away. The e limit of 1.5 is the one Begin uses, so an accepted step can start the
    // next iteration.
    bool Apply(const double* x, tagORBIT& o, double* dT, double* other) const
    {
        *dT = x[3] * kInvK;
        const double dq = x[4] * q;
        *other = std::max(std::fabs(dq), std::fabs(x[5]));
        o.T = T + *dT;
        o.q = q + dq;
        o.e = e + x[5];
        return o.e > 0.0 && o.e <= 1.5 && o.q > 0.0;
    }
};

// ---- parabolic: rotations, T, ln q -----------------------------------------------------

struct ParabolicModel {
    static constexpr int kParams = 5;
    static constexpr int kRow = 8;
    static constexpr int kPos = 2;  // r at R[2..4]

    double q = 0.0, T = 0.0;

    bool Begin(const tagORBIT& o)
    {
        q = o.q;
        T = o.T;
        return q > 0.0;
    }

    bool Position(double tp, const double P[3], const double Q[3], double* R) const
    {
        const double W = (tp - T) * kK / (std::sqrt(2.0) * q * std::sqrt(q));
        double sigma = W;
        if (!SolveBarker(W, &sigma)) {
            return false;
        }
        const double scale = std::sqrt(2.0 / q) / (1.0 + sigma * sigma);
        // The factor is 1.5 k. It carries the effect of q on the speed of the motion into the
        // partial by ln q.
        R[1] = (tp - T) * 0.025803148425;
        for (int k = 0; k < 3; ++k) {
            R[2 + k] = (1.0 - sigma * sigma) * q * P[k] + 2.0 * sigma * q * Q[k];
            R[5 + k] = (Q[k] - sigma * P[k]) * scale;
        }
        return true;
    }

    static void Partials(const double* R, double c, double s, double sd, double cd, double* Aa, double* Ad)
    {
        RotationPartials(R + 2, R[0], c, s, sd, cd, Aa, Ad);
        // R[5..7] is the velocity per unit of k t. A later perihelion moves the body back along
        // it, so the signs are the reverse of those in the elliptic model. For ln q the position
        // itself is reduced by R[1] times the velocity.
        Aa[3] = (s * R[5] - c * R[6]) * R[0];
        Aa[4] = ((R[3] - R[1] * R[6]) * c - (R[2] - R[1] * R[5]) * s) * R[0];
        Ad[3] = ((c * R[5] + s * R[6]) * sd - cd * R[7]) * R[0];
        Ad[4] = -(((R[3] - R[6] * R[1]) * s + (R[2] - R[5] * R[1]) * c) * sd - (R[4] - R[1] * R[7]) * cd) * R[0];
    }

    // The eccentricity has no parameter here and stays as it was given.
    bool Apply(const double* x, tagORBIT& o, double* dT, double* other) const
    {
        *dT = x[3] * kInvK;
        const double dq = x[4] * q;
        *other = std::fabs(dq);
        o.T = T + *dT;
        o.q = q + dq;
        return o.q > 0.0;
    }
};

// ---- any conic (universal variables): rotations, T, ln q, e ----------------------------
//
// From perihelion, with tau = k (t' - T), alpha = (1 - e) / q and the
// universal anomaly chi of q chi + e chi^3 S(alpha chi^2) = tau, the body
// stands at x = q - chi^2 C, y = sqrt(q (1 + e)) chi (1 - z S) in the
// plane of P and Q (z = alpha chi^2). One model for ellipses, the parabola
// and hyperbolas alike: e may cross 1 on the way.

struct UniversalModel {
    static constexpr int kParams = 6;
    static constexpr int kRow = 13;
    static constexpr int kPos = 1;  // r at R[1..3]

    double e = 0.0, q = 0.0, T = 0.0, alpha = 0.0, w = 0.0, period = 0.0;

    bool Begin(const tagORBIT& o)
    {
        e = o.e;
        q = o.q;
        T = o.T;
        if (!(e > 0.0) || !(q > 0.0) || !std::isfinite(e) || !std::isfinite(q) || !std::isfinite(T)) {
            return false;
        }
        alpha = (1.0 - e) / q;
        w = std::sqrt(q * (1.0 + e));
        // Ellipses are worked within the revolution about perihelion.
        period = alpha > 0.0 ? 2.0 * M_PI / (alpha * std::sqrt(alpha)) : 0.0;
        return true;
    }

    bool Position(double tp, const double P[3], const double Q[3], double* R) const
    {
        double tau = (tp - T) * kK;
        double turns = 0.0;
        if (period > 0.0) {
            // Leaves tau within half a period of perihelion: 1.2 periods become one turn and 0.2
            // of a period. The turns are kept because the partials need them.
            turns = std::nearbyint(tau / period);
            tau -= turns * period;
        }
        double chi = 0.0;
        if (!orbitmath::UniversalAnomaly(q, e, tau, &chi)) {
            return false;
        }
        const double chi2 = chi * chi;
        const double z = alpha * chi2;
        double C = 0.0, S = 0.0, dC = 0.0, dS = 0.0;
        orbitmath::Stumpff(z, &C, &S, &dC, &dS);
        const double G = 1.0 - z * S;
        const double dG = -S - z * dS;
        const double x = q - chi2 * C;
        const double y = w * chi * G;
        // The distance from the Sun, which is also the derivative of the time equation by chi and
        // the divisor below.
        const double r = q + e * chi2 * C;
        if (!(r > 0.0)) {
            return false;
        }
        // Partials at fixed chi: in chi, in q and in e (z moves with each).
        const double zChi = 2.0 * alpha * chi;
        const double zQ = -z / q;
        const double zE = -chi2 / q;
        const double xChi = -2.0 * chi * C - chi2 * dC * zChi;
        const double yChi = w * (G + chi * dG * zChi);
        const double xQ = 1.0 - chi2 * dC * zQ;
        const double yQ = w / (2.0 * q) * chi * G + w * chi * dG * zQ;
        const double xE = -chi2 * dC * zE;
        const double yE = q / (2.0 * w) * chi * G + w * chi * dG * zE;
        // chi follows from the time equation F = q chi + e chi^3 S - tau = 0,
        // dF / dchi = r; tau of an ellipse lost the whole revolutions of its
        // period (which grows with q and with e).
        const double chi3 = chi2 * chi;
        double fQ = chi + e * chi3 * dS * zQ;
        double fE = chi3 * S + e * chi3 * dS * zE;
        // The period goes as (q / (1 - e)) to the power 1.5, which gives the 1.5 / q and 1.5 / (1
        // - e) here.
        if (turns != 0.0) {
            fQ += turns * 1.5 * period / q;
            fE += turns * 1.5 * period / (1.0 - e);
        }
        const double chiT = -1.0 / r;  // in x4 = k dT
        const double chiLnQ = -q * fQ / r;
        const double chiE = -fE / r;
        // Columns for k dT, ln q and e: the direct change plus the change through chi. The factor
        // q turns a derivative by q into one by ln q.
        const double px[3] = {xChi * chiT, q * xQ + xChi * chiLnQ, xE + xChi * chiE};
        const double py[3] = {yChi * chiT, q * yQ + yChi * chiLnQ, yE + yChi * chiE};
        for (int k = 0; k < 3; ++k) {
            R[1 + k] = x * P[k] + y * Q[k];
            R[4 + k] = px[0] * P[k] + py[0] * Q[k];
            R[7 + k] = px[1] * P[k] + py[1] * Q[k];
            R[10 + k] = px[2] * P[k] + py[2] * Q[k];
        }
        return true;
    }

    static void Partials(const double* R, double c, double s, double sd, double cd, double* Aa, double* Ad)
    {
        // Works because both rows have the same layout: the position at 1, then the partials by k
        // dT, ln q and e at 4, 7 and 10. A change to one layout must be made in the other.
        NearParabolicModel::Partials(R, c, s, sd, cd, Aa, Ad);
    }

    bool Apply(const double* x, tagORBIT& o, double* dT, double* other) const
    {
        *dT = x[3] * kInvK;
        const double dq = x[4] * q;
        *other = std::max(std::fabs(dq), std::fabs(x[5]));
        o.T = T + *dT;
        o.q = q + dq;
        o.e = e + x[5];
        return o.e > 0.0 && o.q > 0.0;
    }
};

}  // namespace

// The obliquity at J2000.0, with which Improve turns rotations about the equatorial axes into
// changes of the ecliptic angles.
CDiffCorrection::CDiffCorrection()
{
    const double eps = GetEp(2451545.0) * kRad;
    m_dCosEps = std::cos(eps);
    m_dSinEps = std::sin(eps);
}

// Returns 1 with elm replaced, or 0 with elm as it was. The use flags and residuals in obs are
// overwritten either way, and Guarded is what puts them back after a failure. Failures include an
// empty array, a position that cannot be computed, a singular system and 80 iterations without
// settling.
template <class Model>
int CDiffCorrection::Improve(CMPCObsArray& obs, CCometElm& elm) const
{
    constexpr int kN = Model::kParams;
    for (CMPCObs* o : obs) {
        o->m_nUse = 0;
    }
    if (obs.GetSize() == 0) {
        return 0;
    }
    // All steps go into this copy, so a failure halfway leaves the caller's elements alone.
    CCometElm work(elm);
    for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
        double pq[9];
        GetVectorConst(pq, work.peri, work.node, work.incl, work.equinox);
        const double P[3] = {pq[0], pq[3], pq[6]};
        const double Q[3] = {pq[1], pq[4], pq[7]};
        Model model;
        if (!model.Begin(work)) {
            return 0;
        }
        double normal[kN * kN] = {};
        double rhs[kN] = {};
        double sumSquares = 0.0;
        int used = 0;
        for (CMPCObs* o : obs) {
            double R[Model::kRow] = {};
            double G[3] = {0.0, 0.0, 0.0};
            double delta = 1.0;
            bool settled = false;
            for (int i = 0; i < kMaxLightTime && !settled; ++i) {
                // The body is seen where it was when the light left it, which depends on the
                // distance being sought. The search starts at 1 AU and repeats until the distance
                // changes by at most 1e-6 AU.
                if (!model.Position(o->m_dJdTT - kLt * delta, P, Q, R)) {
                    return 0;
                }
                for (int k = 0; k < 3; ++k) {
                    // Adding the observation's Sun vector moves the origin from the Sun to the
                    // observing side.
                    G[k] = R[Model::kPos + k] + o->m_dSun[k];
                }
                const double next = orbitmath::Norm(G);
                settled = std::fabs(next - delta) <= 1e-6;
                delta = next;
            }
            if (!settled || !(delta > 0.0)) {
                return 0;
            }
            R[0] = 1.0 / delta;
            const double ra = std::atan2(G[1], G[0]);
            const double dec = std::atan2(G[2], std::hypot(G[0], G[1]));
            const double cd = std::cos(dec);
            const double sd = std::sin(dec);
            // atan2 gives -180 to 180 degrees, so the plain difference may contain a whole turn:
            // 359.9 observed against -0.2 computed gives 360.1 for a real 0.1. The factor cos(dec)
            // makes it an arc on the sky, matching the partials in Aa.
            o->m_dResRa = degmal2(o->m_dRa - ra * kDeg) * cd;
            o->m_dResDec = o->m_dDec - dec * kDeg;
            if (o->m_nUse != 0) {
                continue;
            }
            double Aa[kN];
            double Ad[kN];
            Model::Partials(R, std::cos(ra), std::sin(ra), sd, cd, Aa, Ad);
            const double oRa = o->m_dResRa * kRad;
            const double oDec = o->m_dResDec * kRad;
            for (int j = 0; j < kN; ++j) {
                // Only the lower triangle is summed; the loop after the observations mirrors it,
                // since the solver needs the full matrix.
                for (int k = 0; k <= j; ++k) {
                    normal[j * kN + k] += Aa[j] * Aa[k] + Ad[j] * Ad[k];
                }
                rhs[j] += Aa[j] * oRa + Ad[j] * oDec;
            }
            sumSquares += oRa * oRa + oDec * oDec;
            ++used;
        }
        if (used == 0) {
            return 0;
        }
        for (int j = 0; j < kN; ++j) {
            for (int k = j + 1; k < kN; ++k) {
                normal[j * kN + k] = normal[k * kN + j];
            }
        }
        double gradient[kN];
        // The solver overwrites rhs with the step, and the promised decrease needs the original
        // right side as well.
        std::copy(rhs, rhs + kN, gradient);
        if (!GaussJordan(normal, kN, rhs, 1)) {
            return 0;
        }
        for (double x : rhs) {
            if (!std::isfinite(x)) {
                return 0;
            }
        }
        // The decrease of the sum of squares that the full step promises.
        // Where it is a vanishing part of the sum, these elements are the
        // least-squares solution: what steps remain are rounding noise,
        // which can keep the corrections just above their thresholds.
        double decrease = 0.0;
        for (int j = 0; j < kN; ++j) {
            decrease += gradient[j] * rhs[j];
        }
        // Here the residuals stored in obs belong exactly to the elements returned.
        if (decrease <= kSettledFraction * sumSquares + kSettledFloor * used) {
            elm = work;
            return 1;
        }
        // The small rotations as changes of the angles.
        const double si = std::sin(work.incl * kRad);
        // The changes of node and perihelion divide by the sine and tangent of the inclination,
        // and the node has no direction when the orbit lies in the ecliptic.
        if (!(std::fabs(si) >= 1e-8)) {
            return 0;
        }
        const double ti = std::tan(work.incl * kRad);
        const double sO = std::sin(work.node * kRad);
        const double cO = std::cos(work.node * kRad);
        const double ce = m_dCosEps;
        const double se = m_dSinEps;
        // A step that leaves the model's bounds is halved, a few times,
        // before the improvement fails.
        bool applied = false;
        int halvings = 0;
        double dT = 0.0;
        double other = 0.0;
        for (; halvings <= kMaxHalvings; ++halvings) {
            // Scales run 1, 1/2, down to 1/64, seven tries in all. In the elliptic model e = 0.99
            // with a step of 0.03 gives 1.02, then 1.005, both refused, and then 0.9975, which is
            // taken.
            const double scale = std::ldexp(1.0, -halvings);
            double x[kN];
            for (int j = 0; j < kN; ++j) {
                x[j] = rhs[j] * scale;
            }
            const double x1 = x[0], x2 = x[1], x3 = x[2];
            const double dPeri = sO / si * x1 - cO / si * ce * x2 - cO / si * se * x3;
            const double dNode = (cO / ti * ce - se) * x2 + (cO / ti * se + ce) * x3 - sO / ti * x1;
            const double dIncl = cO * x1 + sO * (ce * x2 + se * x3);
            // A fresh copy for each try, because a refused Apply has already changed its fields.
            CCometElm next(work);
            if (!model.Apply(x, next, &dT, &other)) {
                continue;
            }
            next.peri = degmal(next.peri + dPeri * kDeg);
            next.node = degmal(next.node + dNode * kDeg);
            next.incl = degmal(next.incl + dIncl * kDeg);
            other = std::max({other, std::fabs(dPeri), std::fabs(dNode), std::fabs(dIncl)});
            if (!std::isfinite(next.T) || !std::isfinite(next.q) || !std::isfinite(next.e) || !std::isfinite(other)) {
                return 0;
            }
            work = next;
            applied = true;
            break;
        }
        if (!applied) {
            return 0;
        }
        // A halved step is no sign of convergence.
        if (halvings == 0 && std::fabs(dT) <= 1e-5 && other <= 1e-7) {
            // The residuals in obs are those of the elements before this last small step, as no
            // further pass is made.
            elm = work;
            return 1;
        }
    }
    return 0;
}

int CDiffCorrection::ImproveElliptic(CMPCObsArray& obs, CCometElm& elm) const
{
    if (!(elm.e > 0.0 && elm.e < 1.0)) {
        return 0;
    }
    return Improve<EllipticModel>(obs, elm);
}

// The start must lie below 1, but the steps may carry e up to the model's own limit of 1.5.
int CDiffCorrection::ImproveNearParabolic(CMPCObsArray& obs, CCometElm& elm) const
{
    if (!(elm.e < 1.0)) {
        return 0;
    }
    return Improve<NearParabolicModel>(obs, elm);
}

int CDiffCorrection::ImproveParabolic(CMPCObsArray& obs, CCometElm& elm) const
{
    return Improve<ParabolicModel>(obs, elm);
}

int CDiffCorrection::ImproveUniversal(CMPCObsArray& obs, CCometElm& elm) const
{
    if (!(elm.e > 0.0)) {
        return 0;
    }
    return Improve<UniversalModel>(obs, elm);
}

// An e within 1e-6 of 1 is fitted as a parabola, and this test must come first to catch both sides
// of 1. Of the rest, 1.2 goes to the universal model, 0.995 to the near-parabolic and 0.3 to the
// elliptic. A negative or NaN e gives 0, as does exactly 0, which the elliptic entry refuses.
int CDiffCorrection::ImproveOrbit(CMPCObsArray& obs, CCometElm& elm) const
{
    return Guarded(obs, [&]() {
        if (std::fabs(elm.e - 1.0) < 1e-6) {
            return ImproveParabolic(obs, elm);
        }
        if (elm.e > 1.0) {
            return ImproveUniversal(obs, elm);
        }
        if (elm.e > 0.99) {
            return ImproveNearParabolic(obs, elm);
        }
        if (elm.e >= 0.0) {
            return ImproveElliptic(obs, elm);
        }
        return 0;
    });
}

int CDiffCorrection::ImproveOrbitOrUniversal(CMPCObsArray& obs, CCometElm& elm) const
{
    // The second fit starts from the same elements and observations as the first, because a failed
    // fit leaves elm alone and Guarded has restored the rest.
    return ImproveOrbit(obs, elm) || Guarded(obs, [&]() { return ImproveUniversal(obs, elm); }) ? 1 : 0;
}

// Runs fit and makes its effect on the observations all or nothing. After success the use flags
// are 0 and the new residuals stay; after failure the flags and residuals are as before.
template <class Fit>
int CDiffCorrection::Guarded(CMPCObsArray& obs, Fit fit) const
{
    struct Saved {
        std::int32_t use;
        double resRa;
        double resDec;
    };
    std::vector<Saved> saved;
    saved.reserve(static_cast<std::size_t>(obs.GetSize()));
    for (const CMPCObs* o : obs) {
        saved.push_back({o->m_nUse, o->m_dResRa, o->m_dResDec});
    }
    if (fit()) {
        for (CMPCObs* o : obs) {
            o->m_nUse = 0;
        }
        return 1;
    }
    // Values go back by index, so fit must not reorder or resize the array.
    for (int i = 0; i < obs.GetSize(); ++i) {
        obs[i]->m_nUse = saved[static_cast<std::size_t>(i)].use;
        obs[i]->m_dResRa = saved[static_cast<std::size_t>(i)].resRa;
        obs[i]->m_dResDec = saved[static_cast<std::size_t>(i)].resDec;
    }
    return 0;
}

// Solves a x = b by elimination with full pivoting, both matrices stored by rows. On success a
// holds its inverse and b, with m columns, the solutions. It returns 0 for n <= 0 or a singular
// matrix, and a and b may then be partly changed. For n = 1, a = 4 and b = 8 it leaves 0.25 and 2.
int GaussJordan(double* a, int n, double* b, int m)
{
    if (n <= 0) {
        return 0;
    }
    std::vector<int> indxc(static_cast<std::size_t>(n));
    std::vector<int> indxr(static_cast<std::size_t>(n));
    std::vector<int> ipiv(static_cast<std::size_t>(n), 0);
    auto A = [a, n](int r, int c) -> double& { return a[r * n + c]; };
    auto Bm = [b, m](int r, int c) -> double& { return b[r * m + c]; };
    for (int i = 0; i < n; ++i) {
        double big = 0.0;
        int irow = -1;
        int icol = -1;
        for (int j = 0; j < n; ++j) {
            if (ipiv[j] == 1) {
                continue;
            }
            for (int k = 0; k < n; ++k) {
                if (ipiv[k] == 0) {
                    // Looks for the largest element among the rows and columns not yet used. The
                    // >= lets a zero be chosen, so a matrix of zeros is caught by the pivot test
                    // below, while NaN compares false and can leave irow at -1.
                    if (std::fabs(A(j, k)) >= big) {
                        big = std::fabs(A(j, k));
                        irow = j;
                        icol = k;
                    }
                } else if (ipiv[k] > 1) {
                    return 0;
                }
            }
        }
        if (irow < 0) {
            return 0;
        }
        ++ipiv[icol];
        // Brings the pivot onto the diagonal. Swapping the rows of b too keeps the equations
        // intact.
        if (irow != icol) {
            for (int l = 0; l < n; ++l) {
                std::swap(A(irow, l), A(icol, l));
            }
            for (int l = 0; l < m; ++l) {
                std::swap(Bm(irow, l), Bm(icol, l));
            }
        }
        indxr[i] = irow;
        indxc[i] = icol;
        if (A(icol, icol) == 0.0) {
            return 0;
        }
        const double pivinv = 1.0 / A(icol, icol);
        // The 1 stands for the identity column, so scaling the row builds the inverse in the place
        // of a.
        A(icol, icol) = 1.0;
        for (int l = 0; l < n; ++l) {
            A(icol, l) *= pivinv;
        }
        for (int l = 0; l < m; ++l) {
            Bm(icol, l) *= pivinv;
        }
        for (int ll = 0; ll < n; ++ll) {
            if (ll == icol) {
                continue;
            }
            const double dum = A(ll, icol);
            // Cleared first for the same reason: the subtraction then leaves the inverse's element
            // here instead of 0.
            A(ll, icol) = 0.0;
            for (int l = 0; l < n; ++l) {
                A(ll, l) -= A(icol, l) * dum;
            }
            for (int l = 0; l < m; ++l) {
                Bm(ll, l) -= Bm(icol, l) * dum;
            }
        }
    }
    // The row swaps left the inverse with its columns out of order. Undoing them must run from the
    // last to the first; b needs no such step.
    for (int l = n - 1; l >= 0; --l) {
        if (indxr[l] != indxc[l]) {
            for (int k = 0; k < n; ++k) {
                std::swap(A(k, indxr[l]), A(k, indxc[l]));
            }
        }
    }
    return 1;
}
