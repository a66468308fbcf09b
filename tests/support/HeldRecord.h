#pragma once
// Another station holding one record of a table: a child process takes the record's lock
// and keeps it until released. The child does only what is safe after a fork of a threaded
// test (an open and a lock: no allocation).
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "dbf/DbfLocks.h"

namespace postest {

class THeldRecord {
public:
    THeldRecord(const std::string& Path, uint32_t RecNo) {
        int ready[2];
        EXPECT_EQ(pipe(ready), 0);
        const char* path = Path.c_str();
        const off_t at = dbflock::kRecordBase + RecNo;
        FChild = fork();
        if (FChild == 0) {
            const int fd = open(path, O_RDWR);
            const char ok = fd >= 0 && dbflock::Lock(fd, at, 1) ? '1' : '0';
            if (write(ready[1], &ok, 1) != 1) _exit(1);
            for (;;) pause();
        }
        char ok = '0';
        EXPECT_EQ(read(ready[0], &ok, 1), 1);
        EXPECT_EQ(ok, '1');
        close(ready[0]);
        close(ready[1]);
    }
    THeldRecord(const THeldRecord&) = delete;
    THeldRecord& operator=(const THeldRecord&) = delete;
    ~THeldRecord() { Release(); }
    // The station lets the record go (it ends).
    void Release() {
        if (FChild <= 0) return;
        kill(FChild, SIGKILL);
        waitpid(FChild, nullptr, 0);
        FChild = -1;
    }

private:
    pid_t FChild = -1;
};

} // namespace postest
