// The C interface: thin forwarding to the C++ models. Every entry point
// catches, so no exception crosses into a C caller's frames; the failure is
// kept per thread for tobrin_last_error().
#include "Tobrin/tobrin_c.h"

#include "CRecords.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>

#include "Halvek/Atmosphere.h"
#include "Tobrin/AIAerodyneFM.h"
#include "Tobrin/AIHelicopterFM.h"
#include "Tobrin/AerodyneFleet.h"
#include "Tobrin/HelicopterFleet.h"
#include "Tobrin/State.h"
#include "Tobrin/HelicopterPilot.h"
#include "Tobrin/TaxiPilot.h"
#include "Weather/StandardAtmosphere.h"

using Karvex::Tobrin::AIAerodyneFM;
using Karvex::Tobrin::AIAerodyneInit;
using Karvex::Tobrin::AIHelicopterFM;
using Karvex::Tobrin::AIHelicopterInit;
using tobrin_c::fail;
using tobrin_c::guarded;
using tobrin_c::fromCpp;
using tobrin_c::put;
using tobrin_c::toCpp;
using tobrin_c::vec;

namespace {

// A fixed buffer, so that reporting a failed allocation allocates nothing;
// long enough for an aircraft file's error with its path.
thread_local char lastMessage[1024] = "";
thread_local TobrinStatus lastStatus = TOBRIN_OK;

}  // namespace

TobrinStatus tobrin_c::fail(TobrinStatus status, const char* what) noexcept {
    lastStatus = status;
    std::snprintf(lastMessage, sizeof lastMessage, "%s", what);
    return status;
}

namespace {

// Every handle the interface hands out points to one of the structs below,
// each of which begins with its Kind: a function reads that first, through
// the one member every handle shares, and casts only a handle of the kind it
// takes. A helicopter's aerodyne handle is its helicopter handle, so the
// aerodyne functions take both model kinds and the helicopter functions one.
enum class Kind : std::uint32_t {
    Gone = 0,  // destroyed
    Aerodyne = 0x54414552,
    Helicopter = 0x54484c43,
    AerodyneFleet = 0x54414654,
    HelicopterFleet = 0x54484654,
    Atmosphere = 0x54415448,
    HelicopterPilot = 0x54485054,
    TaxiPilot = 0x54545054,
};

Kind kindOf(const void* handle) { return *static_cast<const Kind*>(handle); }

struct AtmosphereHandle {
    Kind kind;
    bool owned;                        // made by tobrin_atmosphere_create (false: the built-in)
    std::atomic<std::size_t> readers;  // model handles pointed at it by tobrin_aerodyne_set_atmosphere
    Weather::StandardAtmosphere* atmosphere;
};

struct ModelHandle {
    Kind kind;
    bool owned;               // made by a create or copy function (false: a fleet's aircraft)
    AIAerodyneFM* model;      // the model, as an aerodyne
    AIHelicopterFM* heli;     // the same model as a helicopter, or null
    AtmosphereHandle* air;    // the atmosphere set through this interface, or null
};

template <class Pilot>
struct PilotHandle {
    Kind kind;
    bool owned;  // made by a create function (false: a fleet's)
    Pilot* pilot;
};

using Karvex::Tobrin::AerodyneFleet;
using Karvex::Tobrin::HelicopterFleet;
using Karvex::Tobrin::HelicopterPilot;
using Karvex::Tobrin::TaxiPilot;

template <class Fleet>
struct FleetHandle {
    using Pilot = std::remove_reference_t<decltype(std::declval<Fleet&>().pilot(0))>;
    Kind kind;
    Fleet* fleet;
    ModelHandle* models;         // one handle per aircraft
    PilotHandle<Pilot>* pilots;  // one per aircraft once the host asks for one, else null
};

static_assert(std::is_standard_layout<AtmosphereHandle>::value && std::is_standard_layout<ModelHandle>::value &&
                  std::is_standard_layout<FleetHandle<HelicopterFleet>>::value,
              "each handle's Kind must be readable through a pointer to its first member");

// What each C handle type stands for: the C++ object, and the kinds it takes.
template <class H>
struct Handled;
template <>
struct Handled<TobrinAerodyne> {
    using Object = AIAerodyneFM;
    static constexpr const char* kWrong = "not a model handle";
    static bool takes(Kind k) { return k == Kind::Aerodyne || k == Kind::Helicopter; }
    static Object* object(const void* h) { return static_cast<const ModelHandle*>(h)->model; }
};
template <>
struct Handled<TobrinHelicopter> {
    using Object = AIHelicopterFM;
    static constexpr const char* kWrong = "not a helicopter handle";
    static bool takes(Kind k) { return k == Kind::Helicopter; }
    static Object* object(const void* h) { return static_cast<const ModelHandle*>(h)->heli; }
};
template <>
struct Handled<TobrinHelicopterFleet> {
    using Object = HelicopterFleet;
    static constexpr const char* kWrong = "not a helicopter fleet handle";
    static bool takes(Kind k) { return k == Kind::HelicopterFleet; }
    static Object* object(const void* h) { return static_cast<const FleetHandle<Object>*>(h)->fleet; }
};
template <>
struct Handled<TobrinAerodyneFleet> {
    using Object = AerodyneFleet;
    static constexpr const char* kWrong = "not an aerodyne fleet handle";
    static bool takes(Kind k) { return k == Kind::AerodyneFleet; }
    static Object* object(const void* h) { return static_cast<const FleetHandle<Object>*>(h)->fleet; }
};
template <>
struct Handled<TobrinHelicopterPilot> {
    using Object = HelicopterPilot;
    static constexpr const char* kWrong = "not a helicopter pilot handle";
    static bool takes(Kind k) { return k == Kind::HelicopterPilot; }
    static Object* object(const void* h) { return static_cast<const PilotHandle<Object>*>(h)->pilot; }
};
template <>
struct Handled<TobrinTaxiPilot> {
    using Object = TaxiPilot;
    static constexpr const char* kWrong = "not a taxi pilot handle";
    static bool takes(Kind k) { return k == Kind::TaxiPilot; }
    static Object* object(const void* h) { return static_cast<const PilotHandle<Object>*>(h)->pilot; }
};
template <>
struct Handled<TobrinAtmosphere> {
    using Object = Weather::StandardAtmosphere;
    static constexpr const char* kWrong = "not an atmosphere handle";
    static bool takes(Kind k) { return k == Kind::Atmosphere; }
    static Object* object(const void* h) { return static_cast<const AtmosphereHandle*>(h)->atmosphere; }
};

// Whether a handle is one of the kinds H takes; records the failure if not.
template <class H>
bool valid(const H* handle) {
    if (!handle) {
        fail(TOBRIN_ERROR_NULL, "handle is NULL");
        return false;
    }
    if (!Handled<H>::takes(kindOf(handle))) {
        fail(TOBRIN_ERROR_INVALID, Handled<H>::kWrong);
        return false;
    }
    return true;
}

// The C++ object behind a handle, or null (the failure recorded).
template <class H>
auto cpp(H* handle) {
    using Object = typename Handled<std::remove_const_t<H>>::Object;
    using Result = std::conditional_t<std::is_const<H>::value, const Object*, Object*>;
    return valid(handle) ? static_cast<Result>(Handled<std::remove_const_t<H>>::object(handle)) : Result(nullptr);
}

// The handle structs behind checked handles (call valid first).
ModelHandle* modelHandle(const void* h) { return const_cast<ModelHandle*>(static_cast<const ModelHandle*>(h)); }
AtmosphereHandle* atmosphereHandle(const void* h) {
    return const_cast<AtmosphereHandle*>(static_cast<const AtmosphereHandle*>(h));
}
template <class Fleet>
FleetHandle<Fleet>* fleetHandle(const void* h) {
    return const_cast<FleetHandle<Fleet>*>(static_cast<const FleetHandle<Fleet>*>(h));
}

TobrinAerodyne* asAerodyne(ModelHandle* h) { return reinterpret_cast<TobrinAerodyne*>(h); }
TobrinHelicopter* asHelicopter(ModelHandle* h) { return reinterpret_cast<TobrinHelicopter*>(h); }

// A model handle that owns its model (the model is deleted if the handle
// cannot be made).
ModelHandle* ownedHandle(AIAerodyneFM* model, AIHelicopterFM* heli) {
    std::unique_ptr<AIAerodyneFM> owner(model);
    ModelHandle* h = new ModelHandle{heli ? Kind::Helicopter : Kind::Aerodyne, true, model, heli, nullptr};
    owner.release();
    return h;
}

void setAir(ModelHandle& h, AtmosphereHandle* air) {
    if (air)
        air->readers.fetch_add(1);
    if (h.air)
        h.air->readers.fetch_sub(1);
    h.air = air;
}

// Destroys an owned model handle of a kind H takes; a fleet's aircraft and
// a handle of another kind are refused, untouched.
template <class H>
void destroyModel(H* handle) {
    if (!handle)
        return;
    if (!valid(handle))
        return;
    ModelHandle* h = modelHandle(handle);
    if (!h->owned) {
        fail(TOBRIN_ERROR_INVALID, "a fleet's aircraft is destroyed with its fleet");
        return;
    }
    setAir(*h, nullptr);
    h->kind = Kind::Gone;
    delete h->model;  // virtual: a helicopter goes whole
    delete h;
}

// A pilot made by a create function, and its destroy (a fleet's pilot and a
// handle of another kind are refused, untouched).
template <class Pilot>
PilotHandle<Pilot>* ownedPilot(Kind kind) {
    std::unique_ptr<Pilot> pilot(new Pilot());
    PilotHandle<Pilot>* h = new PilotHandle<Pilot>{kind, true, pilot.get()};
    pilot.release();
    return h;
}

template <class H>
void destroyPilot(H* handle) {
    using Pilot = typename Handled<H>::Object;
    if (!handle || !valid(handle))
        return;
    auto* h = const_cast<PilotHandle<Pilot>*>(static_cast<const PilotHandle<Pilot>*>(static_cast<const void*>(handle)));
    if (!h->owned) {
        fail(TOBRIN_ERROR_INVALID, "a fleet's pilot is destroyed with its fleet");
        return;
    }
    h->kind = Kind::Gone;
    delete h->pilot;
    delete h;
}

// The built-in atmosphere's handle: not owned, never destroyed.
AtmosphereHandle* builtInHandle();

// An operation on a model: checks the handle (and any vectors the caller
// names non-null), then runs guarded.
template <class H, class F>
TobrinStatus call(H* model, F&& f, std::initializer_list<const void*> pointers = {}) noexcept {
    auto* object = cpp(model);
    if (!object)
        return lastStatus;
    for (const void* p : pointers)
        if (!p)
            return fail(TOBRIN_ERROR_NULL, "vector argument is NULL");
    return guarded([&] { f(*object); });
}

// A getter of one number: fallback for a NULL handle or one of another kind.
template <class R, class H, class F>
R get(const H* model, R fallback, F&& f) noexcept {
    const auto* object = cpp(model);
    if (!object)
        return fallback;
    R r = fallback;
    guarded([&] { r = f(*object); });
    return r;
}

// Aircraft i of a fleet as a handle, or null (with the failure recorded).
template <class H>
ModelHandle* fleetModel(H* fleet, size_t i) {
    using Fleet = typename Handled<H>::Object;
    if (!valid(fleet))
        return nullptr;
    FleetHandle<Fleet>* f = fleetHandle<Fleet>(fleet);
    if (i >= f->fleet->size()) {
        fail(TOBRIN_ERROR_INVALID, "no aircraft with that index");
        return nullptr;
    }
    return &f->models[i];
}

template <class Fleet>
FleetHandle<Fleet>* newFleet(Kind kind, Fleet* made) {
    std::unique_ptr<Fleet> fleet(made);
    const std::size_t n = fleet->size();
    std::unique_ptr<ModelHandle[]> models(new ModelHandle[n]);
    for (std::size_t i = 0; i < n; ++i) {
        AIAerodyneFM& m = fleet->model(i);
        AIHelicopterFM* heli = dynamic_cast<AIHelicopterFM*>(&m);
        models[i] = ModelHandle{heli ? Kind::Helicopter : Kind::Aerodyne, false, &m, heli, nullptr};
    }
    FleetHandle<Fleet>* h = new FleetHandle<Fleet>{kind, fleet.get(), models.get(), nullptr};
    fleet.release();
    models.release();
    return h;
}

template <class H>
void destroyFleet(H* handle) {
    using Fleet = typename Handled<H>::Object;
    if (!handle || !valid(handle))
        return;
    FleetHandle<Fleet>* h = fleetHandle<Fleet>(handle);
    for (std::size_t i = 0; i < h->fleet->size(); ++i) {
        setAir(h->models[i], nullptr);
        h->models[i].kind = Kind::Gone;
    }
    if (h->pilots)
        for (std::size_t i = 0; i < h->fleet->size(); ++i)
            h->pilots[i].kind = Kind::Gone;
    h->kind = Kind::Gone;
    delete[] h->pilots;
    delete[] h->models;
    delete h->fleet;
    delete h;
}

// Aircraft i's pilot of a fleet as a handle, or null (the failure recorded).
// The handles are made the first time a host asks for one of the fleet's.
template <class H>
auto* fleetPilot(H* fleet, size_t i, Kind kind) {
    using Fleet = typename Handled<H>::Object;
    using Pilot = typename FleetHandle<Fleet>::Pilot;
    PilotHandle<Pilot>* none = nullptr;
    if (!valid(fleet))
        return none;
    FleetHandle<Fleet>* f = fleetHandle<Fleet>(fleet);
    if (i >= f->fleet->size()) {
        fail(TOBRIN_ERROR_INVALID, "aircraft index out of range");
        return none;
    }
    if (!f->pilots && guarded([&] {
            f->pilots = new PilotHandle<Pilot>[f->fleet->size()];
            for (std::size_t k = 0; k < f->fleet->size(); ++k)
                f->pilots[k] = PilotHandle<Pilot>{Kind::Gone, false, nullptr};
        }) != TOBRIN_OK)
        return none;
    f->pilots[i] = PilotHandle<Pilot>{kind, false, &f->fleet->pilot(i)};
    return &f->pilots[i];
}

// The models' built-in atmosphere, which is a standard one.
Weather::StandardAtmosphere& builtInAtmosphere() {
    return *static_cast<Weather::StandardAtmosphere*>(Karvex::defaultAtmosphere());
}

AtmosphereHandle* builtInHandle() {
    static AtmosphereHandle handle{Kind::Atmosphere, false, {0}, &builtInAtmosphere()};
    return &handle;
}

}  // namespace

extern "C" {

const char* tobrin_last_error(void) { return lastMessage; }
TobrinStatus tobrin_last_status(void) { return lastStatus; }
void tobrin_clear_error(void) {
    lastStatus = TOBRIN_OK;
    lastMessage[0] = '\0';
}

const char* tobrin_status_string(TobrinStatus status) {
    switch (status) {
        case TOBRIN_OK:
            return "ok";
        case TOBRIN_ERROR_NULL:
            return "null pointer";
        case TOBRIN_ERROR_INVALID:
            return "invalid argument";
        case TOBRIN_ERROR_NO_MEMORY:
            return "out of memory";
        case TOBRIN_ERROR_INTERNAL:
            return "internal error";
    }
    return "unknown status";
}

TobrinStatus tobrin_aerodyne_init_defaults(TobrinAerodyneInit* init) {
    if (!init)
        return fail(TOBRIN_ERROR_NULL, "record is NULL");
    return guarded([&] { fromCpp(AIAerodyneInit(), *init); });
}

TobrinStatus tobrin_helicopter_init_defaults(TobrinHelicopterInit* init) {
    if (!init)
        return fail(TOBRIN_ERROR_NULL, "record is NULL");
    return guarded([&] { fromCpp(AIHelicopterInit(), *init); });
}

// ---- handles

TobrinStatus tobrin_aerodyne_create(const TobrinAerodyneInit* init, double step, TobrinAerodyne** out) {
    if (!out)
        return fail(TOBRIN_ERROR_NULL, "output pointer is NULL");
    *out = nullptr;
    return guarded([&] {
        *out = asAerodyne(ownedHandle(new AIAerodyneFM(init ? toCpp(*init) : AIAerodyneInit(), step), nullptr));
    });
}

// A copy keeps its source's atmosphere, and so reads the same handle's.
ModelHandle* copyOf(const ModelHandle& source) {
    ModelHandle* h = nullptr;
    if (source.heli) {
        AIHelicopterFM* copy = new AIHelicopterFM(*source.heli);
        h = ownedHandle(copy, copy);
    } else {
        h = ownedHandle(new AIAerodyneFM(*source.model), nullptr);
    }
    setAir(*h, source.air);
    return h;
}

TobrinStatus tobrin_aerodyne_copy(const TobrinAerodyne* model, TobrinAerodyne** out) {
    if (!out)
        return fail(TOBRIN_ERROR_NULL, "output pointer is NULL");
    *out = nullptr;
    return call(model, [&](const AIAerodyneFM&) { *out = asAerodyne(copyOf(*modelHandle(model))); });
}

void tobrin_aerodyne_destroy(TobrinAerodyne* model) { destroyModel(model); }

TobrinStatus tobrin_aerodyne_reinit(TobrinAerodyne* model, const TobrinAerodyneInit* init) {
    if (!init)
        return fail(TOBRIN_ERROR_NULL, "record is NULL");
    if (valid(model) && kindOf(model) == Kind::Helicopter)
        return fail(TOBRIN_ERROR_INVALID, "a helicopter takes tobrin_helicopter_reinit");
    return call(model, [&](AIAerodyneFM& m) { m.init(toCpp(*init)); });
}

TobrinStatus tobrin_helicopter_create(const TobrinHelicopterInit* init, TobrinHelicopter** out) {
    if (!out)
        return fail(TOBRIN_ERROR_NULL, "output pointer is NULL");
    *out = nullptr;
    return guarded([&] {
        AIHelicopterFM* h = init ? new AIHelicopterFM(toCpp(*init)) : new AIHelicopterFM();
        *out = asHelicopter(ownedHandle(h, h));
    });
}

TobrinStatus tobrin_helicopter_copy(const TobrinHelicopter* model, TobrinHelicopter** out) {
    if (!out)
        return fail(TOBRIN_ERROR_NULL, "output pointer is NULL");
    *out = nullptr;
    return call(model, [&](const AIHelicopterFM&) { *out = asHelicopter(copyOf(*modelHandle(model))); });
}

void tobrin_helicopter_destroy(TobrinHelicopter* model) { destroyModel(model); }

TobrinStatus tobrin_helicopter_reinit(TobrinHelicopter* model, const TobrinHelicopterInit* init) {
    if (!init)
        return fail(TOBRIN_ERROR_NULL, "record is NULL");
    return call(model, [&](AIHelicopterFM& m) { m.init(toCpp(*init)); });
}

// The conversions take NULL quietly (documented); a handle of another kind
// gives NULL with TOBRIN_ERROR_INVALID.
TobrinAerodyne* tobrin_helicopter_as_aerodyne(TobrinHelicopter* model) {
    return model && valid(model) ? asAerodyne(modelHandle(model)) : nullptr;
}

const TobrinAerodyne* tobrin_helicopter_as_const_aerodyne(const TobrinHelicopter* model) {
    return tobrin_helicopter_as_aerodyne(const_cast<TobrinHelicopter*>(model));
}

TobrinHelicopter* tobrin_aerodyne_as_helicopter(TobrinAerodyne* model) {
    if (!model || !valid(model))
        return nullptr;
    return kindOf(model) == Kind::Helicopter ? asHelicopter(modelHandle(model)) : nullptr;
}

// ---- the atmosphere a model reads

TobrinStatus tobrin_aerodyne_set_atmosphere(TobrinAerodyne* model, TobrinAtmosphere* atmosphere) {
    if (!valid(model))
        return lastStatus;
    if (!valid(atmosphere))
        return lastStatus;
    ModelHandle& h = *modelHandle(model);
    AtmosphereHandle* air = atmosphereHandle(atmosphere);
    if (h.heli)
        h.heli->setAtmosphere(air->atmosphere);
    else
        h.model->setAtmosphere(air->atmosphere);
    setAir(h, air->owned ? air : nullptr);
    return TOBRIN_OK;
}

TobrinAtmosphere* tobrin_aerodyne_get_atmosphere(const TobrinAerodyne* model) {
    if (!valid(model))
        return nullptr;
    const ModelHandle& h = *modelHandle(model);
    const Weather::IAtmosphere* read = h.model->getAtmosphere();
    if (h.air && h.air->atmosphere == read)
        return reinterpret_cast<TobrinAtmosphere*>(h.air);
    if (read == Karvex::defaultAtmosphere())
        return reinterpret_cast<TobrinAtmosphere*>(builtInHandle());
    fail(TOBRIN_ERROR_INVALID, "the model reads an atmosphere set outside the C interface");
    return nullptr;
}

// ---- placement

TobrinStatus tobrin_aerodyne_set_position_state(TobrinAerodyne* model, const double pos[3], const double vel[3],
                                                float yaw, float pitch, float roll) {
    return call(model, [&](AIAerodyneFM& m) { m.setPositionState(vec(pos), vec(vel), yaw, pitch, roll); }, {pos, vel});
}

TobrinStatus tobrin_aerodyne_init_air_start(TobrinAerodyne* model, const double pos[3], const double vel[3], float yaw,
                                            float pitch, float roll) {
    return call(model, [&](AIAerodyneFM& m) { m.initAirStart(vec(pos), vec(vel), yaw, pitch, roll); }, {pos, vel});
}

TobrinStatus tobrin_aerodyne_init_hot_start(TobrinAerodyne* model, const double pos[3], float yaw,
                                            const double vel[3]) {
    return call(model, [&](AIAerodyneFM& m) { m.initHotStart(vec(pos), yaw, vec(vel)); }, {pos, vel});
}

TobrinStatus tobrin_aerodyne_init_cold_start(TobrinAerodyne* model, const double pos[3], float yaw,
                                             const double vel[3]) {
    return call(model, [&](AIAerodyneFM& m) { m.initColdStart(vec(pos), yaw, vec(vel)); }, {pos, vel});
}

// ---- ground, damage, power

TobrinStatus tobrin_aerodyne_set_surface_prop(TobrinAerodyne* model, double height, const double normal[3],
                                              const double velocity[3], const double centre_w[3],
                                              float surface_yaw_rate, float surface_yaw) {
    return call(model,
                [&](AIAerodyneFM& m) {
                    m.setSurfaceProp(height, vec(normal), vec(velocity), vec(centre_w), surface_yaw_rate, surface_yaw);
                },
                {normal, velocity, centre_w});
}

TobrinStatus tobrin_aerodyne_set_structure_if(TobrinAerodyne* model, int element, double integrity) {
    return call(model, [&](AIAerodyneFM& m) { m.setStructureIF(element, integrity); });
}

TobrinStatus tobrin_aerodyne_start(TobrinAerodyne* model) {
    return call(model, [](AIAerodyneFM& m) { m.start(); });
}

TobrinStatus tobrin_aerodyne_stop(TobrinAerodyne* model) {
    return call(model, [](AIAerodyneFM& m) { m.stop(); });
}

// ---- freeze, load, controls

TobrinStatus tobrin_aerodyne_set_freeze(TobrinAerodyne* model, int state) {
    // The enum has three values; any other would be undefined in C++.
    if (state < TOBRIN_FREEZE_NONE || state > TOBRIN_FREEZE_ALL)
        return fail(TOBRIN_ERROR_INVALID, "freeze state must be 0, 1 or 2");
    return call(model, [&](AIAerodyneFM& m) { m.setFreeze(static_cast<Karvex::Tobrin::AIFreezeState>(state)); });
}

int tobrin_aerodyne_get_freeze(const TobrinAerodyne* model) {
    return get(model, 0, [](const AIAerodyneFM& m) { return static_cast<int>(m.getFreeze()); });
}

TobrinStatus tobrin_aerodyne_set_payload(TobrinAerodyne* model, double mass, const double point_l[3]) {
    return call(model, [&](AIAerodyneFM& m) { m.setPayload(mass, vec(point_l)); }, {point_l});
}

TobrinStatus tobrin_aerodyne_set_fuel(TobrinAerodyne* model, double fuel) {
    return call(model, [&](AIAerodyneFM& m) { m.setFuel(fuel); });
}
double tobrin_aerodyne_get_fuel(const TobrinAerodyne* model) {
    return get(model, 0.0, [](const AIAerodyneFM& m) { return m.getFuel(); });
}
TobrinStatus tobrin_aerodyne_set_stick_x(TobrinAerodyne* model, double x) {
    return call(model, [&](AIAerodyneFM& m) { m.setStickX(x); });
}
TobrinStatus tobrin_aerodyne_set_stick_z(TobrinAerodyne* model, double z) {
    return call(model, [&](AIAerodyneFM& m) { m.setStickZ(z); });
}
TobrinStatus tobrin_aerodyne_set_rudder(TobrinAerodyne* model, double r) {
    return call(model, [&](AIAerodyneFM& m) { m.setRudder(r); });
}
TobrinStatus tobrin_aerodyne_set_throttle(TobrinAerodyne* model, double t) {
    return call(model, [&](AIAerodyneFM& m) { m.setThrottle(t); });
}
TobrinStatus tobrin_aerodyne_set_wheel_brake(TobrinAerodyne* model, int on) {
    return call(model, [&](AIAerodyneFM& m) { m.setWheelBrakeOnOff(on != 0); });
}

TobrinStatus tobrin_aerodyne_set_steering(TobrinAerodyne* model, double s) {
    return call(model, [&](AIAerodyneFM& m) { m.setSteering(s); });
}

TobrinStatus tobrin_aerodyne_simulate(TobrinAerodyne* model, double dt) {
    return call(model, [&](AIAerodyneFM& m) { m.simulate(dt); });
}

// ---- read-back

#define TOBRIN_C_VECTOR_GETTER(name, expr)                                            \
    TobrinStatus tobrin_aerodyne_##name(const TobrinAerodyne* model, double out[3]) { \
        return call(model, [&](const AIAerodyneFM& m) { put(m.expr, out); }, {out});  \
    }
TOBRIN_C_VECTOR_GETTER(get_position, getPosition())
TOBRIN_C_VECTOR_GETTER(get_time_position, getTimePosition())
TOBRIN_C_VECTOR_GETTER(get_velocity_w, getVelocity_w())
TOBRIN_C_VECTOR_GETTER(get_velocity_l, getVelocity_l())
TOBRIN_C_VECTOR_GETTER(get_rotate_speed_w, getRotateSpeed_w())
TOBRIN_C_VECTOR_GETTER(get_rotate_speed_l, getRotateSpeed_l())
TOBRIN_C_VECTOR_GETTER(calc_g_factor, calcGFactor())
#undef TOBRIN_C_VECTOR_GETTER

TobrinStatus tobrin_aerodyne_get_orientation(const TobrinAerodyne* model, float out[3][3]) {
    return call(model,
                [&](const AIAerodyneFM& m) {
                    const Math::Matrix<3, float> o = m.getOrientation();
                    for (int i = 0; i < 3; ++i)
                        for (int j = 0; j < 3; ++j)
                            out[i][j] = o[i][j];
                },
                {out});
}

#define TOBRIN_C_GETTER(type, Handle, name, expr)                              \
    type name(const Handle* model) {                                           \
        return get(model, type(), [](const auto& m) { return type(m.expr); }); \
    }
TOBRIN_C_GETTER(double, TobrinAerodyne, tobrin_aerodyne_get_yaw, getYaw())
TOBRIN_C_GETTER(double, TobrinAerodyne, tobrin_aerodyne_get_pitch, getPitch())
TOBRIN_C_GETTER(double, TobrinAerodyne, tobrin_aerodyne_get_roll, getRoll())
TOBRIN_C_GETTER(double, TobrinAerodyne, tobrin_aerodyne_get_stick_x_pos, getStickXPos())
TOBRIN_C_GETTER(double, TobrinAerodyne, tobrin_aerodyne_get_stick_z_pos, getStickZPos())
TOBRIN_C_GETTER(double, TobrinAerodyne, tobrin_aerodyne_get_rudder_pos, getRudderPos())
TOBRIN_C_GETTER(double, TobrinAerodyne, tobrin_aerodyne_get_throttle_pos, getThrottlePos())
TOBRIN_C_GETTER(double, TobrinAerodyne, tobrin_aerodyne_get_support_gear_post_relative_yaw,
                getSupportGearPostRelativeYaw())
TOBRIN_C_GETTER(int, TobrinAerodyne, tobrin_aerodyne_is_ground_mobility, isGroundMobility())
TOBRIN_C_GETTER(double, TobrinAerodyne, tobrin_aerodyne_get_steering, getSteering())
TOBRIN_C_GETTER(double, TobrinAerodyne, tobrin_aerodyne_get_steering_pos, getSteeringPos())
TOBRIN_C_GETTER(int, TobrinHelicopter, tobrin_helicopter_get_rotor_fixed, getRotorFixed())
TOBRIN_C_GETTER(int, TobrinHelicopter, tobrin_helicopter_get_pedal_fade, getPedalFade())
TOBRIN_C_GETTER(double, TobrinHelicopter, tobrin_helicopter_get_rotor_rpm, getRotorRPM())
TOBRIN_C_GETTER(double, TobrinHelicopter, tobrin_helicopter_get_rotor_relative_rpm, getRotorRelativeRPM())
TOBRIN_C_GETTER(double, TobrinHelicopter, tobrin_helicopter_get_rotor_phase, getRotorPhase())
TOBRIN_C_GETTER(double, TobrinHelicopter, tobrin_helicopter_get_flow_velocity, getFlowVelocity())
TOBRIN_C_GETTER(int, TobrinHelicopter, tobrin_helicopter_get_elec_power, getElecPower())
TOBRIN_C_GETTER(unsigned, TobrinHelicopter, tobrin_helicopter_get_engines_num, getEnginesNum())
TOBRIN_C_GETTER(unsigned, TobrinHelicopter, tobrin_helicopter_get_engines_safe_num, getEnginesSafeNum())
TOBRIN_C_GETTER(double, TobrinHelicopter, tobrin_helicopter_get_apu_rpm_delay, getAPU_RPM_Delay())
TOBRIN_C_GETTER(double, TobrinHelicopter, tobrin_helicopter_get_rotor_if, getRotorIF())
TOBRIN_C_GETTER(int, TobrinHelicopter, tobrin_helicopter_get_tail_broken, getTailBroken())
TOBRIN_C_GETTER(double, TobrinHelicopter, tobrin_helicopter_get_rotor_thrust, getRotorThrust())
TOBRIN_C_GETTER(int, TobrinHelicopter, tobrin_helicopter_is_starting, isStarting())
TOBRIN_C_GETTER(int, TobrinHelicopter, tobrin_helicopter_get_apu_on, getAPUOn())
TOBRIN_C_GETTER(double, TobrinHelicopter, tobrin_helicopter_get_apu_relative_rpm, getAPURelativeRPM())
#undef TOBRIN_C_GETTER

// The angle cache makes these two non-const in C++.
double tobrin_aerodyne_get_common_aoa(TobrinAerodyne* model) {
    return get(static_cast<const TobrinAerodyne*>(model), 0.0,
               [&](const AIAerodyneFM&) { return modelHandle(model)->model->getCommonAoA(); });
}
double tobrin_aerodyne_get_common_aos(TobrinAerodyne* model) {
    return get(static_cast<const TobrinAerodyne*>(model), 0.0,
               [&](const AIAerodyneFM&) { return modelHandle(model)->model->getCommonAoS(); });
}

double tobrin_aerodyne_get_engine_relative_rpm(const TobrinAerodyne* model, int engine) {
    return get(model, 0.0, [&](const AIAerodyneFM& m) { return m.getEngineRelativeRPM(engine); });
}
double tobrin_aerodyne_get_strut_compression(const TobrinAerodyne* model, int gear) {
    return get(model, 0.0, [&](const AIAerodyneFM& m) { return m.getStrutCompression(gear); });
}
double tobrin_aerodyne_get_wheel_rotation_phase(const TobrinAerodyne* model, int gear) {
    return get(model, 0.0, [&](const AIAerodyneFM& m) { return m.getWheelRotationPhase(gear); });
}

// ---- read-outs

TobrinStatus tobrin_aerodyne_get_gear_post(const TobrinAerodyne* model, int index, TobrinGearPostState* out) {
    return call(model,
                [&](const AIAerodyneFM& m) {
                    *out = TobrinGearPostState();
                    const Karvex::Tobrin::AIGearPost* g = m.getGearPost(index);
                    if (!g)
                        return;
                    out->present = 1;
                    tobrin_c::fillGearPost(*g, *out);
                },
                {out});
}

TobrinStatus tobrin_aerodyne_get_last_force_w(const TobrinAerodyne* model, double out[3]) {
    return call(model, [&](const AIAerodyneFM& m) { put(m.getDynamicBody()->getLastForce_w(), out); }, {out});
}

TobrinStatus tobrin_aerodyne_get_last_moment_l(const TobrinAerodyne* model, double out[3]) {
    return call(model, [&](const AIAerodyneFM& m) { put(m.getDynamicBody()->getLastMoment_l(), out); }, {out});
}

double tobrin_aerodyne_get_mass(const TobrinAerodyne* model) {
    return get(model, 0.0, [](const AIAerodyneFM& m) { return m.getDynamicBody()->mass; });
}

TobrinStatus tobrin_helicopter_get_rotor(const TobrinHelicopter* model, TobrinRotorState* out) {
    return call(model,
                [&](const AIHelicopterFM& m) {
                    tobrin_c::fillRotor(*m.getRotor(), *out);
                },
                {out});
}

TobrinStatus tobrin_helicopter_get_engine(const TobrinHelicopter* model, int index, TobrinEngineState* out) {
    return call(model,
                [&](const AIHelicopterFM& m) {
                    *out = TobrinEngineState();
                    const Karvex::Tobrin::AITurboshaft* e = m.getEngine(index);
                    if (!e)
                        return;
                    out->present = 1;
                    tobrin_c::fillEngine(*e, *out);
                },
                {out});
}

TobrinStatus tobrin_helicopter_get_airframe(const TobrinHelicopter* model, TobrinAirframeState* out) {
    return call(model,
                [&](const AIHelicopterFM& m) {
                    tobrin_c::fillAirframe(*m.getAirframe(), *out);
                },
                {out});
}

TobrinStatus tobrin_helicopter_set_rotor_fixed(TobrinHelicopter* model, int fixed) {
    return call(model, [&](AIHelicopterFM& m) { m.setRotorFixed(fixed != 0); });
}
TobrinStatus tobrin_helicopter_set_pedal_fade(TobrinHelicopter* model, int on) {
    return call(model, [&](AIHelicopterFM& m) { m.setPedalFade(on != 0); });
}

// ---- the built-in atmosphere

// A value that is not finite would reach every model: refused, nothing changes.
TobrinStatus tobrin_atmosphere_set_temperature_offset(double kelvin) {
    if (!builtInAtmosphere().setTemperatureOffset(kelvin))
        return fail(TOBRIN_ERROR_INVALID, "temperature offset is not finite");
    return TOBRIN_OK;
}

TobrinStatus tobrin_atmosphere_set_wind(const double wind_w[3]) {
    if (!wind_w)
        return fail(TOBRIN_ERROR_NULL, "vector argument is NULL");
    if (!builtInAtmosphere().setWind(vec(wind_w)))
        return fail(TOBRIN_ERROR_INVALID, "wind is not finite");
    return TOBRIN_OK;
}

TobrinStatus tobrin_atmosphere_set_wind_profile(const double wind_w[3], double reference_height, double exponent) {
    if (!wind_w)
        return fail(TOBRIN_ERROR_NULL, "vector argument is NULL");
    if (!builtInAtmosphere().setWindProfile(vec(wind_w), reference_height, exponent))
        return fail(TOBRIN_ERROR_INVALID, "wind profile is not finite");
    return TOBRIN_OK;
}

TobrinStatus tobrin_atmosphere_get_air_state(const double point_w[3], double* pressure, double* temperature,
                                             double* sound_speed, double* density) {
    if (!point_w)
        return fail(TOBRIN_ERROR_NULL, "vector argument is NULL");
    double p = 0.0, t = 0.0, c = 0.0, rho = 0.0;
    builtInAtmosphere().getAirState(vec(point_w), &p, &t, &c, &rho);
    if (pressure)
        *pressure = p;
    if (temperature)
        *temperature = t;
    if (sound_speed)
        *sound_speed = c;
    if (density)
        *density = rho;
    return TOBRIN_OK;
}

// ---- atmospheres of their own

TobrinStatus tobrin_atmosphere_create(TobrinAtmosphere** out) {
    if (!out)
        return fail(TOBRIN_ERROR_NULL, "output pointer is NULL");
    *out = nullptr;
    return guarded([&] {
        std::unique_ptr<Weather::StandardAtmosphere> air(new Weather::StandardAtmosphere());
        *out = reinterpret_cast<TobrinAtmosphere*>(new AtmosphereHandle{Kind::Atmosphere, true, {0}, air.get()});
        air.release();
    });
}

void tobrin_atmosphere_destroy(TobrinAtmosphere* atmosphere) {
    if (!atmosphere || !valid(atmosphere))
        return;
    AtmosphereHandle* h = atmosphereHandle(atmosphere);
    if (!h->owned) {
        fail(TOBRIN_ERROR_INVALID, "the built-in atmosphere lives as long as the program");
        return;
    }
    if (h->readers.load() != 0) {
        fail(TOBRIN_ERROR_INVALID, "atmosphere still read by a model: point it elsewhere or destroy it first");
        return;
    }
    h->kind = Kind::Gone;
    delete h->atmosphere;
    delete h;
}

TobrinAtmosphere* tobrin_atmosphere_builtin(void) { return reinterpret_cast<TobrinAtmosphere*>(builtInHandle()); }

// As the built-in atmosphere's setters: a NaN or an infinity is refused and
// changes nothing, the rest is limited (StandardAtmosphere's bounds).
TobrinStatus tobrin_atmosphere_set_temperature_offset_of(TobrinAtmosphere* atmosphere, double kelvin) {
    return call(atmosphere, [&](Weather::StandardAtmosphere& a) {
        if (!a.setTemperatureOffset(kelvin))
            throw std::invalid_argument("temperature offset is not finite");
    });
}

TobrinStatus tobrin_atmosphere_set_wind_of(TobrinAtmosphere* atmosphere, const double wind_w[3]) {
    return call(
        atmosphere,
        [&](Weather::StandardAtmosphere& a) {
            if (!a.setWind(vec(wind_w)))
                throw std::invalid_argument("wind is not finite");
        },
        {wind_w});
}

TobrinStatus tobrin_atmosphere_set_wind_profile_of(TobrinAtmosphere* atmosphere, const double wind_w[3],
                                                   double reference_height, double exponent) {
    return call(
        atmosphere,
        [&](Weather::StandardAtmosphere& a) {
            if (!a.setWindProfile(vec(wind_w), reference_height, exponent))
                throw std::invalid_argument("wind profile is not finite");
        },
        {wind_w});
}

TobrinStatus tobrin_atmosphere_get_air_state_of(const TobrinAtmosphere* atmosphere, const double point_w[3],
                                                double* pressure, double* temperature, double* sound_speed,
                                                double* density) {
    return call(
        atmosphere,
        [&](const Weather::StandardAtmosphere& a) {
            double p = 0.0, t = 0.0, c = 0.0, rho = 0.0;
            a.getAirState(vec(point_w), &p, &t, &c, &rho);
            if (pressure)
                *pressure = p;
            if (temperature)
                *temperature = t;
            if (sound_speed)
                *sound_speed = c;
            if (density)
                *density = rho;
        },
        {point_w});
}

// ---- fleets

TobrinStatus tobrin_helicopter_fleet_create(size_t n, const TobrinHelicopterInit* init, TobrinHelicopterFleet** out) {
    if (!out)
        return fail(TOBRIN_ERROR_NULL, "output pointer is NULL");
    *out = nullptr;
    return guarded([&] {
        *out = reinterpret_cast<TobrinHelicopterFleet*>(
            newFleet(Kind::HelicopterFleet, new HelicopterFleet(n, init ? toCpp(*init) : AIHelicopterInit())));
    });
}

TobrinStatus tobrin_aerodyne_fleet_create(size_t n, const TobrinAerodyneInit* init, double step,
                                          TobrinAerodyneFleet** out) {
    if (!out)
        return fail(TOBRIN_ERROR_NULL, "output pointer is NULL");
    *out = nullptr;
    return guarded([&] {
        *out = reinterpret_cast<TobrinAerodyneFleet*>(
            newFleet(Kind::AerodyneFleet, new AerodyneFleet(n, init ? toCpp(*init) : AIAerodyneInit(), step)));
    });
}

void tobrin_helicopter_fleet_destroy(TobrinHelicopterFleet* fleet) { destroyFleet(fleet); }
void tobrin_aerodyne_fleet_destroy(TobrinAerodyneFleet* fleet) { destroyFleet(fleet); }

TobrinHelicopter* tobrin_helicopter_fleet_model(TobrinHelicopterFleet* fleet, size_t i) {
    ModelHandle* h = fleetModel(fleet, i);
    return h ? asHelicopter(h) : nullptr;
}

TobrinAerodyne* tobrin_aerodyne_fleet_model(TobrinAerodyneFleet* fleet, size_t i) {
    ModelHandle* h = fleetModel(fleet, i);
    return h ? asAerodyne(h) : nullptr;
}

// The calls both fleets share, forwarded to ModelFleet's; they throw
// std::system_error (threads that cannot be started), mapped as anything
// else, and std::logic_error for a call while another runs on the fleet
// (TOBRIN_ERROR_INVALID).
static_assert(TOBRIN_MAX_THREADS == Karvex::Tobrin::HelicopterFleet::kMaxThreads, "the C cap is the library's");
#define TOBRIN_C_STRING_(x) #x
#define TOBRIN_C_STRING(x) TOBRIN_C_STRING_(x)
#define TOBRIN_C_FLEET_CALLS(kind, Fleet)                                                                         \
    size_t tobrin_##kind##_fleet_size(const Fleet* fleet) {                                                       \
        return get(fleet, size_t(0), [](const auto& f) { return f.size(); });                                     \
    }                                                                                                             \
    TobrinStatus tobrin_##kind##_fleet_set_fuel(Fleet* fleet, const double* fuel) {                               \
        return call(fleet, [&](auto& f) { f.setFuel(fuel); });                                                    \
    }                                                                                                             \
    TobrinStatus tobrin_##kind##_fleet_init_hot_start(Fleet* fleet, const double* positions, const double* yaws,  \
                                                      const double* velocities) {                                 \
        return call(fleet, [&](auto& f) { f.initHotStart(positions, yaws, velocities); });                        \
    }                                                                                                             \
    TobrinStatus tobrin_##kind##_fleet_init_cold_start(Fleet* fleet, const double* positions, const double* yaws, \
                                                       const double* velocities) {                                \
        return call(fleet, [&](auto& f) { f.initColdStart(positions, yaws, velocities); });                       \
    }                                                                                                             \
    TobrinStatus tobrin_##kind##_fleet_set_controls(Fleet* fleet, const double* stick_x, const double* stick_z,   \
                                                    const double* rudder, const double* throttle) {               \
        return call(fleet, [&](auto& f) { f.setControls(stick_x, stick_z, rudder, throttle); });                  \
    }                                                                                                             \
    TobrinStatus tobrin_##kind##_fleet_set_surface(Fleet* fleet, const double* heights, const double* normals,    \
                                                   const double* velocities) {                                    \
        return call(fleet, [&](auto& f) { f.setSurface(heights, normals, velocities); });                         \
    }                                                                                                             \
    TobrinStatus tobrin_##kind##_fleet_simulate(Fleet* fleet, double dt, unsigned threads) {                      \
        if (threads > TOBRIN_MAX_THREADS)                                                                         \
            return fail(TOBRIN_ERROR_INVALID, "threads: more than " TOBRIN_C_STRING(TOBRIN_MAX_THREADS));        \
        return call(fleet, [&](auto& f) { f.simulate(dt, threads); });                                            \
    }                                                                                                             \
    TobrinStatus tobrin_##kind##_fleet_positions(const Fleet* fleet, double* out) {                               \
        return call(fleet, [&](const auto& f) { f.positions(out); }, {out});                                      \
    }                                                                                                             \
    TobrinStatus tobrin_##kind##_fleet_velocities(const Fleet* fleet, double* out) {                              \
        return call(fleet, [&](const auto& f) { f.velocities(out); }, {out});                                     \
    }                                                                                                             \
    TobrinStatus tobrin_##kind##_fleet_attitudes(const Fleet* fleet, double* out) {                               \
        return call(fleet, [&](const auto& f) { f.attitudes(out); }, {out});                                      \
    }
TOBRIN_C_FLEET_CALLS(helicopter, TobrinHelicopterFleet)
TOBRIN_C_FLEET_CALLS(aerodyne, TobrinAerodyneFleet)
#undef TOBRIN_C_FLEET_CALLS
#undef TOBRIN_C_STRING
#undef TOBRIN_C_STRING_

TobrinStatus tobrin_helicopter_fleet_rotor_relative_rpm(const TobrinHelicopterFleet* fleet, double* out) {
    return call(fleet, [&](const Karvex::Tobrin::HelicopterFleet& f) { f.rotorRelativeRPM(out); }, {out});
}

// ---- pilots

TobrinStatus tobrin_helicopter_pilot_create(TobrinHelicopterPilot** out) {
    if (!out)
        return fail(TOBRIN_ERROR_NULL, "output pointer is NULL");
    *out = nullptr;
    return guarded(
        [&] { *out = reinterpret_cast<TobrinHelicopterPilot*>(ownedPilot<HelicopterPilot>(Kind::HelicopterPilot)); });
}

void tobrin_helicopter_pilot_destroy(TobrinHelicopterPilot* pilot) { destroyPilot(pilot); }

TobrinStatus tobrin_helicopter_pilot_take_off(TobrinHelicopterPilot* pilot, double height) {
    return call(pilot, [&](Karvex::Tobrin::HelicopterPilot& p) { p.takeOff(height); });
}

TobrinStatus tobrin_helicopter_pilot_hover(TobrinHelicopterPilot* pilot, const double position[3], double yaw) {
    return call(pilot, [&](Karvex::Tobrin::HelicopterPilot& p) { p.hover(vec(position), yaw); }, {position});
}

TobrinStatus tobrin_helicopter_pilot_fly_to(TobrinHelicopterPilot* pilot, const double position[3], double speed) {
    return call(pilot, [&](Karvex::Tobrin::HelicopterPilot& p) { p.flyTo(vec(position), speed); }, {position});
}

TobrinStatus tobrin_helicopter_pilot_land(TobrinHelicopterPilot* pilot, const double point[3], double yaw,
                                          const double velocity[3]) {
    return call(
        pilot, [&](Karvex::Tobrin::HelicopterPilot& p) { p.land(vec(point), yaw, velocity ? vec(velocity) : tobrin_c::Vec()); },
        {point});
}

TobrinStatus tobrin_helicopter_pilot_stop(TobrinHelicopterPilot* pilot) {
    return call(pilot, [](Karvex::Tobrin::HelicopterPilot& p) { p.stop(); });
}

TobrinStatus tobrin_helicopter_pilot_fly(TobrinHelicopterPilot* pilot, TobrinHelicopter* model, double dt) {
    if (!valid(pilot))
        return lastStatus;
    AIHelicopterFM* m = cpp(model);
    if (!m)
        return lastStatus;
    return call(pilot, [&](Karvex::Tobrin::HelicopterPilot& p) { p.fly(*m, dt); });
}

TobrinPilotMode tobrin_helicopter_pilot_mode(const TobrinHelicopterPilot* pilot) {
    return get(pilot, TOBRIN_PILOT_IDLE,
               [](const Karvex::Tobrin::HelicopterPilot& p) { return TobrinPilotMode(int(p.mode())); });
}

int tobrin_helicopter_pilot_arrived(const TobrinHelicopterPilot* pilot) {
    return get(pilot, 0, [](const Karvex::Tobrin::HelicopterPilot& p) { return p.arrived() ? 1 : 0; });
}

TobrinStatus tobrin_taxi_pilot_create(TobrinTaxiPilot** out) {
    if (!out)
        return fail(TOBRIN_ERROR_NULL, "output pointer is NULL");
    *out = nullptr;
    return guarded([&] { *out = reinterpret_cast<TobrinTaxiPilot*>(ownedPilot<TaxiPilot>(Kind::TaxiPilot)); });
}

void tobrin_taxi_pilot_destroy(TobrinTaxiPilot* pilot) { destroyPilot(pilot); }

TobrinStatus tobrin_taxi_pilot_taxi_to(TobrinTaxiPilot* pilot, const double point[3], double speed) {
    return call(pilot, [&](Karvex::Tobrin::TaxiPilot& p) { p.taxiTo(vec(point), speed); }, {point});
}

TobrinStatus tobrin_taxi_pilot_stop(TobrinTaxiPilot* pilot) {
    return call(pilot, [](Karvex::Tobrin::TaxiPilot& p) { p.stop(); });
}

TobrinStatus tobrin_taxi_pilot_fly(TobrinTaxiPilot* pilot, TobrinAerodyne* model, double dt) {
    if (!valid(pilot))
        return lastStatus;
    AIAerodyneFM* m = cpp(model);
    if (!m)
        return lastStatus;
    return call(pilot, [&](Karvex::Tobrin::TaxiPilot& p) { p.fly(*m, dt); });
}

int tobrin_taxi_pilot_arrived(const TobrinTaxiPilot* pilot) {
    return get(pilot, 0, [](const Karvex::Tobrin::TaxiPilot& p) { return p.arrived() ? 1 : 0; });
}

TobrinHelicopterPilot* tobrin_helicopter_fleet_pilot(TobrinHelicopterFleet* fleet, size_t i) {
    return reinterpret_cast<TobrinHelicopterPilot*>(fleetPilot(fleet, i, Kind::HelicopterPilot));
}

TobrinTaxiPilot* tobrin_aerodyne_fleet_pilot(TobrinAerodyneFleet* fleet, size_t i) {
    return reinterpret_cast<TobrinTaxiPilot*>(fleetPilot(fleet, i, Kind::TaxiPilot));
}

TobrinStatus tobrin_helicopter_fleet_take_off(TobrinHelicopterFleet* fleet, const double* heights) {
    return call(fleet, [&](Karvex::Tobrin::HelicopterFleet& f) { f.takeOff(heights); }, {heights});
}

TobrinStatus tobrin_helicopter_fleet_hover(TobrinHelicopterFleet* fleet, const double* positions, const double* yaws) {
    return call(fleet, [&](Karvex::Tobrin::HelicopterFleet& f) { f.hover(positions, yaws); }, {positions});
}

TobrinStatus tobrin_helicopter_fleet_fly_to(TobrinHelicopterFleet* fleet, const double* positions,
                                            const double* speeds) {
    return call(fleet, [&](Karvex::Tobrin::HelicopterFleet& f) { f.flyTo(positions, speeds); }, {positions, speeds});
}

TobrinStatus tobrin_helicopter_fleet_land(TobrinHelicopterFleet* fleet, const double* points, const double* yaws,
                                          const double* velocities) {
    return call(fleet, [&](Karvex::Tobrin::HelicopterFleet& f) { f.land(points, yaws, velocities); }, {points});
}

TobrinStatus tobrin_helicopter_fleet_arrived(const TobrinHelicopterFleet* fleet, uint8_t* out) {
    return call(fleet, [&](const Karvex::Tobrin::HelicopterFleet& f) { f.arrived(out); }, {out});
}

TobrinStatus tobrin_helicopter_fleet_pilot_modes(const TobrinHelicopterFleet* fleet, int32_t* out) {
    return call(fleet, [&](const Karvex::Tobrin::HelicopterFleet& f) { f.pilotModes(out); }, {out});
}

}  // extern "C"

// ---- snapshots

namespace {

// save_state of anything with a saveState(buffer, capacity) that returns the size.
template <class H, class Save>
TobrinStatus saveInto(const H* handle, void* buffer, size_t capacity, size_t* size, Save save) noexcept {
    if (!size)
        return fail(TOBRIN_ERROR_NULL, "size pointer is NULL");
    *size = 0;
    TobrinStatus tooSmall = TOBRIN_OK;
    const TobrinStatus s = call(handle, [&](const auto& x) {
        const std::size_t need = save(x, static_cast<std::uint8_t*>(buffer), buffer ? capacity : 0);
        *size = need;
        if (buffer && capacity < need)
            tooSmall = TOBRIN_ERROR_INVALID;
    });
    if (s != TOBRIN_OK)
        return s;
    if (tooSmall != TOBRIN_OK)
        return fail(tooSmall, "buffer too small for the snapshot (*size holds the size needed)");
    return TOBRIN_OK;
}

// restore_state: a NULL data pointer is the empty snapshot the library refuses.
template <class H, class Restore>
TobrinStatus restoreFrom(H* handle, const void* data, size_t size, Restore restore) noexcept {
    return call(handle, [&](auto& x) { restore(x, static_cast<const std::uint8_t*>(data), size); });
}

const auto saveModel = [](const auto& m, std::uint8_t* b, std::size_t c) { return Karvex::Tobrin::saveState(m, b, c); };
const auto restoreModel = [](auto& m, const std::uint8_t* d, std::size_t n) { Karvex::Tobrin::restoreState(m, d, n); };
const auto saveFleet = [](const auto& f, std::uint8_t* b, std::size_t c) { return f.saveState(b, c); };
const auto restoreFleet = [](auto& f, const std::uint8_t* d, std::size_t n) { f.restoreState(d, n); };

}  // namespace

extern "C" {

TobrinStatus tobrin_aerodyne_save_state(const TobrinAerodyne* model, void* buffer, size_t capacity, size_t* size) {
    return saveInto(model, buffer, capacity, size, saveModel);
}
TobrinStatus tobrin_aerodyne_restore_state(TobrinAerodyne* model, const void* data, size_t size) {
    return restoreFrom(model, data, size, restoreModel);
}
TobrinStatus tobrin_helicopter_save_state(const TobrinHelicopter* model, void* buffer, size_t capacity, size_t* size) {
    return saveInto(model, buffer, capacity, size, saveModel);
}
TobrinStatus tobrin_helicopter_restore_state(TobrinHelicopter* model, const void* data, size_t size) {
    return restoreFrom(model, data, size, restoreModel);
}
TobrinStatus tobrin_helicopter_fleet_save_state(const TobrinHelicopterFleet* fleet, void* buffer, size_t capacity,
                                                size_t* size) {
    return saveInto(fleet, buffer, capacity, size, saveFleet);
}
TobrinStatus tobrin_helicopter_fleet_restore_state(TobrinHelicopterFleet* fleet, const void* data, size_t size) {
    return restoreFrom(fleet, data, size, restoreFleet);
}
TobrinStatus tobrin_aerodyne_fleet_save_state(const TobrinAerodyneFleet* fleet, void* buffer, size_t capacity,
                                              size_t* size) {
    return saveInto(fleet, buffer, capacity, size, saveFleet);
}
TobrinStatus tobrin_aerodyne_fleet_restore_state(TobrinAerodyneFleet* fleet, const void* data, size_t size) {
    return restoreFrom(fleet, data, size, restoreFleet);
}

}  // extern "C"
