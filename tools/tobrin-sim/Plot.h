// Draws a scenario's story with gnuplot: a 1600x1200 PNG of six panels, five
// over time (height and speeds, rotor and engines, gear and brakes, attitude,
// controls or the position on a moving deck) with the phases marked and named
// above the top row, and the ground track.
#pragma once

#include <string>
#include <vector>

#include "OutputFile.h"
#include "Telemetry.h"

namespace TobrinSim {

struct PlotOptions {
    std::string title;             // headline of the picture
    bool helicopter = true;        // rotor and engine panel has data
    bool movingReference = false;  // the reference point moves (a deck): plot the aircraft's place on it
};

// Places labels, wanted at the sorted positions want (px along an axis), at
// least gap apart in the same order within [lo, hi], moving them as little as
// may be; the gap shrinks when they would not fit.
std::vector<double> spreadLabels(const std::vector<double>& want, double gap, double lo, double hi);

// True when a gnuplot program can be run.
bool gnuplotAvailable();

// The gnuplot script drawing the samples in dataFile (written by
// writePlotData) to png.
std::string plotScript(const std::vector<Sample>& samples, const std::string& dataFile, const std::string& png,
                       const PlotOptions& o);

// Writes the samples as gnuplot reads them; false if the file could not be written.
bool writePlotData(const std::vector<Sample>& samples, const std::string& path);

// Draws the samples into png, opened and not yet committed, and commits it
// once the picture is whole; on failure false, a message in error, and png
// discarded (an earlier file of that name stays as it was). gnuplot draws
// into a scratch directory under $TMPDIR (or /tmp), which goes afterwards.
bool drawPlot(const std::vector<Sample>& samples, OutputFile& png, const PlotOptions& o, std::string* error);
// The same into the file of that name.
bool drawPlot(const std::vector<Sample>& samples, const std::string& png, const PlotOptions& o, std::string* error);

}  // namespace TobrinSim
