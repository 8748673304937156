// The example host's viewer outputs: the flat world placed on the Earth, the
// FlightGear packets as a listener on the loopback receives them, and the
// ACMI recording read back, both checked against the CSV of the same run.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "FlightGearPacket.h"
#include "Geodetic.h"
#include "Ground.h"
#include "Scenario.h"
#include "Telemetry.h"
#include "Tobrin/AttitudeMatrix.h"
#include "Viewers.h"
#include "support/ScratchDir.h"

using namespace TobrinSim;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = 180.0 / kPi;

// A CSV file as written by CsvWriter: one map from column name (unit
// stripped) to value per row, and the phase.
struct CsvRow {
    std::map<std::string, double> v;
    std::string phase;
    double operator[](const char* name) const { return v.at(name); }
};

std::vector<CsvRow> readCsv(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    std::vector<std::string> names;
    std::stringstream h(line);
    for (std::string cell; std::getline(h, cell, ',');)
        names.push_back(cell.substr(0, cell.find(" [")));
    std::vector<CsvRow> rows;
    while (std::getline(in, line)) {
        CsvRow r;
        std::stringstream l(line);
        std::string cell;
        for (std::size_t i = 0; i + 1 < names.size() && std::getline(l, cell, ','); ++i)
            r.v[names[i]] = std::stod(cell);
        std::getline(l, cell);
        r.phase = cell.substr(1, cell.size() - 2);
        rows.push_back(r);
    }
    return rows;
}

// Flies a scenario in its short form with a CSV of every frame beside the given observer.
Outcome flyWithCsv(const char* name, const std::string& csvPath, Observer* viewer, std::unique_ptr<Scenario>* kept) {
    *kept = makeScenario(name);
    CsvWriter csv;
    EXPECT_TRUE(csv.open(csvPath, 1));
    struct Csv : Observer {
        CsvWriter* w;
        void onSample(const Sample& s, bool) override { w->write(s); }
    } c;
    c.w = &csv;
    ObserverList list;
    list.add(&c);
    list.add(viewer);
    RunConfig cfg;
    cfg.quick = true;
    const Outcome o = run(**kept, cfg, &list);
    EXPECT_TRUE(csv.close());
    return o;
}

// An ACMI value as a reader sees it: a backslash keeps the next character.
std::string unescape(const std::string& v) {
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i)
        out += v[i] == '\\' && i + 1 < v.size() ? v[++i] : v[i];
    return out;
}

// Heading difference, deg, wrapped into (-180, 180].
double headingDiff(double a, double b) {
    double d = std::fmod(a - b, 360.0);
    if (d > 180.0)
        d -= 360.0;
    if (d <= -180.0)
        d += 360.0;
    return d;
}

}  // namespace

// ---------------------------------------------------------------- the Earth

// Hand calculation on WGS-84 (a = 6378137 m, e^2 = 0.00669437999014): at the
// equator the meridian radius is a (1 - e^2) = 6335439.327 m and the
// prime-vertical radius a = 6378137 m; at 45 deg they are
// a (1 - e^2) / (1 - e^2/2)^1.5 = 6367381.816 m and a / (1 - e^2/2)^0.5 = 6388838.290 m.
TEST(TobrinSimGeodetic, OneKilometreMovesByTheWgs84RadiiAlongTheOriginsHeading) {
    struct Case {
        const char* what;
        Origin origin;
        double x, y, z;
        double dLat, dLon, alt;  // rad, rad, m
    } cases[] = {
        {"x north at the equator", {0.0, 0.0, 0.0, 0.0}, 1000.0, 0.0, 0.0, 1000.0 / 6335439.327, 0.0, 0.0},
        {"z east at the equator", {0.0, 0.0, 0.0, 0.0}, 0.0, 0.0, 1000.0, 0.0, 1000.0 / 6378137.0, 0.0},
        {"x east with heading 90", {0.0, 10.0, 0.0, 90.0}, 1000.0, 0.0, 0.0, 0.0, 1000.0 / 6378137.0, 0.0},
        {"z south with heading 90", {0.0, 10.0, 0.0, 90.0}, 0.0, 0.0, 1000.0, -1000.0 / 6335439.327, 0.0, 0.0},
        {"x west with heading 270, y up", {0.0, 10.0, 20.0, 270.0}, 1000.0, 30.0, 0.0, 0.0, -1000.0 / 6378157.0, 50.0},
        {"x north at 45 deg", {45.0, 0.0, 0.0, 0.0}, 1000.0, 0.0, 0.0, 1000.0 / 6367381.816, 0.0, 0.0},
        {"z east at 45 deg",
         {45.0, 0.0, 0.0, 0.0},
         0.0,
         0.0,
         1000.0,
         0.0,
         1000.0 / (6388838.290 * std::sqrt(0.5)),
         0.0},
        {"x north-east with heading 45",
         {0.0, 0.0, 0.0, 45.0},
         1000.0,
         0.0,
         0.0,
         1000.0 * std::sqrt(0.5) / 6335439.327,
         1000.0 * std::sqrt(0.5) / 6378137.0,
         0.0},
    };
    for (const Case& c : cases) {
        const LocalFrame f(c.origin);
        const Geodetic g = f.toGeodetic(c.x, c.y, c.z);
        // 1e-11 rad is 0.06 mm; the radii above are good to 1 mm in 6e6 m.
        EXPECT_NEAR(g.latitude - c.origin.latitude * kPi / 180.0, c.dLat, 1e-11) << c.what;
        EXPECT_NEAR(g.longitude - c.origin.longitude * kPi / 180.0, c.dLon, 1e-11) << c.what;
        EXPECT_NEAR(g.altitude, c.alt, 1e-9) << c.what;
    }
    // Across the date line the longitude wraps.
    const Geodetic g = LocalFrame(Origin{0.0, 179.999, 0.0, 90.0}).toGeodetic(1000.0, 0.0, 0.0);
    EXPECT_NEAR(g.longitude, -kPi + (1000.0 / 6378137.0 - 0.001 * kPi / 180.0), 1e-11);
}

TEST(TobrinSimGeodetic, AttitudeOfTheBodyAxesIsRollPitchAndTrueHeading) {
    // Yaw + turns the nose to the left, so the true heading is H - yaw.
    struct Case {
        double heading, yaw, pitch, roll;  // deg
    } cases[] = {{0, 0, 0, 0}, {90, 30, 10, -20}, {90, -30, -5, 40}, {250, 170, 20, 5}, {0, 90, 0, 0}};
    for (const Case& c : cases) {
        const Math::Matrix<3, float> m =
            Karvex::Tobrin::attitudeMatrix(float(c.yaw / kDeg), float(c.pitch / kDeg), float(c.roll / kDeg));
        double axes[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                axes[i][j] = m[i][j];
        double roll, pitch, heading;
        LocalFrame(Origin{0.0, 0.0, 0.0, c.heading}).attitude(axes, &roll, &pitch, &heading);
        EXPECT_NEAR(roll * kDeg, c.roll, 1e-4);
        EXPECT_NEAR(pitch * kDeg, c.pitch, 1e-4);
        EXPECT_NEAR(headingDiff(heading * kDeg, c.heading - c.yaw), 0.0, 1e-4);
        EXPECT_GE(heading, 0.0);
        EXPECT_LT(heading, 2.0 * kPi);
    }
}

TEST(TobrinSimGeodetic, OriginIsReadFromTwoOrFourNumbers) {
    Origin o = runwayOrigin();
    std::string why;
    ASSERT_TRUE(parseOrigin("45.5,-73.25", &o, &why)) << why;
    EXPECT_EQ(o.latitude, 45.5);
    EXPECT_EQ(o.longitude, -73.25);
    EXPECT_EQ(o.altitude, 0.0);  // sea level, x north
    EXPECT_EQ(o.heading, 0.0);
    ASSERT_TRUE(parseOrigin("64.13,-21.94,50,190", &o, &why)) << why;
    EXPECT_EQ(o.altitude, 50.0);
    EXPECT_EQ(o.heading, 190.0);
    for (const char* bad :
         {"", "45", "45,10,3", "45,10,3,4,5", "north,10", "45,10x", "91,0", "45,181", "1,2,-900,0", "1,2,3,nan"}) {
        Origin keep = runwayOrigin();
        EXPECT_FALSE(parseOrigin(bad, &keep, &why)) << bad;
        EXPECT_FALSE(why.empty()) << bad;
        EXPECT_EQ(keep.latitude, runwayOrigin().latitude) << bad;
    }
}

// ---------------------------------------------------------------- FlightGear

namespace {

// A UDP listener on the loopback that keeps every datagram it receives. It
// is drained on the test's own thread after every frame (a datagram sent on
// the loopback is in the queue when send returns), so none is lost to a
// full queue and every one can be matched with its frame.
class Listener : public Observer {
public:
    explicit Listener(Observer* sender) : sender_(sender) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t n = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
    }
    ~Listener() { ::close(fd_); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    int port() const { return port_; }
    void onSample(const Sample& s, bool phaseChanged) override {
        if (sender_)
            sender_->onSample(s, phaseChanged);
        std::vector<unsigned char> b(2048);
        for (;;) {
            const ssize_t r = ::recv(fd_, b.data(), b.size(), MSG_DONTWAIT);
            if (r < 0)
                break;
            packets.emplace_back(b.begin(), b.begin() + r);
        }
    }
    void setSender(Observer* s) { sender_ = s; }
    std::vector<std::vector<unsigned char>> packets;

private:
    Observer* sender_;
    int fd_ = -1, port_ = 0;
};

// Readers of the wire at the offsets of the published FGNetFDM version-24
// layout (independent of the encoder's code): big-endian throughout.
std::uint32_t u32(const std::vector<unsigned char>& p, std::size_t at) {
    return std::uint32_t(p[at]) << 24 | std::uint32_t(p[at + 1]) << 16 | std::uint32_t(p[at + 2]) << 8 | p[at + 3];
}
float f32(const std::vector<unsigned char>& p, std::size_t at) {
    const std::uint32_t u = u32(p, at);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}
double f64(const std::vector<unsigned char>& p, std::size_t at) {
    const std::uint64_t u = std::uint64_t(u32(p, at)) << 32 | u32(p, at + 4);
    double d;
    std::memcpy(&d, &u, 8);
    return d;
}
enum Offset : std::size_t {
    kVersion = 0,
    kLongitude = 8,
    kLatitude = 16,
    kAltitude = 24,
    kAgl = 32,
    kPhi = 36,
    kTheta = 40,
    kPsi = 44,
    kAlpha = 48,
    kBeta = 52,
    kPsidot = 64,
    kVcas = 68,
    kClimbRate = 72,
    kVNorth = 76,
    kVEast = 80,
    kVDown = 84,
    kAY = 104,
    kAZ = 108,
    kSlip = 116,
    kNumEngines = 120,
    kNumTanks = 284,
    kFuel = 288,
    kNumWheels = 304,
    kWow = 308,
    kGearPos = 320,
    kCompression = 344,
    kCurTime = 356,
    kVisibility = 364,
    kElevator = 368,
    kRudder = 392,
    kSpoilers = 404,
};

}  // namespace

TEST(TobrinSimFlightGear, ListenerDecodesVersion24PacketsThatTraceTheCsvOfTheRun) {
    const TobrinTest::ScratchDir dir;
    const std::string csvPath = dir.file("fgfs.csv");
    Listener listener(nullptr);
    UdpSender socket;
    std::string why;
    ASSERT_TRUE(socket.open("127.0.0.1:" + std::to_string(listener.port()), &why)) << why;
    const Origin origin = runwayOrigin();
    const LocalFrame frame(origin);
    FlightGearStream stream(socket, frame, false, 1);  // every frame
    listener.setSender(&stream);
    std::unique_ptr<Scenario> s;
    const Outcome o = flyWithCsv("taxi", csvPath, &listener, &s);
    ASSERT_TRUE(o.ok);
    const auto& packets = listener.packets;
    const std::vector<CsvRow> rows = readCsv(csvPath);
    ASSERT_EQ(long(rows.size()), o.frames + 1);
    EXPECT_EQ(socket.sent(), long(rows.size()));
    ASSERT_EQ(packets.size(), rows.size());

    std::size_t row = 0;
    for (const auto& p : packets) {
        ASSERT_EQ(p.size(), 408u);
        ASSERT_EQ(u32(p, kVersion), 24u);
        // Packet k is frame k: its position is that frame's.
        const CsvRow& r = rows[row];
        const Geodetic g = frame.toGeodetic(r["x"], r["y"], r["z"]);
        // 1.5e-9 rad is 1 cm; the CSV keeps six digits.
        ASSERT_NEAR(f64(p, kLatitude), g.latitude, 1.5e-9) << "frame " << row;
        ASSERT_NEAR(f64(p, kLongitude), g.longitude, 1.5e-9) << "frame " << row;
        EXPECT_NEAR(f64(p, kAltitude), origin.altitude + r["y"], 1e-4 * std::fabs(r["y"]) + 1e-5);
        EXPECT_NEAR(f32(p, kAgl), r["y"] - r["ground_y"], 1e-3);
        EXPECT_NEAR(f32(p, kPhi) * kDeg, r["roll"], 0.01);
        EXPECT_NEAR(f32(p, kTheta) * kDeg, r["pitch"], 0.01);
        EXPECT_NEAR(headingDiff(f32(p, kPsi) * kDeg, origin.heading - r["yaw"]), 0.0, 0.01);
        // Nearly level, the heading turns at minus the rate about the body's up axis.
        EXPECT_NEAR(f32(p, kPsidot), -r["yaw_rate"] / kDeg, 1e-4 + 0.05 * std::fabs(r["yaw_rate"] / kDeg));
        EXPECT_GE(f32(p, kPsi), 0.0f);
        EXPECT_LT(f32(p, kPsi), float(2.0 * kPi));
        // Heading 090: world x is east, z south. Feet per second.
        EXPECT_NEAR(f32(p, kVEast) * 0.3048, r["vx"], 1e-3 + 1e-5 * std::fabs(r["vx"]));
        EXPECT_NEAR(f32(p, kVNorth) * 0.3048, -r["vz"], 1e-3 + 1e-5 * std::fabs(r["vz"]));
        EXPECT_NEAR(f32(p, kVDown) * 0.3048, -r["vy"], 1e-3);
        EXPECT_NEAR(f32(p, kClimbRate) * 0.3048, r["vy"], 1e-3);
        EXPECT_NEAR(f32(p, kAZ) * 0.3048, -9.81 * r["ny"], 1e-3 + 1e-5 * std::fabs(r["ny"]));
        EXPECT_NEAR(f32(p, kVcas) * 1852.0 / 3600.0,
                    std::sqrt(r["vx"] * r["vx"] + r["vy"] * r["vy"] + r["vz"] * r["vz"]), 2e-3);
        // Ranges and counts: an aerodyne without engines, one tank, three legs.
        EXPECT_EQ(u32(p, kNumEngines), 0u);
        EXPECT_EQ(u32(p, kNumTanks), 1u);
        EXPECT_NEAR(f32(p, kFuel), r["fuel"] / (0.8 * 3.785411784), 1e-2);
        EXPECT_EQ(u32(p, kNumWheels), 3u);
        const char* struts[3] = {"strut_support", "strut_left", "strut_right"};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(u32(p, kWow + 4 * i), r[struts[i]] > 0.0 ? 1u : 0u);
            EXPECT_EQ(f32(p, kGearPos + 4 * i), 1.0f);
            EXPECT_NEAR(f32(p, kCompression + 4 * i), r[struts[i]], 1e-5);
        }
        EXPECT_GT(u32(p, kCurTime), 1.6e9);  // a Unix time of this century
        EXPECT_EQ(f32(p, kVisibility), 20000.0f);
        EXPECT_NEAR(f32(p, kElevator), -r["stick_x"], 1e-5);
        EXPECT_NEAR(f32(p, kRudder), r["pedals"], 1e-5);
        EXPECT_EQ(f32(p, kSpoilers), 0.0f);  // the last field
        ++row;
    }
}

TEST(TobrinSimFlightGear, PacketOfAHelicopterCarriesItsEnginesAndIsPacedAtTheStreamRate) {
    Sample s;
    s.engine1Rpm = 97.0;
    s.engine2Rpm = 20.0;
    unsigned char wire[FlightGearPacket::kSize];
    flightGearPacket(s, LocalFrame(runwayOrigin()), true, 0).encode(wire);
    const std::vector<unsigned char> p(wire, wire + sizeof wire);
    EXPECT_EQ(u32(p, kNumEngines), 2u);
    EXPECT_EQ(u32(p, kNumEngines + 4), 2u);      // running
    EXPECT_EQ(u32(p, kNumEngines + 8), 1u);      // cranking
    EXPECT_EQ(f32(p, kNumEngines + 20), 97.0f);  // rpm[0] after the four states
    // Standing level: one g up in the pilot's seat, -32.2 ft/s^2 along z down.
    s.ny = 1.0;
    flightGearPacket(s, LocalFrame(runwayOrigin()), true, 0).encode(wire);
    EXPECT_NEAR(f32(std::vector<unsigned char>(wire, wire + sizeof wire), kAZ), -32.19, 0.01);

    // 60 Hz at 20 times real time: every 20th frame makes 60 packets a second.
    EXPECT_EQ(framesPerPacket(60.0, 20.0), 20);
    EXPECT_EQ(framesPerPacket(60.0, 1.0), 1);
    EXPECT_EQ(framesPerPacket(30.0, 1.0), 1);
    EXPECT_EQ(framesPerRecord(60.0), 6);
    EXPECT_EQ(framesPerRecord(5.0), 1);
}

TEST(TobrinSimFlightGear, SlipBallReadsAsFlightGearsInstrumentAndSlowAirHasNoDirection) {
    // The ball's reading is ten times the lateral specific force over the
    // vertical (at least 1 ft/s^2); the angles are those of the air through
    // the body: alpha = atan(w / u), beta = asin(v / |V|), here in still air.
    const double g = 9.81 / 0.3048;  // ft/s^2
    struct Case {
        const char* what;
        double ny, nz;      // load factor, ours: up, right
        double vx, vy, vz;  // body velocity, ours: forward, up, right, m/s
        double slip, alpha, beta;
    } cases[] = {
        {"standing level", 1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
        // A skid: the floor pushes the pilot to the right, the ball rolls left.
        {"pushed right at a tenth of g", 1.0, 0.1, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0},
        {"pushed left in a 2 g pull", 2.0, -0.3, 0.0, 0.0, 0.0, -1.5, 0.0, 0.0},
        // Weightless: the vertical is taken as 1 ft/s^2.
        {"weightless", 0.0, 0.01, 0.0, 0.0, 0.0, 10.0 * 0.01 * g, 0.0, 0.0},
        // Settling backwards at 1 mm/s: no 180 deg angle of attack.
        {"creeping backwards", 1.0, 0.0, -0.001, -0.0005, 0.0, 0.0, 0.0, 0.0},
        {"below 1 m/s", 1.0, 0.0, 0.5, -0.5, 0.5, 0.0, 0.0, 0.0},
        {"sinking and slipping at 10 m/s", 1.0, 0.0, 10.0, -1.0, 0.5, 0.0, std::atan(0.1),
         std::asin(0.5 / std::sqrt(101.25))},
    };
    for (const Case& c : cases) {
        Sample s;
        s.ny = c.ny;
        s.nz = c.nz;
        s.velocity_l[0] = c.vx;
        s.velocity_l[1] = c.vy;
        s.velocity_l[2] = c.vz;
        unsigned char wire[FlightGearPacket::kSize];
        flightGearPacket(s, LocalFrame(runwayOrigin()), false, 0).encode(wire);
        const std::vector<unsigned char> p(wire, wire + sizeof wire);
        EXPECT_NEAR(f32(p, kSlip), c.slip, 1e-5 * (1.0 + std::fabs(c.slip))) << c.what;
        EXPECT_NEAR(f32(p, kAlpha), c.alpha, 1e-6) << c.what;
        EXPECT_NEAR(f32(p, kBeta), c.beta, 1e-6) << c.what;
        EXPECT_NEAR(f32(p, kAY), c.nz * g, 1e-3) << c.what;
    }
}

TEST(TobrinSimFlightGear, StreamedBallLagsItsReadingByASecond) {
    // A steady skid that starts at once: the ball rises as 1 - exp(-t / 1 s)
    // towards its reading of 1, as the instrument lags it.
    Listener listener(nullptr);
    UdpSender socket;
    std::string why;
    ASSERT_TRUE(socket.open("127.0.0.1:" + std::to_string(listener.port()), &why)) << why;
    FlightGearStream stream(socket, LocalFrame(runwayOrigin()), false, 1);
    listener.setSender(&stream);
    Sample s;
    s.ny = 1.0;
    for (int i = 0; i <= 300; ++i) {
        s.time = i / 60.0;
        s.nz = i == 0 ? 0.0 : 0.1;
        listener.onSample(s, false);
    }
    ASSERT_EQ(listener.packets.size(), 301u);
    EXPECT_EQ(f32(listener.packets[0], kSlip), 0.0f);
    // The 60 Hz steps of the lag trail the continuous curve by under 0.005.
    EXPECT_NEAR(f32(listener.packets[60], kSlip), 1.0 - std::exp(-1.0), 0.005);
    EXPECT_NEAR(f32(listener.packets[180], kSlip), 1.0 - std::exp(-3.0), 0.005);
    EXPECT_NEAR(f32(listener.packets[300], kSlip), 1.0 - std::exp(-5.0), 0.005);
}

TEST(TobrinSimFlightGear, AddressMustBeHostAndPort) {
    std::string host, port, why;
    ASSERT_TRUE(UdpSender::split("127.0.0.1:5500", &host, &port, &why));
    EXPECT_EQ(host, "127.0.0.1");
    EXPECT_EQ(port, "5500");
    ASSERT_TRUE(UdpSender::split("[::1]:5500", &host, &port, &why));
    EXPECT_EQ(host, "::1");
    for (const char* bad : {"", "5500", "host:", ":5500", "host:0", "host:65536", "host:55x", "host:-1", "host:+5"})
        EXPECT_FALSE(UdpSender::split(bad, &host, &port, &why)) << bad;
    // A name that does not resolve is the address's fault; a socket the
    // system refuses (broadcast without SO_BROADCAST) is not.
    bool badAddress = false;
    UdpSender u;
    EXPECT_FALSE(u.open("no.such.host.invalid:5500", &why, &badAddress));
    EXPECT_NE(why.find("cannot resolve"), std::string::npos) << why;
    EXPECT_TRUE(badAddress);
    UdpSender b;
    EXPECT_FALSE(b.open("255.255.255.255:5500", &why, &badAddress));
    EXPECT_NE(why.find("cannot open a UDP socket"), std::string::npos) << why;
    EXPECT_FALSE(badAddress);
}

// ---------------------------------------------------------------- ACMI

TEST(TobrinSimAcmi, RecordingOfTheDeckLandingReadsBackAsTheCsvAndTheShip) {
    const TobrinTest::ScratchDir dir;
    const std::string csvPath = dir.file("deck.csv");
    const std::string acmiPath = dir.file("deck.acmi");
    const Origin origin = seaOrigin();
    const LocalFrame frame(origin);
    AcmiWriter writer;
    // 2026-12-18 19:00:00 UTC.
    ASSERT_TRUE(writer.open(acmiPath, origin, 1797620400, "deck, landing"));
    AcmiRecorder recorder(writer, frame, "Air+Rotorcraft", "helicopter", 6);
    std::unique_ptr<Scenario> s = makeScenario("deck-landing");
    Ground::Vessel v;
    ASSERT_TRUE(s->ground().vessel(&v));
    recorder.setShip(v);
    const Outcome o = flyWithCsv("deck-landing", csvPath, &recorder, &s);
    ASSERT_TRUE(o.ok);
    recorder.finish();
    ASSERT_TRUE(writer.close());
    const std::vector<CsvRow> rows = readCsv(csvPath);

    std::ifstream in(acmiPath);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    ASSERT_GT(lines.size(), 10u);
    EXPECT_EQ(lines[0], "FileType=text/acmi/tacview");
    EXPECT_EQ(lines[1], "FileVersion=2.2");
    EXPECT_EQ(lines[2], "0,ReferenceTime=2026-12-18T19:00:00Z");
    double refLon = 0.0, refLat = 0.0;
    ASSERT_EQ(std::sscanf(lines[3].c_str(), "0,ReferenceLongitude=%lf", &refLon), 1) << lines[3];
    ASSERT_EQ(std::sscanf(lines[4].c_str(), "0,ReferenceLatitude=%lf", &refLat), 1) << lines[4];
    EXPECT_NEAR(refLon, origin.longitude, 1e-7);
    EXPECT_NEAR(refLat, origin.latitude, 1e-7);

    // Walk the moments; for each, the CSV row of that time.
    std::size_t row = 0;
    double t = -1.0;
    int moments = 0, aircraftLines = 0, shipLines = 0, messages = 0;
    std::map<std::string, std::string> declared;  // id -> first line's properties
    std::vector<std::string> phasesSeen;
    for (std::size_t i = 5; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        if (l[0] == '#') {
            const double nt = std::stod(l.substr(1));
            EXPECT_GT(nt, t) << l;
            t = nt;
            ++moments;
            while (row < rows.size() && rows[row]["time"] < t - 5e-4)
                ++row;
            ASSERT_LT(row, rows.size()) << l;
            ASSERT_NEAR(rows[row]["time"], t, 5e-4) << l;
            continue;
        }
        if (l.rfind("0,Event=Message|101|", 0) == 0) {
            ++messages;
            phasesSeen.push_back(unescape(l.substr(20)));
            EXPECT_EQ(phasesSeen.back(), rows[row].phase) << "at t = " << t;
            continue;
        }
        if (l.rfind("0,", 0) == 0)
            continue;  // more of the header
        const std::size_t comma = l.find(',');
        const std::string id = l.substr(0, comma);
        double dLon, dLat, alt, roll, pitch, yaw;
        ASSERT_EQ(std::sscanf(l.c_str() + comma, ",T=%lf|%lf|%lf|%lf|%lf|%lf", &dLon, &dLat, &alt, &roll, &pitch, &yaw),
                  6)
            << l;
        const std::size_t props = l.find(',', comma + 1);
        if (!declared.count(id))
            declared[id] = props == std::string::npos ? "" : l.substr(props + 1);
        const CsvRow& r = rows[row];
        if (id == "101") {
            ++aircraftLines;
            const Geodetic g = frame.toGeodetic(r["x"], r["y"], r["z"]);
            // 2e-7 deg is 2 cm: the file's last digit and the CSV's six.
            EXPECT_NEAR(dLon, g.longitude * kDeg - refLon, 2e-7) << l;
            EXPECT_NEAR(dLat, g.latitude * kDeg - refLat, 2e-7) << l;
            EXPECT_NEAR(alt, origin.altitude + r["y"], 0.006) << l;
            EXPECT_NEAR(roll, r["roll"], 0.006) << l;
            EXPECT_NEAR(pitch, r["pitch"], 0.006) << l;
            EXPECT_NEAR(headingDiff(yaw, origin.heading - r["yaw"]), 0.0, 0.006) << l;
        } else if (id == "201") {
            ++shipLines;
            // The landing spot (ref_x, ref_z in the CSV) lies 40 m aft of the
            // ship's centre along its heading: back from the ship to the spot.
            EXPECT_NEAR(alt, origin.altitude, 1e-9);
            const double shipYaw = (origin.heading - yaw) / kDeg;  // world yaw of the ship
            const Vec centre = Vec(r["ref_x"], 0.0, r["ref_z"]) + headingVector(shipYaw) * 40.0;
            const Geodetic g = frame.toGeodetic(centre.x, 0.0, centre.z);
            EXPECT_NEAR(dLon, g.longitude * kDeg - refLon, 5e-7) << l;
            EXPECT_NEAR(dLat, g.latitude * kDeg - refLat, 5e-7) << l;
        } else {
            ADD_FAILURE() << "unknown object " << l;
        }
    }
    EXPECT_EQ(declared["101"], "Type=Air+Rotorcraft,Name=helicopter");
    EXPECT_EQ(declared["201"].rfind("Type=Sea+Watercraft,Name=ship,Length=150.0,Width=22.0", 0), 0u) << declared["201"];
    // About ten moments a simulated second, and every one has both objects.
    EXPECT_NEAR(moments, o.simulatedSeconds * 10.0, 10.0);
    EXPECT_EQ(aircraftLines, moments);
    EXPECT_EQ(shipLines, moments);
    // Every change of phase is a message, in order.
    std::vector<std::string> phases;
    for (const CsvRow& r : rows)
        if (phases.empty() || phases.back() != r.phase)
            phases.push_back(r.phase);
    EXPECT_EQ(phasesSeen, phases);
    EXPECT_EQ(messages, int(phases.size()));
}

TEST(TobrinSimAcmi, TextIsEscapedAndAFileThatCannotBeMadeSaysSo) {
    EXPECT_EQ(AcmiWriter::escape("a,b\\c"), "a\\,b\\\\c");
    EXPECT_EQ(AcmiWriter::escape("one\ntwo"), "one\\\ntwo");
    AcmiWriter w;
    EXPECT_FALSE(w.open("/nonexistent-dir/x.acmi", runwayOrigin(), 0, "x"));
    EXPECT_FALSE(w.isOpen());
}

TEST(TobrinSimAcmi, FleetRecordingNamesEveryAircraftOnceAndPlacesItAtEveryMoment) {
    const TobrinTest::ScratchDir dir;
    const std::string path = dir.file("fleet.acmi");
    const Origin origin{0.0, 0.0, 0.0, 0.0};  // x north, z east
    AcmiWriter w;
    ASSERT_TRUE(w.open(path, origin, 0, "fleet"));
    AcmiFleetRecorder r(w, LocalFrame(origin), "Air+Rotorcraft", "helicopter");
    const double positions[6] = {0.0, 5.0, 0.0, 1000.0, 7.0, 30.0};
    const double attitudes[6] = {0.0, 0.0, 0.0, 0.5, 0.1, -0.2};  // yaw, pitch, roll
    for (int f = 0; f < 5; f += 2)
        r.onFleet(f / 60.0, 2, positions, attitudes);
    ASSERT_TRUE(w.close());
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    std::vector<std::string> body;
    for (const std::string& l : lines)
        if (l[0] == '#' || l.rfind("10", 0) == 0)
            body.push_back(l);
    // Three moments, two aircraft each.
    const std::vector<std::string> want = {
        "#0.000",
        "1000,T=0.0000000|0.0000000|5.00|0.00|0.00|0.00,Type=Air+Rotorcraft,Name=helicopter 1",
        // 1000 m north: 1000 / 6335439.327 rad; 30 m east: 30 / 6378137 rad; heading -0.5 rad.
        "1001,T=0.0002695|0.0090437|7.00|-11.46|5.73|331.35,Type=Air+Rotorcraft,Name=helicopter 2",
        "#0.033",
        "1000,T=0.0000000|0.0000000|5.00|0.00|0.00|0.00",
        "1001,T=0.0002695|0.0090437|7.00|-11.46|5.73|331.35",
        "#0.067",
        "1000,T=0.0000000|0.0000000|5.00|0.00|0.00|0.00",
        "1001,T=0.0002695|0.0090437|7.00|-11.46|5.73|331.35",
    };
    EXPECT_EQ(body, want);
}
