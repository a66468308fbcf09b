#pragma once
// The clubs page over CLUB.DBF; Execute runs it as a dialog over an already open CLUB.
#include <QWidget>

class TfClub {
public:
    static bool Execute(QWidget* owner);
};
