// What every benchmark here is measured against, in the same run, on the same buffer and pool:
// a copy of the image (the memory floor) and a constant screen blend through the ScreenTable
// (the cheapest read-modify-write that a blend can be), both split into the stampings' bands.
#pragma once

#include <benchmark/benchmark.h>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/plugin.h"

// An RGB image of three bytes a pixel.
struct BaselineImage {
    const uint8_t* source; // copied from by the copy pass
    uint8_t* pixels;       // copied to by the copy pass, blended in place by the table pass
    int32_t width, height, rowBytes;
    const uint8_t* screenTable;
};

enum class Baseline { kCopy, kTable };

// [host-thread] One pass over the whole image on the pool's threads.
void RunBaselinePass(PIThreadPool* pool, const BaselineImage& image, Baseline pass);

// Five repetitions in real time and milliseconds, reported as aggregates: the samples that
// every ratio here is taken from.
void SampleInMilliseconds(benchmark::internal::Benchmark* benchmark);

// Keeps one aggregate ("min", "median") of every run, so that ratios can follow the table.
class AggregateReporter : public benchmark::ConsoleReporter {
public:
    explicit AggregateReporter(std::string aggregate) : aggregate_(std::move(aggregate)) {}
    void ReportRuns(const std::vector<Run>& runs) override;
    // The aggregate of the named run in milliseconds, or a negative value when it did not run.
    double Time(const std::string& name) const;

private:
    std::string aggregate_;
    std::map<std::string, double> times_;
};
