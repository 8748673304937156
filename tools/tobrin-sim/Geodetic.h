// Places the example host's flat world on the Earth, for the viewers.
//
// The scenarios fly over a flat world (x and z horizontal, y up). A viewer
// wants geodetic latitude, longitude and altitude, and north-east-down axes.
// The world's origin is put at an Origin (a latitude, a longitude, the
// altitude of world y = 0 above sea level) and its +x axis along the Origin's
// heading; +z then points 90 deg to the right of it (yaw + turns the nose from
// +x toward -z, to the left), so with heading H
//
//     north = x cos H - z sin H,    east = x sin H + z cos H,    up = y.
//
// North and east metres become latitude and longitude through the WGS-84
// radii of curvature at the origin's latitude (the meridian radius M and the
// prime-vertical radius N, each plus the altitude). That wraps the flat world
// onto the ellipsoid around the origin: level ground stays at one altitude,
// which is what a viewer needs to show the flight over its own terrain, and
// lengths near the origin stay right to about 1e-4 over the few kilometres a
// scenario flies (the east-west radius changes with the latitude).
#pragma once

#include <string>

namespace TobrinSim {

struct Origin {
    double latitude = 0.0;   // deg, north +
    double longitude = 0.0;  // deg, east +
    double altitude = 0.0;   // m above sea level of world y = 0
    double heading = 0.0;    // deg, true, clockwise from north: where world +x points
};

// Default origins, chosen for FlightGear's own scenery (Debian's data carries
// Hawaii): Honolulu (PHNL) runway 08R, 600 m past its threshold on the centre
// line, heading 090, at 2.4 m above the sea where FlightGear's terrain puts
// the runway there; and for a ship, the sea 5 km south of it.
Origin runwayOrigin();
Origin seaOrigin();

// Reads "LAT,LON[,ALT,HEADING]" (degrees, metres, degrees): false with a
// reason for people when it is not that, or out of range. Without ALT and
// HEADING: sea level, and world +x pointing north.
bool parseOrigin(const std::string& text, Origin* out, std::string* why);

struct Geodetic {
    double latitude = 0.0;   // rad
    double longitude = 0.0;  // rad, in (-pi, pi]
    double altitude = 0.0;   // m above sea level
};

class LocalFrame {
public:
    explicit LocalFrame(const Origin& o);
    const Origin& origin() const { return origin_; }

    // The world point (x, y, z) on the Earth.
    Geodetic toGeodetic(double x, double y, double z) const;
    // A world vector (a velocity, a body axis) in north, east, down.
    void toNed(double x, double y, double z, double ned[3]) const;
    // Roll, pitch and true heading (rad; + right side down, + nose up,
    // heading in [0, 2 pi)) of the body axes given in world axes (rows
    // forward, up, right, as the models' getOrientation).
    void attitude(const double axes[3][3], double* roll, double* pitch, double* heading) const;

private:
    Origin origin_;
    double cosH_, sinH_;
    double lat0_, lon0_;               // rad
    double northRadius_, eastRadius_;  // m per rad of latitude and of longitude
};

}  // namespace TobrinSim
