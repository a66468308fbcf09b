/*
 * Writes two table-log lines with the same functions the program logs with, lets Python's csv
 * module parse the file, and compares the fields it prints with the ones put in.
 */
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "bpl/data/zelOpenLog.h"

namespace {

// Python's csv module reads the table log back field for field.
TEST(TableLogPeer, PythonCsvReadsTheQuoting) {
    postest::TTempDir dir;
    std::string path = dir.file("TableLog.csv");
    TDateTime when = EncodeDateTime(2026, 12, 1, 13, 4, 5);
    ASSERT_TRUE(AppendLogLine(path, TableLogLine(when, "003", "12", {"Move", "a,b", "say \"hi\"", "two  blanks", "x"})));
    ASSERT_TRUE(AppendLogLine(path, TableLogLine(when, "003", "12", {"", " lead"})));
    // With newline='' the csv reader sees the CR LF ends untouched, and latin-1 gives each byte a
    // character.
    auto r = postest::RunProgram({"/usr/bin/python3", "-c",
                                  "import csv,sys\n"
                                  "for row in csv.reader(open(sys.argv[1], newline='', encoding='latin-1')):\n"
                                  "    print('|'.join(row))\n",
                                  path});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    // The empty fifth field shows as two bars in a row.
    EXPECT_EQ(r.out,
              "01/12/2026|13:04:05|003|12|Move|a,b|say \"hi\"|two  blanks|x\n"
              "01/12/2026|13:04:05|003|12|| lead\n");
}

} // namespace
