// A console reporter that also keeps every run it prints, so that a benchmark's main can report
// ratios of measured real times once the runs are over.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

// ours / bare, or 0 when the bare figure is missing.
inline double ratio(double ours, double bare)
{
    return bare > 0 ? ours / bare : 0.0;
}

class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &reports) override
    {
        for (const Run &run : reports) {
            // With repetitions a benchmark reports each repetition and then its mean, median,
            // deviation and spread: the median stands for it, never the last line.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;
            std::string key = run.run_name.function_name;
            if (!run.run_name.args.empty())
                key += "/" + run.run_name.args;
            m_runs[key] = run;
        }
        ConsoleReporter::ReportRuns(reports);
    }

    // The run of a benchmark by its function name, followed by "/<argument>" when it has one.
    const Run *run(const std::string &name) const
    {
        const auto found = m_runs.find(name);
        return found == m_runs.end() ? nullptr : &found->second;
    }

    // The adjusted real time of a run, or 0 when it did not run.
    double realTime(const std::string &name) const
    {
        const Run *found = run(name);
        return found ? found->GetAdjustedRealTime() : 0.0;
    }
    double realTime(const std::string &name, long long argument) const
    {
        return realTime(name + "/" + std::to_string(argument));
    }

    double ratio(const std::string &ours, const std::string &bare) const
    {
        return bench::ratio(realTime(ours), realTime(bare));
    }

    // A counter of a run, or 0 when the run or the counter is missing.
    double counter(const std::string &name, const std::string &key) const
    {
        const Run *found = run(name);
        if (!found)
            return 0.0;
        const auto value = found->counters.find(key);
        return value == found->counters.end() ? 0.0 : double(value->second);
    }

    // What PairedSamples::report left under `prefix` on the run `name`, as "<median ratio> (quartiles
    // <q1>-<q3> over <n> pairs)", for a line that goes on with the goal.
    std::string pairedRatio(const std::string &name, const std::string &prefix = std::string()) const
    {
        char text[128];
        std::snprintf(text, sizeof text, "%.2f (quartiles %.2f-%.2f over %.0f pairs)",
                      counter(name, prefix + "ratio"), counter(name, prefix + "ratio_q1"),
                      counter(name, prefix + "ratio_q3"), counter(name, prefix + "pairs"));
        return text;
    }

private:
    std::map<std::string, Run> m_runs;
};

} // namespace bench
