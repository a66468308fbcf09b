// The time and attendance form's rules without the screen: the typed times, the saved
// file's free name, and the CSV file written whole or not at all.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "TestSupport.h"
#include "bpl/reports/ZelAttendance.h"
#include "common/Errors.h"
#include "common/FileNames.h"

namespace {

TEST(AttendanceTime, OnlyFourDigitsMakingATimeAreStored) {
    const std::pair<const char*, const char*> cases[] = {
        {"0930", ""}, {"0000", ""}, {"2359", ""},
        {"930", "Time number must have 4 digits"}, {"09300", "Time number must have 4 digits"},
        {"", "Time number must have 4 digits"},
        {"2575", "This number is not a valid time"}, {"2400", "This number is not a valid time"},
        {"0960", "This number is not a valid time"}, {"09:3", "This number is not a valid time"},
    };
    for (const auto& [typed, said] : cases) EXPECT_EQ(attendance::CheckTime(typed), said) << typed;
}

TEST(AttendanceFile, SavedTwiceOnADayTheSecondTakesOne) {
    postest::TTempDir dir;
    const TDateTime day = EncodeDate(2026, 12, 14);
    const std::string first = attendance::SaveName(dir.path(), "001", day);
    EXPECT_EQ(first, JoinPath(dir.path(), "Store001 2026-12-14.csv"));
    attendance::WriteCsv(first, {"Sam,2,14/12/26 09:00,14/12/26 17:30,8.500"});
    EXPECT_EQ(postest::ReadFile(first),
              "Clerk,Payroll number,Logged On,Logged Off,Hours\r\nSam,2,14/12/26 09:00,14/12/26 17:30,8.500\r\n");
    const std::string second = attendance::SaveName(dir.path(), "001", day);
    EXPECT_EQ(second, JoinPath(dir.path(), "Store001 2026-12-14_1.csv"));
    attendance::WriteCsv(second, {});
    EXPECT_EQ(attendance::SaveName(dir.path(), "001", day), JoinPath(dir.path(), "Store001 2026-12-14_2.csv"));
}

// A folder that cannot be written: an error, and neither the file nor a temporary one left.
TEST(AttendanceFile, AFolderThatCannotBeWrittenLeavesNoFile) {
    postest::TTempDir dir;
    const std::string locked = dir.path() + "/locked";
    std::filesystem::create_directories(locked);
    ::chmod(locked.c_str(), 0555);
    const bool root = ::geteuid() == 0;   // root writes anyway: a folder that is not there then
    const std::string folder = root ? dir.path() + "/missing" : locked;
    const std::string file = attendance::SaveName(folder, "001", EncodeDate(2026, 12, 14));
    EXPECT_THROW(attendance::WriteCsv(file, {"a,b"}), EZelGeneralError);
    EXPECT_FALSE(std::filesystem::exists(file));
    if (std::filesystem::exists(folder)) EXPECT_TRUE(std::filesystem::is_empty(folder));
    ::chmod(locked.c_str(), 0755);
}

}  // namespace
