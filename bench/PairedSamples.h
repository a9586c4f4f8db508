// Ours and the bare floor measured in turns: each pair is one sample of either side taken one right
// after the other (the side that goes first alternates), so that a change of the machine's load
// during the run hits both alike. The ratio is read from every pair, then summarized by its median
// and quartiles; a ratio of the two sides' separate medians would let a busy stretch that fell on
// one side's samples only move it.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace bench {

class PairedSamples {
public:
    // Whether pair `index` (counted from 0) takes ours first.
    static bool oursFirst(std::size_t index) { return index % 2 == 1; }

    // One pair; a bare sample of 0 or less (nothing measured) is dropped.
    void add(double ours, double bare)
    {
        if (bare <= 0)
            return;
        m_ours.push_back(ours);
        m_bare.push_back(bare);
        m_ratios.push_back(ours / bare);
    }

    std::size_t size() const { return m_ratios.size(); }

    // The per-pair ratios' quantile `q` (0.5: the median), interpolated; 0 without pairs.
    double ratio(double q = 0.5) const { return quantile(m_ratios, q); }
    double ours(double q = 0.5) const { return quantile(m_ours, q); }
    double bare(double q = 0.5) const { return quantile(m_bare, q); }

    // The figures as counters of the benchmark's run, under `prefix`: the median ratio and its
    // quartiles, the number of pairs, and either side's median sample.
    void report(benchmark::State &state, const std::string &prefix = std::string()) const
    {
        state.counters[prefix + "ratio"] = ratio();
        state.counters[prefix + "ratio_q1"] = ratio(0.25);
        state.counters[prefix + "ratio_q3"] = ratio(0.75);
        state.counters[prefix + "pairs"] = double(size());
        state.counters[prefix + "ours"] = ours();
        state.counters[prefix + "bare"] = bare();
    }

private:
    static double quantile(std::vector<double> values, double q)
    {
        if (values.empty())
            return 0;
        std::sort(values.begin(), values.end());
        const double at = q * double(values.size() - 1);
        const auto below = std::size_t(at);
        const std::size_t above = std::min(below + 1, values.size() - 1);
        return values[below] + (values[above] - values[below]) * (at - double(below));
    }

    std::vector<double> m_ours;
    std::vector<double> m_bare;
    std::vector<double> m_ratios;
};

} // namespace bench
