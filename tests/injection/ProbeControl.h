#pragma once
// A control made for the injecting road's own test (scripts/run_injection_test.py): one step that
// goes on with itself after its call out, as a faulty library routine would, and one that stops
// on the road's answer.
#include <QWidget>

#include <functional>

class TProbeControl : public QWidget {
public:
    using QWidget::QWidget;
    std::function<void(QObject* Sender)> OnPoke;
    // Counts the poke after the handler whatever it did.
    void Poke();
    // Counts it only when the control survived the handler.
    void PokeSafely();
    int Pokes() const { return FPokes; }

private:
    int FPokes = 0;
};

// The safe poke reached through a routine the program hands the control to, as a program reaches
// most of the library: the control is first read inside the library.
void PokeSafelyThrough(TProbeControl* Probe);
