/*
 * Fires OnPoke through plat::callOut, then counts the poke.
 */
#include "tests/injection/ProbeControl.h"

#include "platform/CallOut.h"

void TProbeControl::Poke() {
    (void)plat::callOut(this, OnPoke, this);
    ++FPokes;
}

void TProbeControl::PokeSafely() {
    // On false the control is gone, so FPokes must stay untouched.
    if (!plat::callOut(this, OnPoke, this)) return;
    ++FPokes;
}

void PokeSafelyThrough(TProbeControl* Probe) {
    Probe->PokeSafely();
}
