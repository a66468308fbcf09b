/*
 * The box functions convert text and caption with AnsiToQ and pass them to a message box. Where
 * the box offers no choice its answer is dropped and true is returned.
 */
#include "ui/controls/MsgBoxEvents.h"

#include "ui/controls/MsgBox.h"
#include "ui/controls/MyMsgBox.h"
#include "ui/services/AnsiText.h"

bool PosMsgOk(const std::string& Text, const std::string& Caption) {
    // Caption goes first here and to MsgBoxYesNo, text first to the MyMsg functions.
    ShowMsgBox(AnsiToQ(Caption), AnsiToQ(Text), MsgDlgSet({mbOK}));
    return true;
}

bool PosMsgESC(const std::string& Text, const std::string& Caption) {
    MyMsgCancel(AnsiToQ(Text), AnsiToQ(Caption));
    return true;
}

bool PosMsgYesNo(const std::string& Text, const std::string& Caption) {
    return MsgBoxYesNo(AnsiToQ(Caption), AnsiToQ(Text));
}

int PosMsgCancelYesNo(const std::string& Text, const std::string& Caption) {
    return MyMsgYesNoCancel(AnsiToQ(Text), AnsiToQ(Caption));
}

bool PosMsgWait(const std::string& Text, const std::string& Caption) {
    MyMsgShow(AnsiToQ(Text), AnsiToQ(Caption));
    return true;
}

void PosMsgHide() { MyMsgHide(); }
