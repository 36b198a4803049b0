#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "foundation/byte_buffer.h"
#include "script/scanner.h"

// Feeds the scanner one text the way the compiler feeds it a segment: through
// a read buffer with the CR bytes dropped, and resets the scanner on it. Keeps
// the largest piece the scanner asked for.
class ScannerInput {
public:
    explicit ScannerInput(std::string_view text, int startLine = 1) {
        text_.assignString(text);
        setScannerInput([this](char* buffer, int maximum) {
            largestRequest = std::max(largestRequest, maximum);
            return text_.read(buffer, maximum, true);
        });
        resetScanner(startLine);
    }
    ~ScannerInput() { setScannerInput(nullptr); }
    ScannerInput(const ScannerInput&) = delete;
    ScannerInput& operator=(const ScannerInput&) = delete;

    int largestRequest = 0;

private:
    sXPReadBuffer text_;
};
