#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/byte_buffer.h"
#include "serverscript/script_job.h"

// A temporary folder for script files, with a writer of compiled scripts of
// the tests' own (the system has none).
class ScriptFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path() /
                 ("lwws-script-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::string write(const std::string& name, const std::string& content) const
    {
        const std::filesystem::path path = folder / name;
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }

    // Moves the file's modification time by whole seconds.
    void age(const std::string& path, int seconds) const
    {
        auto when = std::filesystem::last_write_time(path);
        std::filesystem::last_write_time(path, when + std::chrono::seconds(seconds));
    }

    // The code image of a source page's blocks, compiled as one job would.
    static std::string codeImage(const std::vector<std::string>& blocks)
    {
        sScriptServerEngine engine;
        std::int32_t id = 0;
        for (const auto& code : blocks) {
            sXPByteBuffer text;
            text.appendString(code);
            engine.addUnit(text, ++id, 1, true);
        }
        EXPECT_EQ(engine.compile(), rvOK);
        return std::string(engine.program.code().view());
    }

    // A compiled script in the reader's format, body scrambled.
    static std::string compiledScript(const std::vector<std::string>& pieces, const std::string& image,
                                      const std::string& names = "1\tpage.wlw\n")
    {
        std::string header = "wlwCompiledScript\n9.9.9\nx\nx\n" + std::to_string(pieces.size()) + "\n";
        std::string body;
        for (const auto& piece : pieces) {
            header += std::to_string(piece.size()) + "\n";
            body += piece;
        }
        body += image;
        const int nameLines = static_cast<int>(std::count(names.begin(), names.end(), '\n'));
        header += std::to_string(image.size()) + "\n" + std::to_string(nameLines) + "\n" + names + "\n";
        sXPByteBuffer scrambled;
        scrambled.appendString(body);
        scrambled.setMarks(0, scrambled.size());
        scrambled.scramble(true);
        return header + std::string(scrambled.view());
    }

    std::filesystem::path folder;
};

// The job's output split at the empty line that ends its head.
inline std::string outputBody(const sScriptJob& job)
{
    const std::string text(job.output.view());
    const auto cut = text.find("\n\n");
    return cut == std::string::npos ? std::string() : text.substr(cut + 2);
}
