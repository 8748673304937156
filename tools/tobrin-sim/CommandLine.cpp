#include "CommandLine.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Scenario.h"
#include "Scenarios.h"

namespace TobrinSim {

namespace {

// ---------------------------------------------------------------- values

// A number and nothing after it, in [lo, hi] (lo itself excluded when
// loOpen); the message names what the option wants.
CLI::Validator number(double lo, double hi, bool loOpen, const std::string& what) {
    return CLI::Validator(
        [=](std::string& text) -> std::string {
            char* end = nullptr;
            errno = 0;
            const double v = std::strtod(text.c_str(), &end);
            const bool ok = end != text.c_str() && *end == '\0' && errno == 0 && std::isfinite(v) &&
                            (loOpen ? v > lo : v >= lo) && v <= hi;
            return ok ? std::string() : "wants " + what + ", not '" + text + "'";
        },
        "", "");
}

// A whole number in [lo, hi].
CLI::Validator whole(long lo, long hi, const std::string& what) {
    return CLI::Validator(
        [=](std::string& text) -> std::string {
            char* end = nullptr;
            errno = 0;
            const long v = std::strtol(text.c_str(), &end, 10);
            const bool ok = end != text.c_str() && *end == '\0' && errno == 0 && v >= lo && v <= hi;
            return ok ? std::string() : "wants " + what + ", not '" + text + "'";
        },
        "", "");
}

std::string fmt(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}

// ---------------------------------------------------------------- the options
//
// Each function adds one group of options to a (sub)command. An option for
// every scenario goes into addScenarioOptions, which the bare command line
// (ground-start) and every scenario's subcommand share; one for the fleet
// into addFleetOptions; one for both into addCommonOptions.

// LAT,LON[,ALT,HEADING] as parseOrigin reads it.
CLI::Validator originValue() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            Origin o;
            std::string why;
            return parseOrigin(text, &o, &why) ? std::string() : why.substr(why.find(' ') + 1);
        },
        "", "");
}

// HOST:PORT as UdpSender reads it (resolving the host waits for the run).
CLI::Validator addressValue() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            std::string host, port, why;
            return UdpSender::split(text, &host, &port, &why) ? std::string() : why.substr(why.find(' ') + 1);
        },
        "", "");
}

// The viewers' options: the fleet takes --acmi and --origin only.
void addViewerOptions(CLI::App& app, Args& a, bool scenario) {
    ViewerOptions& v = a.viewers;
    app.add_option("--acmi", v.acmi, "write a Tacview ACMI 2.2 recording to FILE")->type_name("FILE");
    const std::string where = scenario ? " (the sea south of it for a ship)" : "";
    app.add_option("--origin", v.originText,
                   "with the viewers: the world's origin at LAT,LON (deg), its y = 0 at ALT (m above the sea, "
                   "default 0), its +x along HEADING (deg true, default 0); default PHNL runway 08R, heading 090" +
                       where)
        ->type_name("LAT,LON[,ALT,HEADING]")
        ->check(originValue());
    if (!scenario)
        return;
    CLI::Option* fgfs =
        app.add_option("--fgfs", v.fgfs, "stream FlightGear native-FDM packets (version 24) over UDP to HOST:PORT")
            ->type_name("HOST:PORT")
            ->check(addressValue());
    app.add_option("--speed", v.speed, "with --fgfs: run X times faster than real time (default 1)")
        ->type_name("X")
        ->check(number(0.0, kMaxSpeed, true, "a factor above 0, up to " + fmt(kMaxSpeed)))
        ->needs(fgfs);
}

void addCommonOptions(CLI::App& app, Args& a) { app.add_flag("--quiet", a.quiet, "no progress lines while it runs"); }

void addScenarioOptions(CLI::App& app, Args& a) {
    ScenarioArgs& s = a.run;
    app.add_option("--rate", s.rate, "host frame rate, Hz, " + fmt(kMinRate) + " to " + fmt(kMaxRate) + " (default 60)")
        ->type_name("HZ")
        ->check(
            number(kMinRate, kMaxRate, false, "a frame rate from " + fmt(kMinRate) + " to " + fmt(kMaxRate) + " Hz"));
    CLI::Option* csv =
        app.add_option("--csv", s.csv, "write every host frame to FILE (a header names each column and its unit)")
            ->type_name("FILE");
    app.add_option("--every", s.every, "with --csv: every Nth frame only (1 to " + std::to_string(kMaxEvery) + ")")
        ->type_name("N")
        ->check(whole(1, kMaxEvery, "a whole number of frames from 1 to " + std::to_string(kMaxEvery)))
        ->needs(csv);
    app.add_option("--plot", s.plot, "draw the run with gnuplot (1600x1200 PNG)")->type_name("FILE.png");
    CLI::Option* save =
        app.add_option("--save-state", s.saveState,
                       "write a snapshot of the aircraft (its whole state, docs/state-format.md) to FILE during the "
                       "run, at the time --at gives")
            ->type_name("FILE");
    CLI::Option* at =
        app.add_option("--at", s.at,
                       "with --save-state: the snapshot's time, s of the run, 0 to " + fmt(kMaxAt) +
                           " (the first frame at or past it)")
            ->type_name("SECONDS")
            ->check(number(0.0, kMaxAt, false, "a time from 0 to " + fmt(kMaxAt) + " s"));
    save->needs(at);
    at->needs(save);
    app.add_option("--load-state", s.loadState,
                   "start the scenario's pilot from the aircraft in a snapshot FILE (one --save-state wrote) "
                   "instead of the scenario's own start")
        ->type_name("FILE");
    app.add_option("--aircraft", s.aircraft,
                   "fly the aircraft FILE describes (tobrin-aircraft/1: a helicopter's for the helicopter scenarios, "
                   "an aerodyne's for taxi), with its tanks filled to its fuel_capacity where it gives one")
        ->type_name("FILE");
    addViewerOptions(app, a, true);
    addCommonOptions(app, a);
}

void addFleetOptions(CLI::App& app, Args& a) {
    FleetOptions& f = a.fleet;
    app.add_option("N", f.aircraft, "helicopters, 1 to " + std::to_string(kMaxAircraft) + " (default 1000)")
        ->check(whole(1, kMaxAircraft, "a number of aircraft from 1 to " + std::to_string(kMaxAircraft)));
    app.add_option("--seconds", f.seconds,
                   "simulated seconds to time, one frame (1/60 s) up to " + fmt(kMaxSeconds) + " (default 10)")
        ->type_name("S")
        ->check(number(kMinSeconds, kMaxSeconds, false,
                       "a number of seconds from one frame (1/60 s) up to " + fmt(kMaxSeconds)));
    app.add_option("--threads", f.threads,
                   "worker threads, 0 to " + std::to_string(kMaxThreads) + "; 0 one per core (default 0)")
        ->type_name("T")
        ->check(whole(0, kMaxThreads, "a number of threads from 0 to " + std::to_string(kMaxThreads)));
    app.add_option("--frames-per-call", f.framesPerCall,
                   "host frames handed to the fleet per call, 1 to " + std::to_string(kMaxFramesPerCall) +
                       "; 1 flies it as a real-time host does (default: the whole flight in one call)")
        ->type_name("K")
        ->check(
            whole(1, kMaxFramesPerCall, "a number of frames per call from 1 to " + std::to_string(kMaxFramesPerCall)));
    addViewerOptions(app, a, false);
    addCommonOptions(app, a);
}

// ---------------------------------------------------------------- errors

// The option of that name on app (an option or a flag), or null.
const CLI::Option* optionNamed(const CLI::App* app, const std::string& name) {
    for (const CLI::Option* o : app->get_options())
        if (o->check_name(name))
            return o;
    return nullptr;
}

// An argument the chosen command does not take, said in the user's words.
std::string unexpected(const CLI::App& root, const CLI::App* chosen, const std::string& command,
                       const std::string& arg) {
    if (arg.empty() || arg[0] != '-') {
        if (!chosen)
            return "unknown scenario '" + arg + "'";
        bool scenario = false;
        for (const CLI::App* c : root.get_subcommands([](const CLI::App*) { return true; }))
            scenario = scenario || c->check_name(arg);
        return "unexpected argument '" + arg + "'" + (scenario ? " (one scenario per run)" : "");
    }
    const std::string name = arg.substr(0, arg.find('='));
    if (command != "fleet" && optionNamed(root.get_subcommand("fleet"), name))
        return name + " applies to fleet only, not to " + command;
    if (command == "fleet" && optionNamed(&root, name))
        return name + " does not apply to fleet";
    return "unknown option '" + name + "' for " + command;
}

int usageError(const std::string& message, const std::string& command) {
    std::fprintf(stderr, "tobrin-sim: %s\nOptions: tobrin-sim %s--help\n", message.c_str(),
                 command == "ground-start" ? "" : (command + " ").c_str());
    return 2;
}

}  // namespace

int parseCommandLine(int argc, char** argv, Args& a) {
    CLI::App app("Flies the library's models through scenarios as a host does, or times a fleet.", "tobrin-sim");
    // Repeats are refused below, for options and flags alike.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.require_subcommand(0, 1);
    const std::string exitStatus =
        "Exit status: 0 passed; 1 the physics went wrong or an outcome check failed;\n"
        "2 bad arguments; 3 an output could not be made (a file, the plot, the FlightGear stream);\n"
        "130, 143 or 141 stopped by Ctrl-C (SIGINT), SIGTERM or a closed output (SIGPIPE):\n"
        "the files hold the run so far.";
    addScenarioOptions(app, a);

    std::vector<CLI::App*> commands;
    for (const ScenarioInfo& s : scenarios()) {
        const std::string name = s.name;
        CLI::App* sub = app.add_subcommand(name, std::string(s.summary) + (name == "ground-start" ? " (default)" : ""));
        addScenarioOptions(*sub, a);
        if (name == "route")
            sub->add_option_function<std::string>(
                   "--route", [&a](const std::string& text) { parseRoute(text, &a.run.route, nullptr); },
                   "the points to fly to in turn, x,y,z@speed;... (world axes, y up, m; ground speed m/s up to 70)")
                ->type_name("ROUTE")
                ->check(
                    [](const std::string& text) {
                        std::vector<Waypoint> points;
                        std::string why;
                        return parseRoute(text, &points, &why) ? std::string() : why;
                    },
                    "x,y,z@speed;...");
        commands.push_back(sub);
    }
    CLI::App* fleet = app.add_subcommand(
        "fleet",
        "N helicopters (default 1000) hover near the ground side by side; prints how many aircraft one core "
        "keeps in real time");
    addFleetOptions(*fleet, a);
    commands.push_back(fleet);
    CLI::App* check = app.add_subcommand(
        "aircraft", "checks an aircraft file and prints what it describes: masses, rotor, disc loading, tip speed, "
                    "installed power and an estimate of the hover power (exit status 2 if the file is refused)");
    check->add_option("FILE", a.aircraftFile, "the aircraft file (tobrin-aircraft/1)")->required();
    commands.push_back(check);
    for (CLI::App* c : commands)
        c->footer(exitStatus);
    app.footer("With no scenario named, ground-start runs with the options above.\n" + exitStatus);

    const CLI::App* chosen = nullptr;
    auto findChosen = [&] {
        for (const CLI::App* c : commands)
            if (c->parsed())
                chosen = c;
    };
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        findChosen();
        std::fputs((chosen ? chosen->help("tobrin-sim") : app.help()).c_str(), stdout);
        return 0;
    } catch (const CLI::ExtrasError&) {
        findChosen();
        const std::string command = chosen ? chosen->get_name() : "ground-start";
        const std::vector<std::string> rest = chosen ? chosen->remaining() : app.remaining();
        const std::vector<std::string> all = rest.empty() ? app.remaining(true) : rest;
        return usageError(unexpected(app, chosen, command, all.empty() ? std::string() : all.front()), command);
    } catch (const CLI::ArgumentMismatch& e) {
        // An option at the end without its value ("--rate: 1 required HZ missing").
        findChosen();
        const std::string what = e.what();
        return usageError(what.substr(0, what.find(':')) + " needs a value",
                          chosen ? chosen->get_name() : "ground-start");
    } catch (const CLI::ParseError& e) {
        findChosen();
        return usageError(e.what(), chosen ? chosen->get_name() : "ground-start");
    }
    findChosen();
    const std::string command = chosen ? chosen->get_name() : "ground-start";

    // Options go after the scenario's name; before it they would be the
    // default scenario's.
    for (const CLI::Option* o : app.get_options())
        if (o->count() > 0 && chosen)
            return usageError(o->get_name() + " goes after the scenario: tobrin-sim " + command + " " + o->get_name(),
                              command);
    for (const CLI::Option* o : (chosen ? chosen : &app)->get_options())
        if (o->count() > 1)
            return usageError(o->get_name() + " is given more than once", command);
    ViewerOptions& v = a.viewers;
    if (!v.originText.empty() && v.fgfs.empty() && v.acmi.empty())
        return usageError(std::string("--origin places the world for the viewers: it needs ") +
                              (command == "fleet" ? "--acmi" : "--fgfs or --acmi"),
                          command);
    if (!v.originText.empty()) {
        std::string why;
        parseOrigin(v.originText, &v.origin, &why);  // checked above
        v.originGiven = true;
    }
    if (command == "fleet" && !v.acmi.empty() && std::size_t(a.fleet.aircraft) > AcmiFleetRecorder::kMaxAircraft) {
        char b[240];
        std::snprintf(b, sizeof b,
                      "--acmi records a fleet of at most %zu aircraft, not %d: ten moments a second of each would "
                      "write about %.1f MB a simulated second",
                      AcmiFleetRecorder::kMaxAircraft, a.fleet.aircraft, 520.0 * a.fleet.aircraft / 1e6);
        return usageError(b, command);
    }
    a.scenario = command;
    return -1;
}

}  // namespace TobrinSim
