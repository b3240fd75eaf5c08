#pragma once

// A TSPTW file of data/ (travel times, one (ready, due) window per node, node 0 the depot) as
// the benchmarks read it, mapped as the companion's readers map it.
#include "solve.hpp"

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace ambling_heron::bench {

inline constexpr std::uint64_t monday = 1'704'067'200;  // 2024-01-01 00:00 UTC

// A TSPTW instance mapped as the companion's readers map it: times scaled by 1000, jobs of 1 s,
// each window's end widened by 999 s and the depot's window one second wide, so that zero lateness
// means a feasible tour.
inline SolveInputs
mapped_tsptw(const RawMatrix& times,
             const std::vector<std::pair<std::uint64_t, std::uint64_t>>& windows) {
    constexpr std::uint64_t scale = 1000;
    const std::size_t n = times.size();  // rows
    SolveInputs inputs;
    inputs.distance_matrix = times;
    RawMatrix durations = times;
    RawWindows mapped;
    for (std::size_t k = 0; k < n; ++k) {
        for (auto& value : durations.row(k)) {
            value *= scale;
        }
        const std::uint64_t start = monday + scale * windows[k].first;
        const std::uint64_t end = k == 0 ? start + 1 : monday + scale * windows[k].second + 999;
        mapped.push_back({{start, end}});
    }
    inputs.time.duration_matrix = std::move(durations);
    inputs.time.job_durations = std::vector<std::uint64_t>(n, 1);
    inputs.time.time_windows = std::move(mapped);
    return inputs;
}

inline SolveInputs read_tsptw(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    std::string word;
    std::size_t n = 0;
    while (in >> word && word != "EDGE_WEIGHT_SECTION") {
        if (word == "DIMENSION") {
            in >> word >> n;  // ": n"
        }
    }
    RawMatrix times(n, std::vector<std::uint64_t>(n));
    for (auto& value : times.values) {
        in >> value;
    }
    in >> word;  // TIME_WINDOW_SECTION
    std::vector<std::pair<std::uint64_t, std::uint64_t>> windows(n);
    for (auto& [ready, due] : windows) {
        std::size_t node = 0;
        in >> node >> ready >> due;
    }
    return mapped_tsptw(times, windows);
}

}  // namespace ambling_heron::bench
