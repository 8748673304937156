// Flight model of a computer-controlled helicopter: the aerodyne's body, fuel,
// lagged controls and gear, plus an airframe aerodynamic model, one rotor
// model standing for the main rotor system, a set of identical turboshaft
// engines with a governor, an APU with a timed start sequence, an optional
// tail skid and a damage model over numbered structure elements.
//
// The throttle lever is the collective: rotor pitch is (15*throttle + 3) deg.
// Stick X tilts the thrust fore and aft, stick Z sideways, the pedals make a
// yaw moment that scales with thrust. Engines and rotor step every 0.1 s, the
// airframe every 0.04 s; their latest results act in every aircraft step.
//
// Engine index of getEngineRelativeRPM: 0 the APU, 1..enginesNum the engines.
//
// Ownership: the model owns airframe, rotor, engines, tail post and blade
// table on top of what the aerodyne owns. A copy owns copies of all of them,
// each pointing at the copy's body.
#pragma once

#include <cstdint>

#include "Tobrin/AIAerodyneFM.h"
#include "Tobrin/AIHAirplane.h"
#include "Tobrin/AIRotor.h"
#include "Tobrin/AITurboshaft.h"
#include "Tobrin/Export.h"
#include "Tobrin/Kernel.h"
#include "Tobrin/StructureElement.h"

namespace Karvex {
namespace Tobrin {

enum AIRotorScheme : std::int32_t {
    RotorSchemeTailRotor = 0,  // main rotor and a tail rotor that balances its torque
    RotorSchemeBalanced = 1,   // a main rotor system that needs no tail rotor
    RotorSchemeTandem = 2,     // two equal rotors in tandem
};

// Every part's record, plus the helicopter's own settings.
struct TOBRIN_API AIHelicopterInit : AIAerodyneInit, AIRotorInit, AITurboshaftInit, AIHAirplaneInit {
    std::int32_t rotorScheme = RotorSchemeTailRotor;  // one of AIRotorScheme
    double rotorPosX = 0.13;                          // main rotor hub, body x, m
    double rotorPosY = 2.0;                           // main rotor hub, body y, m (z is 0)
    std::uint32_t enginesNum = 2;                     // engines (0 valid), all built from the one engine record
    double APU_RPM_Delay = 0.0;  // s from the start of the start sequence until the APU spins up

    AIHelicopterInit() {
        emptyMass = 7000.0;
        maxMass = 12000.0;
    }
};

class TOBRIN_API AIHelicopterFM : public AIAerodyneFM {
public:
    // Largest counts a record may ask for, far above any rotorcraft's (eight
    // blades, three engines). A record beyond them, or with a negative blade
    // count, is refused with std::invalid_argument, whose message names the
    // field and its bound ("blades_num: more than 100 blades"): the one
    // exception the models throw themselves (beside std::bad_alloc when
    // memory runs out).
    static constexpr int kMaxBlades = 100;
    static constexpr std::uint32_t kMaxEngines = 64;

    AIHelicopterFM();
    explicit AIHelicopterFM(const AIHelicopterInit& init);
    AIHelicopterFM(const AIHelicopterFM& other);
    AIHelicopterFM& operator=(const AIHelicopterFM& other);
    ~AIHelicopterFM() override;

    // Re-initialises the whole helicopter: base, airframe and rotor
    // parameters, fresh engines, tail skid and blade table. Keeps the APU, the
    // start sequence, the rotor phase and the rotor's brake and fixed flags;
    // every damage is undone (blades, rotor integrity, a destroyed rotor, the
    // tail, the wheels). A count beyond the bounds above fails with
    // std::invalid_argument and leaves the model as it was.
    void init(const AIHelicopterInit& init);

    // Advances by dt seconds in whole steps, as Optimizable::simulate (which
    // this hides), with the same results: a frame in which nothing the step
    // tests for can change (no start sequence, damage, freeze, host classes
    // or atmosphere) takes a step that makes those tests once for the frame.
    void simulate(double dt);

    // Re-points the whole helicopter, airframe, rotor, engines and every gear
    // post, to one atmosphere (see AIAerodyneFM::setAtmosphere; the base's,
    // called on a helicopter, reaches these parts too before they next query
    // the air).
    void setAtmosphere(Weather::IAtmosphere* atmosphere);

    // Arguments as for the aerodyne (world axes, m, m/s, rad); the air start
    // takes (pos, vel, yaw, pitch, roll), the ground starts (pos, yaw, vel).
    // In the air with the engines running and the rotor spun up (30 s of
    // engine and rotor warm-up at 16.5 deg of pitch), at the rotor's height
    // over the ground last reported (height 0 before any report), so an air
    // start high up warms up out of ground effect whether or not the host
    // has reported the ground yet.
    void initAirStart(const Math::Vector<3, double>& pos, const Math::Vector<3, double>& vel, float yaw, float pitch,
                      float roll) override;
    // On the ground with the engines running (warm-up at 12 deg of pitch).
    void initHotStart(const Math::Vector<3, double>& pos, float yaw, const Math::Vector<3, double>& vel) override;
    // On the ground with everything off and the rotor brake on.
    void initColdStart(const Math::Vector<3, double>& pos, float yaw, const Math::Vector<3, double>& vel) override;
    // The ground, as for the aerodyne; also tells rotor (height for ground
    // effect), airframe and tail skid.
    void setSurfaceProp(double height, Math::Vector<3, double> normal, Math::Vector<3, double> velocity,
                        Math::Vector<3, double> surfaceCenter_w, float surfaceYawRate, float surfaceYaw) override;
    // Damage to one structure element (a StructureElement): integrity 1
    // intact, 0 destroyed; the wheels take their integrity as given.
    void setStructureIF(int element, double integrity) override;
    // Begins the start sequence: the APU at once (turning after
    // APU_RPM_Delay s); at 65 s the rotor brake off and engine 1 starting;
    // each next engine once the one before passes 70 %; 60 s after the last
    // one passes 70 % the APU is off and the engines run governed. Ignored
    // while a sequence runs; cancelled without fuel or engines. isStarting()
    // tells whether it runs.
    void start() override;
    // Shuts everything down: rotor brake on, APU off, engines stopped.
    void stop() override;
    // Holds the rotor still (true) or releases it.
    void setRotorFixed(bool fixed);

    // Relative speed, 1 nominal, >= 0. 0: the APU (0..1; -1 while started but
    // not yet turning), 1..enginesNum: the engines; any other index 0.
    double getEngineRelativeRPM(int engine) const override;
    virtual double getRotorRPM() const;          // rev/min, >= 0 whichever way the rotor turns
    virtual double getRotorRelativeRPM() const;  // 1 at nominal speed, >= 0
    virtual double getRotorPhase() const;        // rad, [0, 2pi), grows with time whichever way it turns
    // Induced velocity through the disc, m/s, signed like the thrust (+ air
    // driven downward through a disc that lifts).
    virtual double getFlowVelocity() const;
    virtual bool getElecPower() const;           // an engine or the APU turns above 8 %
    unsigned int getEnginesNum() const { return enginesNum; }
    // The record's geometry, as the model holds it: the main rotor hub (body
    // axes, m) and the rotor scheme (one of AIRotorScheme).
    const Math::Vector<3, double>& getRotorPos_l() const { return rotorPos_l; }
    std::int32_t getRotorScheme() const { return rotorScheme; }
    unsigned int getEnginesSafeNum() const;  // engines that have not failed
    double getAPU_RPM_Delay() const { return APU_RPM_Delay; }  // s
    double getRotorIF() const { return rotorIF; }  // mean blade integrity, 0..1
    bool getRotorFixed() const;  // held still by setRotorFixed
    // True only for the tail-rotor scheme with the tail lost.
    bool getTailBroken() const;

    // --- the parts and the power plant, read-only. The pointers stay valid
    // until the next init (engines, tail skid) or assignment (all of them).
    const AIRotor* getRotor() const { return rotor; }
    // Engine 1..getEnginesNum(), counted as getEngineRelativeRPM counts them;
    // any other index (0, the APU, among them) gives null.
    const AITurboshaft* getEngine(int index) const;
    const AIHAirplane* getAirframe() const { return airplane; }
    // The tail skid, also getGearPost(4), or null: there is none behind a tail
    // wheel, and none while the tail is lost (the skid went with it).
    const AIGearPost* getTailGearPost() const;
    // Thrust the rotor system applied in the last step along its tilted disc,
    // N: the rotor's thrust times getRotorIF(), both rotors of a tandem;
    // + lifts. Its direction follows the stick (see the class comment).
    double getRotorThrust() const;
    // True while a start sequence runs, from start() until the engines run
    // governed (or stop(), or the fuel runs out).
    bool isStarting() const { return startTime > 0.0; }
    bool getAPUOn() const { return apuOn; }  // the APU is switched on (by the start sequence)
    // APU speed, 0..1 (never the -1 of getEngineRelativeRPM(0)).
    double getAPURelativeRPM() const { return apuRelativeRPM; }

    // For the balanced scheme only: pedal authority falls off with airspeed
    // (to nothing at 88 m/s). Off unless the host sets it.
    void setPedalFade(bool on) { pedalFade = on; }
    bool getPedalFade() const { return pedalFade; }

    // As for the aerodyne, with the airframe, rotor, engines and tail skid.
    void prefetch() const;

protected:
    friend struct detail::Kernel;  // the step's stages (src/kernel/) and snapshots (src/State.cpp)
    void doSimulate() override;

    // --- owned parts
    AIHAirplane* airplane;    // airframe aerodynamics
    AIRotor* rotor;           // main rotor system
    AITurboshaft** engines;   // enginesNum engines
    AIGearPost* tailGearPost; // skid under the tail, or null
    // --- state
    double rotorPhase;      // rad, [0, 2pi)
    bool apuOn;             // the APU runs
    double apuRelativeRPM;  // 0..1
    double startTime;       // s since start; 0: no start sequence runs
    bool pedalFade;         // see setPedalFade
    double rotorIF;         // mean of bladeIF as last computed by setStructureIF
    double* bladeIF;        // one integrity per blade, 1 intact, 0 lost
    // --- parameters
    std::int32_t rotorScheme;
    Math::Vector<3, double> rotorPos_l;  // main rotor hub, body axes, m
    std::uint32_t enginesNum;
    double APU_RPM_Delay;  // s

private:
    void warmUp();
    void setRotorHeight(double groundHeight);
    void loseTail();
    void copyParts(const AIHelicopterFM& o);
    void releaseParts();
    void partsFollowAtmosphere();
    static void checkCounts(const AIHelicopterInit& r);
    int bladeIFCount;  // length of bladeIF
    bool tailLost;     // the boom's mass has gone since the last init
};

}  // namespace Tobrin
}  // namespace Karvex
