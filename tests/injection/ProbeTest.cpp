// The probe control's steps as a program drives them. Run plainly they pass; the injecting road's
// test runs them with the control freed at each call out and tells the two apart: the library's
// step going on with the freed control is a fault, the test's own code reading it afterwards is not.
#include "tests/injection/ProbeControl.h"

#include <gtest/gtest.h>

TEST(InjectionProbe, LibraryGoesOn) {
    auto* probe = new TProbeControl;
    int told = 0;
    probe->OnPoke = [&](QObject*) { ++told; };
    probe->Poke();
    EXPECT_EQ(told, 1);
    delete probe;
}

TEST(InjectionProbe, TestGoesOn) {
    auto* probe = new TProbeControl;
    probe->PokeSafely();
    EXPECT_EQ(probe->Pokes(), 1);
    delete probe;
}

// The test's own loop pokes the control again from the line whose poke reached the call out: the
// library stopped there, the next round is the test's code going on with what it was told is gone.
TEST(InjectionProbe, TestPokesAgainFromItsLoop) {
    auto* probe = new TProbeControl;
    for (int round = 0; round < 2; ++round) PokeSafelyThrough(probe);
    EXPECT_EQ(probe->Pokes(), 2);
    delete probe;
}
