#include "Plot.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace TobrinSim {

namespace {

// A gnuplot string literal: single quotes, a quote doubled.
std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        q += c;
        if (c == '\'') q += '\'';
    }
    return q + "'";
}

// The column of a channel in the data file; "$n" inside an expression.
std::string col(const char* name) { return std::to_string(columnNumber(name)); }
std::string val(const char* name) { return "$" + col(name); }

// Dashed lines at the phase changes, with the phase names along the top of
// the first panel only (they would crowd the others).
void phaseMarks(std::ostringstream& g, const std::vector<Sample>& samples, bool labels) {
    g << "unset arrow\nunset label\n";
    std::string last;
    double lastLabel = -1e9;
    const double span = samples.empty() ? 1.0 : samples.back().time - samples.front().time;
    for (const Sample& s : samples) {
        if (s.phase == last) continue;
        last = s.phase;
        if (s.time <= samples.front().time) continue;
        g << "set arrow from " << s.time << ", graph 0 to " << s.time << ", graph 1 nohead dt 3 lc rgb '#b0b0b0'\n";
        // Names closer together than 1.5 % of the time axis would overprint each other.
        if (labels && s.time - lastLabel > 0.015 * span) {
            g << "set label " << quoted(s.phase) << " at " << s.time
              << ", graph 0.98 rotate by 90 right font ',9' tc rgb '#606060' offset -0.3,0\n";
            lastLabel = s.time;
        }
    }
}

}  // namespace

bool gnuplotAvailable() { return std::system("command -v gnuplot >/dev/null 2>&1") == 0; }

bool writePlotData(const std::vector<Sample>& samples, const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    std::fprintf(f, "#");
    for (const Column& c : columns()) std::fprintf(f, " %s[%s]", c.name, c.unit);
    std::fprintf(f, " phase\n");
    for (const Sample& s : samples) writeDataRow(f, s, ' ');
    const bool ok = !std::ferror(f);
    return std::fclose(f) == 0 && ok;
}

std::string plotScript(const std::vector<Sample>& samples, const std::string& dataFile, const std::string& png,
                       const PlotOptions& o) {
    std::ostringstream g;
    const std::string d = quoted(dataFile);
    g << "set terminal pngcairo size 1600,1200 font 'Sans,11' noenhanced\n"
      << "set output " << quoted(png) << "\n"
      << "set datafile commentschars '#'\n"
      << "set key inside top left opaque box font ',10'\n"
      << "set grid lc rgb '#e0e0e0'\n"
      << "set multiplot layout 3,2 title " << quoted(o.title) << " font ',15'\n"
      << "set xlabel 'time [s]'\n"
      << "set style line 1 lc rgb '#1f77b4' lw 2\n"
      << "set style line 2 lc rgb '#d62728' lw 1.5\n"
      << "set style line 3 lc rgb '#2ca02c' lw 1.5\n"
      << "set style line 4 lc rgb '#ff7f0e' lw 1.5\n"
      << "set style line 5 lc rgb '#9467bd' lw 1.5\n";

    // 1. Height and speeds.
    phaseMarks(g, samples, true);
    g << "set title 'Height and speeds'\n"
      << "set ylabel 'gear height above ground [m]'\nset y2label 'speed [m/s]'\n"
      << "set ytics nomirror\nset y2tics\nset link y2\n"
      // Room above for the phase names and below for the key, where every
      // scenario ends at rest.
      << "set offsets 0, 0, graph 0.4, graph 0.4\nset key inside bottom right\n"
      << "plot " << d << " using 1:" << col("height") << " with lines ls 1 title 'height [m]', " << d
      << " using 1:" << col("ground_speed") << " axes x1y2 with lines ls 2 title 'ground speed [m/s]', " << d
      << " using 1:" << col("vy") << " axes x1y2 with lines ls 3 title 'vertical speed [m/s]'\n"
      << "unset y2label\nunset y2tics\nunset link y2\nset ytics mirror\nset offsets 0, 0, 0, 0\nset key inside top "
         "left\n";

    // 2. Rotor and engines.
    phaseMarks(g, samples, false);
    if (o.helicopter) {
        g << "set title 'Rotor, engines and APU'\nset ylabel 'speed [% of nominal]'\nset yrange [-5:115]\n"
          << "plot " << d << " using 1:" << col("rotor_rpm") << " with lines ls 1 title 'rotor', " << d
          << " using 1:" << col("engine1_rpm") << " with lines ls 2 title 'engine 1', " << d
          << " using 1:" << col("engine2_rpm") << " with lines ls 4 title 'engine 2', " << d << " using 1:("
          << val("apu_rpm") << " < 0 ? 0 : " << val("apu_rpm") << ") with lines ls 3 title 'APU'\n"
          << "set autoscale y\n";
    } else {
        g << "set title 'Nose-wheel steering and brakes'\nset ylabel 'fraction'\nset yrange [-1.1:1.1]\n"
          << "plot " << d << " using 1:" << col("nose_wheel")
          << " with lines ls 1 title 'nose wheel (fraction of its limit, + left)', " << d
          << " using 1:" << col("brakes") << " with steps ls 2 title 'main wheel brakes (1 on)'\n"
          << "set autoscale y\n";
    }

    // 3. Gear.
    phaseMarks(g, samples, false);
    g << "set title 'Landing gear'\nset ylabel 'strut compression [0 extended .. 1 bottomed]'\n"
      << "set yrange [-0.05:1.05]\n"
      << "plot " << d << " using 1:" << col("strut_support") << " with lines ls 1 title 'nose (support) leg', " << d
      << " using 1:" << col("strut_left") << " with lines ls 2 title 'left main leg', " << d
      << " using 1:" << col("strut_right") << " with lines ls 4 title 'right main leg', " << d << " using 1:(0.5*"
      << val("brakes") << ") with steps ls 5 dt 2 title 'brakes on (0.5)'\n"
      << "set autoscale y\n";

    // 4. Attitude.
    phaseMarks(g, samples, false);
    g << "set title 'Attitude'\nset ylabel 'angle [deg]'\nset y2label 'yaw rate [deg/s]'\n"
      << "set ytics nomirror\nset y2tics\n"
      << "plot " << d << " using 1:" << col("pitch") << " with lines ls 1 title 'pitch [deg]', " << d
      << " using 1:" << col("roll") << " with lines ls 2 title 'roll [deg]', " << d << " using 1:" << col("yaw_rate")
      << " axes x1y2 with lines ls 3 title 'yaw rate [deg/s]'\n"
      << "unset y2label\nunset y2tics\nset ytics mirror\n";

    // 5. Controls; where the aircraft is on its moving deck; or, on the
    // ground, its heading and the height of the ground it rolls over.
    phaseMarks(g, samples, false);
    if (o.movingReference) {
        g << "set title 'Position relative to the landing spot (deck axes)'\nset ylabel 'distance [m]'\n"
          << "plot " << d << " using 1:" << col("rel_forward") << " with lines ls 1 title 'ahead of the spot [m]', "
          << d << " using 1:" << col("rel_right") << " with lines ls 2 title 'to starboard of the spot [m]', " << d
          << " using 1:" << col("height") << " with lines ls 3 title 'height over the deck [m]'\n";
    } else if (!o.helicopter) {
        g << "set title 'Heading and ground height'\nset ylabel 'heading (yaw, + left) [deg]'\n"
          << "set y2label 'world height of the ground under it [m]'\nset ytics nomirror\nset y2tics\n"
          << "plot " << d << " using 1:" << col("yaw") << " with lines ls 1 title 'heading [deg]', " << d
          << " using 1:" << col("ground_y") << " axes x1y2 with lines ls 2 title 'ground height [m]'\n"
          << "unset y2label\nunset y2tics\nset ytics mirror\n";
    } else {
        g << "set title 'Controls (lagged positions)'\nset ylabel 'lever position'\nset yrange [-1.05:1.05]\n"
          << "plot " << d << " using 1:" << col("collective")
          << " with lines ls 1 title 'collective / throttle (0..1)', " << d << " using 1:" << col("stick_x")
          << " with lines ls 2 title 'stick X (+ nose up)', " << d << " using 1:" << col("stick_z")
          << " with lines ls 3 title 'stick Z (+ right)', " << d << " using 1:" << col("pedals")
          << " with lines ls 4 title 'pedals (+ nose right)'\n"
          << "set autoscale y\n";
    }

    // 6. Ground track, seen from above: x to the right, z downward (a left
    // turn, positive yaw, runs anticlockwise as on a map), equal
    // scales over a square that holds the whole track (at least 20 m across,
    // so that a track that hardly moves does not crowd the tics).
    double x0 = 1e300, x1 = -1e300, z0 = 1e300, z1 = -1e300;
    for (const Sample& s : samples) {
        x0 = std::min(x0, s.x), x1 = std::max(x1, s.x), z0 = std::min(z0, s.z), z1 = std::max(z1, s.z);
        if (o.movingReference)
            x0 = std::min(x0, s.refX), x1 = std::max(x1, s.refX), z0 = std::min(z0, s.refZ), z1 = std::max(z1, s.refZ);
    }
    if (samples.empty()) x0 = x1 = z0 = z1 = 0.0;
    const double half = std::max(10.0, 0.55 * std::max(x1 - x0, z1 - z0));
    const double cx = 0.5 * (x0 + x1), cz = 0.5 * (z0 + z1);
    g << "unset arrow\nunset label\n"
      << "set title 'Ground track (seen from above)'\nset xlabel 'world x [m]'\nset ylabel 'world z [m]'\n"
      << "set xrange [" << cx - half << ":" << cx + half << "]\n"
      << "set yrange [" << cz + half << ":" << cz - half << "]\n"
      << "set size ratio -1\nset key inside top left opaque box\n"
      << "plot " << d << " using " << col("x") << ":" << col("z") << " with lines ls 1 title 'aircraft', ";
    if (o.movingReference)
        g << d << " using " << col("ref_x") << ":" << col("ref_z") << " with lines ls 2 dt 2 title 'landing spot', ";
    g << d << " every ::0::0 using " << col("x") << ":" << col("z")
      << " with points pt 7 ps 1.8 lc rgb '#2ca02c' title 'start', "
      << "'' using " << col("x") << ":" << col("z") << " every ::" << (samples.empty() ? 0 : samples.size() - 1)
      << " with points pt 5 ps 1.5 lc rgb '#d62728' title 'end'\n"
      << "unset multiplot\n";
    return g.str();
}

bool drawPlot(const std::vector<Sample>& samples, const std::string& png, const PlotOptions& o, std::string* error) {
    if (!gnuplotAvailable()) {
        *error = "gnuplot is not installed, so " + png +
                 " was not drawn (install it with scripts/setup.sh --plot, or apt-get install gnuplot-nox)";
        return false;
    }
    char dir[] = "/tmp/tobrin-sim-XXXXXX";
    if (!mkdtemp(dir)) {
        *error = "cannot create a scratch directory for the plot";
        return false;
    }
    const std::string data = std::string(dir) + "/data.txt", script = std::string(dir) + "/plot.gp";
    bool ok = writePlotData(samples, data);
    if (ok) {
        std::FILE* f = std::fopen(script.c_str(), "w");
        ok = f != nullptr;
        if (f) {
            const std::string text = plotScript(samples, data, png, o);
            ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
            ok = std::fclose(f) == 0 && ok;
        }
    }
    if (!ok) {
        *error = "cannot write the plot's data or script";
    } else {
        const std::string cmd = "gnuplot " + script + " 2>" + dir + "/errors.txt";
        if (std::system(cmd.c_str()) != 0) {
            ok = false;
            *error = "gnuplot failed to draw " + png;
            // gnuplot ends its complaint with the line that says what is wrong.
            if (std::FILE* e = std::fopen((std::string(dir) + "/errors.txt").c_str(), "r")) {
                char line[512];
                std::string last;
                while (std::fgets(line, sizeof line, e))
                    if (line[0] != '\n') last = line;
                std::fclose(e);
                if (!last.empty() && last.back() == '\n') last.pop_back();
                if (!last.empty()) *error += ": " + last;
            }
        }
    }
    std::remove(data.c_str());
    std::remove(script.c_str());
    std::remove((std::string(dir) + "/errors.txt").c_str());
    rmdir(dir);
    return ok;
}

}  // namespace TobrinSim
