// The main of every benchmark program that defines none of its own: a widgets application, offscreen.
#include "bench/support/BenchMain.h"

#include <QApplication>

int main(int argc, char** argv) {
    bench::offscreenUnlessChosen();
    QApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
