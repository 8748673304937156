#include "Plot.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "StopSignal.h"

namespace TobrinSim {

namespace {

// The picture, in pixels, and where each graph's frame lies on it, in
// fractions of the picture (gnuplot's screen coordinates). The frames are
// placed by hand, not by a multiplot layout, so that the phase names get a
// strip of their own above the top row and the brakes a strip of their own
// under the gear.
constexpr int kWidth = 1600, kHeight = 1200;
struct Frame {
    double left, right, bottom, top;
    double widthPx() const { return (right - left) * kWidth; }
    double heightPx() const { return (top - bottom) * kHeight; }
};
constexpr double kLeftL = 0.06, kLeftR = 0.445, kRightL = 0.565, kRightR = 0.935;
constexpr Frame kHeightFrame{kLeftL, kLeftR, 0.615, 0.80};
constexpr Frame kPowerFrame{kRightL, kRightR, 0.615, 0.80};
constexpr Frame kGearFrame{kLeftL, kLeftR, 0.385, 0.53};
constexpr Frame kBrakeFrame{kLeftL, kLeftR, 0.33, 0.37};
constexpr Frame kAttitudeFrame{kRightL, kRightR, 0.33, 0.53};
constexpr Frame kFifthFrame{kLeftL, kLeftR, 0.055, 0.24};
constexpr Frame kTrackFrame{kRightL, kRightR, 0.055, 0.24};
constexpr double kTopTitleY = 0.955;  // the top row's panel titles, above the phase names

// Phase names: the rotated text's line height and the gap from the frame, px.
constexpr double kLabelPitchPx = 15.0, kLabelLeadPx = 12.0;
// One row of a key or a note, px; the room kept free above the curves holds
// that many rows.
constexpr double kRowPx = 17.0, kRoomPadPx = 10.0;

// A gnuplot string literal: single quotes, a quote doubled.
std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        q += c;
        if (c == '\'')
            q += '\'';
    }
    return q + "'";
}

// A double-quoted gnuplot string, where "\n" breaks the line.
std::string dquoted(const std::string& s) {
    std::string q = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            q += '\\';
        if (c == '\n')
            q += "\\n";
        else
            q += c;
    }
    return q + "\"";
}

// The column of a channel in the data file; "$n" inside an expression.
std::string col(const char* name) { return std::to_string(columnNumber(name)); }
std::string val(const char* name) { return "$" + col(name); }

std::string num(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.6g", v);
    return b;
}

void margins(std::ostringstream& g, const Frame& f) {
    g << "set lmargin at screen " << f.left << "\nset rmargin at screen " << f.right << "\nset bmargin at screen "
      << f.bottom << "\nset tmargin at screen " << f.top << "\n";
}

// One curve over time: what gnuplot draws (a "using" expression) and what it
// shows, for the ranges and for telling curves apart.
struct Curve {
    std::string expr;                // gnuplot column or expression, e.g. "5" or "($5*2)"
    double (*value)(const Sample&);  // the same value from a sample
    std::string title;
    const char* color;
    bool y2 = false;      // on the right-hand axis
    bool dashed = false;  // drawn dashed over a curve it often covers
};

// Curves drawn later lie on top; each is narrower than the one before, so a
// curve that covers another leaves it showing at both edges.
double lineWidth(std::size_t drawOrder) {
    static const double w[] = {3.4, 2.4, 1.6, 1.1};
    return w[std::min<std::size_t>(drawOrder, 3)];
}

// Narrower lines on top show where curves meet, but two curves that never
// part need saying: the later one's title names the one it covers.
void markCoincident(const std::vector<Sample>& samples, std::vector<Curve>& curves) {
    if (samples.size() < 2)
        return;
    for (std::size_t j = 1; j < curves.size(); ++j)
        for (std::size_t i = 0; i < j; ++i) {
            if (curves[i].y2 != curves[j].y2)
                continue;
            double lo = 1e300, hi = -1e300, diff = 0.0;
            for (const Sample& s : samples) {
                const double a = curves[i].value(s), b = curves[j].value(s);
                lo = std::min({lo, a, b}), hi = std::max({hi, a, b});
                diff = std::max(diff, std::fabs(a - b));
            }
            if (hi - lo > 0.0 && diff <= 1e-3 * (hi - lo)) {
                curves[j].title += " (= " + curves[i].title + ")";
                break;
            }
        }
}

// The y range that holds the curves with room above them for rows of a key
// or a note, px, on a graph heightPx tall. fixedLo < fixedHi fixes the data
// range instead of taking it from the curves.
std::pair<double, double> rangeWithRoom(const std::vector<Sample>& samples, const std::vector<Curve>& curves, bool y2,
                                        double roomPx, double heightPx, double fixedLo = 0.0, double fixedHi = 0.0) {
    double lo = fixedLo, hi = fixedHi;
    if (!(fixedLo < fixedHi)) {
        lo = 1e300, hi = -1e300;
        for (const Curve& c : curves) {
            if (c.y2 != y2)
                continue;
            for (const Sample& s : samples) {
                const double v = c.value(s);
                if (std::isfinite(v))
                    lo = std::min(lo, v), hi = std::max(hi, v);
            }
        }
        if (!(lo <= hi))
            lo = 0.0, hi = 1.0;
        if (hi - lo < 1e-6)
            lo -= 0.5, hi += 0.5;
        // A right-hand axis starts lower, so that its curves do not sit
        // exactly on the left-hand ones where both rest at their minimum.
        const double pad = 0.05 * (hi - lo);
        lo -= y2 ? 6.0 * pad : pad, hi += pad;
    }
    const double span = hi - lo;
    return {lo, hi + span * roomPx / std::max(1.0, heightPx - roomPx)};
}

void plotCurves(std::ostringstream& g, const std::string& d, const std::vector<Curve>& curves) {
    g << "plot ";
    for (std::size_t i = 0; i < curves.size(); ++i) {
        const Curve& c = curves[i];
        g << (i ? ", " : "") << d << " using 1:" << c.expr << (c.y2 ? " axes x1y2" : "") << " with lines lw "
          << lineWidth(i) << " lc rgb '" << c.color << "'" << (c.dashed ? " dt (9,5)" : "") << " title "
          << quoted(c.title);
    }
    g << "\n";
}

// The time axis of a panel: from the first sample to the last, phase changes
// as dashed lines; with names, in the strip above the frame.
void timeAxis(std::ostringstream& g, const std::vector<Sample>& samples, const Frame& f, bool names) {
    const double t0 = samples.empty() ? 0.0 : samples.front().time;
    double t1 = samples.empty() ? 1.0 : samples.back().time;
    if (!(t1 > t0))
        t1 = t0 + 1.0;
    g << "unset arrow\nunset label\nset xrange [" << num(t0) << ":" << num(t1) << "]\n";
    std::vector<double> at;
    std::vector<std::string> phase;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (i > 0 && samples[i].phase == samples[i - 1].phase)
            continue;
        at.push_back(samples[i].time);
        phase.push_back(samples[i].phase);
        if (i > 0)
            g << "set arrow from first " << num(samples[i].time) << ", graph 0 to first " << num(samples[i].time)
              << ", graph 1 nohead dt 3 lc rgb '#a0a0a0'\n";
    }
    if (!names || at.empty())
        return;
    const double pxPerS = f.widthPx() / (t1 - t0);
    std::vector<double> px;
    for (double t : at)
        px.push_back((t - t0) * pxPerS);
    const std::vector<double> put = spreadLabels(px, kLabelPitchPx, 0.0, f.widthPx());
    const double lead = kLabelLeadPx / f.heightPx();
    for (std::size_t i = 0; i < at.size(); ++i) {
        const double t = t0 + put[i] / pxPerS;
        g << "set arrow from first " << num(at[i]) << ", graph 1 to first " << num(t) << ", graph " << num(1 + lead)
          << " nohead lw 1 lc rgb '#a0a0a0'\n"
          << "set label " << quoted(phase[i]) << " at first " << num(t) << ", graph " << num(1 + lead)
          << " rotate by 90 left font ',10' tc rgb '#303030' offset 0.45,0.2\n";
    }
}

// Where the surface under the aircraft jumps (a deck's edge, a step in the
// ground): the height and ground speed plotted jump with it, which a reader
// must be told. Text for the first panel, with the time of the first jump.
std::pair<double, std::string> surfaceChangeNote(const std::vector<Sample>& samples, bool movingReference) {
    for (std::size_t i = 1; i < samples.size(); ++i) {
        const double step = samples[i].groundY - samples[i - 1].groundY;
        if (std::fabs(step) < 0.5)
            continue;
        char b[320];
        if (movingReference)
            std::snprintf(b, sizeof b,
                          "%.1f s: the %s replaces the %s below:\nfrom here height and ground speed are\nover the "
                          "%s (%.1f m %s)",
                          samples[i].time, step > 0 ? "deck" : "sea", step > 0 ? "sea" : "deck",
                          step > 0 ? "deck" : "sea", std::fabs(step), step > 0 ? "higher, moving" : "lower, still");
        else
            std::snprintf(b, sizeof b,
                          "%.1f s: the ground under it\nsteps %s %.1f m: height is\nmeasured from the new ground",
                          samples[i].time, step > 0 ? "up" : "down", std::fabs(step));
        return {samples[i].time, b};
    }
    return {0.0, ""};
}

}  // namespace

std::vector<double> spreadLabels(const std::vector<double>& want, double gap, double lo, double hi) {
    const std::size_t n = want.size();
    if (n == 0)
        return {};
    if (n > 1)
        gap = std::min(gap, (hi - lo) / double(n - 1));
    // Blocks of labels that touch, each as tight as it may be and centred on
    // where its labels want to be: the layout that moves them least, in the
    // least-squares sense, without reordering them.
    struct Block {
        std::size_t first, count;
        double sum;  // of want[k] - (k - first) * gap over the block: count times its first label's place
    };
    std::vector<Block> blocks;
    for (std::size_t i = 0; i < n; ++i) {
        blocks.push_back({i, 1, want[i]});
        while (blocks.size() > 1) {
            Block& a = blocks[blocks.size() - 2];
            const Block& b = blocks.back();
            if (a.sum / double(a.count) + double(a.count) * gap <= b.sum / double(b.count))
                break;
            a.sum += b.sum - double(b.count) * double(a.count) * gap;
            a.count += b.count;
            blocks.pop_back();
        }
    }
    std::vector<double> at(n);
    for (const Block& b : blocks)
        for (std::size_t k = 0; k < b.count; ++k)
            at[b.first + k] = b.sum / double(b.count) + double(k) * gap;
    // Inside the axis, still apart.
    for (std::size_t i = 0; i < n; ++i)
        at[i] = std::max(at[i], lo + double(i) * gap);
    for (std::size_t i = n; i-- > 0;)
        at[i] = std::min(at[i], hi - double(n - 1 - i) * gap);
    return at;
}

bool gnuplotAvailable() { return std::system("command -v gnuplot >/dev/null 2>&1") == 0; }

bool writePlotData(const std::vector<Sample>& samples, const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f)
        return false;
    std::fprintf(f, "#");
    for (const Column& c : columns())
        std::fprintf(f, " %s[%s]", c.name, c.unit);
    std::fprintf(f, " phase\n");
    for (const Sample& s : samples)
        writeDataRow(f, s, ' ');
    const bool ok = !std::ferror(f);
    return std::fclose(f) == 0 && ok;
}

std::string plotScript(const std::vector<Sample>& samples, const std::string& dataFile, const std::string& png,
                       const PlotOptions& o) {
    std::ostringstream g;
    const std::string d = quoted(dataFile);
    g << "set terminal pngcairo size " << kWidth << "," << kHeight << " font 'Sans,11' noenhanced\n"
      << "set output " << quoted(png) << "\n"
      << "set datafile commentschars '#'\n"
      << "set grid lc rgb '#e0e0e0'\n"
      << "set key inside top left vertical maxrows 2 opaque box font ',10' samplen 3\n"
      << "set multiplot title " << quoted(o.title) << " font ',15'\n";
    const double keyRoom = 2 * kRowPx + kRoomPadPx;

    // 1. Height and speeds, one scale for both axes. The phase names stand
    // above it (and above panel 2); a key of three rows at the top right
    // leaves the top left for a note on a change of the surface below.
    {
        const std::vector<Curve> c = {
            {col("height"), [](const Sample& s) { return s.height; }, "height [m]", "#1f77b4"},
            {col("ground_speed"), [](const Sample& s) { return s.groundSpeed; }, "ground speed [m/s]", "#d62728", true},
            {col("vy"), [](const Sample& s) { return s.vy; }, "vertical speed [m/s]", "#2ca02c", true},
        };
        std::vector<Curve> all = c;
        for (Curve& x : all)
            x.y2 = false;
        const auto change = surfaceChangeNote(samples, o.movingReference);
        const double room = 3 * kRowPx + kRoomPadPx;
        const auto r = rangeWithRoom(samples, all, false, room, kHeightFrame.heightPx());
        margins(g, kHeightFrame);
        timeAxis(g, samples, kHeightFrame, true);
        g << "unset title\nset label 'Height and speeds' at screen " << 0.5 * (kHeightFrame.left + kHeightFrame.right)
          << ", screen " << kTopTitleY << " center\n"
          << "set xlabel 'time [s]'\nset ylabel 'gear height above ground [m]'\nset y2label 'speed [m/s]'\n"
          << "set ytics nomirror\nset y2tics\nset yrange [" << num(r.first) << ":" << num(r.second) << "]\n"
          << "set y2range [" << num(r.first) << ":" << num(r.second) << "]\n";
        if (!change.second.empty())
            g << "set label " << dquoted(change.second) << " at first " << num(change.first) << ", graph 0.97 left"
              << " font ',10' tc rgb '#8b0000' offset 0.8,-0.3\n";
        g << "set key top right maxrows 3\n";
        plotCurves(g, d, c);
        g << "unset y2label\nunset y2tics\nset ytics mirror\nset key top left maxrows 2\n";
    }

    // 2. Rotor, engines and APU; or the nose wheel of an aircraft without them.
    {
        margins(g, kPowerFrame);
        timeAxis(g, samples, kPowerFrame, true);
        std::vector<Curve> c;
        std::string title, ylabel;
        double lo, hi;
        if (o.helicopter) {
            const std::string apu = val("apu_rpm");
            c = {
                {col("rotor_rpm"), [](const Sample& s) { return s.rotorRpm; }, "rotor", "#1f77b4"},
                {col("engine1_rpm"), [](const Sample& s) { return s.engine1Rpm; }, "engine 1", "#d62728"},
                {col("engine2_rpm"), [](const Sample& s) { return s.engine2Rpm; }, "engine 2", "#ff7f0e", false, true},
                {"(" + apu + " < 0 ? 0 : " + apu + ")", [](const Sample& s) { return std::max(0.0, s.apuRpm); }, "APU",
                 "#2ca02c"},
            };
            title = "Rotor, engines and APU", ylabel = "speed [% of nominal]", lo = -5.0, hi = 115.0;
            // The model reports an APU that was started but does not turn yet as -1.
            if (std::any_of(samples.begin(), samples.end(), [](const Sample& s) { return s.apuRpm < 0.0; }))
                c.back().title += " (reads -100 % until it turns: drawn at 0)";
        } else {
            c = {{col("nose_wheel"), [](const Sample& s) { return s.noseWheel; },
                  "nose wheel (fraction of its limit, + left)", "#1f77b4"}};
            title = "Nose-wheel steering", ylabel = "fraction of the steering limit", lo = -1.1, hi = 1.1;
        }
        markCoincident(samples, c);
        const auto r = rangeWithRoom(samples, c, false, keyRoom, kPowerFrame.heightPx(), lo, hi);
        g << "set label " << quoted(title) << " at screen " << 0.5 * (kPowerFrame.left + kPowerFrame.right)
          << ", screen " << kTopTitleY << " center\n"
          << "set ylabel " << quoted(ylabel) << "\nset yrange [" << num(r.first) << ":" << num(r.second) << "]\n";
        plotCurves(g, d, c);
    }

    // 3. Gear: the struts, with the brakes in a strip of their own below.
    {
        std::vector<Curve> c = {
            {col("strut_support"), [](const Sample& s) { return s.strutSupport; }, "nose (support) leg", "#1f77b4"},
            {col("strut_left"), [](const Sample& s) { return s.strutLeft; }, "left main", "#d62728"},
            {col("strut_right"), [](const Sample& s) { return s.strutRight; }, "right main", "#ff7f0e", false, true},
        };
        markCoincident(samples, c);
        const auto r = rangeWithRoom(samples, c, false, keyRoom, kGearFrame.heightPx(), -0.05, 1.05);
        margins(g, kGearFrame);
        timeAxis(g, samples, kGearFrame, false);
        g << "set title 'Landing gear: strut compression, 0 extended .. 1 bottomed'\nunset xlabel\nset format x ''\n"
          << "set ylabel 'strut compression'\n"
          << "set yrange [" << num(r.first) << ":" << num(r.second) << "]\nset ytics 0, 0.2, 1\n";
        plotCurves(g, d, c);
        g << "set ytics autofreq\n";

        margins(g, kBrakeFrame);
        timeAxis(g, samples, kBrakeFrame, false);
        g << "unset title\nset xlabel 'time [s]'\nset format x '% h'\nunset ylabel\n"
          << "set yrange [-0.4:1.4]\nset ytics ('brakes off' 0, 'brakes on' 1)\nunset key\n"
          << "plot " << d << " using 1:" << col("brakes") << " with steps lw 2 lc rgb '#9467bd' notitle\n"
          << "set ytics autofreq\nset key\n";
    }

    // 4. Attitude, the yaw rate on its own axis.
    {
        const std::vector<Curve> c = {
            {col("pitch"), [](const Sample& s) { return s.pitch; }, "pitch [deg]", "#1f77b4"},
            {col("roll"), [](const Sample& s) { return s.roll; }, "roll [deg]", "#d62728"},
            {col("yaw_rate"), [](const Sample& s) { return s.yawRate; }, "yaw rate [deg/s]", "#2ca02c", true},
        };
        const auto r1 = rangeWithRoom(samples, c, false, keyRoom, kAttitudeFrame.heightPx());
        const auto r2 = rangeWithRoom(samples, c, true, keyRoom, kAttitudeFrame.heightPx());
        margins(g, kAttitudeFrame);
        timeAxis(g, samples, kAttitudeFrame, false);
        g << "set title 'Attitude'\nset ylabel 'angle [deg]'\nset y2label 'yaw rate [deg/s]'\n"
          << "set ytics nomirror\nset y2tics\nset yrange [" << num(r1.first) << ":" << num(r1.second) << "]\n"
          << "set y2range [" << num(r2.first) << ":" << num(r2.second) << "]\n";
        plotCurves(g, d, c);
        g << "unset y2label\nunset y2tics\nset ytics mirror\n";
    }

    // 5. Where the aircraft is on its moving deck; on the ground, its heading
    // and the height of the ground it rolls over; or the controls.
    {
        margins(g, kFifthFrame);
        timeAxis(g, samples, kFifthFrame, false);
        std::vector<Curve> c;
        bool fixed = false;
        if (o.movingReference) {
            const std::string hDeck = "(" + val("height") + " + " + val("ground_y") + " - " + val("ref_height") + ")";
            c = {
                {col("rel_forward"), [](const Sample& s) { return s.relForward; }, "ahead of the spot [m]", "#1f77b4"},
                {col("rel_right"), [](const Sample& s) { return s.relRight; }, "to starboard of the spot [m]",
                 "#d62728"},
                {hDeck, [](const Sample& s) { return s.height + s.groundY - s.refHeight; },
                 "gear height over the deck [m]", "#2ca02c"},
            };
            g << "set title 'Position relative to the landing spot (deck axes)'\nset ylabel 'distance [m]'\n";
        } else if (!o.helicopter) {
            c = {
                {col("yaw"), [](const Sample& s) { return s.yaw; }, "heading [deg]", "#1f77b4"},
                {col("ground_y"), [](const Sample& s) { return s.groundY; }, "ground height [m]", "#d62728", true},
            };
            g << "set title 'Heading and ground height'\nset ylabel 'heading (yaw, + left) [deg]'\n"
              << "set y2label 'world height of the ground under it [m]'\nset ytics nomirror\nset y2tics\n";
        } else {
            c = {
                {col("collective"), [](const Sample& s) { return s.collective; }, "collective / throttle (0..1)",
                 "#1f77b4"},
                {col("stick_x"), [](const Sample& s) { return s.stickX; }, "stick X (+ nose up)", "#d62728"},
                {col("stick_z"), [](const Sample& s) { return s.stickZ; }, "stick Z (+ right)", "#2ca02c"},
                {col("pedals"), [](const Sample& s) { return s.pedals; }, "pedals (+ nose right)", "#ff7f0e"},
            };
            fixed = true;
            g << "set title 'Controls (lagged positions)'\nset ylabel 'lever position'\n";
        }
        markCoincident(samples, c);
        const auto r1 = fixed ? rangeWithRoom(samples, c, false, keyRoom, kFifthFrame.heightPx(), -1.05, 1.05)
                              : rangeWithRoom(samples, c, false, keyRoom, kFifthFrame.heightPx());
        g << "set yrange [" << num(r1.first) << ":" << num(r1.second) << "]\n";
        if (!o.movingReference && !o.helicopter) {
            const auto r2 = rangeWithRoom(samples, c, true, keyRoom, kFifthFrame.heightPx());
            g << "set y2range [" << num(r2.first) << ":" << num(r2.second) << "]\n";
        }
        plotCurves(g, d, c);
        g << "unset y2label\nunset y2tics\nset ytics mirror\n";
    }

    // 6. Ground track, seen from above: x to the right, z downward (a left
    // turn, positive yaw, runs anticlockwise as on a map), one scale on both
    // axes over the whole frame (at least 20 m across, so that a track that
    // hardly moves does not crowd the tics), with room at the top for the key.
    {
        double x0 = 1e300, x1 = -1e300, z0 = 1e300, z1 = -1e300;
        for (const Sample& s : samples) {
            x0 = std::min(x0, s.x), x1 = std::max(x1, s.x), z0 = std::min(z0, s.z), z1 = std::max(z1, s.z);
            if (o.movingReference)
                x0 = std::min(x0, s.refX), x1 = std::max(x1, s.refX), z0 = std::min(z0, s.refZ),
                z1 = std::max(z1, s.refZ);
        }
        if (samples.empty())
            x0 = x1 = z0 = z1 = 0.0;
        const Frame& f = kTrackFrame;
        const double roomPx = keyRoom;
        // Metres per pixel that fit the track below the key's room and across the frame.
        const double mpp =
            std::max({20.0 / f.heightPx(), 1.1 * (x1 - x0) / f.widthPx(), 1.1 * (z1 - z0) / (f.heightPx() - roomPx)});
        const double cx = 0.5 * (x0 + x1);
        const double zTop = 0.5 * (z0 + z1) - 0.5 * (f.heightPx() - roomPx) * mpp - roomPx * mpp;
        const double zBottom = zTop + f.heightPx() * mpp;
        const double halfX = 0.5 * f.widthPx() * mpp;
        margins(g, f);
        g << "unset arrow\nunset label\nset format x '% h'\n"
          << "set title 'Ground track (seen from above)'\nset xlabel 'world x [m]'\nset ylabel 'world z [m]'\n"
          << "set xrange [" << num(cx - halfX) << ":" << num(cx + halfX) << "]\n"
          << "set yrange [" << num(zBottom) << ":" << num(zTop) << "]\n"
          << "set key top left maxrows 2\n"
          << "plot " << d << " using " << col("x") << ":" << col("z") << " with lines lw 2.4 lc rgb '#1f77b4' "
          << "title 'aircraft', ";
        if (o.movingReference && samples.size() > 1) {
            // Rings along the aircraft's line: a second line would lie on it.
            const std::size_t every = std::max<std::size_t>(1, samples.size() / 24);
            const double seconds =
                (samples.back().time - samples.front().time) * double(every) / double(samples.size() - 1);
            char t[64];
            std::snprintf(t, sizeof t, "landing spot, every %.1f s", seconds);
            g << d << " every " << every << " using " << col("ref_x") << ":" << col("ref_z")
              << " with points pt 6 ps 1.1 lw 1.5 lc rgb '#d62728' title " << quoted(t) << ", ";
        }
        // The start as a ring over the end's square: a flight that ends where
        // it began shows both.
        g << "'' using " << col("x") << ":" << col("z") << " every ::" << (samples.empty() ? 0 : samples.size() - 1)
          << " with points pt 5 ps 1.3 lc rgb '#d62728' title 'end', " << d << " every ::0::0 using " << col("x") << ":"
          << col("z") << " with points pt 6 ps 2.6 lw 2.5 lc rgb '#2ca02c' title 'start'\n"
          << "unset multiplot\n";
    }
    return g.str();
}

namespace {

// A scratch directory for gnuplot's input and picture, removed with all in it.
class ScratchDir {
public:
    ScratchDir() {
        const char* tmp = std::getenv("TMPDIR");
        std::string t = (tmp && *tmp ? std::string(tmp) : std::string("/tmp")) + "/tobrin-sim-XXXXXX";
        std::vector<char> buf(t.begin(), t.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data()))
            dir_ = buf.data();
    }
    ~ScratchDir() {
        if (dir_.empty())
            return;
        for (const char* f : {"data.txt", "plot.gp", "errors.txt", "plot.png"})
            std::remove(file(f).c_str());
        rmdir(dir_.c_str());
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    bool ok() const { return !dir_.empty(); }
    std::string file(const char* name) const { return dir_ + "/" + name; }

private:
    std::string dir_;
};

// gnuplot ends its complaint with the line that says what is wrong.
std::string lastLineOf(const std::string& path) {
    std::string last;
    if (std::FILE* e = std::fopen(path.c_str(), "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, e))
            if (line[0] != '\n')
                last = line;
        std::fclose(e);
    }
    if (!last.empty() && last.back() == '\n')
        last.pop_back();
    return last;
}

// Copies a picture that gnuplot drew into out: false with a message unless
// it is a whole PNG (gnuplot ends with status 0 even when it could not write
// its picture) and every byte reached out's stream.
bool copyPicture(const std::string& from, OutputFile& out, std::string* error) {
    std::FILE* in = std::fopen(from.c_str(), "rb");
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    unsigned char head[8] = {};
    if (!in || std::fread(head, 1, 8, in) != 8 || std::memcmp(head, kSignature, 8) != 0) {
        if (in)
            std::fclose(in);
        *error = "gnuplot drew no picture for " + out.path();
        return false;
    }
    std::fwrite(head, 1, 8, out.file());
    char buf[1 << 16];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, in)) > 0;)
        std::fwrite(buf, 1, n, out.file());
    const bool readOk = !std::ferror(in);
    std::fclose(in);
    if (!readOk) {
        *error = "cannot read the picture gnuplot drew for " + out.path();
        return false;
    }
    return true;
}

}  // namespace

bool drawPlot(const std::vector<Sample>& samples, OutputFile& png, const PlotOptions& o, std::string* error) {
    if (!gnuplotAvailable()) {
        *error = "gnuplot is not installed, so " + png.path() +
                 " was not drawn (install it with scripts/setup.sh --plot, or apt-get install gnuplot-nox)";
        png.discard();
        return false;
    }
    ScratchDir dir;
    if (!dir.ok()) {
        *error = std::string("cannot create a scratch directory for the plot: ") + std::strerror(errno);
        png.discard();
        return false;
    }
    const std::string data = dir.file("data.txt"), script = dir.file("plot.gp"), picture = dir.file("plot.png");
    bool ok = writePlotData(samples, data);
    if (ok) {
        std::FILE* f = std::fopen(script.c_str(), "w");
        ok = f != nullptr;
        if (f) {
            const std::string text = plotScript(samples, data, picture, o);
            ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
            ok = std::fclose(f) == 0 && ok;
        }
    }
    if (!ok) {
        *error = "cannot write the plot's data or script";
        png.discard();
        return false;
    }
    const std::string cmd = "gnuplot " + script + " 2>" + dir.file("errors.txt");
    const int status = std::system(cmd.c_str());
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        // The host ignores Ctrl-C while it waits for gnuplot, which the
        // terminal's Ctrl-C ends: it still means stop.
        if (status != -1 && WIFSIGNALED(status) && (WTERMSIG(status) == SIGINT || WTERMSIG(status) == SIGQUIT))
            requestStop(SIGINT);
        *error = "gnuplot failed to draw " + png.path();
        const std::string why = lastLineOf(dir.file("errors.txt"));
        if (!why.empty())
            *error += ": " + why;
        png.discard();
        return false;
    }
    if (!copyPicture(picture, png, error)) {
        png.discard();
        return false;
    }
    if (!png.commit()) {
        *error = "writing the plot " + png.path() + " failed: " + std::strerror(errno);
        return false;
    }
    return true;
}

bool drawPlot(const std::vector<Sample>& samples, const std::string& png, const PlotOptions& o, std::string* error) {
    OutputFile out;
    if (!out.open(png)) {
        *error = "cannot write the plot " + png + ": " + std::strerror(errno);
        return false;
    }
    return drawPlot(samples, out, o, error);
}

}  // namespace TobrinSim
