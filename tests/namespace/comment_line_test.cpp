/*
 * Writes small configuration texts to a temporary file and reads them back through
 * ReadCommentLine. Lines the reader refuses are skipped without ending the loop. The three parts
 * of an accepted line are joined with bars, so one list comparison checks content, order and the
 * absence of refused lines.
 */
#include "namespace/temp_dir.h"
#include "src/namespace/namespace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> ReadAllLines(const std::string &text) {
    TempDir dir;
    std::string file = dir.File("Orbisk.cfg");
    WriteText(file, text);
    FILE *in = fopen(file.c_str(), "r");
    EXPECT_NE(in, nullptr);
    std::vector<std::string> lines;
    char section[COMMENT_WORD_SIZE], key[COMMENT_WORD_SIZE], value[COMMENT_LINE_SIZE];
    while (ReadCommentLine(in, section, key, value))
        lines.push_back(std::string(section) + "|" + key + "|" + value);
    fclose(in);
    return lines;
}

TEST(CommentLineTest, QualifyingLinesGiveSectionKeyAndValue) {
    const std::string word127(127, 'S');
    // The longest section taken has 127 characters; with 128, in section or key, the line is
    // dropped and not cut.
    const std::string word128(128, 'S');
    std::string text;
    text += "Obj.Name=PCI0\n";
    text += "\n";                  // empty
    text += "   \t \n";            // blanks only
    text += "; Obj.Name=SKIP\n";   // comment line
    text += "   ;Obj.Name=SKIP\n"; // comment after blanks
    text += "Obj.Name PCI0\n";     // no "="
    text += "ObjName=PCI0\n";      // no "." before "="
    text += "Obj=x.y\n";           // the "." only after "="
    // Blanks around the section and at the end of the value go, the key is the first word alone,
    // and the split is at the first equals sign.
    text += "  Obj . Comment Here =A comment = with equals \t\r\n";
    text += "par.Name=ARG0"; // no line end at all
    text += "\n.Name=empty section\n";
    text += "Obj.  =empty key\n";
    text += word127 + ".Name=long section\n";
    text += word128 + ".Name=too long section\n";
    text += "Obj." + word128 + "=too long key\n";
    text += "Obj.Type=\n"; // an empty value is a value
    EXPECT_EQ(ReadAllLines(text), (std::vector<std::string>{
                                      "Obj|Name|PCI0",
                                      "Obj|Comment|A comment = with equals",
                                      "par|Name|ARG0",
                                      word127 + "|Name|long section",
                                      "Obj|Type|",
                                  }));
}

TEST(CommentLineTest, LongLinesAreReadInPiecesOf255) {
    // 255 characters make the first piece; the rest is a line of its own.
    std::string first = "Obj.Comment=" + std::string(255 - 12, 'x');
    // The prefix takes 12 of the 255 characters, leaving 243 for the value. The first rest
    // qualifies as a line; the second has no equals sign and vanishes.
    std::string text = first + "Obj.Name=TAIL\n" + first + "no equals in the rest\n";
    EXPECT_EQ(ReadAllLines(text), (std::vector<std::string>{
                                      "Obj|Comment|" + std::string(243, 'x'),
                                      "Obj|Name|TAIL",
                                      "Obj|Comment|" + std::string(243, 'x'),
                                  }));
}

} // namespace
