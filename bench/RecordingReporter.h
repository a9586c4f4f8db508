// A console reporter that also keeps every run it prints, so that a benchmark's main can report
// ratios of measured real times once the runs are over.
#pragma once

#include <benchmark/benchmark.h>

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

private:
    std::map<std::string, Run> m_runs;
};

} // namespace bench
