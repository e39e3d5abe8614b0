/*
 * Pins down how ParseCommandLine turns arguments into settings and how FormatFatalMessage words a
 * failed start. The parsing tests go through Parse, which builds a C-style argument vector, and
 * compare the returned settings with literal expectations. The message tests compare whole
 * strings, so a change of a single letter or a lost newline shows up.
 */
#include "src/app/startup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
    std::vector<std::string> args;
    int readOnly;
    int noEvaluation;
    int usage;
    const char *file;
};

// Puts a program name in front, as main would receive it. The pointers are taken only once the
// vector is complete, because growing it could move the strings; the closing null is not counted
// in the argument count.
CommandLine Parse(const std::vector<std::string> &args) {
    std::vector<std::string> all{"orbisk"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    CommandLine settings;
    ParseCommandLine(static_cast<int>(all.size()), argv.data(), &settings);
    return settings;
}

TEST(CommandLineTest, EveryRowOfTheTable) {
    // Switches take / or - in any letter case. After a read-only switch the second argument is a
    // file name even if it looks like a switch, hence "/noe" as a file. Combinations not accepted,
    // such as "/noe" with a file, leave all defaults, including the switch that came first.
    const Case cases[] = {
        {{}, 0, 0, 0, "AcpiInfo.dat"},
        {{"/ro"}, 1, 0, 0, "AcpiInfo.dat"},
        {{"-ro"}, 1, 0, 0, "AcpiInfo.dat"},
        {{"/RO"}, 1, 0, 0, "AcpiInfo.dat"},
        {{"-Ro"}, 1, 0, 0, "AcpiInfo.dat"},
        {{"/noe"}, 0, 1, 0, "AcpiInfo.dat"},
        {{"-NOE"}, 0, 1, 0, "AcpiInfo.dat"},
        {{"/?"}, 0, 0, 1, "AcpiInfo.dat"},
        {{"/help"}, 0, 0, 1, "AcpiInfo.dat"},
        {{"-?"}, 0, 0, 1, "AcpiInfo.dat"},
        {{"-HeLp"}, 0, 0, 1, "AcpiInfo.dat"},
        {{"mine.dat"}, 0, 0, 0, "mine.dat"},
        {{"/ro", "saved.dat"}, 1, 0, 0, "saved.dat"},
        {{"-RO", "/noe"}, 1, 0, 0, "/noe"},
        {{"saved.dat", "/Ro"}, 1, 0, 0, "saved.dat"},
        {{"/ro", "/ro"}, 1, 0, 0, "/ro"},
        {{"/noe", "mine.dat"}, 0, 0, 0, "AcpiInfo.dat"},
        {{"a.dat", "b.dat"}, 0, 0, 0, "AcpiInfo.dat"},
        {{"/ro", "a.dat", "b.dat"}, 0, 0, 0, "AcpiInfo.dat"},
        {{"/?", "/ro", "/noe"}, 0, 0, 0, "AcpiInfo.dat"},
    };
    for (const Case &c : cases) {
        std::string label;
        for (const std::string &a : c.args)
            label += "[" + a + "]";
        CommandLine settings = Parse(c.args);
        EXPECT_EQ(settings.readOnlyMode, c.readOnly) << label;
        EXPECT_EQ(settings.noEvaluation, c.noEvaluation) << label;
        EXPECT_EQ(settings.showUsage, c.usage) << label;
        EXPECT_EQ(settings.nameTooLong, 0) << label;
        EXPECT_STREQ(settings.snapshotFile, c.file) << label;
    }
}

TEST(CommandLineTest, FileNamesMustFitTheBuffer) {
    // 255 characters is the longest name accepted; one more sets nameTooLong.
    std::string fits(255, 'f');
    std::string tooLong(256, 'f');
    EXPECT_STREQ(Parse({fits}).snapshotFile, fits.c_str());
    EXPECT_EQ(Parse({fits}).nameTooLong, 0);
    EXPECT_EQ(Parse({tooLong}).nameTooLong, 1);
    EXPECT_EQ(Parse({"/ro", tooLong}).nameTooLong, 1);
    EXPECT_EQ(Parse({tooLong, "-ro"}).nameTooLong, 1);
    // An ignored argument is never taken, so its length does not matter.
    EXPECT_EQ(Parse({tooLong, "other"}).nameTooLong, 0);
}

TEST(FatalMessageTest, EachResultHasItsText) {
    struct Row {
        int result;
        int readOnly;
        const char *text;
    };
    // Result 2 depends on the mode; results without a text of their own are printed in
    // hexadecimal, so -1 becomes ffffffff. The texts for 4 and 6 differ only in the capital W.
    const Row rows[] = {
        {2, 1, "Fatal: Error reading file AcpiInfo.dat in Read-Only mode\n"},
        {2, 0, "Fatal: Error 2 from AcpiMain()\n"},
        {3, 0, "Fatal: Error open ACPI\n"},
        {4, 0, "Fatal: Wrong ACPI version\n"},
        {5, 0, "Fatal: No ACPI driver found\n"},
        {6, 0, "Fatal: wrong ACPI version\n"},
        {7, 0, "Fatal: PMTimer test failed\n"},
        {0x2a, 0, "Fatal: Error 2a from AcpiMain()\n"},
        {-1, 0, "Fatal: Error ffffffff from AcpiMain()\n"},
    };
    for (const Row &row : rows) {
        char message[FATAL_MESSAGE_SIZE];
        FormatFatalMessage(row.result, row.readOnly, "AcpiInfo.dat", message, sizeof(message));
        EXPECT_STREQ(message, row.text) << row.result;
    }
}

TEST(FatalMessageTest, TheLongestFileNameFitsWhole) {
    // The message takes 26 + 255 + 19 = 300 characters, so FATAL_MESSAGE_SIZE must be at least 301
    // with the terminator.
    std::string name(255, 'n');
    char message[FATAL_MESSAGE_SIZE];
    FormatFatalMessage(2, 1, name.c_str(), message, sizeof(message));
    EXPECT_EQ(std::string(message), "Fatal: Error reading file " + name + " in Read-Only mode\n");
}

} // namespace
