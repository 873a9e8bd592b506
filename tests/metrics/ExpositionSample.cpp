#include "ServiceMetrics.h"

#include <iostream>

// Prints the exposition of figures that check_exposition.py knows, so that a real parser
// can read them back.
int main() {
    precivox::ServiceMetrics metrics("1.0 \"quoted\" back\\slash\nsecond line");
    using precivox::ScanResult;
    metrics.setTerminals(3, 5, 2);
    for (int i = 0; i < 4; ++i)
        metrics.scanEnded(ScanResult::price);
    for (int i = 0; i < 2; ++i)
        metrics.scanEnded(ScanResult::notfound);
    metrics.scanEnded(ScanResult::error);
    metrics.setScansDropped(0);
    for (double seconds : {0.001, 0.003, 0.2, 11.0})
        metrics.scanWaited(seconds);
    for (double seconds : {0.0005, 5.0})
        metrics.scanServed(seconds);
    metrics.setScansWaiting(1);
    metrics.setDatabaseUp(true);
    metrics.setDatabaseErrors(3);
    metrics.setUnknownBarcodes(7);
    metrics.webLoginFailed();
    metrics.setHistoryRows(120, 4);
    std::cout << metrics.exposition();
}
