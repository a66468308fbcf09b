#pragma once
// libfprint's simulated readers (FP_VIRTUAL_DEVICE_STORAGE, FP_VIRTUAL_DEVICE name their
// sockets): the tests play the enrolment program and the finger on the glass through them.
#include <string>

namespace postest {

// Points libfprint at a simulated reader listening on Socket (set before a reader opens).
void UseSimulatedFingerReader(const std::string& Socket);
// libfprint's simulated reader that can only verify a finger against one print at a time.
void UseSimulatedVerifyOnlyReader(const std::string& Socket);
void StopUsingSimulatedFingerReader();
// One command ("SCAN ann", "INSERT ann", "RETRY 1"); waits until the reader has read it
// and hung up, so commands never overlap. False when the reader never listened.
bool FingerCommand(const std::string& Socket, const std::string& Text);
// One attempt: false when nothing listens on Socket yet.
bool TryFingerCommand(const std::string& Socket, const std::string& Text);
// Text sent once the reader listens, for a reader that opens on the caller's own event loop:
// Wait is a condition wait that keeps that loop turning (blocking it would keep the reader
// from ever opening).
template <class TWait>
bool FingerCommandWhenListening(const std::string& Socket, const std::string& Text, TWait&& Wait) {
    bool sent = false;
    Wait([&] { return sent || (sent = TryFingerCommand(Socket, Text)); });
    return sent;
}
// The enrolment program's part: the serialised print of finger Id, enrolled on the
// simulated reader (opened and closed here, so no reader session may be open).
std::string EnrolFinger(const std::string& Socket, const std::string& Id);

} // namespace postest
