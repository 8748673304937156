// Restoring a snapshot whose record has the model's parts allocates nothing,
// for a model and for a fleet; nor does saving into a caller's buffer. Its
// own binary with the fleet's allocation test: the counting operator new of
// tests/support replaces the global one for the whole program.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Tobrin/AerodyneFleet.h"
#include "Tobrin/HelicopterFleet.h"
#include "Tobrin/State.h"
#include "support/AllocationCounter.h"

using namespace Karvex::Tobrin;

TEST(StateAllocation, RestoreWithTheSamePartsAllocatesNothing) {
    AIHelicopterInit r;
    r.supportGearPos_l = Math::Vector<3, double>(4.0, -1.8, 0.9);  // a pair of support legs and a tail skid
    AIHelicopterFM h(r);
    h.setFuel(500.0);
    h.initHotStart(Math::Vector<3, double>(0.0, 2.0, 0.0), 0.0f, Math::Vector<3, double>());
    h.simulate(0.5);
    const std::vector<std::uint8_t> s = saveState(h);
    AIHelicopterFM other(r);
    AIAerodyneFM aero;
    const std::vector<std::uint8_t> a = saveState(aero);
    std::vector<std::uint8_t> buffer(s.size());

    const std::uint64_t before = TobrinTest::allocationCount();
    restoreState(other, s.data(), s.size());
    restoreState(h, s.data(), s.size());
    restoreState(aero, a.data(), a.size());
    saveState(other, buffer.data(), buffer.size());
    EXPECT_EQ(TobrinTest::allocationCount(), before);
    EXPECT_EQ(buffer, s);
}

TEST(StateAllocation, FleetRestoreWithTheSamePartsAllocatesNothing) {
    HelicopterFleet fleet(40);
    fleet.simulate(0.1, 1);
    const std::vector<std::uint8_t> s = fleet.saveState();
    HelicopterFleet other(40);
    AerodyneFleet aeros(10);
    const std::vector<std::uint8_t> a = aeros.saveState();

    const std::uint64_t before = TobrinTest::allocationCount();
    other.restoreState(s.data(), s.size());
    aeros.restoreState(a.data(), a.size());
    EXPECT_EQ(TobrinTest::allocationCount(), before);
}
