#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// A test-only writer of bytecode images, byte for byte as the compiled format
// lays them out, with labels for relative jumps and calls. Tests use it to make
// images the compiler would never write (corrupt operands, wild jumps).
class TestImage {
public:
    TestImage& op(std::uint8_t opcode)
    {
        bytes.push_back(static_cast<char>(opcode));
        return *this;
    }
    TestImage& opInt(std::uint8_t opcode, std::int32_t value)
    {
        op(opcode);
        return word(value);
    }
    TestImage& opString(std::uint8_t opcode, std::string_view text)
    {
        op(opcode);
        bytes.append(text);
        bytes.push_back('\0');
        return *this;
    }
    TestImage& opDouble(std::uint8_t opcode, double value)
    {
        op(opcode);
        char raw[8];
        std::memcpy(raw, &value, 8);
        bytes.append(raw, 8);
        return *this;
    }
    TestImage& opLoadGlobal(std::int32_t slot) { return opInt(36, slot); }
    TestImage& raw(std::string_view text)
    {
        bytes.append(text);
        return *this;
    }
    // A 4-byte little-endian word without an opcode (a cut or stray operand).
    TestImage& word(std::int32_t value)
    {
        auto u = static_cast<std::uint32_t>(value);
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
        return *this;
    }

    int newLabel()
    {
        labels.push_back(-1);
        return static_cast<int>(labels.size()) - 1;
    }
    TestImage& place(int label)
    {
        labels[label] = static_cast<int>(bytes.size());
        return *this;
    }
    // A jump (3, 16, 17) or call (4) whose relative operand is resolved by text().
    TestImage& toLabel(std::uint8_t opcode, int label)
    {
        op(opcode);
        fixups.push_back({static_cast<int>(bytes.size()), label});
        return word(0);
    }

    // A unit block: marker 2 with the id and the guard jump over the body;
    // endUnit places the guard's target.
    TestImage& unit(std::int32_t id)
    {
        opInt(2, id);
        unitEnds.push_back(newLabel());
        return toLabel(3, unitEnds.back());
    }
    TestImage& endUnit()
    {
        place(unitEnds.back());
        unitEnds.pop_back();
        return *this;
    }
    // A line record for a file id and line.
    TestImage& line(std::int32_t file, std::int32_t number)
    {
        return opInt(9, static_cast<std::int32_t>((static_cast<std::uint32_t>(file) << 24) |
                                                  (static_cast<std::uint32_t>(number) & 0xFFFFFF)));
    }

    int size() const { return static_cast<int>(bytes.size()); }

    std::string text() const
    {
        std::string out = bytes;
        for (const Fixup& f : fixups) {
            auto offset = static_cast<std::uint32_t>(labels[f.label] - (f.at + 4));
            for (int i = 0; i < 4; ++i)
                out[f.at + i] = static_cast<char>((offset >> (8 * i)) & 0xFF);
        }
        return out;
    }

private:
    struct Fixup {
        int at;
        int label;
    };
    std::string bytes;
    std::vector<int> labels;
    std::vector<Fixup> fixups;
    std::vector<int> unitEnds;
};
