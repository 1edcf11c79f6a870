#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace keel::bench {

// The console report plus the ratio of two benchmarks of the same run, so a figure never depends
// on the machine's absolute speed.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            m_realTimes[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Prints ours / peer's time per iteration (1.0: as fast as the peer; below: faster).
    void PrintRatio(const std::string& ours, const std::string& peer) const {
        const auto oursTime = m_realTimes.find(ours);
        const auto peerTime = m_realTimes.find(peer);
        if (oursTime == m_realTimes.end() || peerTime == m_realTimes.end() || peerTime->second <= 0.0) {
            std::printf("ratio %s/%s: not measured\n", ours.c_str(), peer.c_str());
            return;
        }
        std::printf("ratio %s/%s (time per iteration): %.2f\n", ours.c_str(), peer.c_str(),
                    oursTime->second / peerTime->second);
    }

private:
    std::map<std::string, double> m_realTimes;
};

}  // namespace keel::bench
