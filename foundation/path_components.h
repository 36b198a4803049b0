#pragma once

#include <string_view>

// Walks the components of a '/'-separated path, skipping empty ones, without copying.
class sXPPathComponents {
public:
    explicit sXPPathComponents(std::string_view path) : rest_(path) {}

    // part := the next component; false when none is left.
    bool next(std::string_view& part)
    {
        while (!rest_.empty()) {
            const auto cut = rest_.find('/');
            part = rest_.substr(0, cut);
            rest_ = cut == std::string_view::npos ? std::string_view() : rest_.substr(cut + 1);
            if (!part.empty())
                return true;
        }
        return false;
    }

private:
    std::string_view rest_;
};
